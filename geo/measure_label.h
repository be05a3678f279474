#pragma once

#include <string>

#include "geo/geo_position.h"

// The read-out of the measuring tool between two positions: FormatLength of the great-circle
// distance, two blanks, then the initial bearing in degrees 0..360 with one decimal and " deg".
// Distance and bearing are kept in single precision, as the display has always shown them.
std::string FormatMeasureLabel(const GeoPosition& from, const GeoPosition& to);
