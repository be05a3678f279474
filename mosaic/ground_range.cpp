/*
 * Resamples one side of a side-scan line from slant range onto ground cells: each cell's ground
 * range is turned back into a fractional sample index through sqrt(ground^2 + altitude^2), and its
 * value is interpolated linearly there. Where the CPU has AVX2, a vector kernel fills the leading
 * cells, and FinishCells carries on from the cell it stopped at, so both paths return a count of
 * filled cells.
 */
#include "mosaic/ground_range.h"

#include <algorithm>
#include <cmath>

#include "base/cpu_features.h"
#include "mosaic/vector_kernels.h"
#include "scan/line_gain.h"

double GroundRange(double slant, double altitude) {
  const double squared = slant * slant - altitude * altitude;
  // Inside the water column the square is not positive, so the result is 0 rather than a square
  // root of a negative.
  return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

namespace {

// The cells from `k` on, each from its fractional sample index x (while x <= last): the value
// interpolated between value(j) and value(min(j + 1, last)) around it.
template <class Value>
int FinishCells(int k, int lastIndex, double spacing, double altitude2, double groundSpacing,
                std::span<uint8_t> out, Value value) {
  const double last = lastIndex;
  for (; k < static_cast<int>(out.size()); ++k) {
    const double ground = (k + 0.5) * groundSpacing;
    // At altitude 10 m, spacing 0.1 m and ground spacing 0.5 m, cell 0 lies at 0.25 m and maps to
    // sqrt(0.0625 + 100) / 0.1, about index 100.03.
    const double x = std::sqrt(ground * ground + altitude2) / spacing;  // fractional sample index
    // Later cells lie farther out, so the first cell beyond the last sample ends the fill, and k
    // is then the count of cells filled.
    if (x > last) break;
    const auto j = static_cast<int>(x);
    const double t = x - j;
    const int a = value(j);
    // At j == last, the min makes the sample interpolate with itself.
    const double v = a + t * (value(std::min(j + 1, lastIndex)) - a);
    // Adding 0.5 rounds to nearest; v stays within 0..255 because it lies between two byte values.
    out[static_cast<size_t>(k)] = static_cast<uint8_t>(v + 0.5);
  }
  return k;
}

bool Resamplable(size_t samples, double spacing, double altitude, double groundSpacing) {
  // Sample indices must fit 31 bits (the vector lanes' and FinishCells' ints).
  return altitude > 0.0 && spacing > 0.0 && groundSpacing > 0.0 && samples >= 2 &&
         samples < (size_t{1} << 31);
}

}  // namespace

int SlantToGround(std::span<const uint8_t> values, double spacing, double altitude, double groundSpacing,
                  std::span<uint8_t> out) {
  if (!Resamplable(values.size(), spacing, altitude, groundSpacing)) return 0;
  const double altitude2 = altitude * altitude;
  int k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) k = GroundCellsAvx2(values, spacing, altitude2, groundSpacing, out);
#endif
  // Continues from the cell the AVX2 kernel reached, or from 0 without it.
  return FinishCells(k, static_cast<int>(values.size() - 1), spacing, altitude2, groundSpacing, out,
                     [&](int j) { return values[static_cast<size_t>(j)]; });
}

int SlantToGroundDisplay(std::span<const uint8_t> samples, const double* levels, int floor, double spacing,
                         double altitude, double groundSpacing, std::span<uint8_t> out) {
  if (!Resamplable(samples.size(), spacing, altitude, groundSpacing)) return 0;
  const double altitude2 = altitude * altitude;
  int k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) k = GroundCellsDisplayAvx2(samples, levels, floor, spacing, altitude2, groundSpacing, out);
#endif
  return FinishCells(k, static_cast<int>(samples.size() - 1), spacing, altitude2, groundSpacing, out,
                     [&](int j) { return DisplayByte(samples[static_cast<size_t>(j)], levels[j], floor); });
}
