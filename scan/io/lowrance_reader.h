#pragma once

#include <cstdint>
#include <string>

#include "geo/geo_position.h"
#include "scan/read_progress.h"
#include "scan/scan_set.h"

struct LowranceReadOptions {
  ReadProgress progress;  // optional; false from it ends the reading with `cancelled` set
  // Test hook: every read reaching this file offset fails as an operating-system error would.
  uint64_t failReadsAt = UINT64_MAX;
};

struct LowranceReadResult {
  int format = 0;  // 2 (SL2) or 3 (SL3) when the file header was one of those, else 0
  bool cancelled = false;
  int64_t skippedFrames = 0;  // frames of channels that are not side-scan, or that could not be used
  // Why the reading ended before the end of the file, or the first frame it had to skip; empty when
  // every frame was whole.
  std::string problem;
  std::string error;  // the first operating-system error (open or read), empty when none
};

// Reads the side-scan pings of a Lowrance SL2 or SL3 log into `set`. A composite frame (channel 5)
// gives one line: its first half is the port side, farthest sample first, its second half the
// starboard side, nearest first. Frames of channels 3 (left, farthest first) and 4 (right) give one
// line per pair with the same frame index; a frame whose partner does not follow at once gives a
// line with that side alone. Every other channel is skipped. The lines keep no samples: the set reads
// them back from the file on demand, checking each frame is still what was read here.
LowranceReadResult ReadLowranceFile(const std::string& path, CScanSet& set,
                                    const LowranceReadOptions& options = {});

// A Lowrance position (spherical Mercator on a sphere of the WGS 84 polar radius, in metres) as WGS 84
// latitude and longitude in radians; (0, 0) for integers off the map.
GeoPosition LowrancePosition(int32_t mercatorX, int32_t mercatorY);
// The inverse, for writing logs; rounded to the nearest integer.
void LowranceMercator(double latitude, double longitude, int32_t& mercatorX, int32_t& mercatorY);
