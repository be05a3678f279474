/*
 * Loads a recording file for the commands and checks what they read from it. LoadRecording picks
 * the format from the path, checks --frequency and the file itself, imports the scan lines, shows
 * progress only on a terminal and notes when a file holds two frequencies. LineAt, SamplesAt and
 * ParseLineRange turn indexes that are out of range into errors that name the valid range, and
 * CheckUnchanged reports a file that changed while it was being read.
 */
#include "tools/recording.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "scan/import_scan.h"
#include "scan/io/scan_file_kind.h"

namespace {

ReadProgress MakeProgress(const std::string& path) {
  if (!ProgressWanted()) return {};
  // The path is captured by value and last starts at -1, so the first call always prints 0% or
  // more; a line is redrawn only when the whole percentage changes.
  return [path, last = -1](double fraction) mutable {
    const int percent = static_cast<int>(fraction * 100);
    if (percent != last) {
      last = percent;
      std::fprintf(stderr, "\rreading %s: %3d%%", path.c_str(), percent);
      if (percent >= 100) std::fputc('\n', stderr);
    }
    return true;
  };
}

}  // namespace

bool ProgressWanted() { return ::isatty(STDERR_FILENO) != 0; }

LoadedRecording LoadRecording(const std::string& path, const CArguments& args) {
  LoadedRecording recording;
  recording.path = path;
  // The kind is decided from the path alone; SCAN_KIND_NONE leaves it empty, which is refused
  // below.
  switch (ScanFileKindOf(path)) {
    case SCAN_KIND_XTF:
      recording.kind = "xtf";
      break;
    case SCAN_KIND_NATIVE:
      recording.kind = "native";
      break;
    case SCAN_KIND_LOWRANCE:
      recording.kind = "lowrance";
      break;
    case SCAN_KIND_JSF:
      recording.kind = "jsf";
      break;
    case SCAN_KIND_NONE:
      break;
  }
  const auto choice = args.Value("--frequency");
  // A bad --frequency is a usage error, checked before the file, so it wins over any problem with
  // the input.
  if (choice && *choice != "low" && *choice != "high")
    throw UsageError("--frequency must be low or high, not \"" + *choice + "\"");
  if (recording.kind.empty())
    throw InputError(path + " is not a recording: its name must end in .qsn, .qsf, .xtf, .jsf, .sl2 or .sl3");
  std::error_code ec;
  // The error_code form does not throw; any failure to stat leaves a status that exists() rejects,
  // reported as no such file.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) throw InputError("cannot read " + path + ": no such file");
  if (std::filesystem::is_directory(status)) throw InputError("cannot read " + path + ": it is a folder");
  // A pipe or a device would be read without end, or block before the first byte.
  if (!std::filesystem::is_regular_file(status))
    throw InputError("cannot read " + path + ": it is not a regular file");

  // Low is kept unless high was asked for; the import's callback answers with this value whatever
  // name it is given.
  const bool keepLow = !choice || *choice == "low";
  const ImportResult result = ImportScan(
      *recording.set, path, [keepLow](const std::string&) { return keepLow; }, MakeProgress(path));
  // Returns the cursor to the start of the progress line after the import.
  if (ProgressWanted()) std::fputc('\r', stderr);
  if (!result.error.empty()) throw InputError("read error: " + result.error);
  // An import without an error can still yield no lines, and its reason is then reported.
  if (recording.set->LineCount() == 0)
    throw InputError("no scan lines could be read from " + path + ": " + result.noLinesReason);
  // askedFrequency is set when the import had to choose between two frequencies, and only then is
  // the chosen frequency recorded and, if not asked for, noted on standard error.
  recording.bothFrequencies = result.askedFrequency;
  if (result.askedFrequency) {
    recording.frequency = keepLow ? "low" : "high";
    if (!choice)
      std::fprintf(stderr,
                   "note: %s holds low and high frequency data; using low (--frequency high for the other)\n",
                   path.c_str());
  }
  return recording;
}

const CScanLine& LineAt(const LoadedRecording& recording, int index) {
  CScanLine* line = recording.set->Line(index);
  if (!line)
    throw InputError("line " + std::to_string(index) + " is out of range: " + recording.path +
                     " has lines 0 to " + std::to_string(recording.set->LineCount() - 1));
  return *line;
}

ScanSamples SamplesAt(const LoadedRecording& recording, int index) {
  // Called only for its out-of-range error.
  LineAt(recording, index);
  ScanSamples samples = recording.set->Samples(index);
  // Checked after Samples and before its result, so a file that changed during the read is
  // reported as changed, not as unreadable samples.
  CheckUnchanged(recording);
  if (!samples)
    throw InputError("cannot read the samples of line " + std::to_string(index) + " of " + recording.path);
  return samples;
}

void CheckUnchanged(const LoadedRecording& recording) {
  if (recording.set->FileChanged()) throw InputError(recording.path + " changed on disk while it was read");
}

LineRange ParseLineRange(const LoadedRecording& recording, const CArguments& args) {
  LineRange range;
  range.first = static_cast<int>(args.IntOption("--first", 0, 0, INT_MAX));
  // --last defaults to the last line, so with neither option the whole set is chosen.
  range.last = static_cast<int>(args.IntOption("--last", recording.set->LineCount() - 1, 0, INT_MAX));
  if (range.first > range.last) throw UsageError("--first must not come after --last");
  // Both ends are checked against the set, so --last 900 on 500 lines is an input error that names
  // the range.
  LineAt(recording, range.first);
  LineAt(recording, range.last);
  return range;
}
