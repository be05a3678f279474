/*
 * Converts slant range to ground range, and redraws one side's slant-range bytes as evenly spaced
 * ground-range samples, each read by linear interpolation at the slant range that ground position
 * reaches.
 */
#include "scan/ground_range.h"

#include <algorithm>
#include <cmath>

double GroundRange(double slant, double altitude) {
  const double squared = slant * slant - altitude * altitude;
  return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

int SlantToGround(std::span<const uint8_t> values, double spacing, double altitude, double groundSpacing,
                  std::span<uint8_t> out) {
  if (!(altitude > 0.0) || !(spacing > 0.0) || !(groundSpacing > 0.0) || values.size() < 2) return 0;
  const double last = static_cast<double>(values.size() - 1);
  const double altitude2 = altitude * altitude;
  int k = 0;
  for (; k < static_cast<int>(out.size()); ++k) {
    const double ground = (k + 0.5) * groundSpacing;
    // E.g. altitude 10, spacing 0.5, ground spacing 1: sample 0 sits at ground 0.5, slant
    // sqrt(100.25) ≈ 10.01, sample index ≈ 20.03.
    const double x = std::sqrt(ground * ground + altitude2) / spacing;  // fractional sample index
    if (x > last) break;
    const auto j = static_cast<size_t>(x);
    const double t = x - static_cast<double>(j);
    // The min keeps the neighbour in bounds when x lands exactly on the last sample.
    const double v = values[j] + t * (values[std::min(j + 1, values.size() - 1)] - values[j]);
    out[static_cast<size_t>(k)] = static_cast<uint8_t>(v + 0.5);
  }
  return k;
}
