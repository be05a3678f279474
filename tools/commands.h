#pragma once

#include <string>
#include <vector>

// Each command takes its arguments (after the command name) and returns the exit status.
// Errors are thrown as UsageError or InputError (tools/arguments.h).
int RunInfo(const std::vector<std::string>& args);
int RunLines(const std::vector<std::string>& args);
int RunRow(const std::vector<std::string>& args);
int RunPosition(const std::vector<std::string>& args);
int RunMeasure(const std::vector<std::string>& args);
int RunHeight(const std::vector<std::string>& args);
int RunZoom(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunStrip(const std::vector<std::string>& args);
int RunMosaic(const std::vector<std::string>& args);
int RunSurvey(const std::vector<std::string>& args);
int RunContacts(const std::vector<std::string>& args);
int RunSynth(const std::vector<std::string>& args);
int RunPrint(const std::vector<std::string>& args);
