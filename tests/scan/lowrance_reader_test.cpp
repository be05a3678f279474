/*
 * Checks that Lowrance sonar logs turn into scan lines in three ways. Real recordings are compared
 * with bytes read straight from their frames. Logs built by CLowranceWriter are read back field by
 * field in SL2 and SL3, in both composite and left/right layouts. Hand-damaged byte images must
 * either stop or skip, with a stated problem. Deterministic ramps stand in for echo data, and
 * reversing them models the port half, which a frame stores in the opposite order to how the set
 * hands it out.
 */
#include "scan/io/lowrance_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/units.h"
#include "scan/import_scan.h"
#include "scan/io/byte_order.h"
#include "scan/io/lowrance_format.h"
#include "scan/io/lowrance_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Reads the whole file into memory; a path that cannot be opened yields an empty vector, because
// both stream iterators are then at end.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens in the default output mode, which truncates, so the file holds exactly these bytes
// afterwards.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Values run 1..251 and are never 0, so an unread or zeroed byte cannot pass for data. 251 is
// prime, so with step 7 no value repeats within 251 samples. Different seeds shift the start, e.g.
// seed 0 gives 1, 8, 15 and seed 1 gives 32, 39, 46, which keeps port, starboard and successive
// pings apart.
std::vector<uint8_t> Ramp(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 31) % 251 + 1);
  return v;
}

// Takes its argument by value, so callers can pass a vector they still need.
std::vector<uint8_t> Reversed(std::vector<uint8_t> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// Supplied by the build; the real-recording tests skip when their files are not under it.
const std::string kSamples = QZ_SAMPLES_DIR;

// The real composite frames, read here straight from the documented offsets: line k is the k-th
// channel-5 frame; port is its first half reversed, starboard its second half.
TEST(LowranceRealLog, SevenFramesGiveThreeCompositeLines) {
  const std::string path = kSamples + "/lowrance-sidescan-7-frames.sl2";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no real recordings in " << kSamples;
  const std::vector<uint8_t> file = FileBytes(path);
  std::vector<size_t> composites;
  // Walks frames from the 8-byte file header. Each frame needs a 144-byte header holding its block
  // size at +28 and its channel at +32, and channel 5 marks a composite frame. A zero block size
  // breaks the loop, since stepping by it would never advance.
  for (size_t at = 8; at + 144 <= file.size();) {
    const uint16_t block = ReadLE<uint16_t>(file.data() + at + 28);
    if (ReadLE<uint16_t>(file.data() + at + 32) == 5) composites.push_back(at);
    if (block == 0) break;
    at += block;
  }
  ASSERT_EQ(composites.size(), 3u);

  CScanSet set;
  // An empty callback: this import is not expected to need an answer from the user.
  const ImportResult result = ImportScan(set, path, {});
  ASSERT_TRUE(result.error.empty()) << result.error;
  // The log ends with two bytes after its last frame, too few for a frame header.
  EXPECT_EQ(result.readProblem, "the frame at byte " + std::to_string(file.size() - 2) + " is cut short");
  ASSERT_EQ(set.LineCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CScanLine& line = *set.Line(i);
    EXPECT_EQ(line.m_port.count, 1400);
    EXPECT_EQ(line.m_starboard.count, 1400);
    // -5 ft to +5 ft over 2800 samples.
    EXPECT_NEAR(line.m_sampleSpacing, 10 * 0.3048 / 2800, 1e-7);
    // About 59.1241 N, 12.3702 E: within 3 m (2.7e-5 degrees of latitude).
    EXPECT_NEAR(line.m_nav.latitude * kDegreesPerRadian, 59.12407, 3e-5);
    EXPECT_NEAR(line.m_nav.longitude * kDegreesPerRadian, 12.37021, 5e-5);
    // Each composite frame's samples begin right after its 144-byte header.
    const uint8_t* data = file.data() + composites[static_cast<size_t>(i)] + 144;
    const ScanSamples samples = set.Samples(i);
    ASSERT_TRUE(samples);
    // The first 1400 bytes hold the port side, outermost first, so they are reversed to compare
    // nearest first.
    EXPECT_EQ(Bytes(samples.Port()), Reversed({data, data + 1400}));
    EXPECT_EQ(Bytes(samples.Starboard()), std::vector<uint8_t>(data + 1400, data + 2800));
  }
}

TEST(LowranceRealLog, LogWithoutSideScanOpensEmptyWithItsReason) {
  const std::string path = kSamples + "/lowrance-sonar-no-sidescan.sl2";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no real recordings in " << kSamples;
  CScanSet set;
  const ImportResult result = ImportScan(set, path, {});
  EXPECT_TRUE(result.error.empty()) << result.error;
  EXPECT_EQ(set.LineCount(), 0);
  EXPECT_EQ(result.noLinesReason, "an SL2 file without side-scan frames");
}

TEST(LowrancePosition, MercatorIntegersRoundTripAndOffTheMapIsNoPosition) {
  const struct {
    double latitude, longitude;
  } cases[] = {{59.124, 12.370}, {-33.9, 151.2}, {0.001, -0.001}, {71.0, -179.9}};
  for (const auto& c : cases) {
    int32_t x = 0, y = 0;
    LowranceMercator(c.latitude * kRadiansPerDegree, c.longitude * kRadiansPerDegree, x, y);
    // The integers from LowranceMercator are fed back, so any rounding in either direction shows
    // up as a position error.
    const GeoPosition p = LowrancePosition(x, y);
    // One integer step is under a metre: 1e-5 degrees is about a metre.
    EXPECT_NEAR(p.latitude * kDegreesPerRadian, c.latitude, 1e-5);
    EXPECT_NEAR(p.longitude * kDegreesPerRadian, c.longitude, 1e-5);
  }
  // Spherical Mercator on the polar radius: y = R ln tan(pi/4 + lat/2); for 45 N that is 5,602,674 m.
  EXPECT_NEAR(LowrancePosition(0, 5602674).latitude * kDegreesPerRadian, 45.0, 1e-5);
  // An x this large lies beyond any longitude the projection can give, so the reader must report
  // no position rather than a wrapped one.
  const GeoPosition off = LowrancePosition(std::numeric_limits<int32_t>::max(), 1000);
  EXPECT_TRUE(off.IsMissing());
}

// Composite frames span -100 to +100 ft, 200 ft over both sides; side frames span 0 to 100 ft for
// one side. Depth, position and heading all move with the index, so each line is told apart, e.g.
// index 2 gives depth 32 ft and latitude 59.0002.
SlFrameFields Fields(uint16_t channel, uint32_t index) {
  SlFrameFields f;
  f.channel = channel;
  f.frameIndex = index;
  f.upperLimitFeet = channel == kSlChannelComposite ? -100.0f : 0.0f;
  f.lowerLimitFeet = 100.0f;
  f.waterDepthFeet = 30.0f + static_cast<float>(index);
  f.speedKnots = 4.0f;
  f.latitude = 59.0 + index * 1e-4;
  f.longitude = 12.0 - index * 1e-4;
  f.headingRadians = 1.0f + 0.01f * static_cast<float>(index);
  return f;
}

// The spacing is what the reader should derive from the frame's depth limits and sample count.
struct WrittenLine {
  std::vector<uint8_t> port, starboard;  // nearest first, as the set should hand them out
  SlFrameFields nav;
  float spacing;
};

// A log of `pings` pings in one of the ways Lowrance sonars write side-scan, with a down-scan frame
// between pings that the reader must step over.
std::vector<WrittenLine> WriteLog(const std::string& path, uint16_t format, bool composite, int pings,
                                  size_t n) {
  // Each ping starts with a channel-2 frame of 64 bytes that the reader must skip.
  CLowranceWriter writer;
  EXPECT_TRUE(writer.Open(path, format));
  std::vector<WrittenLine> lines;
  for (int i = 0; i < pings; ++i) {
    const auto index = static_cast<uint32_t>(i);
    const std::vector<uint8_t> far = Ramp(n, i), near = Ramp(n, i + 100);
    EXPECT_TRUE(writer.WriteFrame(Fields(2, index), Ramp(64, i)));
    if (composite) {
      // The far half goes first and the near half follows, the same order the real log test reads
      // port and starboard from.
      std::vector<uint8_t> both(far);
      both.insert(both.end(), near.begin(), near.end());
      EXPECT_TRUE(writer.WriteFrame(Fields(kSlChannelComposite, index), both));
      lines.push_back({Reversed(far), near, Fields(kSlChannelComposite, index),
                       static_cast<float>(200 * 0.3048 / static_cast<double>(2 * n))});
    } else {
      EXPECT_TRUE(writer.WriteFrame(Fields(kSlChannelLeft, index), far));
      EXPECT_TRUE(writer.WriteFrame(Fields(kSlChannelRight, index), near));
      // The left frame's fields are the ones expected, because a pair takes its navigation from
      // the left frame.
      lines.push_back({Reversed(far), near, Fields(kSlChannelLeft, index),
                       static_cast<float>(100 * 0.3048 / static_cast<double>(n))});
    }
  }
  EXPECT_TRUE(writer.Close());
  return lines;
}

TEST(LowranceReader, WrittenLogsReadBackInEveryLayout) {
  const struct {
    const char* name;
    uint16_t format;
    bool composite;
  } cases[] = {{"log.sl2", kSlFormatSl2, true},
               {"log.sl2", kSlFormatSl2, false},
               {"log.sl3", kSlFormatSl3, true},
               {"log.sl3", kSlFormatSl3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.composite ? " composite" : " left/right"));
    TempDir dir;
    const std::string path = dir.File(c.name);
    // Five pings of 300 samples a side. A fresh TempDir per case keeps the logs from overwriting
    // each other.
    const std::vector<WrittenLine> written = WriteLog(path, c.format, c.composite, 5, 300);
    CScanSet set;
    const ImportResult result = ImportScan(set, path, {});
    ASSERT_TRUE(result.error.empty());
    EXPECT_TRUE(result.readProblem.empty()) << result.readProblem;
    ASSERT_EQ(set.LineCount(), 5);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const WrittenLine& w = written[static_cast<size_t>(i)];
      const CScanLine& line = *set.Line(i);
      EXPECT_NEAR(line.m_nav.latitude * kDegreesPerRadian, w.nav.latitude, 1e-5);
      EXPECT_NEAR(line.m_nav.longitude * kDegreesPerRadian, w.nav.longitude, 1e-5);
      EXPECT_FLOAT_EQ(line.m_nav.heading, w.nav.headingRadians);
      EXPECT_NEAR(line.m_nav.speed, 4.0 * kMetresPerSecondPerKnot, 1e-5);
      // The sensor altitude comes from the frame's water depth in feet, converted to metres.
      EXPECT_NEAR(line.m_sensorAltitude, w.nav.waterDepthFeet * 0.3048, 1e-4);
      EXPECT_NEAR(line.m_sampleSpacing, w.spacing, 1e-6);
      const ScanSamples samples = set.Samples(i);
      ASSERT_TRUE(samples);
      EXPECT_EQ(Bytes(samples.Port()), w.port);
      EXPECT_EQ(Bytes(samples.Starboard()), w.starboard);
      // Ramp never yields zeros, so every channel must receive a fitted, non-zero gain.
      EXPECT_NE(line.m_portGain.level, 0.0);
      EXPECT_NE(line.m_starboardGain.level, 0.0);
    }
  }
}

// Left and right frames pair only when they follow each other with the same frame index; any other
// side frame becomes a line of that side alone, in file order.
TEST(LowranceReader, SideFramesPairByFrameIndex) {
  TempDir dir;
  const std::string path = dir.File("pairs.sl2");
  CLowranceWriter writer;
  ASSERT_TRUE(writer.Open(path, kSlFormatSl2));
  const struct {
    uint16_t channel;
    uint32_t index;
  } frames[] = {{4, 0}, {3, 0}, {3, 1}, {4, 2}, {4, 3}, {3, 3}};
  for (const auto& f : frames) ASSERT_TRUE(writer.WriteFrame(Fields(f.channel, f.index), Ramp(50, 0)));
  ASSERT_TRUE(writer.Close());
  CScanSet set;
  ImportScan(set, path, {});
  // (right 0 + left 0), left 1 alone, right 2 alone, (right 3 + left 3).
  const int expected[][2] = {{50, 50}, {50, 0}, {0, 50}, {50, 50}};
  ASSERT_EQ(set.LineCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(set.Line(i)->m_port.count, expected[i][0]);
    EXPECT_EQ(set.Line(i)->m_starboard.count, expected[i][1]);
    const ScanSamples samples = set.Samples(i);
    ASSERT_TRUE(samples);
    EXPECT_EQ(Bytes(samples.Port()), expected[i][0] > 0 ? Reversed(Ramp(50, 0)) : std::vector<uint8_t>{});
    EXPECT_EQ(Bytes(samples.Starboard()), expected[i][1] > 0 ? Ramp(50, 0) : std::vector<uint8_t>{});
  }
  // The paired line takes the left frame's navigation, the right-only line its own.
  EXPECT_NEAR(set.Line(0)->m_nav.latitude * kDegreesPerRadian, 59.0, 1e-5);
  EXPECT_NEAR(set.Line(2)->m_nav.latitude * kDegreesPerRadian, 59.0002, 1e-5);
}

// Damaged logs: three good composite pings, then whatever the case does to the bytes.
TEST(LowranceReader, HostileLogsStopOrSkipWithAReason) {
  const size_t n = 200;
  // The 144-byte header plus 2n samples gives 544 bytes per frame.
  const size_t frame = 144 + 2 * n;
  auto base = [&] {
    std::vector<uint8_t> bytes = BuildSlFileHeader(kSlFormatSl2);
    for (uint32_t i = 0; i < 3; ++i) {
      const std::vector<uint8_t> f =
          BuildSlFrame(kSlFormatSl2, Fields(kSlChannelComposite, i), Ramp(2 * n, 0));
      bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
  };
  auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); };
  auto putF = [](std::vector<uint8_t>& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); };
  // 8 + 544 = 552.
  const size_t second = 8 + frame;  // where the second frame starts
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int lines;
    const char* problem;  // a part of the reason; empty: none
  } cases[] = {
      {"last frame cut short", [&](auto& b) { b.resize(b.size() - 10); }, 2, "cut short"},
      {"header cut short", [&](auto& b) { b.resize(second + 100); }, 1, "cut short"},
      {"block size 0", [&](auto& b) { put16(b, second + 28, 0); }, 1, "block size of 0"},
      {"block size below the header", [&](auto& b) { put16(b, second + 28, 100); }, 1,
       "less than its header"},
      {"block past the end", [&](auto& b) { put16(b, second + 28, 65535); }, 2, ""},
      {"samples that do not fit the block",
       [&](auto& b) { put16(b, second + 34, static_cast<uint16_t>(frame)); }, 2,
       "more samples than its block"},
      {"samples past the end of the file",
       [&](auto& b) {
         // This damages the third frame, at 8 + 2 * 544 = 1096, so the first two lines survive.
         put16(b, 8 + 2 * frame + 28, 65535);
         put16(b, 8 + 2 * frame + 34, 65000);
       },
       2, "cut short"},
      {"unknown channel", [&](auto& b) { put16(b, second + 32, 77); }, 2, "unknown channel 77"},
      {"NaN limits, speed and heading",
       [&](auto& b) {
         // Writes NaN into five floats of the second frame's header. All three lines must still be
         // read, with the finite values the per-line checks below require.
         for (size_t at : {40, 44, 100, 120, 128}) putF(b, second + at, nan);
       },
       3, ""},
      {"wrong format", [&](auto& b) { put16(b, 0, 7); }, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("hostile.sl2");
    // Each case damages a fresh copy, so no damage carries over to the next case.
    std::vector<uint8_t> bytes = base();
    c.damage(bytes);
    WriteBytes(path, bytes);
    CScanSet set;
    // Calls the reader directly instead of ImportScan, so its own problem text is what gets
    // checked.
    const LowranceReadResult read = ReadLowranceFile(path, set);
    EXPECT_TRUE(read.error.empty());
    EXPECT_EQ(set.LineCount(), c.lines);
    // An empty problem in the table means the read must report no problem at all.
    if (*c.problem == '\0') {
      EXPECT_EQ(read.problem, "");
    } else {
      EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
    }
    for (int i = 0; i < set.LineCount(); ++i) {
      const CScanLine& line = *set.Line(i);
      EXPECT_TRUE(std::isfinite(line.m_nav.speed) && std::isfinite(line.m_nav.heading));
      EXPECT_TRUE(std::isfinite(line.m_sampleSpacing) && line.m_sampleSpacing >= 0.0f);
      const ScanSamples samples = set.Samples(i);
      EXPECT_TRUE(samples) << "line " << i;
      // All three base frames hold Ramp(2n, 0), so whichever lines survive, their starboard must
      // be its second half.
      const std::vector<uint8_t> written = Ramp(2 * n, 0);
      EXPECT_EQ(Bytes(samples.Starboard()), std::vector<uint8_t>(written.begin() + n, written.end()));
    }
  }
}

}  // namespace
