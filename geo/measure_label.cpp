/*
 * Builds the measuring tool's read-outs: the distance and bearing between two positions, and the
 * shadow-end label, whose height comes from proportional distances across the track.
 */
#include "geo/measure_label.h"

#include "base/string_printf.h"
#include "base/units.h"
#include "geo/coordinate_format.h"
#include "geo/great_circle.h"

std::string FormatMeasureLabel(const GeoPosition& from, const GeoPosition& to, LengthFormat format) {
  const float distance = static_cast<float>(GreatCircleDistance(from, to));
  float bearing = static_cast<float>(InitialBearing(from, to));
  // InitialBearing gives -pi..pi, and adding 2pi moves negatives into 0..2pi: -pi/2 (west) becomes
  // 3pi/2, which prints as 270.0 deg.
  if (bearing < 0) bearing = static_cast<float>(bearing + static_cast<double>(kTwoPiFloat));
  bearing += 0.0f;  // due north comes out of the bearing as -0, which would print "-0.0"
  return StringPrintf("%s  %.1f deg", FormatLength(distance, format).c_str(), bearing * kDegreesPerRadian);
}

std::optional<double> ShadowHeight(const ShadowDistances& d) {
  // Written as "not greater than zero" so that a NaN distance also yields no height.
  if (!(d.toShadowEnd > 0)) return std::nullopt;
  return d.across * d.shadowLength / d.toShadowEnd;
}

std::string FormatShadowEndLabel(const std::optional<ShadowDistances>& d, LengthFormat format) {
  std::string text = kShadowEndLabel;
  if (!d) return text;
  if (const auto height = ShadowHeight(*d))
    text += StringPrintf("  Height:%s", FormatLength(*height, format).c_str());
  return text;
}
