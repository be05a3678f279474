/*
 * Turns numbers and strings into JSON text, and Windows-1252 bytes into UTF-8. Numbers go through
 * std::to_chars for their shortest round-trip form. Strings are escaped byte by byte. Code-page
 * text maps each byte to a code point, which AppendUtf8 then encodes.
 */
#include "tools/text_output.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
template <typename T>
std::string Shortest(T value) {
  // NaN and infinities have no JSON form, so they become null rather than text such as inf.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back exactly; any failure
  // also gives null.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : "null";
}

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0 where the code page leaves a hole).
constexpr uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// At most three bytes are written, enough for every input here, all below 0x10000; for example,
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::string JsonNumber(double value) { return Shortest(value); }
std::string JsonNumber(float value) { return Shortest(value); }

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Windows1252ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Only 0x80..0x9F differ from Latin-1; any other byte is its own code point, so 0xB0 becomes
    // U+00B0, written C2 B0.
    const uint32_t cp = (c >= 0x80 && c < 0xA0) ? kHigh1252[c - 0x80] : c;
    // A hole in the table becomes U+FFFD.
    AppendUtf8(out, cp ? cp : 0xFFFD);
  }
  return out;
}
