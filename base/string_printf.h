#pragma once

#include <string>

// printf into a std::string of whatever length the result needs (a "%.1f" of a huge double is
// hundreds of characters long).
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
