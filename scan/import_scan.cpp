#include "scan/import_scan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/no_lines_reason.h"
#include "scan/scan_file.h"
#include "scan/xtf_reader.h"

namespace {

constexpr int kGainWindowHalf = 100;       // the window of PrepareLines spans 201 lines
constexpr int kNativeProgressEvery = 256;  // lines

void ImportXtf(CScanSet& set, const std::string& path, const FrequencyQuestion& ask,
               const ReadProgress& progress, ImportResult& result) {
  CScanSet low;
  CScanSet high;
  XtfReadOptions options;
  options.progress = progress;
  // The reader asks as soon as both frequencies have lines, which is exactly when they would both
  // have lines at the end, and then keeps only the chosen one in memory.
  options.chooseLowFrequency = [&] {
    result.askedFrequency = true;
    return ask ? ask(kFrequencyQuestion) : true;
  };
  const XtfReadResult read = ReadXtfFile(path, low, high, options);
  result.error = read.error;
  result.cancelled = read.cancelled;
  set.MoveLinesFrom(low.LineCount() > 0 ? low : high);
}

void ImportNative(CScanSet& set, const std::string& path, const ReadProgress& progress,
                  ImportResult& result) {
  CScanFile file;
  file.Open(path);  // a file that did not open reports 0 lines
  const int count = file.LineCount();
  for (int i = 0; i < count; ++i) {
    if (progress && i % kNativeProgressEvery == 0 && !progress(static_cast<double>(i) / count)) {
      result.cancelled = true;
      break;
    }
    auto line = std::make_unique<CScanLine>();
    if (file.ReadLine(*line, i)) set.Append(std::move(line));
  }
  result.error = file.Error();
}

using GainValues = std::array<double, 6>;  // port floor, slope, level, starboard floor, slope, level

GainValues RecordGains(const CScanLine& line) {
  const ChannelGain& p = line.m_portGain;
  const ChannelGain& s = line.m_starboardGain;
  return {static_cast<double>(p.floor), p.slope, p.level, static_cast<double>(s.floor), s.slope, s.level};
}

void ApplyGains(CScanLine& line, const GainValues& v) {
  line.m_portGain = {static_cast<int32_t>(v[0]), v[1], v[2]};
  line.m_starboardGain = {static_cast<int32_t>(v[3]), v[4], v[5]};
}

// Mean of the recorded values over lines lo..hi, summed in index order.
GainValues WindowMean(const std::vector<GainValues>& recorded, int lo, int hi) {
  GainValues sum{};
  for (int i = lo; i <= hi; ++i)
    for (size_t p = 0; p < sum.size(); ++p) sum[p] += recorded[static_cast<size_t>(i)][p];
  for (double& value : sum) value /= hi - lo + 1;
  return sum;
}

}  // namespace

ScanFileKind ScanFileKindOf(const std::string& path) {
  if (path.size() < 3) return SCAN_KIND_NONE;
  std::string ending = path.substr(path.size() - 3);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == "xtf") return SCAN_KIND_XTF;
  if (ending == "qsn" || ending == "qsf") return SCAN_KIND_NATIVE;
  return SCAN_KIND_NONE;
}

ImportResult ImportScan(CScanSet& set, const std::string& path, const FrequencyQuestion& ask,
                        const ReadProgress& progress) {
  ImportResult result;
  set.Clear();
  const ScanFileKind kind = ScanFileKindOf(path);
  if (kind == SCAN_KIND_XTF)
    ImportXtf(set, path, ask, progress, result);
  else if (kind == SCAN_KIND_NATIVE)
    ImportNative(set, path, progress, result);
  if (result.cancelled) {
    set.Clear();  // a cancelled open shows nothing rather than part of the file
    return result;
  }
  if (set.LineCount() == 0 && result.error.empty()) result.noLinesReason = NoLinesReason(path);
  PrepareLines(set);
  ComputeScanSummary(set);
  return result;
}

void PrepareLines(CScanSet& set) {
  const int n = set.LineCount();
  if (n == 0) return;
  // The means come from these recorded values, never from lines already replaced.
  std::vector<GainValues> recorded(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CScanLine& line = *set.Line(i);
    EnsureLineGains(line);
    recorded[static_cast<size_t>(i)] = RecordGains(line);
  }
  for (int k = 0; k < n; ++k) {
    const int lo = std::max(k - kGainWindowHalf, 0);
    const int hi = std::min(k + kGainWindowHalf, n - 1);
    ApplyGains(*set.Line(k), WindowMean(recorded, lo, hi));
  }
}

void ComputeScanSummary(CScanSet& set) {
  const int n = set.LineCount();
  if (n == 0) return;
  set.m_maxSwathWidth = 0.0;
  set.m_maxSampleCount = 0;
  for (const auto& line : set.m_lines) {
    const int32_t w = RowWidth(*line);
    const auto width = static_cast<float>(w * static_cast<double>(line->m_sampleSpacing));
    if (width > set.m_maxSwathWidth) set.m_maxSwathWidth = width;
    if (w > set.m_maxSampleCount) set.m_maxSampleCount = w;
  }

  // Short sets have no track length: too few steps to tell travel from jitter.
  set.m_trackLength = n <= kTrackSteps ? 0.0 : TrackLength(set, 0, n - 1, n / kTrackSteps);
}
