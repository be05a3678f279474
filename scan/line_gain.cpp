#include "scan/line_gain.h"

#include <algorithm>
#include <cstring>

namespace {

// Samples are taken in fixed-size chunks with one accumulator per lane and no branch per sample:
// echo data is noise to a branch predictor, and fixed chunks let the compiler vectorise.
constexpr int kLanes = 32;

// The samples past the last whole chunk, in a chunk of their own padded with `pad`, a value that
// changes no result.
void LoadLastChunk(uint8_t (&chunk)[kLanes], const uint8_t* s, int k, int n, uint8_t pad) {
  std::fill_n(chunk, kLanes, pad);
  std::memcpy(chunk, s + k, static_cast<size_t>(n - k));
}

// The first sample seeds the floor; only non-zero samples below it replace it, so a first sample of
// 0 gives 0. Otherwise this is the lowest non-zero sample: s - 1 wraps 0 round to 255, above them all.
int LowestNonZeroFloor(const uint8_t* s, int n) {
  if (n <= 0 || s[0] == 0) return 0;
  uint8_t lanes[kLanes];
  std::fill_n(lanes, kLanes, uint8_t{255});
  uint8_t chunk[kLanes];  // a local copy: bytes may alias anything, which would block vectorising
  auto take = [&] {
    for (int i = 0; i < kLanes; ++i) {
      const auto v = static_cast<uint8_t>(chunk[i] - 1);
      lanes[i] = v < lanes[i] ? v : lanes[i];
    }
  };
  int k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    std::memcpy(chunk, s + k, kLanes);
    take();
  }
  if (k < n) {
    LoadLastChunk(chunk, s, k, n, 0);  // 0 becomes 255, above every sample
    take();
  }
  return *std::min_element(lanes, lanes + kLanes) + 1;
}

// Per-lane sums and counts of the samples above a threshold. The 16-bit lanes gather at most 255
// per chunk, so AddAbove empties them into its totals every 256 chunks.
struct AboveLanes {
  uint16_t sum[kLanes] = {};
  uint16_t number[kLanes] = {};

  void Take(const uint8_t (&chunk)[kLanes], uint8_t threshold) {
    for (int i = 0; i < kLanes; ++i) {
      const uint8_t v = chunk[i];
      const uint16_t above = v > threshold ? 1 : 0;
      sum[i] = static_cast<uint16_t>(sum[i] + above * v);
      number[i] = static_cast<uint16_t>(number[i] + above);
    }
  }
  void EmptyInto(int64_t& totalSum, int64_t& totalNumber) {
    uint32_t blockSum = 0;
    uint32_t blockNumber = 0;
    for (int i = 0; i < kLanes; ++i) {
      blockSum += sum[i];
      blockNumber += number[i];
    }
    totalSum += blockSum;
    totalNumber += blockNumber;
    *this = {};
  }
};

// Adds the samples of s[0..n-1] above the threshold and their number.
void AddAbove(const uint8_t* s, int n, uint8_t threshold, int64_t& sum, int64_t& number) {
  AboveLanes lanes;
  int j = 0;
  for (int chunks = 1; j + kLanes <= n; j += kLanes, ++chunks) {
    uint8_t chunk[kLanes];
    std::memcpy(chunk, s + j, kLanes);
    lanes.Take(chunk, threshold);
    if (chunks % 256 == 0) lanes.EmptyInto(sum, number);
  }
  if (j < n) {
    uint8_t last[kLanes];
    LoadLastChunk(last, s, j, n, 0);  // 0 is never above the threshold
    lanes.Take(last, threshold);
  }
  lanes.EmptyInto(sum, number);
}

// Integer mean of the samples in [first, last] that lie strictly above the threshold, 0 if none.
int MeanAbove(const uint8_t* s, int first, int last, uint8_t threshold) {
  int64_t sum = 0;
  int64_t number = 0;
  if (first <= last) AddAbove(s + first, last + 1 - first, threshold, sum, number);
  return number > 0 ? static_cast<int>(sum / number) : 0;
}

}  // namespace

ChannelGain FitChannelGain(const SampleBuffer& channel) {
  const int n = channel.count;
  const uint8_t* s = channel.data.get();
  ChannelGain gain;
  gain.floor = (n > 0 && s) ? LowestNonZeroFloor(s, n) : 0;
  if (n <= 0 || !s) return gain;

  const int w = n / 8;
  const auto threshold = static_cast<uint8_t>(gain.floor + 5);  // wraps for floors 251..255

  if (w == 0) {
    // Fewer than 8 samples: the eight segments would all collapse onto sample 0 and the slope
    // divisors would be 0, so fit a flat level from the mean of the whole channel instead.
    const int peak = MeanAbove(s, 0, n - 1, threshold);
    gain.level = (peak - gain.floor) * 1.8 + gain.floor;
    return gain;
  }

  int a[8];
  for (int k = 0; k < 8; ++k) {
    const int first = k * w;
    const int last = std::min(k * w + w, n - 1);  // neighbouring segments share one sample
    a[k] = first <= last ? MeanAbove(s, first, last, threshold) : 0;
  }
  int p = 0;
  for (int k = 1; k < 8; ++k)
    if (a[k] > a[p]) p = k;
  const int peak = a[p];

  gain.slope = 0.0;
  gain.level = (peak - gain.floor) * 1.8 + gain.floor;
  if (p >= 4) return gain;  // peak far out: a flat reference level

  double sum = 0.0;
  for (int k = p + 2; k <= 7; ++k)
    sum += static_cast<double>(a[k] - peak) / static_cast<double>((k - p) * w + w / 2);
  gain.slope = sum / (6 - p);
  gain.level = gain.level - gain.slope * (p + 0.5) * w;
  return gain;
}

void EnsureLineGains(CScanLine& line) {
  if (line.m_port.count != 0 && line.m_portGain.level == 0.0) line.m_portGain = FitChannelGain(line.m_port);
  if (line.m_starboard.count != 0 && line.m_starboardGain.level == 0.0)
    line.m_starboardGain = FitChannelGain(line.m_starboard);
}

namespace {

// Normalises samples s[0..n-1] against the falling reference level; out[j * step] gets sample j.
void RenderChannel(const SampleBuffer& channel, const ChannelGain& gain, uint8_t* out, int step) {
  const uint8_t* s = channel.data.get();
  const int f = gain.floor;
  double x = gain.level;
  for (int j = 0; j < channel.count; ++j) {
    x = x + gain.slope;
    if (x - f < 10.0) x = f + 10;  // the clamped value carries on to the next sample
    const double v = static_cast<double>((s[j] - f) * 255) / (x - f);
    // !(v > 0) also catches NaN from a level that is not finite.
    out[j * step] = !(v > 0.0) ? 0 : v >= 255.0 ? 255 : static_cast<uint8_t>(static_cast<int>(v));
  }
}

}  // namespace

void RenderLineRow(CScanLine& line, uint8_t* row) {
  EnsureLineGains(line);
  const int P = line.m_port.count;
  if (P > 0) RenderChannel(line.m_port, line.m_portGain, row + (P - 1), -1);
  if (line.m_starboard.count > 0) RenderChannel(line.m_starboard, line.m_starboardGain, row + P, 1);
}
