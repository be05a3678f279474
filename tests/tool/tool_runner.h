#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

// What a run of a program left: its exit status (-1 when it did not exit normally), standard output
// and standard error.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a shell command line with standard error caught in a file of `dir`.
inline ToolRun RunCommand(const std::string& commandLine, const TempDir& dir) {
  const std::string errFile = dir.File("stderr.txt");
  const std::string command = commandLine + " 2>" + errFile;
  ToolRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  run.err.assign(std::istreambuf_iterator<char>(err), {});
  return run;
}

// The built qztool with `args` (a piece of shell command line).
inline ToolRun Qztool(const std::string& args, const TempDir& dir) {
  return RunCommand(std::string(QZTOOL_PATH) + " " + args, dir);
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
