#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scan/bottom_track.h"
#include "scan/import_scan.h"
#include "scan/ping_time.h"
#include "scan/scan_set.h"

// A ping thinned into a survey's track or outline: WGS 84 degrees and the line it came from.
struct SurveyVertex {
  double longitude = 0.0;  // degrees east
  double latitude = 0.0;   // degrees north
  int line = 0;            // line index in the recording
};

// The largest sideways error, in metres, that thinning a track or an outline may make.
inline constexpr double kSurveyThinningMetres = 0.5;

// Everything a survey keeps of one recording, read through the import every other reader uses.
struct SurveyRecording {
  std::string path;       // as it was given
  std::string format;     // "xtf" or "native"
  std::string frequency;  // "low" or "high" for a file with both, else empty
  int lineCount = 0;
  int navigatedLines = 0;  // lines with a position
  PingTime firstPingTime;
  PingTime lastPingTime;
  uint64_t fileBytes = 0;
  int64_t fileModifiedNs = 0;  // nanoseconds since 1970-01-01 UTC
  double trackLengthMetres = 0.0;
  double maxSwathMetres = 0.0;
  std::vector<SurveyVertex> track;     // thinned ping positions, in line order
  std::vector<SurveyVertex> coverage;  // closed outline (first vertex repeated last), or empty
  int groundRangeLines = 0;            // outline lines placed by ground range (the rest by slant range)
};

// The size and the modification time of a file; false when it cannot be looked at.
bool FileStamp(const std::string& path, uint64_t& bytes, int64_t& modifiedNs);

// Imports the recording at `path` (keeping the low frequency of a two-frequency XTF file unless
// keepLow is false), tracks its bottom and builds its track and coverage. False with the reason in
// `error` when the file cannot be used.
bool ReadSurveyRecording(const std::string& path, bool keepLow, SurveyRecording& out, std::string& error);

// What a survey keeps of a recording that is already read into `set` (as the viewer holds an open
// one): what ReadSurveyRecording gives for its file, without reading the file again. `import` is what
// the import of `path` answered, `frequency` the one kept ("low" or "high" of a two-frequency file,
// else empty) and `bottom` TrackBottom of the set (tracked here when empty). False with the reason when
// the file cannot be looked at, the set has no lines or its samples could no longer be read.
bool SurveyRecordingOfSet(const CScanSet& set, const std::string& path, const ImportResult& import,
                          const std::string& frequency, std::span<const BottomPick> bottom,
                          SurveyRecording& out, std::string& error);

// The ping positions of the lines with navigation, thinned so that no dropped ping lies farther than
// `tolerance` metres from the kept track.
std::vector<SurveyVertex> ThinnedTrack(const CScanSet& set, double tolerance);

// The swath outline of the lines with navigation: the port edges in line order, then the starboard
// edges back, closed. Each side reaches its ground range where the line's altitude is known (bottom[i]),
// else its slant range; `groundLines` counts the former. Empty for fewer than two navigated lines.
std::vector<SurveyVertex> CoverageOutline(const CScanSet& set, std::span<const BottomPick> bottom,
                                          double tolerance, int& groundLines);

// Metres along the vertices, great-circle steps, leaving out navigation jumps.
double PolylineLength(std::span<const SurveyVertex> vertices);
