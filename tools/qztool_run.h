#pragma once

#include <string>
#include <vector>

// Runs one qztool command line (the arguments after the program name) and returns the exit status:
// 0 done, 1 the input could not be used, 2 usage error. Messages go to standard error.
int RunQztool(const std::vector<std::string>& args);
