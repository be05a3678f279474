#include "mosaic/ground_range.h"

#include <algorithm>
#include <cmath>

#include "base/cpu_features.h"
#include "mosaic/vector_kernels.h"

double GroundRange(double slant, double altitude) {
  const double squared = slant * slant - altitude * altitude;
  return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

namespace {

// Cell k from its fractional sample index x (the caller has checked x <= the last index).
uint8_t Interpolate(std::span<const uint8_t> values, double x) {
  const auto j = static_cast<size_t>(x);
  const double t = x - static_cast<double>(j);
  const double v = values[j] + t * (values[std::min(j + 1, values.size() - 1)] - values[j]);
  return static_cast<uint8_t>(v + 0.5);
}

}  // namespace

int SlantToGround(std::span<const uint8_t> values, double spacing, double altitude, double groundSpacing,
                  std::span<uint8_t> out) {
  if (!(altitude > 0.0) || !(spacing > 0.0) || !(groundSpacing > 0.0) || values.size() < 2) return 0;
  const double last = static_cast<double>(values.size() - 1);
  const double altitude2 = altitude * altitude;
  int k = 0;
#if defined(__x86_64__) || defined(__i386__)
  // Sample indices must fit the vector lanes' 32 bits.
  if (HasAvx2() && values.size() < (size_t{1} << 31))
    k = GroundCellsAvx2(values, spacing, altitude2, groundSpacing, out);
#endif
  for (; k < static_cast<int>(out.size()); ++k) {
    const double ground = (k + 0.5) * groundSpacing;
    const double x = std::sqrt(ground * ground + altitude2) / spacing;  // fractional sample index
    if (x > last) break;
    out[static_cast<size_t>(k)] = Interpolate(values, x);
  }
  return k;
}
