#pragma once

#include <string>
#include <vector>

// Where a ruler puts its labelled (major) ticks and its minor ticks.
struct RulerTicks {
  std::vector<double> majorValues;
  std::vector<int> majorPositions;  // pixels, one per major value
  std::vector<int> minorPositions;  // pixels; may coincide with major positions
};

// Ticks for a scale on which value d sits at pixel a and value e at pixel b, with major ticks at
// least `spacing` pixels apart and at most eight intervals along the span. b may be smaller than a
// (vertical rulers pass a = bottom, b = top). Major values are 1, 2, 5 or 10 times a power of ten;
// the value at a itself is never labelled. Minor ticks come only when they would be more than five
// pixels apart. A span without pixels or without values (d == e), values that fall along the axis,
// and non-finite values give no ticks at all.
RulerTicks ComputeTicks(int a, int b, int spacing, double d, double e);

// The label of a ruler value: "%.0f", of the absolute value when absoluteLabels is set (distances
// to port and to starboard both read positive).
std::string FormatLabel(double value, bool absoluteLabels);
