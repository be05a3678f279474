#include "render/ruler_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geo/string_printf.h"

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

// Pixel of value w, or false when it lies outside [low, high] (exclusive bounds when asked).
bool PixelOf(double w, double d, double scale, int a, int low, int high, bool exclusive, int& pixel) {
  const double p = std::trunc((w - d) * scale + a);
  const bool inside = exclusive ? (p > low && p < high) : (p >= low && p <= high);
  if (!inside) return false;  // also false for NaN
  pixel = static_cast<int>(p);
  return true;
}

}  // namespace

RulerTicks ComputeTicks(int a, int b, int spacing, double d, double e) {
  RulerTicks ticks;
  // An empty span has no step and values falling along the axis no tick in range: show nothing.
  if (!std::isfinite(d) || !std::isfinite(e) || d == e) return ticks;
  const int f = std::clamp((b - a) / std::max(spacing, 1), -8, 8);
  if (f == 0) return ticks;
  double l = (e - d) / f;
  const bool reversed = l < 0;
  if (reversed) l = -l;
  const TickSteps step = StepsFor(l);
  const double scale = static_cast<double>(b - a) / (e - d);
  // A reversed scale counts down from a to b; values falling along the axis thus find no pixel in range.
  const int low = reversed ? b : a, high = reversed ? a : b;
  const int span = std::abs(b - a);
  // Every tick lands on its own pixel or ends the loop, so the span bounds the count; the cap only
  // guards against steps lost in the rounding of huge values.
  const int maxTicks = span + 2;

  const double firstMajor = std::floor(d / step.major) + 1;
  for (int k = 0, p = 0; k < maxTicks; ++k) {
    const double w = (k + firstMajor) * step.major;
    if (!PixelOf(w, d, scale, a, low, high, false, p)) break;
    ticks.majorValues.push_back(w);
    ticks.majorPositions.push_back(p);
  }

  // c minor intervals over the span; none when they would be 5 pixels apart or closer (more intervals
  // than pixels included, which also keeps c within an int).
  const double c = std::trunc(std::fabs(d - e) / step.minor);
  if (!(c >= 1 && c <= span) || span / static_cast<int>(c) <= 5) return ticks;
  const double firstMinor = std::floor(d / step.minor) + 1;
  for (int k = 0, p = 0; k < maxTicks; ++k) {
    if (!PixelOf((k + firstMinor) * step.minor, d, scale, a, low, high, reversed, p)) break;
    ticks.minorPositions.push_back(p);
  }
  return ticks;
}

std::string FormatLabel(double value, bool absoluteLabels) {
  return StringPrintf("%.0f", absoluteLabels ? std::fabs(value) : value);
}
