#include "scan/line_gain.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scan/line_geometry.h"

namespace {

// `nearest` is the sample nearest the track, s[0] or s[n - 1]; the order of the others does not matter.
int LowestNonZeroFloor(const uint8_t* s, int n, uint8_t nearest) {
  if (n <= 0 || nearest == 0) return 0;  // nothing is below a first sample of 0
  // Zeros never replace the floor. Subtracting 1 in 8 bits turns them into 255, above any nearest - 1,
  // which leaves a plain minimum that vectorises.
  uint8_t m = static_cast<uint8_t>(nearest - 1);
  for (int k = 0; k < n; ++k) {
    const auto v = static_cast<uint8_t>(s[k] - 1);
    m = v < m ? v : m;
  }
  return m + 1;
}

// Integer mean of the samples in [first, last] that lie strictly above the threshold, 0 if none; the
// order of the samples does not matter.
int MeanAbove(const uint8_t* s, int first, int last, uint8_t threshold) {
  uint64_t sum = 0;
  uint64_t number = 0;
  int64_t from = first;
#if defined(__SSE2__)
  // Sixteen samples a step: those at or below the threshold masked to 0, then psadbw adds the bytes
  // into two 64-bit lanes; the count runs in bytes, emptied the same way before one could overflow.
  // Widening every byte to 32 bits, as the compiler vectorises the loop below, took half an SL2 import.
  if (int64_t{last} - first + 1 >= 16) {
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));  // unsigned order as signed
    const __m128i limit = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(threshold)), bias);
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    __m128i counts = zero;
    __m128i byteCounts = zero;  // minus one per sample above, per byte lane: at most 255 steps
    int steps = 0;
    const auto add = [&](__m128i v, __m128i above) {
      sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(v, above), zero));
      byteCounts = _mm_sub_epi8(byteCounts, above);
    };
    const auto load = [s](int64_t j) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j)); };
    for (; from + 16 <= int64_t{last} + 1; from += 16) {
      const __m128i v = load(from);
      add(v, _mm_cmpgt_epi8(_mm_xor_si128(v, bias), limit));
      if (++steps == 255) {
        counts = _mm_add_epi64(counts, _mm_sad_epu8(byteCounts, zero));
        byteCounts = zero;
        steps = 0;
      }
    }
    if (from <= last) {
      // The last sixteen samples, those the steps above took masked off: no scalar tail.
      const int64_t start = int64_t{last} - 15;
      const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m128i fresh = _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(from - start - 1)));
      const __m128i v = load(start);
      add(v, _mm_and_si128(_mm_cmpgt_epi8(_mm_xor_si128(v, bias), limit), fresh));
      from = int64_t{last} + 1;
    }
    counts = _mm_add_epi64(counts, _mm_sad_epu8(byteCounts, zero));
    uint64_t lanes[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2), counts);
    sum = lanes[0] + lanes[1];
    number = lanes[2] + lanes[3];
  }
#endif
  // Branch-free and in 32-bit blocks so the compiler can vectorise it: noisy echoes would otherwise
  // cost a misprediction per sample. 65536 x 255 cannot overflow 32 bits.
  for (int64_t block = from; block <= last; block += 65536) {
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

// The fit of samples nearest first; `farFirst` when s holds them the other way round, which only
// changes where each segment lies, since neither the floor nor a segment's mean depends on order.
ChannelGain Fit(const uint8_t* s, int n, bool farFirst) {
  ChannelGain gain;
  if (n <= 0 || !s) return gain;
  gain.floor = LowestNonZeroFloor(s, n, farFirst ? s[n - 1] : s[0]);

  const int w = n / 8;
  const auto threshold = static_cast<uint8_t>(gain.floor + 5);  // wraps for floors 251..255
  const auto mean = [&](int first, int last) {
    return farFirst ? MeanAbove(s, n - 1 - last, n - 1 - first, threshold)
                    : MeanAbove(s, first, last, threshold);
  };

  if (w == 0) {
    // Fewer than 8 samples: the eight segments would all collapse onto sample 0 and the slope
    // divisors would be 0, so fit a flat level from the mean of the whole channel instead.
    const int peak = mean(0, n - 1);
    gain.level = (peak - gain.floor) * 1.8 + gain.floor;
    return gain;
  }

  int a[8];
  for (int k = 0; k < 8; ++k) {
    const int first = k * w;
    const int last = std::min(k * w + w, n - 1);  // neighbouring segments share one sample
    a[k] = first <= last ? mean(first, last) : 0;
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

}  // namespace

ChannelGain FitChannelGain(const SampleBuffer& channel) {
  if (!channel.data) return FitChannelGain(std::span<const uint8_t>());
  return FitChannelGain({channel.data.get(), static_cast<size_t>(std::max(channel.count, 0))});
}

ChannelGain FitChannelGain(std::span<const uint8_t> samples) {
  return Fit(samples.data(), static_cast<int>(samples.size()), false);
}

ChannelGain FitChannelGainFarFirst(std::span<const uint8_t> farFirst) {
  return Fit(farFirst.data(), static_cast<int>(farFirst.size()), true);
}

void EnsureLineGains(CScanLine& line) {
  if (line.m_port.count != 0 && line.m_portGain.level == 0.0) line.m_portGain = FitChannelGain(line.m_port);
  if (line.m_starboard.count != 0 && line.m_starboardGain.level == 0.0)
    line.m_starboardGain = FitChannelGain(line.m_starboard);
}

namespace {

// Rows are rendered in two passes over runs of this many samples, short enough for the reference values
// of both channels to stay in the first-level cache.
constexpr int kRun = 256;

// The reference level x falls by the slope from sample to sample, and a level less than 10 above the
// floor is raised to floor + 10 and carries on from there. Each step rounds, so the sequence is only
// exact when summed one sample after the other; this pass does nothing else and stores x for the next.
// x < floor + 10 is the same test as x - floor < 10: for a whole floor of 0..255 the difference is
// exact wherever the two could disagree, so the subtraction stays off the chain.
struct Reference {
  double x;
  double slope;
  double raised;  // floor + 10
  explicit Reference(const ChannelGain& gain) : x(gain.level), slope(gain.slope), raised(gain.floor + 10) {}
  double Next() {
    x = x + slope;
    // A branch, not a select: the clamp rarely changes from one sample to the next, and a select
    // would put the comparison on the chain every sample waits for.
    if (__builtin_expect(x < raised, 0)) x = raised;
    return x;
  }
};

// As many of the next m levels of `level` as can be had without the serial sum, into x[0 ..]: while every
// level lies strictly inside one binade [2^(e-1), 2^e) and at or above the clamp, each step x + slope
// rounds to x plus the same whole number of the binade's ulps (unless the slope is exactly half-way
// between two, where ties to even would alternate), so level j is x + (j + 1) r, every product and
// sum exact. The levels move one way, so those inside are a leading run of them; its length is
// returned, 0 (nothing changed) when the first step already leaves the binade or reaches the clamp,
// or a value is not finite.
int FillWithinBinade(Reference& level, int m, double* x) {
  const double start = level.x;
  if (m <= 0 || !std::isfinite(start) || !std::isfinite(level.slope) || !(start > 0.0)) return 0;
  int e = 0;
  std::frexp(start, &e);  // start in [2^(e-1), 2^e)
  const double ulp = std::ldexp(1.0, e - 53);
  const double q = level.slope / ulp;  // exact: a scaling by a power of two
  const double k = std::nearbyint(q);
  if (std::fabs(q - k) == 0.5) return 0;
  const double r = k * ulp;
  const double bottom = std::ldexp(1.0, e - 1);
  const double top = std::ldexp(1.0, e);
  const auto inside = [&](int n) {
    const double v = start + static_cast<double>(n) * r;
    return v > bottom && v < top && v >= level.raised;
  };
  if (!inside(1)) return 0;
  int n = m;
  if (r != 0.0 && !inside(m)) {
    // An estimate of the steps left before the edge, put right by the exact test either way.
    const double room = r < 0.0 ? (start - std::max(bottom, level.raised)) / -r : (top - start) / r;
    n = static_cast<int>(std::clamp(room, 1.0, static_cast<double>(m)));
    while (n > 1 && !inside(n)) --n;
    while (n < m && inside(n + 1)) ++n;
  }
  for (int j = 0; j < n; ++j) x[j] = start + static_cast<double>(j + 1) * r;
  level.x = start + static_cast<double>(n) * r;
  return n;
}

// Second pass: out[j * step] (step 1 or -1) = DisplayByte(s[j], x[j], f). Branch-free, so the compiler
// vectorises it; the AVX2 clone divides four samples at a time.
__attribute__((target_clones("avx2", "default"))) void DivideRun(const uint8_t* __restrict s,
                                                                 const double* __restrict x, int n, int f,
                                                                 uint8_t* __restrict out, int step) {
  const auto scaled = [&](int j) { return DisplayByte(s[j], x[j], f); };
  if (step > 0) {
    for (int j = 0; j < n; ++j) out[j] = scaled(j);
  } else {
    for (int j = 0; j < n; ++j) out[-j] = scaled(j);
  }
}

// DivideRun with each quotient multiplied by factor[j] before the clamp; vectorised as DivideRun is.
__attribute__((target_clones("avx2", "default"))) void DivideRunFactored(const uint8_t* __restrict s,
                                                                         const double* __restrict x,
                                                                         const float* __restrict factor,
                                                                         int n, int f,
                                                                         uint8_t* __restrict out, int step) {
  const double floor = f;
  const auto scaled = [&](int j) {
    const double v = static_cast<double>((s[j] - f) * 255) / (x[j] - floor) * static_cast<double>(factor[j]);
    const double positive = v > 0.0 ? v : 0.0;
    return static_cast<uint8_t>(static_cast<int>(positive < 255.0 ? positive : 255.0));
  };
  if (step > 0) {
    for (int j = 0; j < n; ++j) out[j] = scaled(j);
  } else {
    for (int j = 0; j < n; ++j) out[-j] = scaled(j);
  }
}

// One run of a channel with the display controls: the quotients (times the factors, when there are any),
// each byte then through the table (when there is one) on its way to its place in the row. The lookup
// is kept out of the division's loop so that the division still vectorises.
void DivideRunAdjusted(const uint8_t* s, const double* x, const float* factor, int n, int f,
                       const uint8_t* table, uint8_t* out, int step) {
  uint8_t run[kRun];
  uint8_t* quotients = table ? run : out;
  const int quotientStep = table ? 1 : step;
  if (factor)
    DivideRunFactored(s, x, factor, n, f, quotients, quotientStep);
  else
    DivideRun(s, x, n, f, quotients, quotientStep);
  if (!table) return;
  if (step > 0) {
    for (int j = 0; j < n; ++j) out[j] = table[run[j]];
  } else {
    for (int j = 0; j < n; ++j) out[-j] = table[run[j]];
  }
}

// The next m levels into x[0 .. m - 1], summed one after the other only where they must be: a falling
// level crosses a power of two every so often, and summing the whole run for that one step would make
// the sum's chain of additions, one latency per sample, most of a row's cost.
void NextLevels(Reference& level, int m, double* x) {
  int j = 0, misses = 0;
  while (j < m) {
    // A level at or below the clamp that does not rise stays on the clamp: x + slope is never above it.
    if (level.slope <= 0.0 && level.x <= level.raised) {
      std::fill(x + j, x + m, level.raised);
      level.x = level.raised;
      return;
    }
    const int filled = FillWithinBinade(level, m - j, x + j);
    j += filled;
    if (j == m) return;
    // One step across the binade's edge. A level that cannot be filled twice in a row (a tie, a value
    // that is not finite) is summed for the rest of the run.
    x[j++] = level.Next();
    misses = filled == 0 ? misses + 1 : 0;
    if (misses == 2) break;
  }
  for (; j < m; ++j) x[j] = level.Next();
}

// Normalises the port samples into row[P - 1] down to row[0] and the starboard samples into row[P]
// onwards, a run of each at a time.
void RenderChannels(std::span<const uint8_t> port, const ChannelGain& portGain,
                    std::span<const uint8_t> starboard, const ChannelGain& starboardGain, uint8_t* row) {
  const int P = static_cast<int>(port.size());
  const int S = static_cast<int>(starboard.size());
  Reference portLevel(portGain);
  Reference starboardLevel(starboardGain);
  double levels[kRun];
  for (int start = 0; start < P; start += kRun) {
    const int m = std::min(P - start, kRun);
    NextLevels(portLevel, m, levels);
    DivideRun(port.data() + start, levels, m, portGain.floor, row + (P - 1 - start), -1);
  }
  for (int start = 0; start < S; start += kRun) {
    const int m = std::min(S - start, kRun);
    NextLevels(starboardLevel, m, levels);
    DivideRun(starboard.data() + start, levels, m, starboardGain.floor, row + P + start, 1);
  }
}

const float* Offset(const float* factors, int start) { return factors ? factors + start : nullptr; }

void RenderChannelsAdjusted(std::span<const uint8_t> port, const ChannelGain& portGain,
                            std::span<const uint8_t> starboard, const ChannelGain& starboardGain,
                            const RowAdjustment& adjustment, uint8_t* row) {
  const int P = static_cast<int>(port.size());
  const int S = static_cast<int>(starboard.size());
  Reference portLevel(portGain);
  Reference starboardLevel(starboardGain);
  double levels[kRun];
  for (int start = 0; start < P; start += kRun) {
    const int m = std::min(P - start, kRun);
    NextLevels(portLevel, m, levels);
    DivideRunAdjusted(port.data() + start, levels, Offset(adjustment.portFactors, start), m, portGain.floor,
                      adjustment.table, row + (P - 1 - start), -1);
  }
  for (int start = 0; start < S; start += kRun) {
    const int m = std::min(S - start, kRun);
    NextLevels(starboardLevel, m, levels);
    DivideRunAdjusted(starboard.data() + start, levels, Offset(adjustment.starboardFactors, start), m,
                      starboardGain.floor, adjustment.table, row + P + start, 1);
  }
}

}  // namespace

void ChannelReferenceLevels(const ChannelGain& gain, int count, double* levels) {
  Reference level(gain);
  for (int start = 0; start < count; start += kRun)
    NextLevels(level, std::min(count - start, kRun), levels + start);
}

namespace {

std::span<const uint8_t> Samples(const SampleBuffer& buffer) {
  return {buffer.data.get(), buffer.data ? static_cast<size_t>(std::max(buffer.count, 0)) : 0};
}

}  // namespace

ChannelGain RenderingGain(const ChannelGain& stored, std::span<const uint8_t> samples) {
  return stored.level == 0.0 && !samples.empty() ? FitChannelGain(samples) : stored;
}

void RenderLineRow(CScanLine& line, uint8_t* row) {
  EnsureLineGains(line);
  RenderLineRow(line, Samples(line.m_port), Samples(line.m_starboard), row);
}

void RenderLineRow(const CScanLine& line, std::span<const uint8_t> port, std::span<const uint8_t> starboard,
                   uint8_t* row) {
  RenderChannels(port, RenderingGain(line.m_portGain, port), starboard,
                 RenderingGain(line.m_starboardGain, starboard), row);
}

void RenderLineRow(const CScanLine& line, const ScanSamples& samples, uint8_t* row) {
  RenderLineRow(line, samples.Port(), samples.Starboard(), row);
}

void RenderLineRow(const CScanLine& line, std::span<const uint8_t> port, std::span<const uint8_t> starboard,
                   const RowAdjustment& adjustment, uint8_t* row) {
  RenderChannelsAdjusted(port, RenderingGain(line.m_portGain, port), starboard,
                         RenderingGain(line.m_starboardGain, starboard), adjustment, row);
}
