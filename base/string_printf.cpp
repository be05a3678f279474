/*
 * Formats printf-style into a std::string, trying a 128-byte stack buffer first and formatting
 * again at the exact length only when the text did not fit.
 */
#include "base/string_printf.h"

#include <cstdarg>
#include <cstdio>
#include <string>

std::string StringPrintf(const char* format, ...) {
  char small[128];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args; the copy feeds the second pass.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (length >= static_cast<int>(sizeof small)) {
    text.resize(static_cast<size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  } else if (length > 0) {
    text.assign(small, static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

std::string CountText(long long count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}
