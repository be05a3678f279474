#pragma once

#include <string>

#include "scan/read_progress.h"
#include "scan/scan_set.h"

struct NativeImportResult {
  std::string error;  // the first operating-system error, empty when none
  bool cancelled = false;
  // Why the lines ended before the end of the file ("the file ends in the middle of a line"), empty
  // when they reached it.
  std::string stoppedEarly;
};

// Reads a native scan file (.qsn, .qsf) into `set` in one pass through a bounded buffer: navigation,
// sample counts and the gains of every line, fitted from the bytes as they stream past and smoothed
// along the track as CScanFile does, leaving the samples in the file; the set reads them back on
// demand. The gains are those PrepareLines would start from, so only the window means remain to be
// taken. A file that cannot be opened or is not version 1 gives no lines.
NativeImportResult ImportNativeFile(CScanSet& set, const std::string& path, const ReadProgress& progress);
