/*
 * Tests the native scan file path. CScanFileWriter writes a header followed by fixed-size records.
 * CScanFile opens the header and reports the record size and line count. ImportNativeFile fills a
 * CScanSet with lines, samples and gains that are smoothed along the track. The record sizes
 * tested here are 24 navigation bytes plus one byte per sample for each channel present, after a
 * 20-byte header. Also covered are rejected headers, a read error injected partway through, and
 * CFileReader offsets beyond 32 bits.
 */
#include "scan/io/scan_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "scan/io/native_import.h"
#include "scan/io/scan_file_writer.h"
#include "scan/line_gain.h"
#include "tests/support/temp_dir.h"

namespace {

// One record as handed to the writer: navigation plus one sample vector per channel.
struct FixtureLine {
  ScanNavigation nav;
  std::vector<uint8_t> port;
  std::vector<uint8_t> starboard;
};

// A falling echo whose floor and peak depend on `seed`, so neighbouring lines fit differently.
std::vector<uint8_t> Echo(int n, int seed) {
  std::vector<uint8_t> s(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j)
    s[static_cast<size_t>(j)] = static_cast<uint8_t>(std::max(10 + seed, 220 - seed - 3 * j));
  return s;
}

// Every writer step is checked with EXPECT, so a failing write shows up in the test that built the
// file.
std::string WriteFile(const std::string& path, CScanFileWriter::Header header,
                      const std::vector<FixtureLine>& lines, const std::string& trailing = {}) {
  CScanFileWriter writer;
  EXPECT_TRUE(writer.Open(path, header));
  for (const FixtureLine& l : lines) EXPECT_TRUE(writer.WriteLine(l.nav, l.port.data(), l.starboard.data()));
  EXPECT_TRUE(writer.Close());
  // Append mode places the extra bytes after the last complete record, imitating a record that was
  // cut short.
  if (!trailing.empty()) std::ofstream(path, std::ios::binary | std::ios::app) << trailing;
  return path;
}

// Overwrites the file with exactly these bytes, for hand-built headers that the writer would never
// produce.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<FixtureLine> Lines(int count, int n) {
  std::vector<FixtureLine> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back({{0.1 + i * 1e-6, 0.2, 1.5f, 0.25f}, Echo(n, i), Echo(n, 2 * i)});
  return lines;
}

}  // namespace

TEST(CScanFile, ReadsRecordsAndIgnoresTrailingPartialRecord) {
  TempDir dir;
  const auto lines = Lines(3, 40);
  const std::string path =
      WriteFile(dir.File("a.qsn"), {0.5f, 1.0f, 40, true, true}, lines, std::string(50, 'x'));

  CScanFile file;
  ASSERT_TRUE(file.OpenHeader(path));
  // 24 navigation bytes + 40 port + 40 starboard samples.
  EXPECT_EQ(file.RecordSize(), 24 + 80);
  // The 50 trailing bytes do not make a fourth line.
  EXPECT_EQ(file.LineCount(), 3);
  EXPECT_TRUE(file.Error().empty());

  CScanSet set;
  EXPECT_TRUE(ImportNativeFile(set, path, {}).error.empty());
  ASSERT_EQ(set.LineCount(), 3);
  const CScanLine& line = *set.Line(2);
  EXPECT_EQ(line.m_nav.latitude, lines[2].nav.latitude);
  EXPECT_EQ(line.m_nav.heading, 0.25f);
  EXPECT_EQ(line.m_sampleSpacing, 0.5f);
  ASSERT_EQ(line.m_port.count, 40);
  ASSERT_EQ(line.m_starboard.count, 40);
  const ScanSamples samples = set.Samples(2);
  ASSERT_TRUE(samples);
  EXPECT_TRUE(std::ranges::equal(lines[2].port, samples.Port()));
  EXPECT_TRUE(std::ranges::equal(lines[2].starboard, samples.Starboard()));
  // A non-zero level shows the import fitted a gain for the channel.
  EXPECT_NE(line.m_portGain.level, 0.0);
  // Index 3 is one past the end and -1 is before the start; both give an empty handle.
  EXPECT_FALSE(set.Samples(3));
  EXPECT_FALSE(set.Samples(-1));
}

TEST(CScanFile, ChannelPresenceShapesTheRecord) {
  TempDir dir;
  struct Case {
    bool port, starboard;
    int recordSize, portCount, starboardCount;
  } cases[] = {{false, false, 24, 0, 0}, {false, true, 24 + 16, 0, 16}, {true, false, 24 + 16, 16, 0}};
  for (const Case& c : cases) {
    // The trace label is only a distinct number per case: 24, 40 and 41.
    SCOPED_TRACE(c.recordSize + c.port);
    const std::string path =
        WriteFile(dir.File("p.qsn"), {0.1f, 1.0f, 16, c.port, c.starboard}, Lines(4, 16));
    CScanFile file;
    ASSERT_TRUE(file.OpenHeader(path));
    EXPECT_EQ(file.RecordSize(), c.recordSize);
    EXPECT_EQ(file.LineCount(), 4);
    CScanSet set;
    ImportNativeFile(set, path, {});
    ASSERT_EQ(set.LineCount(), 4);
    const CScanLine& line = *set.Line(3);
    EXPECT_EQ(line.m_port.count, c.portCount);
    EXPECT_EQ(line.m_starboard.count, c.starboardCount);
    EXPECT_EQ(line.m_portGain.level != 0.0, c.port);  // absent channels are never fitted
    EXPECT_EQ(line.m_starboardGain.level != 0.0, c.starboard);
  }
}

TEST(CScanFile, RejectsBadHeaders) {
  TempDir dir;
  // Builds a size-byte buffer with the version in the first 4 bytes, the sample count at offset 12
  // and bytes 16 and 17 set to 1. Each field is written only when the buffer reaches it. Example:
  // header(1, 0, 20 + 24 * 3) leaves 72 bytes after a 20-byte header, which is three 24-byte
  // records with no samples, so 3 lines are expected.
  auto header = [](int32_t version, int32_t n, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &version, std::min<size_t>(4, size));
    if (size >= 16) std::memcpy(bytes.data() + 12, &n, 4);
    if (size >= 18) bytes[16] = bytes[17] = 1;
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
    int lines;
  } cases[] = {
      {"header only: no lines", header(1, 100, 20), true, 0},
      {"version 2", header(2, 4, 200), false, 0},
      {"shorter than its header", header(1, 4, 12), false, 0},
      {"empty file", {}, false, 0},
      {"negative sample count", header(1, -8, 200), false, 0},
      {"absurd sample count", header(1, 0x7fffffff, 200), false, 0},
      {"zero samples: navigation only", header(1, 0, 20 + 24 * 3), true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("h.qsn");
    WriteBytes(path, c.bytes);
    CScanFile file;
    // LineCount stays 0 whenever OpenHeader fails, and header-only files open with 0 lines.
    EXPECT_EQ(file.OpenHeader(path), c.opens);
    EXPECT_EQ(file.LineCount(), c.lines);
    CScanSet set;
    // The import result is ignored here; only the line count must agree with OpenHeader.
    ImportNativeFile(set, path, {});
    EXPECT_EQ(set.LineCount(), c.lines);
  }
  CScanFile missing;
  // A missing file fails to open and leaves error text.
  EXPECT_FALSE(missing.OpenHeader(dir.File("does-not-exist.qsn")));
  EXPECT_FALSE(missing.Error().empty());
}

// Recomputes the expected gains. The floor is the mean of every line's raw floor, truncated to
// int. Level and slope are smoothed exponentially with weight 0.1, starting from the first line's
// raw values.
TEST(CScanFile, SmoothsGainsAlongTrackWithOneFloorPerChannel) {
  TempDir dir;
  const auto lines = Lines(5, 64);
  const std::string path = WriteFile(dir.File("s.qsn"), {0.1f, 1.0f, 64, true, true}, lines);
  CScanSet set;
  ImportNativeFile(set, path, {});
  ASSERT_EQ(set.LineCount(), 5);

  std::vector<ChannelGain> raw;
  double floorSum = 0;
  for (const auto& l : lines) {
    raw.push_back(FitChannelGain(l.port));
    floorSum += raw.back().floor;
  }
  // Written as 1 - 0.9 rather than 0.1. That differs from the literal 0.1 in its last bits, and
  // the exact EXPECT_EQ checks below depend on every rounding step matching.
  const double w = 1 - 0.9;
  double level = raw[0].level;
  double slope = raw[0].slope;
  for (size_t i = 0; i < raw.size(); ++i) {
    // At i = 0 this is 0.1 * raw0 + 0.9 * raw0, so the first line keeps close to its own fit.
    level = w * raw[i].level + 0.9 * level;
    slope = w * raw[i].slope + 0.9 * slope;
    const CScanLine& line = *set.Line(static_cast<int>(i));
    // The mean is truncated by the int cast; for example, 23.8 becomes 23.
    EXPECT_EQ(line.m_portGain.floor, static_cast<int>(floorSum / 5));
    EXPECT_EQ(line.m_portGain.level, level);
    EXPECT_EQ(line.m_portGain.slope, slope);
    EXPECT_EQ(line.m_nav.latitude, lines[i].nav.latitude);  // positions are not smoothed
  }
}

// A single line, and a run of 30 identical lines, should both keep the raw fit. The relative
// tolerance 1e-9 allows for rounding drift over repeated smoothing of equal values.
TEST(CScanFile, OneLineKeepsItsOwnGainAndConstantRunStaysConstant) {
  TempDir dir;
  std::vector<FixtureLine> same(30, {{0.1, 0.2, 0, 0}, Echo(32, 3), Echo(32, 3)});
  for (int count : {1, 30}) {
    SCOPED_TRACE(count);
    const std::string path = WriteFile(dir.File("c.qsn"), {0.1f, 1.0f, 32, true, true},
                                       std::vector<FixtureLine>(same.begin(), same.begin() + count));
    CScanSet set;
    ImportNativeFile(set, path, {});
    ASSERT_EQ(set.LineCount(), count);
    const ChannelGain raw = FitChannelGain(same[0].port);
    for (int i = 0; i < count; ++i) {
      const ChannelGain& gain = set.Line(i)->m_portGain;
      EXPECT_EQ(gain.floor, raw.floor);
      EXPECT_NEAR(gain.level, raw.level, 1e-9 * std::abs(raw.level));
      EXPECT_NEAR(gain.slope, raw.slope, 1e-9 * std::abs(raw.slope));
    }
  }
}

TEST(CScanFile, ReadErrorKeepsTheLinesBeforeItAndIsReported) {
  TempDir dir;
  const std::string path = WriteFile(dir.File("e.qsn"), {0.1f, 1.0f, 16, true, true}, Lines(6, 16));
  CScanFile file;
  // Each record is 24 + 16 + 16 = 56 bytes. 20 + 3 * 56 + 10 = 198 is 10 bytes into the fourth
  // record (index 3). The failure is injected before OpenHeader.
  file.InjectReadErrorAt(20 + 3 * (24 + 32) + 10);  // inside line 3
  ASSERT_TRUE(file.OpenHeader(path));
  std::vector<double> latitudes;
  // The callback returns true to keep streaming; StreamRecords returns how many records it
  // delivered.
  const int read = file.StreamRecords([&](int, const uint8_t* record) {
    latitudes.push_back(CScanFile::RecordNavigation(record).latitude);
    return true;
  });
  EXPECT_EQ(read, 3);
  // The same expressions as in Lines, so the doubles compare exactly.
  EXPECT_EQ(latitudes, (std::vector<double>{0.1, 0.1 + 1e-6, 0.1 + 2e-6}));
  // The error text carries the system's description of the failed read.
  EXPECT_NE(file.Error().find("Input/output error"), std::string::npos);
}

TEST(CFileReader, AddressesBytesBeyondFourGigabytes) {
  TempDir dir;
  const std::string path = dir.File("sparse.bin");
  // 2^32 + 12345 = 4294979641, an offset no 32-bit position can hold.
  const uint64_t far = (uint64_t{1} << 32) + 12345;
  {
    std::ofstream out(path, std::ios::binary);
    // Seeking past the end and writing three bytes makes the file far + 3 bytes long.
    out.seekp(static_cast<std::streamoff>(far));
    out << "FAR";
  }
  CFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.Length(), far + 3);
  ASSERT_TRUE(reader.Seek(far));
  char got[4] = {};
  // Asks for 8 bytes, but only 3 remain. got[3] stays zero from its initialiser, so STREQ sees a
  // terminated string.
  EXPECT_EQ(reader.Read(got, 8), 3u);
  EXPECT_STREQ(got, "FAR");
}
