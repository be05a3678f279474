/*
 * Tests ReadXtfFile on files built by XtfFixture or byte for byte. A file header is followed by
 * records. Each ping becomes at most one line per frequency: channels 0 and 1 go to the low set
 * and channels 2 and 3 to the high set. Port samples are reversed so the nearest comes first,
 * spacing is slant range divided by sample count, and position, heading and speed are converted to
 * radians and metres per second. 16-bit samples go through a running log scale per frequency.
 * Damaged records end the reading but keep the lines before them, and options add a frequency
 * chooser, progress with cancel, and an injected read failure.
 */
#include "scan/io/xtf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "base/units.h"
#include "scan/io/xtf_log_scale.h"
#include "scan/line_gain.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xtf_fixture.h"

namespace {

// Holds both output sets and the read result together.
struct ReadSets {
  CScanSet low;
  CScanSet high;
  XtfReadResult result;
};

// Returned through unique_ptr, so the struct and its sets are never copied or moved after reading.
std::unique_ptr<ReadSets> Read(const std::string& path, const XtfReadOptions& options = {}) {
  auto sets = std::make_unique<ReadSets>();
  sets->result = ReadXtfFile(path, sets->low, sets->high, options);
  return sets;
}

// Six channel information entries: channels 0 and 1 take the low width, 2 and 3 the high width,
// and 4 and 5 the other width. The first field is bytes per sample; the second, 0, leaves the
// count to each block.
std::vector<XtfChannelInfo> Widths(uint16_t low, uint16_t high, uint16_t other = 1) {
  return {{low, 0}, {low, 0}, {high, 0}, {high, 0}, {other, 0}, {other, 0}};
}

XtfChannelBlock Block(uint16_t channel, float range, const std::vector<uint8_t>& bytes) {
  return XtfChannelBlock::Bytes(channel, range, bytes);
}

// A fixed range of 30 keeps 16-bit tests about values rather than spacing.
XtfChannelBlock Block16(uint16_t channel, const std::vector<int16_t>& samples) {
  return XtfChannelBlock::Samples16(channel, 30.0f, samples);
}

// Three 8-bit pings on both frequencies, each 256 + 4 x (64 + 40) = 672 bytes long.
XtfFixture ThreePings() {
  // Four ramps with different starting values, so each channel's samples can be told apart.
  static const std::vector<uint8_t> a = Ramp(40, 0), b = Ramp(40, 100), c = Ramp(40, 50), d = Ramp(40, 150);
  XtfFixture file;
  for (int i = 0; i < 3; ++i)
    file.Ping(PingHeader(i), {Block(0, 20, a), Block(1, 20, b), Block(2, 10, c), Block(3, 10, d)});
  return file;
}
// The third ping starts at kXtfFileHeaderSize + 2 * 672, which the damage cases use.
constexpr size_t kThreePingSize = 672;

// One ping written byte by byte from the published layout, apart from our writer and its offsets:
// record header (magic 0xFACE, type 0, two channel blocks, 400 bytes, 2024-07-14 09:41:12), ping
// number 4711 at 28, speed 4 knots at 152, latitude 57.5 and longitude -3.25 degrees at 160 and 168,
// altitude 9.5 m at 196, heading 123.5 degrees at 212; then channels 0 and 1, each a 64-byte header
// (slant range 30 m at 4, 8 samples at 42) and 8 one-byte samples.
// clang-format off
const uint8_t kLiteralPing[] = {
    0xCE, 0xFA, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00, 0xE8, 0x07,
    0x07, 0x0E, 0x09, 0x29, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x67, 0x12, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x4C, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0xC0,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x41,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
};
// clang-format on

std::vector<uint8_t> LiteralFile() {
  // A 1024-byte file header, all zero except the bytes set below, followed by the literal ping.
  std::vector<uint8_t> bytes(1024 + sizeof kLiteralPing, 0);
  bytes[0] = 123;  // format byte
  bytes[166] = 2;  // sonar channels
  bytes[256] = 1;  // channel 0: port,
  bytes[262] = 1;  //   one byte per sample
  bytes[384] = 2;  // channel 1: starboard,
  bytes[390] = 1;  //   one byte per sample
  // The ping starts immediately after the file header.
  std::copy(std::begin(kLiteralPing), std::end(kLiteralPing), bytes.begin() + 1024);
  return bytes;
}

}  // namespace

TEST(ReadXtfFile, DecodesAPingWrittenByHandFromThePublishedLayout) {
  TempDir dir;
  const std::string path = dir.File("literal.xtf");
  // WriteXtfFile writes the raw bytes unchanged.
  ASSERT_TRUE(WriteXtfFile(path, LiteralFile()));
  const auto sets = Read(path);
  ASSERT_EQ(sets->low.LineCount(), 1);
  // Only channels 0 and 1 appear, so the high set stays empty.
  EXPECT_EQ(sets->high.LineCount(), 0);
  const CScanLine& line = *sets->low.Line(0);
  // The port samples were written 1 to 8 and come back reversed, nearest first.
  EXPECT_EQ(PortSamples(sets->low, 0), std::vector<uint8_t>({8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(StarboardSamples(sets->low, 0), std::vector<uint8_t>({11, 12, 13, 14, 15, 16, 17, 18}));
  // Range 30 m over 8 samples gives 3.75 m per sample.
  EXPECT_EQ(line.m_sampleSpacing, 30.0f / 8);
  EXPECT_DOUBLE_EQ(line.m_nav.latitude, 57.5 * kRadiansPerDegree);
  EXPECT_DOUBLE_EQ(line.m_nav.longitude, -3.25 * kRadiansPerDegree);
  EXPECT_FLOAT_EQ(line.m_nav.heading, 123.5f * kRadiansPerDegreeFloat);
  EXPECT_FLOAT_EQ(line.m_nav.speed, 4.0f * kMetresPerSecondPerKnotFloat);
  // Altitude is kept in metres, unconverted.
  EXPECT_EQ(line.m_sensorAltitude, 9.5f);
}

// The writer puts every field where the hand-written ping has it.
TEST(BuildXtfPing, MatchesAPingWrittenByHand) {
  XtfPingHeader header;
  header.pingNumber = 4711;
  header.speedKnots = 4.0f;
  header.latitude = 57.5;
  header.longitude = -3.25;
  header.heading = 123.5f;
  header.altitude = 9.5f;
  header.time = {7, 14, 9, 41, 12};
  const std::vector<uint8_t> port = {1, 2, 3, 4, 5, 6, 7, 8}, starboard = {11, 12, 13, 14, 15, 16, 17, 18};
  const std::vector<uint8_t> built =
      BuildXtfPing(header, std::vector{Block(0, 30.0f, port), Block(1, 30.0f, starboard)});
  // The writer's output must match the literal ping exactly, byte for byte.
  EXPECT_EQ(built, std::vector<uint8_t>(std::begin(kLiteralPing), std::end(kLiteralPing)));
  const std::vector<XtfChannelInfo> channels = {{1, 0}, {1, 0}};
  const std::vector<uint8_t> file = LiteralFile();
  // With two one-byte channels, the writer's header must equal LiteralFile's first 1024 bytes.
  EXPECT_EQ(BuildXtfFileHeader(channels), std::vector<uint8_t>(file.begin(), file.begin() + 1024));
}

TEST(ReadXtfFile, BuildsOneLinePerFrequencyFromEachPing) {
  TempDir dir;
  const auto port = Ramp(40, 0), starboard = Ramp(40, 100), highPort = Ramp(20, 7),
             highStarboard = Ramp(20, 9);
  XtfFixture file;
  // The first ping carries both frequencies; the second carries only channels 0 and 1, with the
  // data swapped, so the high set gets one line.
  file.Ping(PingHeader(0, 48.5, -68.8), {Block(0, 20.0f, port), Block(1, 20.0f, starboard),
                                         Block(2, 7.5f, highPort), Block(3, 7.5f, highStarboard)});
  file.Ping(PingHeader(1, -12.25, 150.0), {Block(0, 30.0f, starboard), Block(1, 30.0f, port)});
  const auto sets = Read(file.Write(dir.File("two.xtf")));

  EXPECT_TRUE(sets->result.validHeader);
  EXPECT_TRUE(sets->result.error.empty());
  ASSERT_EQ(sets->low.LineCount(), 2);
  ASSERT_EQ(sets->high.LineCount(), 1);
  const CScanLine& first = *sets->low.Line(0);
  EXPECT_EQ(PortSamples(sets->low, 0), Reversed(port));  // nearest port sample first
  EXPECT_EQ(StarboardSamples(sets->low, 0), starboard);
  // 20 m over 40 samples gives 0.5; the high line below is 7.5 / 20 = 0.375, and the second low
  // line is 30 / 40 = 0.75.
  EXPECT_EQ(first.m_sampleSpacing, 0.5f);
  EXPECT_DOUBLE_EQ(first.m_nav.latitude, 48.5 * kRadiansPerDegree);
  EXPECT_DOUBLE_EQ(first.m_nav.longitude, -68.8 * kRadiansPerDegree);
  EXPECT_NEAR(first.m_nav.speed, 1.0288888, 1e-6);  // 2 knots in metres per second
  // PingHeader's default heading arrives as pi/2 radians, that is 90 degrees.
  EXPECT_NEAR(first.m_nav.heading, std::numbers::pi / 2, 1e-6);
  // Each channel's gain is fitted from its samples as they stream past.
  EXPECT_EQ(first.m_portGain.level, FitChannelGain(PortSamples(sets->low, 0)).level);
  EXPECT_EQ(first.m_starboardGain.slope, FitChannelGain(StarboardSamples(sets->low, 0)).slope);

  const CScanLine& high = *sets->high.Line(0);
  EXPECT_EQ(PortSamples(sets->high, 0), Reversed(highPort));
  EXPECT_EQ(StarboardSamples(sets->high, 0), highStarboard);
  EXPECT_EQ(high.m_sampleSpacing, 7.5f / 20);

  const CScanLine& second = *sets->low.Line(1);
  EXPECT_EQ(PortSamples(sets->low, 1), Reversed(starboard));
  EXPECT_EQ(second.m_sampleSpacing, 0.75f);
  EXPECT_DOUBLE_EQ(second.m_nav.longitude, 150.0 * kRadiansPerDegree);
}

// Regression: the start search made every file lose the ping at offset 1024 when that ping was
// longer than the search's final step.
TEST(ReadXtfFile, FirstPingIsNotDropped) {
  TempDir dir;
  // 1000-sample channels make each ping 256 + 2 * (64 + 1000) = 2384 bytes long.
  const auto samples = Ramp(1000, 3);
  XtfFixture file;
  for (int i = 0; i < 4; ++i)
    file.Ping(PingHeader(i, 10.0 + i), {Block(0, 20, samples), Block(1, 20, samples)});
  const auto sets = Read(file.Write(dir.File("first.xtf")));
  ASSERT_EQ(sets->low.LineCount(), 4);
  // Latitude 10.0 belongs to ping 0, so the first ping was kept.
  EXPECT_DOUBLE_EQ(sets->low.Line(0)->m_nav.latitude, 10.0 * kRadiansPerDegree);
}

TEST(ReadXtfFile, FindsTheFirstRecordWhenSomethingElseFollowsTheHeader) {
  TempDir dir;
  XtfFixture file = ThreePings();
  // A further channel information block between the header and the first record.
  std::vector<uint8_t> extra(1024, 0);
  extra[0] = 1;
  file.Bytes().insert(file.Bytes().begin() + kXtfFileHeaderSize, extra.begin(), extra.end());
  const auto sets = Read(file.Write(dir.File("extra.xtf")));
  EXPECT_EQ(sets->low.LineCount(), 3);
  EXPECT_EQ(sets->high.LineCount(), 3);
}

TEST(ReadXtfFile, ChannelRoles) {
  TempDir dir;
  const auto a = Ramp(12, 1), b = Ramp(8, 60), wide = Ramp(4 * 12, 200);
  // Channels 0 to 3 are one byte per sample; channels 4 and 5 are four.
  XtfFixture file(Widths(1, 1, 4));                // channels 4 and 5: four bytes per sample
  file.Ping(PingHeader(0), {Block(1, 16.0f, a)});  // starboard only
  file.Ping(PingHeader(1), {Block(2, 8.0f, b), Block(3, 8.0f, b)});  // high frequency only
  XtfChannelBlock ch4 = Block(4, 99.0f, wide), ch5 = Block(5, 99.0f, wide);
  // Each of these blocks holds 48 bytes but announces 12 samples, so each sample is 4 bytes wide.
  ch4.sampleCount = ch5.sampleCount = 12;
  // Channel 4 sits before the port block, so the reader must step over 12 * 4 bytes to reach it.
  file.Ping(PingHeader(2), {ch4, Block(0, 6.0f, a), ch5, Block(1, 6.0f, a)});  // 4 and 5 stepped over
  const auto sets = Read(file.Write(dir.File("roles.xtf")));

  // The low lines come from ping 0 (starboard only) and ping 2; ping 1 feeds only the high set.
  ASSERT_EQ(sets->low.LineCount(), 2);
  ASSERT_EQ(sets->high.LineCount(), 1);
  const CScanLine& starboardOnly = *sets->low.Line(0);
  EXPECT_EQ(starboardOnly.m_port.count, 0);
  EXPECT_EQ(StarboardSamples(sets->low, 0), a);
  // 16 m over 12 samples.
  EXPECT_EQ(starboardOnly.m_sampleSpacing, 16.0f / 12);
  EXPECT_EQ(StarboardSamples(sets->high, 0), b);
  const CScanLine& stepped = *sets->low.Line(1);
  EXPECT_EQ(PortSamples(sets->low, 1), Reversed(a));
  EXPECT_EQ(StarboardSamples(sets->low, 1), a);
  // 6 m over 12 samples gives 0.5; the wide channels do not change the spacing.
  EXPECT_EQ(stepped.m_sampleSpacing, 0.5f);
}

TEST(ReadXtfFile, FourByteChannelGivesItsFirstCountBytes) {
  TempDir dir;
  const auto data = Ramp(4 * 5, 10), starboardData = Ramp(4 * 5, 90);
  // The low channels are 4 bytes per sample, and each block announces 5 samples over 20 bytes.
  XtfFixture file(Widths(4, 1));
  XtfChannelBlock port = Block(0, 5.0f, data);
  port.sampleCount = 5;
  XtfChannelBlock starboard = Block(1, 5.0f, starboardData);
  starboard.sampleCount = 5;
  file.Ping(PingHeader(0), {port, starboard});
  const auto sets = Read(file.Write(dir.File("four.xtf")));
  ASSERT_EQ(sets->low.LineCount(), 1);
  // The first 5 of the 20 bytes, Ramp(5, 10), reversed for port.
  EXPECT_EQ(PortSamples(sets->low, 0), Reversed(Ramp(5, 10)));
  EXPECT_EQ(StarboardSamples(sets->low, 0), Ramp(5, 90));  // found 4 x 5 bytes after the port block
}

// Expected bytes worked out by hand from b, ln(m + b) and ln(M + b) of each frequency at each ping.
TEST(ReadXtfFile, ConvertsSixteenBitSamplesOnARunningLogScalePerFrequency) {
  TempDir dir;
  // Both frequencies use two-byte samples.
  XtfFixture file(Widths(2, 2));
  // Low: m = 0, M = 1000, b = 1: 100 -> 255 ln(101) / ln(1001) = 170.3; 10 -> 88.5.
  file.Ping(PingHeader(0), {Block16(0, {0, 100, 1000}), Block16(1, {0, 10, 1000})});
  // Low widens to m = -50, M = 2000, b = 51: 0 -> 255 ln(51) / ln(2051) = 131.5; 100 -> 167.8;
  // -1 -> 130.0. The starboard channel is one sample short of the port count: padded with 0.
  // High stands alone: m = 200, M = 5000, b = 200: 300 -> 255 ln(500/400) / ln(5200/400) = 22.2.
  file.Ping(PingHeader(1), {Block16(0, {-50, 0, 2000}), Block16(1, {100, -1}), Block16(2, {200, 300, 5000})});
  const auto sets = Read(file.Write(dir.File("sixteen.xtf")));

  ASSERT_EQ(sets->low.LineCount(), 2);
  ASSERT_EQ(sets->high.LineCount(), 1);
  // The port data {0, 100, 1000} is reversed to {1000, 100, 0} before scaling, so the largest
  // value comes first as 255. Each result is 255 ln((v + b) / (m + b)) / ln((M + b) / (m + b)),
  // truncated.
  EXPECT_EQ(PortSamples(sets->low, 0), (std::vector<uint8_t>{255, 170, 0}));
  // Starboard is not reversed; 88.5 truncates to 88.
  EXPECT_EQ(StarboardSamples(sets->low, 0), (std::vector<uint8_t>{0, 88, 255}));
  // {-50, 0, 2000} is reversed to {2000, 0, -50}; 131.5 truncates to 131.
  EXPECT_EQ(PortSamples(sets->low, 1), (std::vector<uint8_t>{255, 131, 0}));
  // 167.8 and 130.0 give 167 and 130; the padding sample is a plain 0, not a scaled value.
  EXPECT_EQ(StarboardSamples(sets->low, 1), (std::vector<uint8_t>{167, 130, 0}));
  // The high scale uses only its own extremes, 200 and 5000, not the low frequency's.
  EXPECT_EQ(PortSamples(sets->high, 0), (std::vector<uint8_t>{255, 22, 0}));
}

TEST(ReadXtfFile, SixteenBitFrequencyWithOneValueGivesZeros) {
  TempDir dir;
  XtfFixture file(Widths(2, 2));
  file.Ping(PingHeader(0), {Block16(0, {7, 7, 7}), Block16(1, {7})});
  const auto sets = Read(file.Write(dir.File("flat.xtf")));
  ASSERT_EQ(sets->low.LineCount(), 1);
  // Every value is 7, so minimum equals maximum and every output is 0.
  EXPECT_EQ(PortSamples(sets->low, 0), (std::vector<uint8_t>{0, 0, 0}));
  // The single starboard value is padded to the port's 3 samples.
  EXPECT_EQ(StarboardSamples(sets->low, 0), (std::vector<uint8_t>{0, 0, 0}));
}

// The table the scale builds for long runs on steady extremes must agree with the direct formula.
TEST(CXtfLogScale, TableAndDirectConversionAgree) {
  // A fixed seed keeps the random samples the same on every run.
  std::mt19937 random(7);
  CXtfLogScale scale;
  for (int block = 0; block < 60; ++block) {
    // Short blocks first (direct conversion while the extremes move), then long ones (table).
    const int count = block < 30 ? 5 : 4000;
    const int spread = block < 30 ? 100 * block : 3000;
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int16_t& s : samples)
      s = static_cast<int16_t>(static_cast<int>(random() % (2 * spread + 1)) - spread);
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    // The block is included before conversion, so the extremes used already cover it.
    scale.Include(bytes.data(), samples.size());
    scale.ConvertInPlace(bytes.data(), samples.size());
    for (size_t j = 0; j < samples.size(); ++j)
      ASSERT_EQ(bytes[j], CXtfLogScale::Value(samples[j], scale.Minimum(), scale.Maximum()))
          << "block " << block << " sample " << j;
  }
}

TEST(ReadXtfFile, PositionsOutsideTheirRangeBecomeZero) {
  struct Case {
    double latitude, longitude;
    double expectedLatitude, expectedLongitude;  // degrees
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Exact limits are kept. Each coordinate past its limit becomes 0 on its own, as 45 with 200
  // shows, and NaN becomes 0.
  const Case cases[] = {
      {90.0, 180.0, 90.0, 180.0}, {-90.0, -180.0, -90.0, -180.0}, {90.000001, 180.000001, 0.0, 0.0},
      {-91.0, -181.0, 0.0, 0.0},  {45.0, 200.0, 45.0, 0.0},       {nan, nan, 0.0, 0.0},
  };
  TempDir dir;
  XtfFixture file;
  const auto a = Ramp(4, 0);
  // One ping per case, each with a single four-sample port channel.
  for (const Case& c : cases) file.Ping(PingHeader(0, c.latitude, c.longitude), {Block(0, 1, a)});
  const auto sets = Read(file.Write(dir.File("limits.xtf")));
  ASSERT_EQ(sets->low.LineCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < sets->low.LineCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(sets->low.Line(i)->m_nav.latitude, cases[i].expectedLatitude * kRadiansPerDegree);
    EXPECT_DOUBLE_EQ(sets->low.Line(i)->m_nav.longitude, cases[i].expectedLongitude * kRadiansPerDegree);
  }
}

TEST(ReadXtfFile, StepsOverOtherRecordTypesAndReadsType8Pings) {
  TempDir dir;
  const auto a = Ramp(10, 0);
  XtfFixture file;
  // Record(type, length) adds a non-ping record of that length; calls chain.
  file.Record(3, 200).Record(65, 64).Ping(PingHeader(0), {Block(0, 1, a)});
  file.Record(1, 100).Record(4, 5000).Record(107, 300).Record(12, 64);
  XtfPingHeader type8 = PingHeader(1);
  // Record type 8 is read as a ping, like type 0.
  type8.recordType = 8;
  file.Ping(type8, {Block(0, 1, a)}).Record(255, 80).Ping(PingHeader(2), {Block(1, 1, a)});
  const auto sets = Read(file.Write(dir.File("types.xtf")));
  // Three pings survive among the nine records of other types.
  EXPECT_EQ(sets->low.LineCount(), 3);
}

TEST(ReadXtfFile, LongPingsAreReadWholeOrSteppedOver) {
  TempDir dir;
  const auto medium = Ramp(40000, 1);  // a 80,384-byte record: beyond 16-bit lengths
  const auto huge = Ramp(600000, 2);   // a 1,200,384-byte record: beyond the record buffer
  const auto small = Ramp(10, 3);
  XtfFixture file;
  file.Ping(PingHeader(0), {Block(0, 1, medium), Block(1, 1, medium)});
  file.Ping(PingHeader(1), {Block(0, 1, huge), Block(1, 1, huge)});
  file.Ping(PingHeader(2), {Block(0, 1, small)});
  const auto sets = Read(file.Write(dir.File("long.xtf")));
  // The huge ping is stepped over, so the two lines are the medium ping and the small one.
  ASSERT_EQ(sets->low.LineCount(), 2);
  // Starboard samples are not reversed, so they match the ramp as written.
  EXPECT_EQ(StarboardSamples(sets->low, 0), medium);
  EXPECT_EQ(PortSamples(sets->low, 1), Reversed(small));
}

TEST(ReadXtfFile, DamagedRecordsEndTheReadingAndKeepEarlierLines) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
    int lines;
  };
  // The file offset where the third ping begins.
  const size_t third = kXtfFileHeaderSize + 2 * kThreePingSize;
  const Case cases[] = {
      {"cut inside the third ping", [](std::vector<uint8_t>& b) { b.resize(third + 300); }, 2},
      {"cut inside the third record header", [](std::vector<uint8_t>& b) { b.resize(third + 20); }, 2},
      {"third magic number wrong", [](std::vector<uint8_t>& b) { b[third] = 0; }, 2},
      {"third length 0",
       [](std::vector<uint8_t>& b) { Patch<int32_t>(b, third + kXtfRecordLengthOffset, 0); }, 2},
      {"third length negative",
       [](std::vector<uint8_t>& b) { Patch<int32_t>(b, third + kXtfRecordLengthOffset, -672); }, 2},
      {"skipped type shorter than its header",
       [](std::vector<uint8_t>& b) {
         b[third + kXtfRecordTypeOffset] = 4;
         Patch<int32_t>(b, third + kXtfRecordLengthOffset, 10);
       },
       2},
      {"second length beyond the file",
       [](std::vector<uint8_t>& b) {
         // 5000 bytes run past the 1344 that remain from the second ping, so only the first ping
         // is kept.
         Patch<int32_t>(b, third - kThreePingSize + kXtfRecordLengthOffset, 5000);
       },
       1},
      {"trailing garbage", [](std::vector<uint8_t>& b) { b.insert(b.end(), 100, 0x55); }, 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XtfFixture file = ThreePings();
    c.damage(file.Bytes());
    const auto sets = Read(file.Write(dir.File("damaged.xtf")));
    EXPECT_EQ(sets->low.LineCount(), c.lines);
    EXPECT_EQ(sets->high.LineCount(), c.lines);
    // Damage ends the reading quietly; it is never reported as an error.
    EXPECT_TRUE(sets->result.error.empty());
  }
}

// A ping record claiming fewer bytes than its own header holds no ping; the record that follows it
// starts inside those 64 bytes and is read normally.
TEST(ReadXtfFile, PingShorterThanItsHeaderLeavesTheRestToTheNextRecord) {
  TempDir dir;
  // A record cut to 40 bytes, fewer than its own header.
  std::vector<uint8_t> tiny = BuildXtfRecord(0, 40);
  tiny.resize(40);
  XtfFixture file;
  // The next ping starts right after those 40 bytes.
  file.Add(tiny).Ping(PingHeader(1), {Block(0, 1, Ramp(5, 0))});
  const auto sets = Read(file.Write(dir.File("tiny.xtf")));
  EXPECT_EQ(sets->low.LineCount(), 1);
}

TEST(ReadXtfFile, FilesWithoutAValidHeaderGiveNothing) {
  TempDir dir;
  XtfFixture good = ThreePings();
  std::vector<uint8_t> wrongFormat = good.Bytes();
  // LiteralFile uses 123 for this byte; 122 is rejected.
  wrongFormat[0] = 122;
  const std::vector<uint8_t> empty;
  // 1000 bytes is shorter than the file header.
  const std::vector<uint8_t> cut(good.Bytes().begin(), good.Bytes().begin() + 1000);
  const std::vector<uint8_t> headerOnly(good.Bytes().begin(), good.Bytes().begin() + kXtfFileHeaderSize);
  const std::vector<uint8_t>* files[] = {&wrongFormat, &empty, &cut, &headerOnly};
  for (const std::vector<uint8_t>* bytes : files) {
    const std::string path = dir.File("bad.xtf");
    ASSERT_TRUE(WriteXtfFile(path, *bytes));
    const auto sets = Read(path);
    EXPECT_EQ(sets->low.LineCount() + sets->high.LineCount(), 0);
    // validHeader is true only for the file that holds a complete header and nothing else.
    EXPECT_EQ(sets->result.validHeader, bytes == &headerOnly);
    EXPECT_TRUE(sets->result.error.empty());
  }
  const auto missing = Read(dir.File("missing.xtf"));
  EXPECT_FALSE(missing->result.validHeader);
  // A missing file is the only case in this test with error text, taken from the system.
  EXPECT_NE(missing->result.error.find("No such file"), std::string::npos) << missing->result.error;
}

TEST(ReadXtfFile, ChannelSixOrAboveEndsTheWalkOfThatPing) {
  TempDir dir;
  const auto a = Ramp(6, 0);
  XtfFixture file;
  // A block for channel 6 stops the walk, so channel 1 after it is never read; ping 0 keeps only
  // its port.
  file.Ping(PingHeader(0), {Block(0, 1, a), Block(6, 1, a), Block(1, 1, a)});
  // Nothing comes before channel 65535, so this ping produces no line.
  file.Ping(PingHeader(1), {Block(65535, 1, a), Block(1, 1, a)});
  file.Ping(PingHeader(2), {Block(0, 1, a), Block(1, 1, a)});
  const auto sets = Read(file.Write(dir.File("six.xtf")));
  ASSERT_EQ(sets->low.LineCount(), 2);  // the second ping has nothing before its channel 65535
  EXPECT_EQ(sets->low.Line(0)->m_port.count, 6);
  EXPECT_EQ(sets->low.Line(0)->m_starboard.count, 0);
  EXPECT_EQ(sets->low.Line(1)->m_starboard.count, 6);
}

TEST(ReadXtfFile, StarboardCountFollowsThePort) {
  TempDir dir;
  XtfFixture file;
  file.Ping(PingHeader(0), {Block(0, 1, Ramp(5, 1)), Block(1, 1, Ramp(2, 40))});
  file.Ping(PingHeader(1), {Block(0, 1, Ramp(2, 1)), Block(1, 1, Ramp(5, 40))});
  const auto sets = Read(file.Write(dir.File("counts.xtf")));
  ASSERT_EQ(sets->low.LineCount(), 2);
  // Starboard is padded with zeros to the port's 5 samples.
  EXPECT_EQ(StarboardSamples(sets->low, 0), (std::vector<uint8_t>{40, 41, 0, 0, 0}));
  // With port 2 and starboard 5, starboard is cut to 2.
  EXPECT_EQ(StarboardSamples(sets->low, 1), (std::vector<uint8_t>{40, 41}));
}

TEST(ReadXtfFile, ChannelBlockRunningPastTheRecordIsDropped) {
  TempDir dir;
  const auto a = Ramp(10, 0);
  XtfFixture file;
  XtfChannelBlock overlong = Block(1, 1, a);
  // The announced 11 samples run one byte past the record, so this block is dropped and the port
  // block before it is kept.
  overlong.sampleCount = 11;  // one byte more than the record holds
  file.Ping(PingHeader(0), {Block(0, 1, a), overlong});
  XtfChannelBlock huge = Block(0, 1, a);
  // With this count the block cannot fit, so ping 1 has no channel and produces no line.
  huge.sampleCount = 0xFFFFFFFF;
  file.Ping(PingHeader(1), {huge});
  std::vector<uint8_t> announcesMore = BuildXtfPing(PingHeader(2), std::vector{Block(0, 1, a)});
  // Announces three channel blocks where only one is present; that one is still read.
  Patch<uint16_t>(announcesMore, kXtfChannelBlocksOffset, 3);  // three blocks announced, one present
  file.Add(announcesMore);
  const auto sets = Read(file.Write(dir.File("past.xtf")));
  ASSERT_EQ(sets->low.LineCount(), 2);
  EXPECT_EQ(sets->low.Line(0)->m_port.count, 10);
  EXPECT_EQ(sets->low.Line(0)->m_starboard.count, 0);
  EXPECT_EQ(PortSamples(sets->low, 1), Reversed(a));
}

TEST(ReadXtfFile, SampleCountZeroTakesTheChannelInformationCount) {
  TempDir dir;
  const auto a = Ramp(8, 0);
  // Channel 0: one byte per sample, 8 samples. Channel 1: two bytes per sample, 3 samples.
  XtfFixture file({{1, 8}, {2, 3}});
  XtfChannelBlock port = Block(0, 1, a);
  port.sampleCount = 0;
  const std::vector<int16_t> starboardSamples{1, 2, 3};
  XtfChannelBlock starboard = Block16(1, starboardSamples);
  starboard.sampleCount = 0;
  // Both blocks announce 0 samples, so their counts come from the channel information.
  file.Ping(PingHeader(0), {port, starboard});
  const auto sets = Read(file.Write(dir.File("info.xtf")));
  ASSERT_EQ(sets->low.LineCount(), 1);
  EXPECT_EQ(PortSamples(sets->low, 0), Reversed(a));
  EXPECT_EQ(sets->low.Line(0)->m_starboard.count, 8);  // 3 samples, padded to the port count
}

TEST(ReadXtfFile, ReadErrorKeepsTheLinesBeforeIt) {
  TempDir dir;
  const std::string path = ThreePings().Write(dir.File("error.xtf"));
  XtfReadOptions options;
  // The read fails 100 bytes into the third ping.
  options.failReadsAt = kXtfFileHeaderSize + 2 * kThreePingSize + 100;
  const auto sets = Read(path, options);
  // The first two pings on both frequencies survive.
  EXPECT_EQ(sets->low.LineCount(), 2);
  EXPECT_EQ(sets->high.LineCount(), 2);
  EXPECT_NE(sets->result.error.find("Input/output error"), std::string::npos) << sets->result.error;
}

TEST(ReadXtfFile, ChooserIsAskedOnceAndTheOtherFrequencyDropped) {
  TempDir dir;
  const auto a = Ramp(4, 0);
  XtfFixture file;
  file.Ping(PingHeader(0), {Block(0, 1, a)}).Ping(PingHeader(1), {Block(0, 1, a)});
  // Ping 2 is the first to carry both frequencies; ping 3 is high only, and ping 4 has low channel
  // 1 with high channel 2.
  file.Ping(PingHeader(2), {Block(0, 1, a), Block(2, 1, a)}).Ping(PingHeader(3), {Block(3, 1, a)});
  file.Ping(PingHeader(4), {Block(1, 1, a), Block(2, 1, a)});
  const std::string path = file.Write(dir.File("choose.xtf"));

  struct Case {
    bool hasChooser, keepLow;
    int asked, low, high;
  };
  // Without a chooser, both sets fill: low from pings 0, 1, 2 and 4, high from pings 2, 3 and 4.
  // With a chooser, the other frequency ends with no lines at all, including lines read before the
  // question.
  for (const Case c : {Case{false, false, 0, 4, 3}, Case{true, true, 1, 4, 0}, Case{true, false, 1, 0, 3}}) {
    int asked = 0;
    int linesWhenAsked = 0;
    XtfReadOptions options;
    auto sets = std::make_unique<ReadSets>();
    if (c.hasChooser) {
      options.chooseLowFrequency = [&] {
        ++asked;
        // At that moment the sets hold the 3 low lines and 1 high line read so far.
        linesWhenAsked = sets->low.LineCount() + sets->high.LineCount();
        return c.keepLow;
      };
    }
    sets->result = ReadXtfFile(path, sets->low, sets->high, options);
    EXPECT_EQ(asked, c.asked);
    // frequencyChosen is true exactly when the chooser was asked.
    EXPECT_EQ(sets->result.frequencyChosen, c.asked == 1);
    if (c.asked) {
      EXPECT_EQ(linesWhenAsked, 4);  // right after the third ping
    }
    EXPECT_EQ(sets->low.LineCount(), c.low);
    EXPECT_EQ(sets->high.LineCount(), c.high);
  }
}

TEST(ReadXtfFile, ReportsProgressAndStopsWhenCancelled) {
  TempDir dir;
  XtfFixture file;
  const auto a = Ramp(1000, 0);
  // 400 single-channel pings of 256 + 64 + 1000 = 1320 bytes each.
  for (int i = 0; i < 400; ++i) file.Ping(PingHeader(i), {Block(0, 1, a)});
  const std::string path = file.Write(dir.File("progress.xtf"));

  std::vector<double> fractions;
  XtfReadOptions options;
  options.progress = [&](double f) {
    fractions.push_back(f);
    return true;
  };
  auto sets = Read(path, options);
  EXPECT_EQ(sets->low.LineCount(), 400);
  EXPECT_FALSE(sets->result.cancelled);
  // At least 50 reports, never decreasing, ending just short of or at 1.
  ASSERT_GE(fractions.size(), 50u);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_GT(fractions.back(), 0.95);
  EXPECT_LE(fractions.back(), 1.0);

  // Cancels at the first report of half or more.
  options.progress = [](double f) { return f < 0.5; };
  sets = Read(path, options);
  EXPECT_TRUE(sets->result.cancelled);
  // Cancelling near halfway leaves between 150 and 250 of the 400 lines.
  EXPECT_GT(sets->low.LineCount(), 150);
  EXPECT_LT(sets->low.LineCount(), 250);
}
