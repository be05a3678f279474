#include "scan/bottom_track.h"

#include <algorithm>
#include <cmath>

#include "scan/line_gain.h"
#include "scan/line_geometry.h"

namespace {

constexpr float kUnknown = 0.0f;

int HoldSamples(const BottomTrackOptions& options, int count) {
  if (options.holdSamples > 0) return options.holdSamples;
  return std::max(3, count / 100);
}

// The display row of a line, the one place the tracker reads samples.
void RenderRow(const CScanSet& set, int index, std::vector<uint8_t>& row) {
  const CScanLine& line = *set.Line(index);
  row.resize(static_cast<size_t>(RowWidth(line)));
  if (const ScanSamples samples = set.Samples(index))
    RenderLineRow(line, samples, row.data());
  else
    std::fill(row.begin(), row.end(), uint8_t{0});  // samples that cannot be read show as no echo
}

// Slant range of the first return on each side of one rendered line (0 when none).
void PickSides(const CScanLine& line, const uint8_t* row, std::vector<uint8_t>& scratch,
               const BottomTrackOptions& options, float& port, float& starboard) {
  // The track lies between the nearest port and the nearest starboard column of the row.
  const uint8_t* track = row + RowColumnOfStarboardSample(line, 0);
  scratch.assign(std::make_reverse_iterator(track), std::make_reverse_iterator(row));  // nearest first
  const int jp = FindFirstReturn(scratch, options);
  const int js = FindFirstReturn({track, static_cast<size_t>(line.m_starboard.count)}, options);
  const float spacing = line.m_sampleSpacing > 0.0f ? line.m_sampleSpacing : 0.0f;
  port = jp > 0 ? static_cast<float>(jp) * spacing : kUnknown;
  starboard = js > 0 ? static_cast<float>(js) * spacing : kUnknown;
}

// Running median over lines i - h .. i + h of the known values.
std::vector<float> RunningMedian(const std::vector<float>& raw, int window) {
  const int n = static_cast<int>(raw.size());
  const int h = std::max(0, window / 2);
  std::vector<float> out(raw.size(), kUnknown), known;
  for (int i = 0; i < n; ++i) {
    known.clear();
    for (int k = std::max(0, i - h); k <= std::min(n - 1, i + h); ++k)
      if (raw[static_cast<size_t>(k)] > 0.0f) known.push_back(raw[static_cast<size_t>(k)]);
    if (known.empty()) continue;
    auto middle = known.begin() + static_cast<ptrdiff_t>(known.size() / 2);
    std::nth_element(known.begin(), middle, known.end());
    out[static_cast<size_t>(i)] = *middle;
  }
  return out;
}

// Two sides that disagree cannot both be right: the one nearer the sensor's altitude wins, or
// without one the nearer return, since a missed weak onset only ever makes a pick too far.
BottomPick Reconcile(float port, float starboard, float spacing, float sensor,
                     const BottomTrackOptions& options) {
  BottomPick pick;
  if (port <= 0.0f && starboard <= 0.0f) {
    if (sensor > 0.0f) pick = {sensor, sensor, BOTTOM_SENSOR};
    return pick;
  }
  pick.source = BOTTOM_DETECTED;
  if (port <= 0.0f) port = starboard;
  if (starboard <= 0.0f) starboard = port;
  const float tolerance =
      std::max(3.0f * spacing, static_cast<float>(options.sideTolerance) * std::min(port, starboard));
  if (std::abs(port - starboard) > tolerance) {
    const float chosen = sensor > 0.0f
                             ? (std::abs(port - sensor) <= std::abs(starboard - sensor) ? port : starboard)
                             : std::min(port, starboard);
    port = starboard = chosen;
  }
  pick.port = port;
  pick.starboard = starboard;
  return pick;
}

}  // namespace

float BottomPick::Altitude() const {
  if (port > 0.0f && starboard > 0.0f) return (port + starboard) / 2;
  return std::max(port, starboard);
}

int FindFirstReturn(std::span<const uint8_t> values, const BottomTrackOptions& options) {
  const int n = static_cast<int>(values.size());
  const int hold = HoldSamples(options, n);
  const double threshold = options.threshold * 255.0;
  int j = 0;
  while (j < n && values[static_cast<size_t>(j)] >= threshold) ++j;  // the transmit pulse
  for (; j + hold <= n; ++j) {
    if (values[static_cast<size_t>(j)] < threshold) continue;
    int sum = 0;
    for (int k = j; k < j + hold; ++k) sum += values[static_cast<size_t>(k)];
    if (sum >= threshold * hold) return j;
  }
  return -1;
}

std::vector<BottomPick> TrackBottom(CScanSet& set, const BottomTrackOptions& options,
                                    const std::function<bool(double)>& progress) {
  const int n = set.LineCount();
  std::vector<float> port(static_cast<size_t>(n), kUnknown), starboard(port);
  std::vector<uint8_t> row, scratch;
  for (int i = 0; i < n; ++i) {
    if (progress && i % 256 == 0 && !progress(static_cast<double>(i) / n)) return {};
    const CScanLine& line = *set.Line(i);
    RenderRow(set, i, row);
    PickSides(line, row.data(), scratch, options, port[static_cast<size_t>(i)],
              starboard[static_cast<size_t>(i)]);
  }
  const std::vector<float> portMedian = RunningMedian(port, options.medianLines);
  const std::vector<float> starboardMedian = RunningMedian(starboard, options.medianLines);
  std::vector<BottomPick> picks(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const CScanLine& line = *set.Line(i);
    const auto k = static_cast<size_t>(i);
    picks[k] =
        Reconcile(portMedian[k], starboardMedian[k], line.m_sampleSpacing, line.m_sensorAltitude, options);
  }
  return picks;
}
