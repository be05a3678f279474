#pragma once

#include <functional>
#include <string>

#include "scan/ping_time.h"
#include "scan/read_progress.h"
#include "scan/scan_set.h"

// The one question the import ever asks, word for word.
inline constexpr char kFrequencyQuestion[] =
    "Do you want to import the low frequency data (Yes) or the high frequency data(No)";

// Shows `question` with Yes and No; true means Yes.
using FrequencyQuestion = std::function<bool(const std::string& question)>;

struct ImportResult {
  std::string error;            // the first operating-system error met, empty when none
  bool askedFrequency = false;  // the XTF file held both frequencies
  bool cancelled = false;       // the progress callback said stop; the set is then empty
  // Why no line was read when the file opened without an error ("not an XTF file", ...), else empty.
  std::string noLinesReason;
  // Why a Lowrance or JSF reading ended before the end of the file or skipped part of it (a frame cut
  // short, a block size of 0, ...), empty when it read every frame whole.
  std::string readProblem;
  // When the first and the last line kept were recorded, where the format records it (XTF).
  PingTime firstPingTime;
  PingTime lastPingTime;
  // Why the lines read end before the end of the file when some were read without an error ("the
  // file ends in the middle of a record"), else empty.
  std::string cutShortReason;
};

// Clears `set`, reads the file at `path` into it by the last three characters of the path ("xtf",
// "qsn", "qsf", "sl2", "sl3" or "jsf", any case; anything else reads nothing), then runs PrepareLines and
// ComputeScanSummary. An XTF or JSF file with lines in both frequencies asks `ask` once (Yes keeps the low
// frequency); without a callback the low frequency is kept. A read error keeps the lines read before
// it and is reported in the result, never shown; a file that gave no lines without one says why.
ImportResult ImportScan(CScanSet& set, const std::string& path, const FrequencyQuestion& ask,
                        const ReadProgress& progress = {});

// Fits every channel that has samples but no gain yet, then replaces each line's six gain values by
// their means over the lines k - 100 .. k + 100 that exist, floors truncated to whole numbers.
void PrepareLines(CScanSet& set);

// Sets m_maxSwathWidth (metres, as a 32-bit float), m_maxSampleCount and m_trackLength (metres,
// summed over every N/20-th line, leaving out steps of 1000 m or more and steps from a missing
// position; 0 for sets of 20 lines or fewer), leaving out the lines without a finite spacing and
// position and counting them in m_linesWithoutGeometry. An empty set keeps its values.
void ComputeScanSummary(CScanSet& set);
