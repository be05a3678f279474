#include "scan/line_gain.h"

#include <algorithm>

#include "scan/line_geometry.h"

namespace {

int LowestNonZeroFloor(const uint8_t* s, int n) {
  if (n <= 0 || s[0] == 0) return 0;  // nothing is below a first sample of 0
  // Zeros never replace the floor. Subtracting 1 in 8 bits turns them into 255, above any s[0] - 1,
  // which leaves a plain minimum that vectorises.
  uint8_t m = static_cast<uint8_t>(s[0] - 1);
  for (int k = 1; k < n; ++k) {
    const auto v = static_cast<uint8_t>(s[k] - 1);
    m = v < m ? v : m;
  }
  return m + 1;
}

// Integer mean of the samples in [first, last] that lie strictly above the threshold, 0 if none.
int MeanAbove(const uint8_t* s, int first, int last, uint8_t threshold) {
  // Branch-free and in 32-bit blocks so the compiler can vectorise it: noisy echoes would otherwise
  // cost a misprediction per sample. 65536 x 255 cannot overflow 32 bits.
  uint64_t sum = 0;
  uint64_t number = 0;
  for (int64_t block = first; block <= last; block += 65536) {
    const int64_t end = last - block < 65536 ? last : block + 65535;
    const uint8_t* p = s + block;
    const int length = static_cast<int>(end - block + 1);
    uint32_t blockSum = 0;
    uint32_t blockNumber = 0;
    for (int j = 0; j < length; ++j) {
      const uint32_t above = p[j] > threshold ? 1u : 0u;
      blockSum += above * p[j];
      blockNumber += above;
    }
    sum += blockSum;
    number += blockNumber;
  }
  return number > 0 ? static_cast<int>(sum / number) : 0;
}

}  // namespace

ChannelGain FitChannelGain(const SampleBuffer& channel) {
  if (!channel.data) return FitChannelGain(std::span<const uint8_t>());
  return FitChannelGain({channel.data.get(), static_cast<size_t>(std::max(channel.count, 0))});
}

ChannelGain FitChannelGain(std::span<const uint8_t> samples) {
  const int n = static_cast<int>(samples.size());
  const uint8_t* s = samples.data();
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
void RenderChannel(std::span<const uint8_t> samples, const ChannelGain& gain, uint8_t* out, int step) {
  const uint8_t* s = samples.data();
  const int n = static_cast<int>(samples.size());
  const int f = gain.floor;
  double x = gain.level;
  for (int j = 0; j < n; ++j) {
    x = x + gain.slope;
    if (x - f < 10.0) x = f + 10;  // the clamped value carries on to the next sample
    const double v = static_cast<double>((s[j] - f) * 255) / (x - f);
    // !(v > 0) also catches NaN from a level that is not finite.
    out[j * step] = !(v > 0.0) ? 0 : v >= 255.0 ? 255 : static_cast<uint8_t>(static_cast<int>(v));
  }
}

std::span<const uint8_t> Samples(const SampleBuffer& buffer) {
  return {buffer.data.get(), buffer.data ? static_cast<size_t>(std::max(buffer.count, 0)) : 0};
}

ChannelGain GainFor(const ChannelGain& stored, std::span<const uint8_t> samples) {
  return stored.level == 0.0 && !samples.empty() ? FitChannelGain(samples) : stored;
}

}  // namespace

void RenderLineRow(CScanLine& line, uint8_t* row) {
  EnsureLineGains(line);
  RenderLineRow(line, Samples(line.m_port), Samples(line.m_starboard), row);
}

void RenderLineRow(const CScanLine& line, std::span<const uint8_t> port, std::span<const uint8_t> starboard,
                   uint8_t* row) {
  const auto P = static_cast<int>(port.size());
  if (P > 0) RenderChannel(port, GainFor(line.m_portGain, port), row + (P - 1), -1);
  if (!starboard.empty()) RenderChannel(starboard, GainFor(line.m_starboardGain, starboard), row + P, 1);
}

void RenderLineRow(const CScanLine& line, const ScanSamples& samples, uint8_t* row) {
  RenderLineRow(line, samples.Port(), samples.Starboard(), row);
}
