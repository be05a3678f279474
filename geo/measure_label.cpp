#include "geo/measure_label.h"

#include "base/string_printf.h"
#include "base/units.h"
#include "geo/coordinate_format.h"
#include "geo/great_circle.h"

std::string FormatMeasureLabel(const GeoPosition& from, const GeoPosition& to) {
  const float distance = static_cast<float>(GreatCircleDistance(from, to));
  float bearing = static_cast<float>(InitialBearing(from, to));
  if (bearing < 0) bearing = static_cast<float>(bearing + static_cast<double>(kTwoPiFloat));
  return StringPrintf("%s  %.1f deg", FormatLength(distance).c_str(), bearing * kDegreesPerRadian);
}
