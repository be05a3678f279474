#pragma once

#include <optional>
#include <string>

#include "geo/coordinate_format.h"
#include "geo/geo_position.h"

// The read-out of the measuring tool between two positions: FormatLength of the great-circle
// distance, two blanks, then the initial bearing in degrees 0..360 with one decimal and " deg".
// Distance and bearing are kept in single precision, as the display has always shown them.
std::string FormatMeasureLabel(const GeoPosition& from, const GeoPosition& to, LengthFormat format);

// Labels of the height measurement's first two steps.
inline constexpr char kBottomLineLabel[] = "Bottom Line";
inline constexpr char kShadowStartLabel[] = "Shadow Start";
inline constexpr char kShadowEndLabel[] = "Shadow End";

// The three across-track distances of a height measurement, in metres, all measured on one line.
struct ShadowDistances {
  double across = 0.0;        // A: from the track (the line's centre) to the bottom line
  double toShadowEnd = 0.0;   // R1: from the bottom line to the shadow's end
  double shadowLength = 0.0;  // R2: from the shadow's start to its end
};

// Height of a target whose shadow ends R1 beyond the bottom line: A x R2 / R1 metres, none when
// R1 is 0 (the shadow's end on the bottom line) or negative.
std::optional<double> ShadowHeight(const ShadowDistances& d);

// "Shadow End" followed by "  Height:" and FormatLength of the height when there is one; "Shadow End"
// alone when the pointer is on no line (no distances) or there is no height.
std::string FormatShadowEndLabel(const std::optional<ShadowDistances>& d, LengthFormat format);
