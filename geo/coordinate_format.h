#pragma once

#include <string>
#include <vector>

#include "base/profile.h"
#include "geo/geo_position.h"

// The user's length and coordinate formats and every text they produce. All texts are
// Windows-1252 bytes: the degree sign is the single byte 0xB0. The formats are values the caller
// passes in, so that texts may be made on any thread and a test sets no shared state.

enum LengthFormat : int { LENGTH_METERS = 0, LENGTH_FEET = 1 };
enum CoordinateFormat : int { COORD_DMS = 0, COORD_DDM = 1, COORD_DD = 2, COORD_UTM = 3 };

// The formats a user chose, persisted in profile section "GLOBAL". A stored value outside its
// enumeration is kept as it is: lengths then show metres, coordinates degrees-minutes-seconds.
struct DisplayFormats {
  LengthFormat length = LENGTH_METERS;
  CoordinateFormat coordinates = COORD_DDM;
  int speed = 0;  // read at start-up and written back at exit, used by nothing in between
};

// Reads "Length" (default 0), "Coordinates" (default 1) and "Speed" (default 0) of section "GLOBAL".
DisplayFormats LoadDisplayFormats(Profile& profile);
// Writes the three values back, in the order "Length", "Coordinates", "Speed".
void SaveDisplayFormats(Profile& profile, const DisplayFormats& formats);

// A distance in metres as "12.3 m" or, in feet, "40.5 ft"; negative values keep their sign.
std::string FormatLength(double metres, LengthFormat format);

// An angle split into whole degrees (carrying the sign), whole minutes and seconds, both >= 0.
struct AngleParts {
  int degrees = 0;
  int minutes = 0;
  double seconds = 0.0;
};
// angle in radians. Degrees and minutes are truncated toward zero.
AngleParts SplitAngle(double angle);

// The latitude (or longitude) of the position in `format`, with its hemisphere letter; in COORD_UTM
// the northing (or easting and zone) of the whole position, or "UTM Err".
std::string FormatLatitude(const GeoPosition& position, CoordinateFormat format);
std::string FormatLongitude(const GeoPosition& position, CoordinateFormat format);

// Append the choice texts in enumeration order and return the text of `current`.
std::string GetLengthFormatChoices(LengthFormat current, std::vector<std::string>& choices);
std::string GetCoordinateFormatChoices(CoordinateFormat current, std::vector<std::string>& choices);

// Set `format` to the index of the choice text equal to name (case-sensitive); any other text
// leaves it unchanged.
void SetLengthFormatByName(const std::string& name, LengthFormat& format);
void SetCoordinateFormatByName(const std::string& name, CoordinateFormat& format);
