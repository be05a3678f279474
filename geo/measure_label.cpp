#include "geo/measure_label.h"

#include "geo/coordinate_format.h"
#include "geo/great_circle.h"
#include "geo/string_printf.h"

std::string FormatMeasureLabel(const GeoPosition& from, const GeoPosition& to) {
  const float distance = static_cast<float>(GreatCircleDistance(from, to));
  float bearing = static_cast<float>(InitialBearing(from, to));
  if (bearing < 0) bearing = static_cast<float>(bearing + 6.2831854820251465);
  return StringPrintf("%s  %.1f deg", FormatLength(distance).c_str(), bearing * 57.29577951308232);
}
