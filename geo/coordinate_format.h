#pragma once

#include <string>
#include <vector>

#include "base/profile.h"
#include "geo/geo_position.h"

// The user's length and coordinate formats and every text they produce. All texts are
// Windows-1252 bytes: the degree sign is the single byte 0xB0.

enum LengthFormat : int { LENGTH_METERS = 0, LENGTH_FEET = 1 };
enum CoordinateFormat : int { COORD_DMS = 0, COORD_DDM = 1, COORD_DD = 2, COORD_UTM = 3 };

// Application-wide settings, persisted in profile section "GLOBAL". A stored value outside its
// enumeration is kept as it is: lengths then show metres, coordinates degrees-minutes-seconds.
extern LengthFormat g_lengthFormat;
extern CoordinateFormat g_coordinateFormat;
extern int g_speedSetting;  // read at start-up and written back at exit, used by nothing in between

// Reads "Length" (default 0), "Coordinates" (default 1) and "Speed" (default 0) of section "GLOBAL".
void LoadGlobalSettings(Profile& profile);
// Writes the three globals back, in the order "Length", "Coordinates", "Speed".
void SaveGlobalSettings(Profile& profile);

// A distance in metres as "12.3 m" or, in feet, "40.5 ft"; negative values keep their sign.
std::string FormatLength(double metres);

// An angle split into whole degrees (carrying the sign), whole minutes and seconds, both >= 0.
struct AngleParts {
  int degrees = 0;
  int minutes = 0;
  double seconds = 0.0;
};
// angle in radians. Degrees and minutes are truncated toward zero.
AngleParts SplitAngle(double angle);

// The latitude (or longitude) of the position in g_coordinateFormat, with its hemisphere letter;
// in COORD_UTM the northing (or easting and zone) of the whole position, or "UTM Err".
std::string FormatLatitude(const GeoPosition& position);
std::string FormatLongitude(const GeoPosition& position);

// Append the choice texts in enumeration order and return the text of the current setting.
std::string GetLengthFormatChoices(std::vector<std::string>& choices);
std::string GetCoordinateFormatChoices(std::vector<std::string>& choices);

// Set the global to the index of the choice text equal to name (case-sensitive); any other text
// leaves it unchanged.
void SetLengthFormatByName(const std::string& name);
void SetCoordinateFormatByName(const std::string& name);
