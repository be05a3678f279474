/*
 * Turns radian angles, lengths and positions into display text, and reads and writes the chosen
 * formats in a profile. SplitAngle breaks an angle into degrees, minutes and seconds. FormatAngle
 * then hands those parts to one of three printers, each carrying a value that would print as 60
 * into the next unit. UTM texts skip that path and go through ConvertGeodeticToUTM. Both choice
 * tables are in enumeration order, so a position in a table is the enum value, and the reverse.
 */
#include "geo/coordinate_format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/settings_registry.h"
#include "base/string_printf.h"
#include "base/units.h"
#include "geo/utm.h"

// The registry defaults must equal the member defaults of DisplayFormats, so that a missing
// setting and a fresh struct agree.
static_assert(kLengthFormatSetting.intDefault == LENGTH_METERS);
static_assert(kCoordinateFormatSetting.intDefault == COORD_DDM);

namespace {

// Indexed by enum value: LengthFormat for the first table, CoordinateFormat for the second (0 DMS,
// 1 DDM, 2 DD, 3 UTM).
const char* const kLengthChoices[] = {"[m]", "[ft]"};
const char* const kCoordinateChoices[] = {"DDD\xB0 MM' SS.S\"", "DDD\xB0 MM.MMM'", "DDD.DDDDD\xB0",
                                          "UTM [m]"};

// "%d°%d'%.1f\" N". A seconds value that prints as 60.0 (15 degrees splits into 14° 59'
// 59.99999999999") is carried into the minutes, and 60 minutes into the degrees.
std::string DegreesMinutesSeconds(const AngleParts& parts, char letter) {
  int degrees = std::abs(parts.degrees);
  int minutes = parts.minutes;
  double seconds = parts.seconds;
  // The test is on the printed text because 59.96 seconds already prints as 60.0: 14° 59' 59.96"
  // becomes 15°0'0.0".
  if (StringPrintf("%.1f", seconds) == "60.0") {
    seconds = 0.0;
    if (++minutes == 60) {
      minutes = 0;
      ++degrees;
    }
  }
  return StringPrintf("%d\xB0%d'%.1f\" %c", degrees, minutes, seconds, letter);
}

// "%d°%.3f' N", with a printed 60.000 minutes carried into the degrees.
std::string DegreesDecimalMinutes(const AngleParts& parts, char letter) {
  int degrees = std::abs(parts.degrees);
  // Minutes keep their fraction: 30' 45" gives 30.750, while 59' 59.9997" is 59.999995 and prints
  // as 60.000, so it rolls into the degrees.
  double minutes = parts.seconds / 60 + parts.minutes;
  if (StringPrintf("%.3f", minutes) == "60.000") {
    minutes = 0.0;
    ++degrees;
  }
  return StringPrintf("%d\xB0%.3f' %c", degrees, minutes, letter);
}

std::string DecimalDegrees(const AngleParts& parts, char letter) {
  // No carry is needed here, because the value is a single number and rounding in %.5f reaches the
  // degree digits by itself.
  const double degrees = (parts.minutes / 60.0 + std::abs(parts.degrees)) + parts.seconds / 3600;
  return StringPrintf("%.5f\xB0 %c", degrees, letter);
}

std::string FormatAngle(double angle, char positiveLetter, char negativeLetter, CoordinateFormat format) {
  const AngleParts parts = SplitAngle(angle);
  // The letter follows the sign of the angle, not of parts.degrees. An angle between -1 and 0
  // degrees truncates to 0 degrees and would otherwise lose its hemisphere.
  const char letter = angle < 0 ? negativeLetter : positiveLetter;
  switch (format) {
    case COORD_DDM:
      return DegreesDecimalMinutes(parts, letter);
    case COORD_DD:
      return DecimalDegrees(parts, letter);
    // COORD_DMS, and any stored value outside the enumeration, print as degrees-minutes-seconds.
    default:
      return DegreesMinutesSeconds(parts, letter);
  }
}

struct UtmPoint {
  int error = 0;
  int zone = 0;
  char hemisphere = 'N';
  double easting = 0, northing = 0;
};

// On a latitude or longitude range error the fields keep their defaults; callers show "UTM Err"
// whenever error is nonzero.
UtmPoint ToUtm(const GeoPosition& position) {
  UtmPoint p;
  p.error = ConvertGeodeticToUTM(position.latitude, position.longitude, p.zone, p.hemisphere, p.easting,
                                 p.northing);
  return p;
}

// Exact, case-sensitive comparison in table order; returns -1 when nothing matches, and the
// setters then leave the format unchanged.
template <size_t N>
int IndexOfChoice(const char* const (&choices)[N], const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (name == choices[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

DisplayFormats LoadDisplayFormats(Profile& profile) {
  DisplayFormats formats;
  // The stored int is cast without a range check, so an out-of-range value survives the load and
  // is also written back as it is.
  formats.length = static_cast<LengthFormat>(ReadIntSetting(profile, kLengthFormatSetting));
  formats.coordinates = static_cast<CoordinateFormat>(ReadIntSetting(profile, kCoordinateFormatSetting));
  formats.speed = ReadIntSetting(profile, kSpeedFormatSetting);
  return formats;
}

void SaveDisplayFormats(Profile& profile, const DisplayFormats& formats) {
  WriteIntSetting(profile, kLengthFormatSetting, formats.length);
  WriteIntSetting(profile, kCoordinateFormatSetting, formats.coordinates);
  WriteIntSetting(profile, kSpeedFormatSetting, formats.speed);
}

std::string FormatLength(double metres, LengthFormat format) {
  if (format == LENGTH_FEET) return StringPrintf("%.1f ft", metres * kFeetPerMetre);
  return StringPrintf("%.1f m", metres);
}

AngleParts SplitAngle(double angle) {
  const bool negative = angle < 0;
  // b is the whole magnitude in arc-seconds, and degrees and minutes are peeled off it in turn:
  // 0.5 degree is 1800", giving 0°, 30', 0".
  double b = std::fabs(angle) * kArcSecondsPerRadian;
  AngleParts parts;
  // NaN or an angle whose degrees do not fit an int (a corrupt record) has no sensible split.
  if (!(b / 3600 < INT_MAX)) return parts;
  parts.degrees = static_cast<int>(b / 3600);
  b -= parts.degrees * 3600.0;
  parts.minutes = static_cast<int>(b / 60);
  // A quotient rounded up to a whole number leaves a remainder a hair below zero: keep it at 0.
  parts.seconds = std::max(0.0, b - parts.minutes * 60.0);
  // Only the degrees carry the sign.
  if (negative) parts.degrees = -parts.degrees;
  return parts;
}

std::string FormatLatitude(const GeoPosition& position, CoordinateFormat format) {
  if (format != COORD_UTM) return FormatAngle(position.latitude, 'N', 'S', format);
  const UtmPoint p = ToUtm(position);
  if (p.error != 0) return "UTM Err";
  // The northing is truncated to whole metres and followed by the hemisphere that
  // ConvertGeodeticToUTM derived from the latitude's sign.
  return StringPrintf("Y:%d %c", static_cast<int>(p.northing), p.hemisphere);
}

std::string FormatLongitude(const GeoPosition& position, CoordinateFormat format) {
  if (format != COORD_UTM) return FormatAngle(position.longitude, 'E', 'W', format);
  const UtmPoint p = ToUtm(position);
  if (p.error != 0) return "UTM Err";
  // The easting is truncated to whole metres; the zone may be one of the widened Norway or
  // Svalbard zones.
  return StringPrintf("X:%d Zn:%d", static_cast<int>(p.easting), p.zone);
}

std::string GetLengthFormatChoices(LengthFormat current, std::vector<std::string>& choices) {
  choices.insert(choices.end(), std::begin(kLengthChoices), std::end(kLengthChoices));
  // Any value other than LENGTH_FEET shows "[m]", in step with FormatLength, which prints metres
  // for every other value.
  return kLengthChoices[current == LENGTH_FEET ? 1 : 0];
}

std::string GetCoordinateFormatChoices(CoordinateFormat current, std::vector<std::string>& choices) {
  choices.insert(choices.end(), std::begin(kCoordinateChoices), std::end(kCoordinateChoices));
  const int index = current;
  // Only 1 to 3 index directly; 0 and any value outside the enumeration give the DMS text,
  // matching FormatAngle's default.
  return kCoordinateChoices[index >= 1 && index <= 3 ? index : 0];
}

void SetLengthFormatByName(const std::string& name, LengthFormat& format) {
  const int index = IndexOfChoice(kLengthChoices, name);
  if (index >= 0) format = static_cast<LengthFormat>(index);
}

void SetCoordinateFormatByName(const std::string& name, CoordinateFormat& format) {
  const int index = IndexOfChoice(kCoordinateChoices, name);
  if (index >= 0) format = static_cast<CoordinateFormat>(index);
}
