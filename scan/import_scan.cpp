#include "scan/import_scan.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "scan/io/jsf_reader.h"
#include "scan/io/lowrance_reader.h"
#include "scan/io/native_import.h"
#include "scan/io/scan_file.h"
#include "scan/io/scan_file_kind.h"
#include "scan/io/xtf_reader.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/no_lines_reason.h"

namespace {

constexpr int kGainWindowHalf = 100;  // the window of PrepareLines spans 201 lines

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
  const int kept = low.LineCount() > 0 ? 0 : 1;
  result.firstPingTime = read.firstTime[kept];
  result.lastPingTime = read.lastTime[kept];
  result.cutShortReason = read.stoppedEarly;
  set.MoveLinesFrom(kept == 0 ? low : high);
}

void ImportNative(CScanSet& set, const std::string& path, const ReadProgress& progress,
                  ImportResult& result) {
  const NativeImportResult read = ImportNativeFile(set, path, progress);
  result.error = read.error;
  result.cancelled = read.cancelled;
  result.cutShortReason = read.stoppedEarly;
}

// The same question as for XTF, asked the moment both side-scan subsystems have lines.
void ImportJsf(CScanSet& set, const std::string& path, const FrequencyQuestion& ask,
               const ReadProgress& progress, ImportResult& result) {
  CScanSet low;
  CScanSet high;
  JsfReadOptions options;
  options.progress = progress;
  options.chooseLowFrequency = [&] {
    result.askedFrequency = true;
    return ask ? ask(kFrequencyQuestion) : true;
  };
  const JsfReadResult read = ReadJsfFile(path, low, high, options);
  result.error = read.error;
  result.cancelled = read.cancelled;
  result.readProblem = read.problem;
  result.cutShortReason = read.problem;
  CScanSet& kept = low.LineCount() > 0 ? low : high;
  if (kept.LineCount() > 0) {
    result.firstPingTime = PingTimeFromMilliseconds(kept.Line(0)->m_pingTime);
    result.lastPingTime = PingTimeFromMilliseconds(kept.Line(kept.LineCount() - 1)->m_pingTime);
  }
  set.MoveLinesFrom(kept);
}

void ImportLowrance(CScanSet& set, const std::string& path, const ReadProgress& progress,
                    ImportResult& result) {
  LowranceReadOptions options;
  options.progress = progress;
  const LowranceReadResult read = ReadLowranceFile(path, set, options);
  result.error = read.error;
  result.cancelled = read.cancelled;
  result.readProblem = read.problem;
  result.cutShortReason = read.problem;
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

// Replaces each line's gains by the means of the values recorded before any was replaced, over the
// window k - 100 .. k + 100, summed in index order. Only the values a window can still reach are kept,
// in a ring, so a long recording costs no table of its own.
void SmoothGainsOverWindow(CScanSet& set) {
  const int n = set.LineCount();
  // Room for four neighbouring windows (204 lines) at once; a power of two, so a slot is a mask.
  constexpr int kRing = 256;
  std::array<GainValues, kRing> recorded;
  auto at = [&recorded](int i) -> const GainValues& {
    return recorded[static_cast<size_t>(i & (kRing - 1))];
  };
  int recordedUpTo = -1;
  // A line is recorded before it is replaced; the slot it takes belongs to a line no window needs now.
  auto recordUpTo = [&](int last) {
    for (; recordedUpTo < last; ++recordedUpTo)
      recorded[static_cast<size_t>((recordedUpTo + 1) & (kRing - 1))] =
          RecordGains(*set.Line(recordedUpTo + 1));
  };
  int k = 0;
  while (k < n) {
    if (k >= kGainWindowHalf && k + 3 + kGainWindowHalf < n) {
      // Four whole windows side by side: each sum still runs in index order, but the four chains of
      // additions overlap instead of waiting on one another.
      recordUpTo(k + 3 + kGainWindowHalf);
      GainValues sums[4] = {};
      for (int i = k - kGainWindowHalf; i <= k + kGainWindowHalf; ++i)
        for (int q = 0; q < 4; ++q) {
          const GainValues& v = at(i + q);
          for (size_t p = 0; p < v.size(); ++p) sums[q][p] += v[p];
        }
      for (int q = 0; q < 4; ++q) {
        for (double& value : sums[q]) value /= 2 * kGainWindowHalf + 1;
        ApplyGains(*set.Line(k + q), sums[q]);
      }
      k += 4;
      continue;
    }
    const int lo = std::max(k - kGainWindowHalf, 0);
    const int hi = std::min(k + kGainWindowHalf, n - 1);
    recordUpTo(hi);
    GainValues sum{};
    for (int i = lo; i <= hi; ++i)
      for (size_t p = 0; p < sum.size(); ++p) sum[p] += at(i)[p];
    for (double& value : sum) value /= hi - lo + 1;
    ApplyGains(*set.Line(k), sum);
    ++k;
  }
}

}  // namespace

ImportResult ImportScan(CScanSet& set, const std::string& path, const FrequencyQuestion& ask,
                        const ReadProgress& progress) {
  ImportResult result;
  set.Clear();
  const ScanFileKind kind = ScanFileKindOf(path);
  if (kind == SCAN_KIND_XTF)
    ImportXtf(set, path, ask, progress, result);
  else if (kind == SCAN_KIND_NATIVE)
    ImportNative(set, path, progress, result);
  else if (kind == SCAN_KIND_LOWRANCE)
    ImportLowrance(set, path, progress, result);
  else if (kind == SCAN_KIND_JSF)
    ImportJsf(set, path, ask, progress, result);
  if (result.cancelled) {
    set.Clear();  // a cancelled open shows nothing rather than part of the file
    return result;
  }
  if (set.LineCount() == 0 && result.error.empty()) {
    result.noLinesReason = NoLinesReason(path);
    // A file that stopped on a damaged frame says where, after what kind of file it is.
    if (!result.readProblem.empty()) result.noLinesReason += " (" + result.readProblem + ")";
  }
  if (set.LineCount() == 0) result.cutShortReason.clear();  // the reason for no lines says it all
  // The readers fit every line from the bytes streaming past: only the window means remain.
  SmoothGainsOverWindow(set);
  ComputeScanSummary(set);
  return result;
}

void PrepareLines(CScanSet& set) {
  const int n = set.LineCount();
  if (n == 0) return;
  for (int i = 0; i < n; ++i) {
    CScanLine& line = *set.Line(i);
    // The samples are read back for the channels still to be fitted.
    const bool port = line.m_port.count != 0 && line.m_portGain.level == 0.0;
    const bool starboard = line.m_starboard.count != 0 && line.m_starboardGain.level == 0.0;
    if (!port && !starboard) continue;
    const ScanSamples samples = set.Samples(i);
    if (port && samples) line.m_portGain = FitChannelGain(samples.Port());
    if (starboard && samples) line.m_starboardGain = FitChannelGain(samples.Starboard());
  }
  SmoothGainsOverWindow(set);
}

void ComputeScanSummary(CScanSet& set) {
  const int n = set.LineCount();
  if (n == 0) return;
  set.m_maxSwathWidth = 0.0;
  set.m_maxSampleCount = 0;
  set.m_linesWithoutGeometry = 0;
  for (int i = 0; i < n; ++i) {
    const CScanLine* line = set.Line(i);
    if (!HasFiniteGeometry(*line)) {
      ++set.m_linesWithoutGeometry;
      continue;
    }
    const int32_t w = RowWidth(*line);
    const auto width = static_cast<float>(w * static_cast<double>(line->m_sampleSpacing));
    if (width > set.m_maxSwathWidth) set.m_maxSwathWidth = width;
    if (w > set.m_maxSampleCount) set.m_maxSampleCount = w;
  }

  // Short sets have no track length: too few steps to tell travel from jitter.
  set.m_trackLength = n <= kTrackSteps ? 0.0 : TrackLength(set, 0, n - 1, n / kTrackSteps);
}
