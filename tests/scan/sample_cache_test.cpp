#include "scan/io/sample_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "render/waterfall_image.h"
#include "scan/import_scan.h"
#include "scan/io/scan_file.h"
#include "scan/io/scan_file_writer.h"
#include "scan/io/xtf_reader.h"
#include "scan/line_gain.h"
#include "tests/support/native_reference.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xtf_fixture.h"

namespace {

constexpr int kSamples = 300;  // per channel; a block of the cache holds many such lines

// Lines of every kind the gain fit meets: falling echoes, noise, all-zero channels (which stay
// unfitted) and channels whose first sample is 0.
std::vector<uint8_t> Channel(int line, int side, std::mt19937& random) {
  std::vector<uint8_t> s(kSamples);
  const int kind = (line / 7 + side) % 5;
  for (int j = 0; j < kSamples; ++j) {
    const int noise = static_cast<int>(random() % 40);
    int v = kind == 0 ? 0 : kind == 1 ? std::max(8, 240 - j) + noise % 8 : kind == 2 ? noise : 20 + noise * 5;
    if (kind == 3 && j == 0) v = 0;
    s[static_cast<size_t>(j)] = static_cast<uint8_t>(std::min(v, 255));
  }
  return s;
}

std::string WriteRecording(const std::string& path, int lines) {
  std::mt19937 random(7);
  CScanFileWriter writer;
  EXPECT_TRUE(writer.Open(path, {0.2f, 1.0f, kSamples, true, true}));
  for (int i = 0; i < lines; ++i) {
    const auto port = Channel(i, 0, random), starboard = Channel(i, 1, random);
    EXPECT_TRUE(writer.WriteLine({0.5 + i * 2e-7, 0.1, 1.5f, 0.3f}, port.data(), starboard.data()));
  }
  EXPECT_TRUE(writer.Close());
  return path;
}

void ExpectSameGain(const ChannelGain& got, const ChannelGain& expected) {
  EXPECT_EQ(got.floor, expected.floor);
  EXPECT_EQ(got.slope, expected.slope);
  EXPECT_EQ(got.level, expected.level);
}

// An XTF recording with a 16-bit low frequency whose extremes keep widening (so every ping decodes
// on its own log scale), an 8-bit high frequency, channels of unequal counts (a starboard shorter
// or longer than its port, a missing port, a count taken from the channel information), and other
// records between the pings.
std::string WriteXtfRecording(const std::string& path, int pings) {
  std::vector<XtfChannelInfo> info(6);
  info[0] = info[1] = {2, 48};
  XtfFixture file(info);
  std::mt19937 random(11);
  for (int i = 0; i < pings; ++i) {
    const int portCount = 40 + i % 9;
    const int starboardCount = i % 5 == 0 ? 0 : portCount + (i % 3 - 1) * 6;
    std::vector<int16_t> port(static_cast<size_t>(portCount)), starboard(static_cast<size_t>(starboardCount));
    const int reach = 50 + i * 37;  // a new maximum now and then
    for (auto& v : port)
      v = static_cast<int16_t>(static_cast<int>(random() % static_cast<unsigned>(reach)) - 20);
    for (auto& v : starboard) v = static_cast<int16_t>(random() % static_cast<unsigned>(reach));
    const std::vector<uint8_t> highPort = Ramp(30 + i % 4, i), highStarboard = Ramp(20 + i % 7, 3 * i);
    std::vector<XtfChannelBlock> blocks;
    if (i % 11 != 3) {
      XtfChannelBlock low = XtfChannelBlock::Samples16(0, 50.0f, port);
      if (i % 13 == 0 && portCount == 48) low.sampleCount = 0;  // the channel information's count
      blocks.push_back(low);
    }
    if (starboardCount > 0) blocks.push_back(XtfChannelBlock::Samples16(1, 50.0f, starboard));
    if (i % 17 != 5) blocks.push_back(XtfChannelBlock::Bytes(2, 20.0f, highPort));
    blocks.push_back(XtfChannelBlock::Bytes(3, 20.0f, highStarboard));
    file.Add(BuildXtfPing(PingHeader(i, 48.5 + i * 1e-5), blocks));
    if (i % 10 == 4) file.Record(1, 300);  // something else between the pings
  }
  return file.Write(path);
}

// Rewrites the latitude of the file's last ping in place: the same size, other navigation.
void MoveLastPing(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t lastPing = 0;
  for (size_t at = kXtfFileHeaderSize; at + kXtfRecordHeaderSize <= bytes.size();) {
    int32_t length = 0;
    std::memcpy(&length, bytes.data() + at + kXtfRecordLengthOffset, sizeof length);
    if (bytes[at + kXtfRecordTypeOffset] == 0) lastPing = at;
    at += static_cast<size_t>(length);
  }
  ASSERT_GT(lastPing, 0u);
  const double latitude = 12.5;
  file.clear();
  file.seekp(static_cast<std::streamoff>(lastPing + kXtfLatitudeOffset));
  file.write(reinterpret_cast<const char*>(&latitude), sizeof latitude);
}

// Runs of lines read on their own, past the cache, hold each line's samples as `expected` holds them:
// runs within a block, across its end, at the set's two ends, of one line; runs that leave the set
// read nothing. The cache neither gains nor loses a block by them.
void ExpectRunsReadAsLines(const CScanSet& set, const CScanSet& expected) {
  CSampleCache& cache = *set.SampleCache();
  const int perBlock = cache.Reader().LinesPerBlock(), last = set.LineCount() - 1;
  ASSERT_GT(last, 16);
  cache.Drop();
  const uint64_t reads = cache.BlockReads();
  struct Run {
    int first, count;
  };
  std::vector<Run> runs = {{0, 1}, {1, 16}, {last - 15, 16}, {last, 1}, {0, last + 1}};
  if (last > perBlock + 4) {  // across a block's end, and over a whole block and more
    runs.push_back({perBlock - 3, 7});
    runs.push_back({perBlock - 1, std::min(perBlock + 2, last - perBlock + 2)});
  }
  SampleBlock block;
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << "lines " << run.first << " + " << run.count);
    ASSERT_TRUE(cache.ReadLines(run.first, run.count, block));
    ASSERT_EQ(block.lines.size(), static_cast<size_t>(run.count));
    for (int k = 0; k < run.count; ++k) {
      const SampleBlock::LineSpan& span = block.lines[static_cast<size_t>(k)];
      const ScanSamples reference = expected.Samples(run.first + k);
      ASSERT_TRUE(reference);
      EXPECT_TRUE(
          std::ranges::equal(std::span(block.bytes.get() + span.port, span.portCount), reference.Port()));
      EXPECT_TRUE(std::ranges::equal(std::span(block.bytes.get() + span.starboard, span.starboardCount),
                                     reference.Starboard()));
    }
  }
  for (const Run& outside : {Run{-1, 2}, Run{last, 2}, Run{0, 0}, Run{last + 1, 1}})
    EXPECT_FALSE(cache.ReadLines(outside.first, outside.count, block))
        << outside.first << " + " << outside.count;
  EXPECT_EQ(cache.BlockReads(), reads);
  EXPECT_EQ(cache.HeldBytes(), 0u);
  EXPECT_FALSE(set.FileChanged());
}

// Every line of `set` as `expected` holds it: record, gains, samples, the row they render to.
void ExpectSameLines(const CScanSet& set, const CScanSet& expected) {
  ExpectRunsReadAsLines(set, expected);
  ASSERT_EQ(set.LineCount(), expected.LineCount());
  EXPECT_EQ(set.m_maxSwathWidth, expected.m_maxSwathWidth);
  EXPECT_EQ(set.m_trackLength, expected.m_trackLength);
  EXPECT_EQ(set.m_maxSampleCount, expected.m_maxSampleCount);
  // Last line first, so that blocks are read back out of the import's order.
  for (int i = set.LineCount() - 1; i >= 0; --i) {
    SCOPED_TRACE(i);
    const CScanLine& line = *set.Line(i);
    const CScanLine& reference = *expected.Line(i);
    EXPECT_EQ(line.m_port.data, nullptr);  // the samples stay where the set reads them from
    EXPECT_EQ(std::memcmp(&line.m_nav, &reference.m_nav, sizeof line.m_nav), 0);
    EXPECT_EQ(line.m_sampleSpacing, reference.m_sampleSpacing);
    EXPECT_EQ(line.m_sensorAltitude, reference.m_sensorAltitude);
    ExpectSameGain(line.m_portGain, reference.m_portGain);
    ExpectSameGain(line.m_starboardGain, reference.m_starboardGain);
    const ScanSamples samples = set.Samples(i);
    const ScanSamples referenceSamples = expected.Samples(i);
    ASSERT_TRUE(samples);
    ASSERT_TRUE(referenceSamples);
    EXPECT_TRUE(std::ranges::equal(samples.Port(), referenceSamples.Port()));
    EXPECT_TRUE(std::ranges::equal(samples.Starboard(), referenceSamples.Starboard()));
    std::vector<uint8_t> row(static_cast<size_t>(expected.m_maxSampleCount) + 1, 7);
    std::vector<uint8_t> expectedRow = row;
    RenderLineRow(line, samples, row.data());
    RenderLineRow(reference, referenceSamples, expectedRow.data());
    EXPECT_EQ(row, expectedRow);
  }
  EXPECT_FALSE(set.FileChanged());
}

// The samples of every line of a set read straight from an XTF file, before any smoothing, read back
// in the opposite order with no block kept between reads: each ping decoded again on its own must give
// exactly the bytes the reading saw as the file streamed past, which its gains were fitted from, and
// the bytes a read in order gives.
void ExpectXtfReadBackAsRead(const CScanSet& set) {
  if (set.LineCount() == 0) return;
  std::vector<std::vector<uint8_t>> inOrder;
  for (int i = 0; i < set.LineCount(); ++i) {
    const ScanSamples samples = set.Samples(i);
    ASSERT_TRUE(samples);
    inOrder.emplace_back(samples.Port().begin(), samples.Port().end());
    inOrder.back().insert(inOrder.back().end(), samples.Starboard().begin(), samples.Starboard().end());
  }
  set.SampleCache()->Drop();
  set.SampleCache()->SetBound(1);
  for (int i = set.LineCount() - 1; i >= 0; --i) {
    SCOPED_TRACE(i);
    const CScanLine& line = *set.Line(i);
    const ScanSamples samples = set.Samples(i);
    ASSERT_TRUE(samples);
    std::vector<uint8_t> bytes(samples.Port().begin(), samples.Port().end());
    bytes.insert(bytes.end(), samples.Starboard().begin(), samples.Starboard().end());
    EXPECT_EQ(bytes, inOrder[static_cast<size_t>(i)]);
    if (line.m_port.count != 0) ExpectSameGain(FitChannelGain(samples.Port()), line.m_portGain);
    if (line.m_starboard.count != 0)
      ExpectSameGain(FitChannelGain(samples.Starboard()), line.m_starboardGain);
  }
  set.SampleCache()->SetBound(CSampleCache::kDefaultBound);
  EXPECT_FALSE(set.FileChanged());
}

}  // namespace

TEST(SamplesOnDemand, NativeImportKeepsNoSamplesAndReadsBackWhatTheLinesHeld) {
  TempDir dir;
  const std::string path = WriteRecording(dir.File("survey.qsn"), 530);
  CScanSet expected;
  ASSERT_TRUE(ReadNativeIntoMemory(expected, path));
  ASSERT_EQ(expected.LineCount(), 530);
  CScanSet set;
  ImportScan(set, path, nullptr);
  ExpectSameLines(set, expected);
}

TEST(SamplesOnDemand, CacheEvictsOldBlocksButNeverAPinnedOne) {
  TempDir dir;
  const std::string path = WriteRecording(dir.File("survey.qsn"), 2000);
  CScanSet set;
  ImportScan(set, path, nullptr);
  CSampleCache& cache = *set.SampleCache();
  const int perBlock = cache.Reader().LinesPerBlock();
  ASSERT_GT(set.LineCount(), 4 * perBlock);
  cache.SetBound(1);  // room for no block at all: only pins keep one

  const ScanSamples pinned = set.Samples(0);
  ASSERT_TRUE(pinned);
  const std::vector<uint8_t> before(pinned.Port().begin(), pinned.Port().end());
  for (int i = perBlock; i < set.LineCount(); i += perBlock) {
    const ScanSamples other = set.Samples(i);
    ASSERT_TRUE(other);
    EXPECT_NE(other.Port().data(), pinned.Port().data());
  }
  EXPECT_EQ(std::vector<uint8_t>(pinned.Port().begin(), pinned.Port().end()), before);
  EXPECT_LE(cache.HeldBytes(),
            static_cast<size_t>(perBlock) * (24 + 2 * kSamples));  // the pinned block alone
  const uint64_t reads = cache.BlockReads();
  { const ScanSamples again = set.Samples(1); }  // same block as the pinned line: no read
  EXPECT_EQ(cache.BlockReads(), reads);
  { const ScanSamples evicted = set.Samples(perBlock); }  // was evicted as soon as it was let go
  EXPECT_EQ(cache.BlockReads(), reads + 1);

  cache.SetBound(CSampleCache::kDefaultBound);
  { const ScanSamples kept = set.Samples(2 * perBlock); }
  { const ScanSamples hit = set.Samples(2 * perBlock + 1); }
  EXPECT_EQ(cache.BlockReads(), reads + 2);
}

TEST(SamplesOnDemand, AFileChangedAfterOpeningIsReadNoMore) {
  enum Change { TRUNCATED, GROWN, REWRITTEN, REPLACED };
  for (Change change : {TRUNCATED, GROWN, REWRITTEN, REPLACED}) {
    SCOPED_TRACE(change);
    TempDir dir;
    const std::string path = WriteRecording(dir.File("survey.qsn"), 2000);
    CScanSet set;
    ImportScan(set, path, nullptr);
    ASSERT_EQ(set.LineCount(), 2000);
    const ScanSamples early = set.Samples(0);  // read while the file was still the same
    ASSERT_TRUE(early);
    const auto size = std::filesystem::file_size(path);
    if (change == TRUNCATED) std::filesystem::resize_file(path, size / 2);
    if (change == GROWN) std::ofstream(path, std::ios::app) << "more";
    if (change == REWRITTEN) {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(size - 100));
      file << "changed";
    }
    if (change == REPLACED) {
      WriteRecording(dir.File("other.qsn"), 2000);
      std::filesystem::rename(dir.File("other.qsn"), path);
    }
    ASSERT_LT(set.SampleCache()->Reader().LinesPerBlock(), 1990);  // the last lines were never read
    EXPECT_FALSE(set.Samples(1999));
    EXPECT_TRUE(set.FileChanged());
    EXPECT_FALSE(set.FileProblem().empty());
    EXPECT_TRUE(early);  // what was handed out stays valid

    CWaterfallImage strip;  // lines that cannot be read are left at 0, never drawn from other bytes
    ASSERT_TRUE(strip.BuildStrip(set, 1990, 1999));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 2 * kSamples; ++x) ASSERT_EQ(strip.Image().Row(y)[x], 0);
  }
}

TEST(SamplesOnDemand, XtfPingsReadBackExactlyAsTheyStreamedPast) {
  TempDir dir;
  const std::string path = WriteXtfRecording(dir.File("survey.xtf"), 600);
  CScanSet low, high;
  ReadXtfFile(path, low, high);
  ASSERT_GT(low.LineCount(), 500);
  ASSERT_GT(high.LineCount(), 500);
  ExpectXtfReadBackAsRead(low);  // 16-bit, a new log scale every few pings
  ExpectXtfReadBackAsRead(high);

  for (CScanSet* read : {&low, &high}) {
    PrepareLines(*read);
    ComputeScanSummary(*read);
  }
  for (bool lowFrequency : {true, false}) {
    SCOPED_TRACE(lowFrequency ? "low frequency, 16-bit" : "high frequency, 8-bit");
    CScanSet set;
    const ImportResult result = ImportScan(set, path, [&](const std::string&) { return lowFrequency; });
    EXPECT_TRUE(result.askedFrequency);
    ExpectSameLines(set, lowFrequency ? low : high);
  }
}

TEST(SamplesOnDemand, RealXtfRecordingReadsBackAsRead) {
  const std::string path = std::string(QZ_SAMPLES_DIR) + "/scotsman-iver2.xtf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample recordings not found at " << QZ_SAMPLES_DIR;
  CScanSet low, high;
  ReadXtfFile(path, low, high);
  ASSERT_GT(low.LineCount() + high.LineCount(), 0);
  ExpectXtfReadBackAsRead(low);
  ExpectXtfReadBackAsRead(high);
}

TEST(SamplesOnDemand, AChangedXtfFileIsReadNoMore) {
  enum Change { TRUNCATED, GROWN, REPLACED, PING_REWRITTEN_KEEPING_SIZE_AND_TIME };
  for (Change change : {TRUNCATED, GROWN, REPLACED, PING_REWRITTEN_KEEPING_SIZE_AND_TIME}) {
    SCOPED_TRACE(change);
    TempDir dir;
    const std::string path = WriteXtfRecording(dir.File("survey.xtf"), 2000);
    CScanSet set;
    ImportScan(set, path, nullptr);
    const int last = set.LineCount() - 1;
    ASSERT_GT(last, 1800);
    ASSERT_LT(set.SampleCache()->Reader().LinesPerBlock(), last);  // the last line is not read yet
    const ScanSamples early = set.Samples(0);
    ASSERT_TRUE(early);
    const std::vector<uint8_t> earlyPort(early.Port().begin(), early.Port().end());
    const auto size = std::filesystem::file_size(path);
    if (change == TRUNCATED) std::filesystem::resize_file(path, size - 5000);
    if (change == GROWN) std::ofstream(path, std::ios::app) << "more";
    if (change == REPLACED) {
      WriteXtfRecording(dir.File("other.xtf"), 1990);
      std::filesystem::rename(dir.File("other.xtf"), path);
    }
    if (change == PING_REWRITTEN_KEEPING_SIZE_AND_TIME) {
      // Only the comparison with what the import saw can tell: the last ping's position moves.
      const auto time = std::filesystem::last_write_time(path);
      MoveLastPing(path);
      std::filesystem::last_write_time(path, time);
    }
    EXPECT_FALSE(set.Samples(last));
    EXPECT_TRUE(set.FileChanged());
    EXPECT_FALSE(set.FileProblem().empty());
    if (change == PING_REWRITTEN_KEEPING_SIZE_AND_TIME) {
      EXPECT_NE(set.FileProblem().find("is not what was read"), std::string::npos) << set.FileProblem();
    }
    EXPECT_TRUE(std::equal(early.Port().begin(), early.Port().end(), earlyPort.begin(), earlyPort.end()));
  }
}
