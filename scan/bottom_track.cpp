#include "scan/bottom_track.h"

#include <algorithm>
#include <cmath>

#include "scan/line_gain.h"
#include "scan/line_geometry.h"

namespace {

constexpr float kUnknown = 0.0f;
constexpr int kFirstPrefix = 256;  // samples of a channel rendered first when looking for the floor

int HoldSamples(const BottomTrackOptions& options, int count) {
  if (options.holdSamples > 0) return options.holdSamples;
  return std::max(3, count / 100);
}

// The first return of one channel (sample 0 nearest the track), rendered as the waterfall shows it.
// The floor lies well inside the range on most pings, so only a growing prefix of the channel is
// rendered until the return shows in it: each display value depends only on the samples before it,
// and a return found with all of its hold samples inside the prefix is the one the whole channel
// gives. A channel without a fitted gain is rendered whole, since its fit needs every sample.
// `near` is where the previous line's return was (-1: none): the floor moves little from ping to
// ping, so the first prefix reaches just past it.
int ChannelReturn(const CScanLine& line, std::span<const uint8_t> samples, bool port, const ChannelGain& gain,
                  const BottomTrackOptions& options, int near, std::vector<uint8_t>& values) {
  const auto n = static_cast<int>(samples.size());
  BottomTrackOptions held = options;
  held.holdSamples = HoldSamples(options, n);
  const int first =
      near > 0 ? near + near / 8 + 2 * held.holdSamples : std::max(kFirstPrefix, 4 * held.holdSamples);
  int m = gain.level != 0.0 ? std::min(n, first) : n;
  for (;;) {
    values.resize(static_cast<size_t>(m));
    const std::span<const uint8_t> prefix = samples.first(static_cast<size_t>(m));
    if (port) {
      RenderLineRow(line, prefix, {}, values.data());  // laid out away from the track
      std::reverse(values.begin(), values.end());
    } else {
      RenderLineRow(line, {}, prefix, values.data());
    }
    const int j = FindFirstReturn(values, held);
    if (j >= 0 || m == n) return j;
    m = n - m <= m ? n : 2 * m;
  }
}

// Slant range of the first return on each side of line `index` (0 when none). near[0] and near[1]
// hold the sample indices of the previous line's returns on port and starboard, and take this line's.
void PickSides(const CScanSet& set, int index, std::vector<uint8_t>& scratch,
               const BottomTrackOptions& options, int near[2], float& port, float& starboard) {
  port = starboard = kUnknown;
  const CScanLine& line = *set.Line(index);
  const ScanSamples samples = set.Samples(index);
  if (!samples) return;  // samples that cannot be read show as no echo: no return
  const int jp = near[0] =
      ChannelReturn(line, samples.Port(), true, line.m_portGain, options, near[0], scratch);
  const int js = near[1] =
      ChannelReturn(line, samples.Starboard(), false, line.m_starboardGain, options, near[1], scratch);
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

std::vector<BottomPick> TrackBottomLines(const CScanSet& set, int first, int last,
                                         const BottomTrackOptions& options,
                                         const std::function<bool(double)>& progress) {
  const int n = set.LineCount();
  first = std::max(0, first);
  last = last < 0 ? n - 1 : std::min(last, n - 1);
  std::vector<BottomPick> picks(static_cast<size_t>(n));
  if (first > last) return picks;
  // The running median of a chosen line reaches half its window beyond it, and no farther: the lines
  // outside that margin change none of the chosen picks.
  const int margin = std::max(0, options.medianLines / 2);
  const int from = std::max(0, first - margin), to = std::min(n - 1, last + margin);
  const int count = to - from + 1;
  std::vector<float> port(static_cast<size_t>(count), kUnknown), starboard(port);
  std::vector<uint8_t> scratch;
  int near[2] = {-1, -1};
  for (int i = from; i <= to; ++i) {
    if (progress && (i - from) % 256 == 0 && !progress(static_cast<double>(i - from) / count)) return {};
    const auto k = static_cast<size_t>(i - from);
    PickSides(set, i, scratch, options, near, port[k], starboard[k]);
  }
  const std::vector<float> portMedian = RunningMedian(port, options.medianLines);
  const std::vector<float> starboardMedian = RunningMedian(starboard, options.medianLines);
  for (int i = first; i <= last; ++i) {
    const CScanLine& line = *set.Line(i);
    const auto k = static_cast<size_t>(i - from);
    picks[static_cast<size_t>(i)] =
        Reconcile(portMedian[k], starboardMedian[k], line.m_sampleSpacing, line.m_sensorAltitude, options);
  }
  return picks;
}

std::vector<BottomPick> TrackBottom(const CScanSet& set, const BottomTrackOptions& options,
                                    const std::function<bool(double)>& progress) {
  return TrackBottomLines(set, 0, -1, options, progress);
}
