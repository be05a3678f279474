#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "scan/read_progress.h"
#include "scan/scan_set.h"

struct JsfReadOptions {
  // Asked once, the moment both frequencies hold lines: true keeps the low one (subsystem 20), as for
  // XTF. The other set is emptied and gets no more lines. Without it both sets are filled.
  std::function<bool()> chooseLowFrequency;
  ReadProgress progress;  // optional; false from it ends the reading with `cancelled` set
  // Test hook: every read reaching this file offset fails as an operating-system error would.
  uint64_t failReadsAt = UINT64_MAX;
};

struct JsfReadResult {
  bool validStart = false;  // the file began with a message header
  bool frequencyChosen = false;
  bool cancelled = false;
  int64_t skippedMessages = 0;  // side-scan pings that could not be used
  // Why the reading ended before the end of the file, or the first ping it had to skip; empty when
  // every message was whole.
  std::string problem;
  std::string error;  // the first operating-system error, empty when none
};

// Reads the side-scan pings of an EdgeTech JSF file: sonar data messages (type 80) of subsystem 20
// (low frequency) go to `low`, of subsystem 21 (high) to `high`. Channel 0 is port, 1 starboard; a
// port and a starboard message of the same ping number that follow each other make one line, any
// other gives a line of its side alone. Samples are stored nearest first on both sides. A ping whose
// header has no position takes the last fix of the NMEA text messages (type 2002, GGA or RMC) before
// it. Every other message is stepped over. The lines keep no samples: each set reads them back from the file.
JsfReadResult ReadJsfFile(const std::string& path, CScanSet& low, CScanSet& high,
                          const JsfReadOptions& options = {});

// The 8-bit level of one sample. The recorded value (a 16-bit envelope value, or the magnitude of a
// 16-bit real and imaginary pair, rounded down) is scaled by 2^-N for the ping's weighting factor N,
// rounded down, and coded as it is below 32, then in 16 even steps per doubling:
// 16 * (e - 3) + the 4 bits after the leading one, where e is the position of the leading one, up to
// 255 (levels of 2^19 and more). Depending on nothing but the sample and N, reading a ping again
// always gives the same bytes.
uint8_t JsfSampleLevel(uint32_t magnitude, int weighting);
