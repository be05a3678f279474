/*
 * Tests recordings whose samples stay in the file and are read on demand through CSampleCache.
 * WriteRecording generates a native recording, which is then either read whole into memory or
 * loaded with ImportScan and compared line by line: navigation, gains, samples and rendered rows.
 * Further tests shrink the cache bound to show that a held ScanSamples pins its block while others
 * are evicted, and change the file after it was opened to show that no further samples are read
 * from it and strips draw zeros instead.
 */
#include "scan/sample_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "../support/temp_dir.h"
#include "render/waterfall_image.h"
#include "scan/import_scan.h"
#include "scan/line_gain.h"
#include "scan/scan_file.h"
#include "scan/scan_file_writer.h"

namespace {

constexpr int kSamples = 300;  // per channel; a block of the cache holds many such lines

// Lines of every kind the gain fit meets: falling echoes, noise, all-zero channels (which stay
// unfitted) and channels whose first sample is 0.
std::vector<uint8_t> Channel(int line, int side, std::mt19937& random) {
  std::vector<uint8_t> s(kSamples);
  // The kind changes every 7 lines and is offset by side, so port and starboard differ: 0 is all
  // zero, 1 falls from 240 to a floor of 8 plus noise, 2 is bare noise 0..39, 3 is 20 + 5 * noise
  // with a first sample of 0, and 4 is the same without that zero.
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
  // A fixed seed makes each call write the same lines, so in the replaced case below the new file
  // has the same samples as the old one.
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

// The recording read whole into memory, line by line, and prepared there.
void ReadIntoMemory(CScanSet& set, const std::string& path) {
  CScanFile file;
  ASSERT_TRUE(file.Open(path));
  for (int i = 0; i < file.LineCount(); ++i) {
    auto line = std::make_unique<CScanLine>();
    ASSERT_TRUE(file.ReadLine(*line, i));
    set.Append(std::move(line));
  }
  PrepareLines(set);
  ComputeScanSummary(set);
}

void ExpectSameGain(const ChannelGain& got, const ChannelGain& expected) {
  EXPECT_EQ(got.floor, expected.floor);
  // Exact comparison of doubles: both paths must fit from identical samples and reach identical
  // gains.
  EXPECT_EQ(got.slope, expected.slope);
  EXPECT_EQ(got.level, expected.level);
}

}  // namespace

TEST(SamplesOnDemand, NativeImportKeepsNoSamplesAndReadsBackWhatTheLinesHeld) {
  TempDir dir;
  const std::string path = WriteRecording(dir.File("survey.qsn"), 530);
  CScanSet expected;
  ReadIntoMemory(expected, path);
  CScanSet set;
  // With a null last argument, a native file is imported with its samples left in the file.
  ImportScan(set, path, nullptr);
  ASSERT_TRUE(set.SamplesOnDemand());
  ASSERT_EQ(set.LineCount(), expected.LineCount());
  EXPECT_EQ(set.m_maxSwathWidth, expected.m_maxSwathWidth);
  EXPECT_EQ(set.m_trackLength, expected.m_trackLength);
  EXPECT_EQ(set.m_maxSampleCount, expected.m_maxSampleCount);

  std::vector<uint8_t> row(2 * kSamples), expectedRow(2 * kSamples);
  for (int i = 0; i < set.LineCount(); ++i) {
    SCOPED_TRACE(i);
    const CScanLine& line = *set.Line(i);
    CScanLine& reference = *expected.Line(i);
    EXPECT_EQ(line.m_port.data, nullptr);  // the samples stay in the file
    EXPECT_EQ(line.m_nav.latitude, reference.m_nav.latitude);
    ExpectSameGain(line.m_portGain, reference.m_portGain);
    ExpectSameGain(line.m_starboardGain, reference.m_starboardGain);
    const ScanSamples samples = set.Samples(i);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples.Port().size(), static_cast<size_t>(reference.m_port.count));
    EXPECT_TRUE(std::equal(samples.Port().begin(), samples.Port().end(), reference.m_port.begin()));
    EXPECT_TRUE(
        std::equal(samples.Starboard().begin(), samples.Starboard().end(), reference.m_starboard.begin()));
    RenderLineRow(line, samples, row.data());
    RenderLineRow(reference, expectedRow.data());
    EXPECT_EQ(row, expectedRow);
  }
  EXPECT_FALSE(set.FileChanged());
}

TEST(SamplesOnDemand, CacheEvictsOldBlocksButNeverAPinnedOne) {
  TempDir dir;
  const std::string path = WriteRecording(dir.File("survey.qsn"), 2000);
  CScanSet set;
  ImportScan(set, path, nullptr);
  CSampleCache& cache = *set.SampleCache();
  // More than four blocks are needed so the loop below reads at least four blocks apart from the
  // pinned one.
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
  // At most perBlock lines of 24 + 2 * 300 = 624 bytes each, the room for the single pinned block.
  EXPECT_LE(cache.HeldBytes(),
            static_cast<size_t>(perBlock) * (24 + 2 * kSamples));  // the pinned block alone
  const uint64_t reads = cache.BlockReads();
  { const ScanSamples again = set.Samples(1); }  // same block as the pinned line: no read
  EXPECT_EQ(cache.BlockReads(), reads);
  { const ScanSamples evicted = set.Samples(perBlock); }  // was evicted as soon as it was let go
  EXPECT_EQ(cache.BlockReads(), reads + 1);

  // With the default bound a released block stays cached, so 2 * perBlock costs one read and the
  // next line in that block costs none.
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
    // Samples handed out before the change stay usable.
    EXPECT_TRUE(early);  // what was handed out stays valid

    CWaterfallImage strip;  // lines that cannot be read are left at 0, never drawn from other bytes
    ASSERT_TRUE(strip.BuildStrip(set, 1990, 1999));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 2 * kSamples; ++x) ASSERT_EQ(strip.Image().Row(y)[x], 0);
  }
}
