/*
 * Turns one NMEA 0183 sentence into a position. ParseNmeaFix cuts the line at its end, checks an
 * optional XOR checksum and splits the fields on commas. For GGA with a fix or RMC marked 'A', it
 * passes the latitude and longitude fields with their hemisphere letters to Coordinate. Coordinate
 * converts degrees and minutes to signed degrees. Every rejection yields std::nullopt.
 */
#include "scan/io/nmea_fix.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Returns -1 for anything that is not a hex digit, so the checksum test can reject it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "ddmm.mmmm" (or "dddmm.mmmm") and its hemisphere letter to signed degrees.
std::optional<double> Coordinate(std::string_view value, std::string_view hemisphere, double limit,
                                 char positive, char negative) {
  if (value.empty() || hemisphere.size() != 1) return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  // The whole field must parse; the !(v >= 0.0) form also rejects NaN along with negatives.
  if (ec != std::errc() || end != value.data() + value.size() || !(v >= 0.0)) return std::nullopt;
  // Example: "4807.038" gives degrees 48 and minutes 7.038, so the result is 48 + 7.038 / 60 =
  // 48.1173.
  const double degrees = std::floor(v / 100.0);
  const double minutes = v - degrees * 100.0;
  if (minutes >= 60.0) return std::nullopt;
  const double result = degrees + minutes / 60.0;
  // A value exactly at the limit (90 or 180) is accepted.
  if (result > limit) return std::nullopt;
  if (hemisphere[0] == positive) return result;
  if (hemisphere[0] == negative) return -result;
  return std::nullopt;
}

}  // namespace

std::optional<NmeaFix> ParseNmeaFix(std::string_view s) {
  // Recorders keep the line end, and fixed-size records pad with zeros.
  const size_t stop = s.find_first_of(std::string_view("\r\n\0", 3));
  if (stop != std::string_view::npos) s = s.substr(0, stop);
  // Seven characters is the '$' and a five-character address plus at least one more character.
  if (s.size() < 7 || s[0] != '$') return std::nullopt;
  s.remove_prefix(1);
  if (const size_t star = s.find('*'); star != std::string_view::npos) {
    // The '*' must be followed by exactly two characters that end the sentence.
    if (star + 3 != s.size()) return std::nullopt;
    const int high = HexDigit(s[star + 1]);
    const int low = HexDigit(s[star + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    uint8_t sum = 0;
    // XOR of every character between '$' and '*'.
    for (size_t i = 0; i < star; ++i) sum ^= static_cast<uint8_t>(s[i]);
    if (sum != high * 16 + low) return std::nullopt;
    s = s.substr(0, star);
  }
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t comma = s.find(',', start);
    fields.push_back(
        s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The address is a two-character talker followed by a three-character type; only the type is
  // compared.
  if (fields[0].size() != 5) return std::nullopt;
  const std::string_view type = fields[0].substr(2);
  size_t at = 0;  // the latitude field
  if (type == "GGA") {
    // Fix quality 0 is "no fix".
    if (fields.size() < 7 || fields[6].empty() || fields[6] == "0") return std::nullopt;
    at = 2;
  } else if (type == "RMC") {
    if (fields.size() < 7 || fields[2] != "A") return std::nullopt;
    at = 3;
  } else {
    return std::nullopt;
  }
  // GGA puts latitude at fields 2 and 3 and longitude at 4 and 5; RMC shifts both by one. The size
  // check of 7 ensures fields[at + 3] exists for either type.
  const auto latitude = Coordinate(fields[at], fields[at + 1], 90.0, 'N', 'S');
  const auto longitude = Coordinate(fields[at + 2], fields[at + 3], 180.0, 'E', 'W');
  if (!latitude || !longitude) return std::nullopt;
  return NmeaFix{*latitude, *longitude};
}
