#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scan/bottom_track.h"
#include "scan/scan_set.h"

// A contact: a target an analyst marked on a recording's waterfall, with where it lies and how big it
// is. Unknown measures are NaN (stored as null); a contact on a line without navigation keeps its
// line and column with no position and `noPosition` set.
struct Contact {
  int64_t id = 0;  // the survey's key; 0 until stored
  std::string name;
  std::string classification = "unknown";
  int confidence = -1;  // percent, -1 when not given
  std::string notes;

  std::string recording;  // relative to the survey file's folder
  std::string frequency;  // "low" or "high" of a two-frequency file, else empty
  int line = 0;
  int column = 0;
  std::string side;          // "port" or "starboard"
  double slantRange = NAN;   // metres from the track along the beam
  double groundRange = NAN;  // metres across the floor; NaN when the altitude is unknown

  bool noPosition = false;
  double latitude = NAN;  // WGS 84 degrees
  double longitude = NAN;
  std::string utmZone;  // "31N"; empty without a position
  double utmEasting = NAN;
  double utmNorthing = NAN;

  double length = NAN;  // along track, metres, from a box
  double width = NAN;   // across track, metres, from a box
  // The box drawn round it, by its two corners as line and row column; all -1 without a box.
  int boxLine1 = -1;
  int boxColumn1 = -1;
  int boxLine2 = -1;
  int boxColumn2 = -1;
  double height = NAN;  // from a shadow measurement
  double shadowLength = NAN;

  double altitude = NAN;  // sonar above the floor at the line, metres
  double heading = NAN;   // degrees clockwise from north
  double speed = NAN;     // metres per second
  std::string pingTime;   // ISO 8601 when the recording times its pings, else empty

  std::string created;  // ISO 8601 UTC
  std::string createdBy;
  std::string modified;
  std::string modifiedBy;

  // The recording's file when the contact was marked, to tell a later change of it.
  uint64_t recordingBytes = 0;
  int64_t recordingModifiedNs = 0;
  bool recordingChanged = false;  // worked out when read, never stored

  std::vector<uint8_t> snapshot;  // PNG of the magnifier round the contact; may be empty

  bool HasBox() const { return boxLine1 >= 0 && boxColumn1 >= 0 && boxLine2 >= 0 && boxColumn2 >= 0; }
};

// The classifications offered first; any other text is kept as given.
inline constexpr const char* kContactClasses[] = {"unknown",        "wreck",     "debris", "rock",
                                                  "pipeline/cable", "mine-like", "anomaly"};

// The name a contact gets when none is given: "C" and its number in four digits or more ("C0001").
std::string AutomaticContactName(int64_t number);

// A rectangle drawn round a contact, by two corners as line and row column.
struct ContactBox {
  int line1 = 0;
  int column1 = 0;
  int line2 = 0;
  int column2 = 0;
};

// Fills the place and the measures of `contact` for row column `column` of line `line` of `set`:
// side, slant range, position (the very position of that sample the viewer and `qztool position`
// give), UTM, and the line's heading and speed. `bottom` (TrackBottom of the set, or empty) gives the
// altitude and with it the ground range. A box gives the ground length (along track) and width
// (across track), and its corners are kept. False with the reason when the line or a column lies
// outside the recording.
bool PlaceContact(const CScanSet& set, std::span<const BottomPick> bottom, int line, int column,
                  const ContactBox* box, Contact& contact, std::string& error);

// Now as ISO 8601 UTC to the second, and the name of the user running the program.
std::string ContactTimeNow();
std::string ContactUserName();
