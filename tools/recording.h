#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scan/scan_set.h"
#include "tools/arguments.h"

// A recording opened the way the viewer opens it: ImportScan with its preparation and summary.
struct LoadedRecording {
  std::string path;
  std::string kind;       // "native" or "xtf"
  std::string frequency;  // "low", "high", or empty when the file held one frequency only
  bool bothFrequencies = false;
  std::unique_ptr<CScanSet> set = std::make_unique<CScanSet>();
};

// Opens FILE with --frequency low|high. Throws InputError for a missing file, an unknown kind,
// a read error or a file without scan lines; UsageError for a bad --frequency.
LoadedRecording LoadRecording(const std::string& path, const CArguments& args);

// The line with index `index`, or InputError naming the valid range.
const CScanLine& LineAt(const LoadedRecording& recording, int index);

// The samples of line `index`, or InputError when the line is out of range or its samples could not
// be read back from the file.
ScanSamples SamplesAt(const LoadedRecording& recording, int index);

// InputError "FILE changed on disk while it was read" when the recording's file changed, or came up
// short, since it was opened: lines read after that have no samples, and what a command made of them
// would pass for the recording. Every command that reads samples asks before it writes anything.
void CheckUnchanged(const LoadedRecording& recording);

// --first A and --last B (defaults: the whole set), checked against the set.
struct LineRange {
  int first = 0;
  int last = 0;
};
LineRange ParseLineRange(const LoadedRecording& recording, const CArguments& args);

// True when standard error is a terminal, so progress lines are worth printing.
bool ProgressWanted();
