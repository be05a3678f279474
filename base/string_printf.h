#pragma once

#include <string>

// printf into a std::string of whatever length the result needs (a "%.1f" of a huge double is
// hundreds of characters long).
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "1 line", "0 lines", "2 lines": a count with its noun in the number that fits it.
std::string CountText(long long count, const char* singular, const char* plural);
