/*
 * Tests the JSF reader and the functions it relies on. JsfSampleLevel turns a sample magnitude and
 * a weighting factor into an 8-bit level, ParseNmeaFix reads a position from GGA or RMC text, and
 * ReadJsfFile is reached both directly and through ImportScan. Files are built byte by byte with
 * At or with CJsfWriter and the Build helpers, written into a TempDir and read back. Expected
 * samples come from the same JsfSampleLevel rule through Levels, so the reader tests check
 * framing, field decoding and position fill-in rather than the level rule again.
 */
#include "scan/io/jsf_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/units.h"
#include "scan/import_scan.h"
#include "scan/io/jsf_writer.h"
#include "scan/io/nmea_fix.h"
#include "scan/ping_time.h"
#include "tests/support/temp_dir.h"

namespace {

// The stream closes when the function returns, so the whole file is on disk before any reader
// opens it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies a span into a vector so that EXPECT_EQ can compare it and print it.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// Copies the value's bytes, in host byte order, into b at offset. memcpy means the offset needs no
// alignment, but offset + sizeof(T) must not pass b.size().
template <typename T>
void At(std::vector<uint8_t>& b, size_t offset, T value) {
  std::memcpy(b.data() + offset, &value, sizeof value);
}

// The level rule by its cases: linear below 32, then 16 steps per doubling, 255 from 2^19 on, after
// the weighting factor's scaling by 2^-N.
TEST(JsfSampleLevel, CodesLevelsLinearlyThenSixteenStepsPerDoubling) {
  // For example, 65535 with N = 4 scales to 4095, just under 2^12. The level is 32 at 2^5 and
  // gains 16 per doubling, so 2^12 would give 144 and 4095 gives 143. N = 11 takes 1024 below 1,
  // giving 0, and a negative N scales up, so 1 with N = -5 becomes 32.
  const struct {
    uint32_t magnitude;
    int weighting;
    int level;
  } cases[] = {{0, 0, 0},         {31, 0, 31},    {32, 0, 32},     {33, 0, 32},      {34, 0, 33},
               {63, 0, 47},       {64, 0, 48},    {65535, 0, 207}, {65535, 4, 143},  {1024, 10, 1},
               {1024, 11, 0},     {40000, 40, 0}, {1, -5, 32},     {65535, -3, 255}, {(1u << 19) - 1, 0, 255},
               {1u << 19, 0, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.magnitude) + " N=" + std::to_string(c.weighting));
    EXPECT_EQ(JsfSampleLevel(c.magnitude, c.weighting), c.level);
  }
  // Never decreasing, so a stronger echo never shows darker.
  for (uint32_t m = 1; m < 70000; ++m) ASSERT_LE(JsfSampleLevel(m - 1, 0), JsfSampleLevel(m, 0)) << m;
}

// One ping, port and starboard, written byte by byte from the published layout without the writer.
TEST(JsfReader, ReadsAPingWrittenFromThePublishedLayout) {
  auto message = [](uint8_t channel, const std::vector<uint16_t>& samples) {
    // A 16-byte message header, then a 240-byte ping header, then the 16-bit samples. The size
    // field at offset 12 counts everything after the 16-byte header.
    std::vector<uint8_t> m(16 + 240 + 2 * samples.size(), 0);
    At<uint16_t>(m, 0, 0x1601);
    At<uint16_t>(m, 4, 80);
    m[7] = 20;
    m[8] = channel;
    At<int32_t>(m, 12, static_cast<int32_t>(240 + 2 * samples.size()));
    const size_t h = 16;
    At<int32_t>(m, h + 0, 1714731761);  // 2024-05-03 10:22:41 in seconds since 1970
    At<uint32_t>(m, h + 8, 77);         // ping number
    At<int16_t>(m, h + 34, 0);          // 16-bit envelope
    At<int32_t>(m, h + 80, -3000000);   // 10000ths of a minute: 5 W
    At<int32_t>(m, h + 84, 25500000);   // 42.5 N
    At<int16_t>(m, h + 88, 2);          // minutes of arc
    At<uint16_t>(m, h + 114, static_cast<uint16_t>(samples.size()));
    At<uint32_t>(m, h + 116, 40000);  // 40 us: 3 cm at 1500 m/s
    At<int32_t>(m, h + 144, 8250);    // 8.25 m
    At<float>(m, h + 148, 1500.0f);
    At<int16_t>(m, h + 168, 2);         // scaled by 1/4
    At<uint16_t>(m, h + 172, 9050);     // 90.5 degrees
    At<int16_t>(m, h + 194, 45);        // 4.5 knots
    At<int32_t>(m, h + 200, 37361250);  // milliseconds since midnight: 10:22:41.250
    std::memcpy(m.data() + h + 240, samples.data(), 2 * samples.size());
    return m;
  };
  // After the scaling by 1/4, 1000 lies between 512 (level 96) and 1024 (level 112) and gives 111,
  // and 16383 lies just under 16384 (level 176) and gives 175. 25, 2 and 5 are below 32 and stay
  // as they are, and 128 and 129 both give 32 because the quarter is truncated.
  const std::vector<uint16_t> port = {0, 100, 4000, 65535}, starboard = {8, 128, 129, 20};
  std::vector<uint8_t> bytes = message(0, port);
  const std::vector<uint8_t> other = BuildJsfMessage(2002, 0, 0, std::vector<uint8_t>(30, 7));
  bytes.insert(bytes.end(), other.begin(), other.end());  // navigation text between the sides: stepped over
  // The starboard message comes after the other message, so the reader must pair the two sides
  // across it.
  const std::vector<uint8_t> second = message(1, starboard);
  bytes.insert(bytes.end(), second.begin(), second.end());
  TempDir dir;
  const std::string path = dir.File("layout.jsf");
  WriteBytes(path, bytes);
  CScanSet set;
  // The file holds one frequency, so an empty question callback is passed.
  const ImportResult result = ImportScan(set, path, {});
  ASSERT_TRUE(result.error.empty());
  // readProblem stays empty, so stepping over the other message is not counted as a problem.
  EXPECT_TRUE(result.readProblem.empty()) << result.readProblem;
  ASSERT_EQ(set.LineCount(), 1);
  const CScanLine& line = *set.Line(0);
  EXPECT_NEAR(line.m_nav.latitude * kDegreesPerRadian, 42.5, 1e-9);
  EXPECT_NEAR(line.m_nav.longitude * kDegreesPerRadian, -5.0, 1e-9);
  EXPECT_NEAR(line.m_nav.heading * kDegreesPerRadian, 90.5, 1e-4);
  EXPECT_NEAR(line.m_nav.speed, 4.5 * kMetresPerSecondPerKnot, 1e-5);
  EXPECT_NEAR(line.m_sensorAltitude, 8.25, 1e-6);
  EXPECT_NEAR(line.m_sampleSpacing, 0.03, 1e-7);
  // Milliseconds: the whole seconds at offset 0 times 1000, plus the 250 ms part of the
  // milliseconds-since-midnight field, so 1714731761 x 1000 + 250.
  EXPECT_EQ(line.m_pingTime, int64_t{1714731761250});
  EXPECT_EQ(PingTimeText(result.firstPingTime), "2024-05-03 10:22:41.25");
  EXPECT_EQ(PingTimeText(result.lastPingTime), "2024-05-03 10:22:41.25");
  const ScanSamples samples = set.Samples(0);
  ASSERT_TRUE(samples);
  // port 0, 25, 1000, 16383 and starboard 2, 32, 32, 5 after the scaling by 1/4, both nearest first.
  EXPECT_EQ(Bytes(samples.Port()), (std::vector<uint8_t>{0, 25, 16 * 6 + 15, 16 * 10 + 15}));
  EXPECT_EQ(Bytes(samples.Starboard()), (std::vector<uint8_t>{2, 32, 32, 5}));
}

// Values below 60000 from a fixed formula of index and seed, so that each ping and side gets
// different samples.
std::vector<uint16_t> Echo16(size_t n, int seed) {
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint16_t>((i * 2654435761u + static_cast<size_t>(seed) * 40503u) % 60000);
  return v;
}

// The expected levels, from the same rule the reader applies to each sample.
std::vector<uint8_t> Levels(const std::vector<uint16_t>& v, int weighting) {
  std::vector<uint8_t> out;
  for (uint16_t x : v) out.push_back(JsfSampleLevel(x, weighting));
  return out;
}

// Written with the writer in each sample width and with one or both frequencies; the frequency
// question comes exactly when both have lines, and the kept set reads back what the rule gives.
TEST(JsfReader, WrittenFilesReadBackInEveryWidthAndFrequency) {
  // Two 32-bit cases and three 16-bit ones; keepLow only matters when there are two frequencies.
  const struct {
    int bits;
    int frequencies;
    bool keepLow;
  } cases[] = {{16, 1, true}, {32, 1, true}, {16, 2, true}, {16, 2, false}, {32, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bit, " + std::to_string(c.frequencies) + " frequencies");
    TempDir dir;
    const std::string path = dir.File("survey.jsf");
    CJsfWriter writer;
    ASSERT_TRUE(writer.Open(path));
    const int pings = 6;
    // Every message uses one weighting, so the expected levels use the same factor.
    const int weighting = 3;
    for (int i = 0; i < pings; ++i)
      for (int f = 0; f < c.frequencies; ++f)
        for (uint8_t side = 0; side < 2; ++side) {
          JsfPingFields fields;
          // f = 0 writes the low subsystem with 100 samples, and f = 1 the high one with 150.
          fields.subsystem = f == 0 ? kJsfSubsystemLow : kJsfSubsystemHigh;
          fields.channel = side;
          fields.pingNumber = static_cast<uint32_t>(i);
          fields.weighting = weighting;
          fields.latitude = 10.0 + i * 1e-4;
          fields.longitude = 20.0;
          // The seed i*4 + f*2 + side is distinct for every message, and the check below rebuilds
          // it from the same parts.
          const std::vector<uint16_t> v = Echo16(100 + 50 * f, i * 4 + f * 2 + side);
          if (c.bits == 16) {
            ASSERT_TRUE(writer.Write(BuildJsfPing16(fields, v)));
          } else {
            std::vector<int16_t> iq;  // the magnitude of (3k, 4k) is 5k
            // k = x / 10 is truncated, so both parts stay within int16 range: x < 60000 keeps
            // |-4k| at 23996 or less.
            for (uint16_t x : v) {
              iq.push_back(static_cast<int16_t>(3 * (x / 10)));
              iq.push_back(static_cast<int16_t>(-4 * (x / 10)));
            }
            ASSERT_TRUE(writer.Write(BuildJsfPing32(fields, iq)));
          }
        }
    ASSERT_TRUE(writer.Close());
    CScanSet set;
    int asked = 0;
    const ImportResult result = ImportScan(set, path, [&](const std::string&) {
      ++asked;
      return c.keepLow;
    });
    // A two-frequency file gets one question and a one-frequency file gets none.
    EXPECT_EQ(asked, c.frequencies == 2 ? 1 : 0);
    ASSERT_EQ(set.LineCount(), pings);
    // Index of the kept frequency, used to rebuild the expected samples.
    const int f = c.keepLow ? 0 : 1;
    for (int i = 0; i < pings; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(set.Line(i)->m_nav.latitude * kDegreesPerRadian, 10.0 + i * 1e-4, 1e-6);
      const ScanSamples samples = set.Samples(i);
      ASSERT_TRUE(samples);
      for (uint8_t side = 0; side < 2; ++side) {
        std::vector<uint16_t> v = Echo16(100 + 50 * f, i * 4 + f * 2 + side);
        // For 32-bit files the expected magnitude is 5k; for example x = 12345 gives k = 1234 and
        // a magnitude of 6170.
        if (c.bits == 32)
          for (uint16_t& x : v) x = static_cast<uint16_t>(5 * (x / 10));
        EXPECT_EQ(Bytes(side == 0 ? samples.Port() : samples.Starboard()), Levels(v, weighting));
      }
    }
  }
}

// The sentences NMEA text messages carry, good and bad; the first two are the standard's own examples.
TEST(NmeaFix, TakesTheFixOfGgaAndRmcOnly) {
  // Degrees and minutes convert as degrees + minutes / 60: 4807.038 N is 48 + 7.038/60 = 48.1173,
  // 01131.000 E is 11.5166..., and 17959.400 W is -179.99. S and W give negative values.
  const struct {
    const char* sentence;
    bool fix;
    double latitude;
    double longitude;
  } cases[] = {
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", true, 48.1173, 11.516666667},
      {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", true, 48.1173, 11.516666667},
      {"$GNGGA,000000,3330.000,S,07015.000,W,2,08,0.9,1.0,M,0,M,,", true, -33.5, -70.25},  // no checksum
      {"$INRMC,000000,A,0000.600,N,17959.400,W,0,0,010100,,\r\n", true, 0.01, -179.99},
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", false, 0, 0},  // checksum
      {"$GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,", false, 0, 0},                 // no fix
      {"$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W", false, 0, 0},  // void
      {"$GPGGA,123519,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false, 0, 0},     // minute 60
      {"$GPGGA,123519,9130.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false, 0, 0},     // past the pole
      {"$GPGGA,123519,4807.038,X,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false, 0, 0},     // hemisphere
      {"$GPGGA,123519,48o7.038,N,01131.000,E,1,08", false, 0, 0},
      {"$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", false, 0, 0},
      {"$GPGGA,123519,4807.038,N", false, 0, 0},
      {"", false, 0, 0},
      {"GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false, 0, 0},
  };
  // The cases expect rejection for a wrong checksum, GGA quality 0, RMC status V, minute 60, a
  // latitude above 90, an unknown hemisphere, a non-digit, a VTG sentence, too few fields, empty
  // text and a missing '$'. A sentence with no checksum at all is accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const std::optional<NmeaFix> fix = ParseNmeaFix(c.sentence);
    ASSERT_EQ(fix.has_value(), c.fix);
    if (!fix) continue;
    EXPECT_NEAR(fix->latitude, c.latitude, 1e-7);
    EXPECT_NEAR(fix->longitude, c.longitude, 1e-7);
  }
}

// Pings without a position of their own take the last fix of the NMEA text before them; pings with
// one keep it, and text without a fix changes nothing. The samples read back as imported.
TEST(JsfReader, PingsWithoutPositionTakeTheLastNmeaFix) {
  TempDir dir;
  const std::string path = dir.File("nmea.jsf");
  CJsfWriter writer;
  ASSERT_TRUE(writer.Open(path));
  uint32_t number = 0;
  // Each call writes port and starboard with the current ping number and seeds number*2 + side,
  // then moves the number on. A position of (0, 0) means the ping has no position of its own.
  auto ping = [&](double latitude, double longitude) {
    for (uint8_t side = 0; side < 2; ++side) {
      JsfPingFields f;
      f.channel = side;
      f.pingNumber = number;
      f.latitude = latitude;
      f.longitude = longitude;
      ASSERT_TRUE(writer.Write(BuildJsfPing16(f, Echo16(40, static_cast<int>(number) * 2 + side))));
    }
    ++number;
  };
  ping(0, 0);  // before any fix: no position
  // Built with an explicit length of 69 so the trailing line break and NUL bytes are part of the
  // message; a plain char pointer would stop at the first NUL.
  ASSERT_TRUE(writer.Write(BuildJsfNmea(
      100,
      std::string_view("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n\0\0", 69))));
  ping(0, 0);
  ping(10.0, 20.0);  // its own position wins
  // This RMC has status V and the GGA after it fails its checksum, so neither changes the position
  // that ping 3 takes.
  ASSERT_TRUE(writer.Write(BuildJsfNmea(101, "$GPRMC,123520,V,0100.000,N,00100.000,E,0,0,230394,,")));
  ASSERT_TRUE(writer.Write(BuildJsfNmea(102, "$GPGGA,123521,0100.000,N,00100.000,E,1,08,0.9,0,M,0,M,,*00")));
  ping(0, 0);
  ASSERT_TRUE(writer.Write(BuildJsfNmea(103, "$GNRMC,123522,A,3330.000,S,07015.000,W,0,0,230394,,")));
  ping(0, 0);
  ASSERT_TRUE(writer.Close());

  CScanSet set;
  const ImportResult result = ImportScan(set, path, {});
  ASSERT_TRUE(result.error.empty());
  ASSERT_EQ(set.LineCount(), 5);
  // Ping 0 comes before any fix and ping 1 takes the GGA. Ping 2 keeps its own position, ping 3
  // still takes the GGA, and ping 4 takes the later RMC.
  const double expected[][2] = {
      {0, 0}, {48.1173, 11.516666667}, {10, 20}, {48.1173, 11.516666667}, {-33.5, -70.25}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(set.Line(i)->m_nav.latitude * kDegreesPerRadian, expected[i][0], 1e-7);
    EXPECT_NEAR(set.Line(i)->m_nav.longitude * kDegreesPerRadian, expected[i][1], 1e-7);
    const ScanSamples samples = set.Samples(i);
    ASSERT_TRUE(samples);
    // The starboard side of line i was seeded i*2 + 1 and written with weighting 0.
    EXPECT_EQ(Bytes(samples.Starboard()), Levels(Echo16(40, i * 2 + 1), 0));
  }
}

// Damaged files: two good pings (four messages), then whatever the case does to the bytes.
TEST(JsfReader, HostileFilesStopOrSkipWithAReason) {
  // With n = 64, each message is 16 + 240 + 128 = 384 bytes, so the second ping's port message
  // starts at 768.
  const size_t n = 64;
  const size_t message = 16 + 240 + 2 * n;
  auto base = [&] {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < 2; ++i)
      for (uint8_t side = 0; side < 2; ++side) {
        JsfPingFields f;
        f.channel = side;
        f.pingNumber = i;
        const std::vector<uint8_t> m = BuildJsfPing16(f, Echo16(n, 0));
        bytes.insert(bytes.end(), m.begin(), m.end());
      }
    return bytes;
  };
  const size_t third = 2 * message;  // the second ping's port message
  // Damage to the third message's marker or size field, including a size too small for a ping
  // header, leaves one line. Damage to a field inside it, or one byte cut from the last message,
  // leaves two. A zeroed marker at the start of the file leaves none.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int lines;
    const char* problem;
  } cases[] = {
      {"wrong marker", [&](auto& b) { At<uint16_t>(b, third, 0x1234); }, 1,
       "does not start with the message marker"},
      {"negative size", [&](auto& b) { At<int32_t>(b, third + 12, -5); }, 1, "negative size"},
      {"size past the end", [&](auto& b) { At<int32_t>(b, third + 12, 1 << 30); }, 1, "cut short"},
      {"last message cut short", [&](auto& b) { b.resize(b.size() - 1); }, 2, "cut short"},
      {"sample count that does not fit", [&](auto& b) { At<uint16_t>(b, third + 16 + 114, 60000); }, 2,
       "more samples than its size"},
      {"body shorter than a ping header", [&](auto& b) { At<int32_t>(b, third + 12, 100); }, 1, ""},
      {"unknown channel", [&](auto& b) { b[third + 8] = 9; }, 2, "unknown channel 9"},
      {"unknown data format", [&](auto& b) { At<int16_t>(b, third + 16 + 34, 7); }, 2, "data format"},
      {"not a JSF file", [&](auto& b) { At<uint16_t>(b, 0, 0); }, 0, "marker"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("hostile.jsf");
    std::vector<uint8_t> bytes = base();
    c.damage(bytes);
    WriteBytes(path, bytes);
    CScanSet low, high;
    // The pings leave subsystem at JsfPingFields' default, and the test expects them all in low.
    // read.problem says what stopped or skipped the reading without making it an error.
    const JsfReadResult read = ReadJsfFile(path, low, high);
    EXPECT_TRUE(read.error.empty());
    EXPECT_EQ(high.LineCount(), 0);
    EXPECT_EQ(low.LineCount(), c.lines);
    if (*c.problem != '\0') {
      EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
    }
    // Every line that is kept must still have its samples available.
    for (int i = 0; i < low.LineCount(); ++i) EXPECT_TRUE(low.Samples(i)) << "line " << i;
  }
}

}  // namespace
