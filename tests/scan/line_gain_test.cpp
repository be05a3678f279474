#include "scan/line_gain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <vector>

namespace {

SampleBuffer Buffer(const std::vector<uint8_t>& samples) {
  SampleBuffer buffer;
  buffer.Resize(static_cast<int32_t>(samples.size()));
  std::copy(samples.begin(), samples.end(), buffer.data.get());
  return buffer;
}

CScanLine Line(const std::vector<uint8_t>& port, const std::vector<uint8_t>& starboard) {
  CScanLine line;
  line.m_port = Buffer(port);
  line.m_starboard = Buffer(starboard);
  return line;
}

// The straightforward sequential form of a rendered row, one sample after the other with branches:
// what the production code must match byte for byte.
void SerialChannel(const std::vector<uint8_t>& s, const ChannelGain& gain, uint8_t* out, int step) {
  const int f = gain.floor;
  double x = gain.level;
  for (size_t j = 0; j < s.size(); ++j) {
    x = x + gain.slope;
    if (x - f < 10.0) x = f + 10;
    const double v = static_cast<double>((s[j] - f) * 255) / (x - f);
    out[static_cast<std::ptrdiff_t>(j) * step] = !(v > 0.0)   ? 0
                                                 : v >= 255.0 ? 255
                                                              : static_cast<uint8_t>(static_cast<int>(v));
  }
}

std::vector<uint8_t> SerialRow(const std::vector<uint8_t>& port, ChannelGain portGain,
                               const std::vector<uint8_t>& starboard, ChannelGain starboardGain) {
  if (portGain.level == 0.0 && !port.empty()) portGain = FitChannelGain(std::span<const uint8_t>(port));
  if (starboardGain.level == 0.0 && !starboard.empty())
    starboardGain = FitChannelGain(std::span<const uint8_t>(starboard));
  std::vector<uint8_t> row(port.size() + starboard.size(), 0xCD);
  if (!port.empty()) SerialChannel(port, portGain, row.data() + port.size() - 1, -1);
  SerialChannel(starboard, starboardGain, row.data() + port.size(), 1);
  return row;
}

std::vector<uint8_t> RenderedRow(const std::vector<uint8_t>& port, ChannelGain portGain,
                                 const std::vector<uint8_t>& starboard, ChannelGain starboardGain) {
  CScanLine line;
  line.m_portGain = portGain;
  line.m_starboardGain = starboardGain;
  std::vector<uint8_t> row(port.size() + starboard.size(), 0xCD);
  RenderLineRow(line, port, starboard, row.data());
  return row;
}

std::vector<uint8_t> Ramp(int n, int from, int step) {
  std::vector<uint8_t> s(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) s[j] = static_cast<uint8_t>(from + step * j);
  return s;
}

// The fit in its plain sequential form, one sample after the other with branches: what the
// production code, which adds sixteen samples at a time, must match exactly.
ChannelGain SerialFit(const std::vector<uint8_t>& s) {
  ChannelGain gain;
  const int n = static_cast<int>(s.size());
  if (n == 0) return gain;
  if (s[0] != 0) {
    gain.floor = 255;
    for (uint8_t v : s)
      if (v != 0 && v < gain.floor) gain.floor = v;
  }
  const auto threshold = static_cast<uint8_t>(gain.floor + 5);
  const auto mean = [&](int first, int last) {
    int64_t sum = 0;
    int64_t number = 0;
    for (int j = first; j <= last; ++j)
      if (s[j] > threshold) {
        sum += s[j];
        ++number;
      }
    return number > 0 ? static_cast<int>(sum / number) : 0;
  };
  const int w = n / 8;
  if (w == 0) {
    gain.level = (mean(0, n - 1) - gain.floor) * 1.8 + gain.floor;
    return gain;
  }
  int a[8];
  for (int k = 0; k < 8; ++k) a[k] = mean(k * w, std::min(k * w + w, n - 1));
  int p = 0;
  for (int k = 1; k < 8; ++k)
    if (a[k] > a[p]) p = k;
  gain.level = (a[p] - gain.floor) * 1.8 + gain.floor;
  if (p >= 4) return gain;
  double sum = 0.0;
  for (int k = p + 2; k <= 7; ++k) sum += static_cast<double>(a[k] - a[p]) / ((k - p) * w + w / 2);
  gain.slope = sum / (6 - p);
  gain.level -= gain.slope * (p + 0.5) * w;
  return gain;
}

}  // namespace

TEST(FitChannelGain, FallingEchoGivesMeanRateFromThePeak) {
  // 16 samples 200, 190, ..., 50: eight segments of width 2 overlapping by one sample.
  std::vector<uint8_t> s;
  for (int j = 0; j < 16; ++j) s.push_back(static_cast<uint8_t>(200 - 10 * j));
  const ChannelGain gain = FitChannelGain(Buffer(s));
  // Segment means are 190, 170, ..., 70 and 60 (only 60 of {60, 50} lies above floor + 5).
  const double slope = (-40.0 / 5 - 60.0 / 7 - 80.0 / 9 - 100.0 / 11 - 120.0 / 13 - 130.0 / 15) / 6;
  EXPECT_EQ(gain.floor, 50);
  EXPECT_DOUBLE_EQ(gain.slope, slope);
  EXPECT_DOUBLE_EQ(gain.level, (190 - 50) * 1.8 + 50 - slope * 0.5 * 2);
}

TEST(FitChannelGain, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<uint8_t> samples;
    int floor;
    double slope;
    double level;
  };
  std::vector<uint8_t> farPeak(16, 20);
  farPeak[10] = farPeak[11] = farPeak[12] = 200;  // segments 4 and 5 hold the peak
  std::vector<uint8_t> zeroFirst(16, 180);
  zeroFirst[0] = 0;
  const Case cases[] = {
      {"all zero: unfitted", std::vector<uint8_t>(64, 0), 0, 0.0, 0.0},
      {"peak in segment 4: flat level", farPeak, 20, 0.0, (200 - 20) * 1.8 + 20},
      {"first sample 0 gives floor 0", zeroFirst, 0, 0.0, 180 * 1.8},
      {"fewer than 8 samples: flat level from their mean", {10, 50, 60, 70}, 10, 0.0, 50 * 1.8 + 10},
      {"one sample at the floor: nothing above it", {30}, 30, 0.0, (0 - 30) * 1.8 + 30},
      {"empty channel", {}, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChannelGain gain = FitChannelGain(Buffer(c.samples));
    EXPECT_EQ(gain.floor, c.floor);
    EXPECT_DOUBLE_EQ(gain.slope, c.slope);
    EXPECT_DOUBLE_EQ(gain.level, c.level);
  }
}

TEST(FitChannelGain, EqualsTheSequentialFormOnRandomChannelsEitherWayRound) {
  // Samples drawn from [low, high], a few zeros among them, the first never 0 so that the floor is the
  // lowest: floors of 251..255 wrap the threshold to 0..4, a floor of 123 puts it at 128 where a signed
  // byte comparison turns over, and narrow ranges put many samples on the threshold itself.
  struct Range {
    const char* what;
    int low;
    int high;
    // Scaled down along the channel, so that the peak comes early and a slope is fitted.
    bool falling = false;
  };
  const Range ranges[] = {{"any byte", 1, 255},           {"around a threshold of 128", 123, 131},
                          {"threshold wraps", 251, 255},  {"on the threshold", 40, 46},
                          {"falling echo", 3, 200, true}, {"one value", 77, 77}};
  const int lengths[] = {1, 7, 8, 15, 16, 17, 31, 127, 128, 129, 135, 250, 2000, 2001, 9001};
  std::mt19937 random(20261217);
  for (const Range& range : ranges)
    for (int n : lengths) {
      SCOPED_TRACE(testing::Message() << range.what << ", " << n << " samples");
      std::uniform_int_distribution<int> value(range.low, range.high);
      std::uniform_int_distribution<int> zero(0, 19);
      std::vector<uint8_t> s(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) {
        const int v = j > 0 && zero(random) == 0 ? 0 : value(random);
        s[j] = static_cast<uint8_t>(range.falling && v > 0 ? 1 + v * (n - j) / n : v);
      }
      const ChannelGain want = SerialFit(s);
      const std::vector<uint8_t> farFirst(s.rbegin(), s.rend());
      const ChannelGain got[] = {FitChannelGain(std::span<const uint8_t>(s)),
                                 FitChannelGainFarFirst(std::span<const uint8_t>(farFirst))};
      for (const ChannelGain& gain : got) {
        EXPECT_EQ(gain.floor, want.floor);
        EXPECT_EQ(gain.slope, want.slope);
        EXPECT_EQ(gain.level, want.level);
      }
    }
}

TEST(RenderLineRow, PortReversedThenStarboard) {
  CScanLine line = Line({1, 2, 3}, {4, 5});
  line.m_portGain = line.m_starboardGain = {0, 0.0, 255.0};  // v = s exactly
  uint8_t row[5] = {};
  RenderLineRow(line, row);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 5), (std::vector<uint8_t>{3, 2, 1, 4, 5}));
}

TEST(RenderLineRow, ReferenceNeverCloserThanTenAboveFloor) {
  CScanLine line = Line({}, {30, 25, 10, 250, 20});
  line.m_starboardGain = {20, 0.0, 25.0};  // x - f = 5 clamps to 10
  uint8_t row[5] = {};
  RenderLineRow(line, row);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 5), (std::vector<uint8_t>{255, 127, 0, 255, 0}));
}

TEST(RenderLineRow, SlopeAppliesFromTheFirstSampleOn) {
  // Reference for sample j is L + (j + 1) d above the floor: 110, 100, 90 with floor 0.
  CScanLine line = Line({}, {55, 50, 90});
  line.m_starboardGain = {0, -10.0, 120.0};
  uint8_t row[3] = {};
  RenderLineRow(line, row);
  EXPECT_EQ(row[0], 55 * 255 / 110);
  EXPECT_EQ(row[1], 127);
  EXPECT_EQ(row[2], 255);
}

TEST(RenderLineRow, FitsUnfittedChannelsAndRefitsAllZeroOnes) {
  std::vector<uint8_t> s;
  for (int j = 0; j < 16; ++j) s.push_back(static_cast<uint8_t>(200 - 10 * j));
  CScanLine line = Line(std::vector<uint8_t>(8, 0), s);
  std::vector<uint8_t> row(24, 99);
  RenderLineRow(line, row.data());
  EXPECT_EQ(line.m_starboardGain.floor, 50);
  EXPECT_NE(line.m_starboardGain.level, 0.0);
  EXPECT_EQ(line.m_portGain.level, 0.0);  // an all-zero channel stays unfitted
  for (int c = 0; c < 8; ++c) EXPECT_EQ(row[c], 0) << c;
}

TEST(RenderLineRow, SamplesHandedApartGiveTheSameBytesAndLeaveTheLineAlone) {
  std::vector<uint8_t> falling;
  for (int j = 0; j < 40; ++j) falling.push_back(static_cast<uint8_t>(230 - 5 * j));
  const std::vector<uint8_t> zeros(8, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> port;
    std::vector<uint8_t> starboard;
    ChannelGain portGain;
    ChannelGain starboardGain;
  };
  const Case cases[] = {
      {"both unfitted", falling, falling, {}, {}},
      {"stored gains", falling, {9, 8, 7}, {20, -1.5, 300.0}, {3, 0.0, 40.0}},
      {"all-zero port stays unfitted", zeros, falling, {}, {}},
      {"unequal channel counts", {5, 6}, falling, {0, 0.0, 255.0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScanLine stored = Line(c.port, c.starboard);
    stored.m_portGain = c.portGain;
    stored.m_starboardGain = c.starboardGain;
    const CScanLine apart = stored;
    std::vector<uint8_t> expected(c.port.size() + c.starboard.size(), 1);
    std::vector<uint8_t> got(expected.size(), 2);
    RenderLineRow(stored, expected.data());
    RenderLineRow(apart, ScanSamples(c.port, c.starboard), got.data());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(apart.m_portGain.level, c.portGain.level);  // fitted for the call only
    EXPECT_EQ(apart.m_starboardGain.level, c.starboardGain.level);
  }
}

TEST(RenderLineRow, EqualsTheSequentialFormOnHardCases) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<uint8_t> noisy = Ramp(700, 17, 37);  // wraps around all 256 values
  const std::vector<uint8_t> high = Ramp(300, 240, 1);   // 240..255 then wrapping to small values
  struct Case {
    const char* what;
    std::vector<uint8_t> port;
    std::vector<uint8_t> starboard;
    ChannelGain portGain;
    ChannelGain starboardGain;
  };
  const Case cases[] = {
      {"NaN level", noisy, noisy, {10, -0.1, kNaN}, {10, 0.0, kNaN}},
      {"NaN slope", noisy, noisy, {10, kNaN, 200.0}, {0, kNaN, -5.0}},
      {"infinite levels", noisy, noisy, {10, -0.5, kInf}, {10, 0.5, -kInf}},
      {"infinite slopes", noisy, noisy, {10, -kInf, 300.0}, {10, kInf, 300.0}},
      {"infinite level and opposite slope", noisy, noisy, {3, -kInf, kInf}, {3, kInf, -kInf}},
      {"floor 251", high, high, {251, -0.01, 400.0}, {251, 0.0, 255.0}},
      {"floor 252", high, noisy, {252, 0.3, 240.0}, {252, -1.0, 600.0}},
      {"floor 253", noisy, high, {253, 0.0, 263.0}, {253, -0.02, 270.0}},
      {"floor 254", high, high, {254, -7.0, 1000.0}, {254, 1e-9, 264.0}},
      {"floor 255", high, noisy, {255, 0.0, 265.0}, {255, -1e-3, 255.0}},
      {"unequal channel counts", Ramp(3, 50, 20), noisy, {0, -1.0, 200.0}, {5, -0.2, 180.0}},
      {"longer port than starboard", noisy, Ramp(257, 90, 3), {20, -0.25, 260.0}, {1, 0.0, 99.0}},
      {"clamped from the first sample", noisy, noisy, {100, 0.0, 50.0}, {100, -3.0, 112.0}},
      {"clamped part-way, then rising", noisy, noisy, {40, -0.5, 150.0}, {40, -2.0, 200.0}},
      {"rising out of the clamp", noisy, noisy, {30, 0.7, 0.5}, {30, 0.01, 35.0}},
      {"huge and tiny values", noisy, noisy, {0, -1e300, 1e300}, {0, 4.9e-324, 12.0}},
      {"empty port", {}, noisy, {}, {10, -0.1, 150.0}},
      {"empty starboard", noisy, {}, {10, -0.1, 150.0}, {}},
      {"both empty", {}, {}, {}, {}},
      {"run boundaries", Ramp(256, 3, 7), Ramp(513, 9, 11), {2, -0.3, 180.0}, {2, -0.3, 180.0}},
      {"one sample each", {200}, {7}, {0, -1.0, 100.0}, {0, 1.0, 100.0}},
      {"unfitted channels fitted for the call", noisy, Ramp(64, 220, -3), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RenderedRow(c.port, c.portGain, c.starboard, c.starboardGain),
              SerialRow(c.port, c.portGain, c.starboard, c.starboardGain));
  }
}

TEST(RenderLineRow, EqualsTheSequentialFormOnRandomLines) {
  std::mt19937 random(20261216);
  const auto uniform = [&](double from, double to) {
    return std::uniform_real_distribution<>(from, to)(random);
  };
  const auto integer = [&](int from, int to) { return std::uniform_int_distribution<>(from, to)(random); };
  const auto channel = [&] {
    std::vector<uint8_t> s(static_cast<size_t>(integer(0, 3) == 0 ? integer(0, 8) : integer(0, 1200)));
    const int base = integer(0, 255);
    for (auto& v : s)
      v = static_cast<uint8_t>(integer(0, 9) == 0 ? integer(0, 255) : base + integer(-20, 20));
    return s;
  };
  const auto gain = [&] {
    ChannelGain g;
    g.floor = integer(0, 255);
    switch (integer(0, 9)) {
      case 0:
        return ChannelGain{};  // unfitted
      case 1:
        g.level = g.floor + uniform(-20.0, 12.0);  // at or near the clamp
        g.slope = uniform(-0.05, 0.05);
        return g;
      default:
        g.level = g.floor + uniform(-50.0, 400.0);
        g.slope = integer(0, 3) == 0 ? 0.0 : uniform(-1.0, 0.3);
        return g;
    }
  };
  for (int k = 0; k < 3000; ++k) {
    const std::vector<uint8_t> port = channel();
    const std::vector<uint8_t> starboard = channel();
    const ChannelGain portGain = gain();
    const ChannelGain starboardGain = gain();
    ASSERT_EQ(RenderedRow(port, portGain, starboard, starboardGain),
              SerialRow(port, portGain, starboard, starboardGain))
        << "line " << k;
  }
}

// The reference levels bit for bit against the sum taken one sample after the other: steps that fall
// exactly half-way between two representable values, levels that land on or cross a power of two,
// slopes below one unit in the last place, clamps, and values that are not finite.
TEST(ChannelReferenceLevels, EqualTheSerialSumBitForBit) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double ulp200 = std::ldexp(1.0, -45);  // one unit in the last place of 128..256
  const ChannelGain gains[] = {
      {0, -1.5 * ulp200, 200.0},                 // a tie every step: ties to even alternate
      {0, 0.5 * ulp200, 200.0},                  // half an ulp: every step a tie
      {0, 2.5 * ulp200, 255.9999},               // ties, rising across 256
      {0, -0.3 * ulp200, 200.0},                 // below half an ulp: the level never moves
      {0, -0.7 * ulp200, 128.0 + 1e-12},         // one ulp per step down onto 128 and below it
      {0, -1.3 * ulp200, 128.0 + 256 * ulp200},  // onto 128 at the end of the first run of 256, from
                                                 // where the sum rounds to the finer ulp below
      {10, -1.0 / 64, 256.0 + 1.0},              // exactly 256 after 64 steps, then a finer ulp
      {10, -0.25, 140.0},                        // lands on 128 exactly, and on the clamp at 20
      {0, -0.1, 266.0},                          // crosses 256, 128, 64, 32, 16 and clamps at 10
      {255, -0.001, 300.0},                      // floor 255: the clamp at 265
      {0, 1e-3, 1e-300},                         // from a tiny positive level, clamped at once
      {0, 0.3, -50.0},                           // negative level
      {3, -1e300, 1e300},
      {3, kNaN, 100.0},
      {3, -0.5, kNaN},
      {3, -0.5, kInf},
      {3, 0.5, -kInf},
      {3, kInf, 100.0},
      {0, 3.0, 4503599627370496.0},  // 2^52: whole steps, the ulp is 1
  };
  constexpr int kCount = 1500;
  for (const ChannelGain& gain : gains) {
    SCOPED_TRACE(testing::Message() << "floor " << gain.floor << " slope " << gain.slope << " level "
                                    << gain.level);
    std::vector<double> got(kCount);
    ChannelReferenceLevels(gain, kCount, got.data());
    double x = gain.level;
    for (int j = 0; j < kCount; ++j) {
      x = x + gain.slope;
      if (x - gain.floor < 10.0) x = gain.floor + 10;
      ASSERT_EQ(std::memcmp(&got[j], &x, sizeof x), 0) << "sample " << j << ": " << got[j] << " vs " << x;
    }
  }
}
