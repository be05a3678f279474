#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scan/ping_time.h"
#include "scan/read_progress.h"
#include "scan/scan_set.h"

struct XtfReadOptions {
  // Asked once, the moment both sets hold lines: true keeps the low frequency. The other set is
  // emptied then and gets no more lines, so memory never holds both frequencies of a large file.
  // Without it both sets are filled.
  std::function<bool()> chooseLowFrequency;
  ReadProgress progress;  // optional; false from it ends the reading with `cancelled` set
  // Test hook: every read reaching this file offset fails as an operating-system error would.
  uint64_t failReadsAt = UINT64_MAX;
};

struct XtfReadResult {
  bool validHeader = false;      // the file opened and began with a 1024-byte header of format 123
  bool frequencyChosen = false;  // chooseLowFrequency was asked
  bool cancelled = false;
  std::string error;  // the first operating-system error (open, read or seek), empty when none
  // The record times of the first and the last line of each frequency (low, high); unknown where a
  // ping's date or time is not a plausible one.
  PingTime firstTime[2];
  PingTime lastTime[2];
  // Why the records ended before the end of the file ("the file ends in the middle of a record"),
  // empty when they reached it.
  std::string stoppedEarly;
};

// Reads the sonar pings of an XTF file: each ping appends a line built from channels 0 (port) and
// 1 (starboard) to `low` and one from channels 2 and 3 to `high`, where those channels have samples.
// Reading stops at the first record that cannot be read; the lines made up to there stay in the sets.
// Positions are in radians, speed in metres per second, heading in radians. The lines keep no samples:
// each set records where its pings are, fits every channel's gain from the samples as they stream past,
// and reads the samples back on demand (CScanSet::Samples) by decoding the pings again.
XtfReadResult ReadXtfFile(const std::string& path, CScanSet& low, CScanSet& high,
                          const XtfReadOptions& options = {});
