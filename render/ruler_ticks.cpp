#include "render/ruler_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/string_printf.h"

namespace {

struct TickSteps {
  double major = 0;
  double minor = 0;
};

// The major step: 1, 2, 5 or 10 times the power of ten below l; minor ticks at a tenth of that
// power for the steps 1 and 2 and at the power itself for 5 and 10.
TickSteps StepsFor(double l) {
  const double m = std::pow(10.0, std::floor(std::log10(l)));
  const double q = l / m;
  if (q < 1.75) return {m, 0.1 * m};
  if (q < 3.75) return {2 * m, 0.1 * m};
  if (q < 7) return {5 * m, m};
  return {10 * m, m};
}

// Value d at pixel a, `scale` pixels per unit. A reversed scale counts down from a to b, so values
// that fall along the axis find no pixel in range.
struct Axis {
  int a = 0;
  double d = 0;
  double scale = 0;
  int low = 0, high = 0;  // the pixel range of the ticks
  int maxTicks = 0;
};

// Pixel of value w, or false when it lies outside the range (bounds excluded when asked).
bool PixelOf(const Axis& axis, double w, bool exclusive, int& pixel) {
  const double p = std::trunc((w - axis.d) * axis.scale + axis.a);
  const bool inside = exclusive ? (p > axis.low && p < axis.high) : (p >= axis.low && p <= axis.high);
  if (!inside) return false;  // also false for NaN
  pixel = static_cast<int>(p);
  return true;
}

// Multiples of step beyond d (never d itself) up to the end of the range.
void AddMajorTicks(const Axis& axis, double step, RulerTicks& ticks) {
  const double first = std::floor(axis.d / step) + 1;
  for (int k = 0, p = 0; k < axis.maxTicks; ++k) {
    const double w = (k + first) * step;
    if (!PixelOf(axis, w, false, p)) break;
    ticks.majorValues.push_back(w);
    ticks.majorPositions.push_back(p);
  }
}

// Only when more than 5 pixels apart: c minor intervals over the span (more intervals than pixels
// means none, which also keeps c within an int).
void AddMinorTicks(const Axis& axis, double step, double valueSpan, int pixelSpan, bool reversed,
                   RulerTicks& ticks) {
  const double c = std::trunc(valueSpan / step);
  if (!(c >= 1 && c <= pixelSpan) || pixelSpan / static_cast<int>(c) <= 5) return;
  const double first = std::floor(axis.d / step) + 1;
  for (int k = 0, p = 0; k < axis.maxTicks; ++k) {
    if (!PixelOf(axis, (k + first) * step, reversed, p)) break;
    ticks.minorPositions.push_back(p);
  }
}

}  // namespace

RulerTicks ComputeTicks(int a, int b, int spacing, double d, double e) {
  RulerTicks ticks;
  // An empty span has no step: show nothing, as for a span too short for two labels.
  if (!std::isfinite(d) || !std::isfinite(e) || d == e) return ticks;
  const int f = std::clamp((b - a) / std::max(spacing, 1), -8, 8);
  if (f == 0) return ticks;
  double l = (e - d) / f;
  const bool reversed = l < 0;
  if (reversed) l = -l;
  const TickSteps step = StepsFor(l);

  const int pixelSpan = std::abs(b - a);
  Axis axis{a, d, static_cast<double>(b - a) / (e - d), reversed ? b : a, reversed ? a : b, 0};
  // Major ticks lie at least 0.53 label spacings apart, so with a spacing of one pixel two of them
  // may truncate to the same pixel: twice the span bounds every count. The cap only guards against
  // steps lost in the rounding of huge values.
  axis.maxTicks = 2 * (pixelSpan + 3);
  AddMajorTicks(axis, step.major, ticks);
  AddMinorTicks(axis, step.minor, std::fabs(d - e), pixelSpan, reversed, ticks);
  return ticks;
}

std::string FormatLabel(double value, bool absoluteLabels) {
  return StringPrintf("%.0f", absoluteLabels ? std::fabs(value) : value);
}
