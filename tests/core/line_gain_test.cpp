/*
 * Tests FitChannelGain, which sums up a channel as a floor, a slope and a level, and
 * RenderLineRow, which maps samples to bytes against that gain. A level of 0 marks a channel as
 * unfitted; rendering fits such channels first, except those that are all zero, which stay
 * unfitted and render as 0. As the render tests show, sample j scales as (s - floor) * 255 / max(L
 * + (j + 1) * slope - floor, 10), clamped to 0..255. Port is written reversed and then starboard.
 * One form fits into the line itself; the other takes samples apart from a const line and must
 * produce the same bytes.
 */
#include "scan/line_gain.h"

#include <gtest/gtest.h>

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

}  // namespace

TEST(FitChannelGain, FallingEchoGivesMeanRateFromThePeak) {
  // 16 samples 200, 190, ..., 50: eight segments of width 2 overlapping by one sample.
  std::vector<uint8_t> s;
  for (int j = 0; j < 16; ++j) s.push_back(static_cast<uint8_t>(200 - 10 * j));
  // The level comes from the peak segment: (190 - 50) * 1.8 + 50, less half a segment width (2)
  // times the slope.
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
  // A peak this late gives no slope, so the level is flat: (200 - 20) * 1.8 + 20 = 344.
  farPeak[10] = farPeak[11] = farPeak[12] = 200;  // segments 4 and 5 hold the peak
  std::vector<uint8_t> zeroFirst(16, 180);
  zeroFirst[0] = 0;
  // In the short case the three samples above the floor 10 average 60, giving (60 - 10) * 1.8 + 10
  // = 100; a lone sample at the floor leaves a mean of 0 above it, giving a level of (0 - 30) *
  // 1.8 + 30 = -24.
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

TEST(RenderLineRow, PortReversedThenStarboard) {
  CScanLine line = Line({1, 2, 3}, {4, 5});
  // Floor 0 and a reference of 255 make each byte equal its sample, so only the order is under
  // test.
  line.m_portGain = line.m_starboardGain = {0, 0.0, 255.0};  // v = s exactly
  uint8_t row[5] = {};
  RenderLineRow(line, row);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 5), (std::vector<uint8_t>{3, 2, 1, 4, 5}));
}

TEST(RenderLineRow, ReferenceNeverCloserThanTenAboveFloor) {
  // With floor 20 and L 25 the reference is 10, so 30 maps to 255 and 25 to 127 (from 127.5); 10
  // is below the floor and gives 0, and 250 clamps at 255.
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
  // 55 * 255 / 110 = 127.5, truncated to 127; 50 * 255 / 100 also gives 127, and 90 * 255 / 90
  // gives 255.
  EXPECT_EQ(row[0], 55 * 255 / 110);
  EXPECT_EQ(row[1], 127);
  EXPECT_EQ(row[2], 255);
}

TEST(RenderLineRow, FitsUnfittedChannelsAndRefitsAllZeroOnes) {
  std::vector<uint8_t> s;
  for (int j = 0; j < 16; ++j) s.push_back(static_cast<uint8_t>(200 - 10 * j));
  // The row is 8 + 16 = 24 bytes and is filled with 99, so port bytes left unwritten would show
  // up.
  CScanLine line = Line(std::vector<uint8_t>(8, 0), s);
  std::vector<uint8_t> row(24, 99);
  RenderLineRow(line, row.data());
  EXPECT_EQ(line.m_starboardGain.floor, 50);
  EXPECT_NE(line.m_starboardGain.level, 0.0);
  // A level of 0 after the call shows the all-zero port was not fitted, yet its bytes are still
  // written as 0.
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
    // A copy is taken before either call, so apart keeps the gains as given while stored is fitted
    // in place by the first call.
    const CScanLine apart = stored;
    std::vector<uint8_t> expected(c.port.size() + c.starboard.size(), 1);
    // Filled with 1 and 2, so a byte that either call leaves unwritten makes the rows differ.
    std::vector<uint8_t> got(expected.size(), 2);
    RenderLineRow(stored, expected.data());
    RenderLineRow(apart, ScanSamples(c.port, c.starboard), got.data());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(apart.m_portGain.level, c.portGain.level);  // fitted for the call only
    EXPECT_EQ(apart.m_starboardGain.level, c.starboardGain.level);
  }
}
