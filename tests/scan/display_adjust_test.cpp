#include "scan/display_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scan/import_scan.h"
#include "scan/io/sample_cache.h"
#include "scan/io/scan_file_writer.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "tests/support/native_reference.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DisplayTableTest, NeverFallsAndStaysInRangeForAnySettings) {
  for (int brightness : {-150, -100, -37, 0, 12, 100, 150})
    for (int contrast : {-100, -50, 0, 33, 100})
      for (double gamma : {0.0, 0.1, 0.45, 1.0, 2.2, 10.0, 40.0}) {
        const DisplayTable table = BuildDisplayTable({brightness, contrast, gamma});
        for (int v = 1; v < 256; ++v)
          ASSERT_GE(table[v], table[v - 1]) << brightness << " " << contrast << " " << gamma << " at " << v;
      }
}

TEST(DisplayTableTest, EachControlMovesTheLevelsItsWayAndClamps) {
  struct Case {
    DisplaySettings settings;
    int at;       // a display byte
    int atLeast;  // its table value lies in [atLeast, atMost]
    int atMost;
  };
  const Case cases[] = {
      {{}, 77, 77, 77},                // neutral: the identity
      {{40, 0, 1.0}, 100, 202, 202},   // brightness adds 40% of full scale
      {{100, 0, 1.0}, 128, 255, 255},  // ... and clamps at white
      {{-100, 0, 1.0}, 250, 0, 0},     // ... or at black
      {{300, 0, 1.0}, 1, 255, 255},    // out of range: as 100
      {{0, 100, 1.0}, 70, 0, 0},       // full contrast: x4 about mid-grey
      {{0, 100, 1.0}, 200, 255, 255},  //
      {{0, -100, 1.0}, 0, 95, 96},     // least contrast: x0.25, black lifts to 3/8
      {{0, 0, 2.0}, 64, 127, 128},     // gamma 2 takes the square root
      {{0, 0, 0.5}, 128, 64, 64},      // gamma 0.5 squares
      {{0, 0, 2.0}, 0, 0, 0},          // gamma keeps the ends
      {{0, 0, 2.0}, 255, 255, 255},    //
  };
  for (const Case& c : cases) {
    const DisplayTable table = BuildDisplayTable(c.settings);
    EXPECT_GE(table[c.at], c.atLeast)
        << c.settings.brightness << " " << c.settings.contrast << " " << c.settings.gamma << " at " << c.at;
    EXPECT_LE(table[c.at], c.atMost) << c.settings.brightness << " " << c.settings.contrast << " "
                                     << c.settings.gamma << " at " << c.at;
  }
  const DisplayTable neutral = BuildDisplayTable({});
  for (int v = 0; v < 256; ++v) EXPECT_EQ(neutral[v], v);
}

// Lines whose display bytes equal their samples (a stored flat gain of level 255 over floor 0), each
// line the one before shifted by a column, so every column holds the same bytes over the recording:
// a recording without fall-off. Values stay below the bottom tracker's threshold, so no line has an
// altitude and the bins are slant ranges.
std::unique_ptr<CScanSet> FlatSet(int lines, int samples, double falloff) {
  auto set = std::make_unique<CScanSet>();
  for (int i = 0; i < lines; ++i) {
    auto line = std::make_unique<CScanLine>();
    line->m_port.Resize(samples);
    line->m_starboard.Resize(samples);
    for (int k = 0; k < samples; ++k) {
      const double fall = 1.0 - falloff * (k / double(samples)) * (k / double(samples));
      const int value = 20 + ((i + k) % lines) * 59 / (lines - 1);
      line->m_port.begin()[k] = static_cast<uint8_t>(value * fall);
      line->m_starboard.begin()[k] = static_cast<uint8_t>(value * fall);
    }
    line->m_portGain = line->m_starboardGain = ChannelGain{0, 0.0, 255.0};
    line->m_nav = {0.5 + i * 1e-6, 0.2, 2.0f, 0.0f};
    line->m_sampleSpacing = 0.1f;
    set->m_maxSampleCount = 2 * samples;
    set->Append(std::move(line));
  }
  return set;
}

std::vector<uint8_t> Row(const CDisplayRendering& display, const CScanSet& set, int i) {
  std::vector<uint8_t> row(static_cast<size_t>(RowWidth(*set.Line(i))));
  display.RenderRow(*set.Line(i), i, set.Samples(i), row.data());
  return row;
}

// Every display byte from 0 to 255 in every line (a stored gain of level 255 over floor 0 draws each
// sample as itself), and an altitude, so that a water column is hidden on both sides. `vary` may change
// each line before it joins the set.
std::unique_ptr<CScanSet> FullRangeSet(int lines, int samples,
                                       const std::function<void(CScanLine&, int)>& vary = {}) {
  auto set = std::make_unique<CScanSet>();
  for (int i = 0; i < lines; ++i) {
    auto line = std::make_unique<CScanLine>();
    line->m_port.Resize(samples);
    line->m_starboard.Resize(samples);
    for (int k = 0; k < samples; ++k) {
      line->m_port.begin()[k] = static_cast<uint8_t>((i * 7 + k * 13) % 256);
      line->m_starboard.begin()[k] = static_cast<uint8_t>((i * 11 + k * 29 + 3) % 256);
    }
    line->m_portGain = line->m_starboardGain = ChannelGain{0, 0.0, 255.0};
    line->m_nav = {0.5 + i * 1e-6, 0.2, 2.0f, 0.0f};
    line->m_sampleSpacing = 0.1f;
    line->m_sensorAltitude = 1.5f;
    if (vary) vary(*line, i);
    set->m_maxSampleCount = 2 * samples;
    set->Append(std::move(line));
  }
  return set;
}

// Drawing through a colour lookup takes colour indices and a table composed into the colours once: for
// any settings that must give, column by column, the bytes the row draws with the table applied to
// each sample, whichever index the hidden water column has to take.
TEST(DisplayRenderingTest, ColourIndicesThroughTheirTableAreTheRowsBytes) {
  struct Case {
    DisplaySettings settings;
    bool tableInColours;  // the table leaves the row for the colours
  };
  const Case cases[] = {
      {{}, false},                            // neutral: nothing to compose
      {{40, 0, 1.0, false, false}, true},     // the table alone
      {{25, 30, 1.6, true, true}, true},      // every control; the table keeps black at 0
      {{0, 0, 2.2, true, false}, true},       // gamma and the normalisation
      {{40, 0, 1.0, false, true}, true},      // black lifted: white is doubled, index 255 is hidden
      {{0, -100, 1.0, true, true}, true},     // black lifted: the darkest two share a level, index 0 is
      {{-30, -90, 1.0, false, true}, false},  // black lifted and no end doubled: the table stays per sample
  };
  const auto set = FullRangeSet(40, 300);
  for (const Case& c : cases) {
    const DisplaySettings& s = c.settings;
    SCOPED_TRACE(::testing::Message() << s.brightness << " " << s.contrast << " " << s.gamma << " "
                                      << s.normalise << " " << s.hideWaterColumn);
    const CDisplayRendering display(*set, s);
    DisplayTable identity{};
    for (int v = 0; v < 256; ++v) identity[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
    EXPECT_EQ(display.ColourIndexTable() != identity, c.tableInColours);
    int hidden = 0;
    for (int i = 0; i < set->LineCount(); ++i) {
      const std::vector<uint8_t> bytes = Row(display, *set, i);
      std::vector<uint8_t> indices(bytes.size());
      display.RenderColourIndices(*set->Line(i), i, set->Samples(i), indices.data());
      for (size_t col = 0; col < bytes.size(); ++col)
        ASSERT_EQ(display.ColourIndexTable()[indices[col]], bytes[col]) << "line " << i << " column " << col;
      hidden += s.hideWaterColumn && bytes[299] == 0 && bytes[300] == 0;
    }
    if (s.hideWaterColumn) {
      EXPECT_EQ(hidden, set->LineCount()) << "every line hides its water column";
    }
  }
}

TEST(AcrossTrackTest, LeavesARecordingWithoutFallOffAsItIs) {
  const auto set = FlatSet(64, CAcrossTrackTable::kBins, 0.0);
  const CDisplayRendering plain(*set, {});
  const CDisplayRendering normalised(*set, {0, 0, 1.0, true, false});
  ASSERT_FALSE(normalised.AcrossTrack().Empty());
  for (int i = 0; i < set->LineCount(); ++i) ASSERT_EQ(Row(normalised, *set, i), Row(plain, *set, i)) << i;
}

// The table against the plainest way to make it: every sample of every line added to the bin Bins
// gives it. The lines differ in length and in altitude (more altitudes than lines of one altitude are
// kept together), some have none, so every way a line can be binned is met. The sums are whole
// numbers, so the means must agree exactly.
TEST(AcrossTrackTest, MeansAreThoseOfEverySampleInItsBin) {
  const auto set = FullRangeSet(300, 200, [](CScanLine& line, int i) {
    line.m_sensorAltitude = i % 7 == 0 ? 0.0f : 0.5f + static_cast<float>(i % 41) * 0.25f;
    if (i % 5 == 0) line.m_starboard.Resize(120 + i % 3);
    if (i % 11 == 0) line.m_portGain = ChannelGain{};  // fitted as it is drawn
  });
  const CAcrossTrackTable table = CAcrossTrackTable::Build(*set, {});
  ASSERT_FALSE(table.Empty());
  std::array<std::array<double, CAcrossTrackTable::kBins>, 2> sums{}, counts{};
  double total = 0.0, number = 0.0;
  for (int i = 0; i < set->LineCount(); ++i) {
    const CScanLine& line = *set->Line(i);
    const int P = line.m_port.count, S = line.m_starboard.count, n = std::max(P, S);
    std::vector<uint8_t> row = Row(CDisplayRendering(), *set, i);
    std::vector<int> bins(static_cast<size_t>(n));
    table.Bins(n, line.m_sampleSpacing, LineAltitude(line, nullptr), bins.data());
    for (int k = 0; k < n; ++k) {
      const int bin = bins[static_cast<size_t>(k)];
      for (int side = 0; side < 2 && bin >= 0; ++side) {
        if (k >= (side == 0 ? P : S)) continue;
        const uint8_t v = row[static_cast<size_t>(side == 0 ? P - 1 - k : P + k)];
        sums[side][static_cast<size_t>(bin)] += v;
        counts[side][static_cast<size_t>(bin)] += 1;
        total += v;
        number += 1;
      }
    }
  }
  int filled = 0;
  for (int side = 0; side < 2; ++side)
    for (int bin = 0; bin < CAcrossTrackTable::kBins; ++bin) {
      const double count = counts[side][static_cast<size_t>(bin)];
      const double expected = count > 0 ? sums[side][static_cast<size_t>(bin)] / count : 0.0;
      ASSERT_EQ(table.Mean(side, bin), expected) << "side " << side << " bin " << bin;
      filled += count > 0;
    }
  EXPECT_GT(filled, CAcrossTrackTable::kBins);
  EXPECT_EQ(table.Overall(), total / number);
}

// A recording long enough to be sampled in runs, which cross the blocks of its file: the table built
// with nothing cached (each run read on its own), with some or all of the lines cached, and from a copy
// of the file in memory sees the same samples, so it is the same to the last bit.
TEST(AcrossTrackTest, SameTableHoweverTheSampledLinesAreRead) {
  constexpr int kLines = 1500, kSamples = 400;
  TempDir dir;
  const std::string path = dir.File("long.qsn");
  {
    std::mt19937 random(26);
    CScanFileWriter writer;
    ASSERT_TRUE(writer.Open(path, {0.1f, 1.0f, kSamples, true, true}));
    std::vector<uint8_t> port(kSamples), starboard(kSamples);
    for (int i = 0; i < kLines; ++i) {
      for (int j = 0; j < kSamples; ++j) {
        const int echo = j < 20 + i % 9 ? 3 : 230 - j / 2;  // a water column of a few lengths, then falling
        port[static_cast<size_t>(j)] =
            static_cast<uint8_t>(std::clamp(echo + static_cast<int>(random() % 30), 1, 255));
        starboard[static_cast<size_t>(j)] =
            static_cast<uint8_t>(std::clamp(echo - 40 + static_cast<int>(random() % 60), 1, 255));
      }
      ASSERT_TRUE(writer.WriteLine({0.5 + i * 1e-7, 0.1, 1.5f, 0.3f}, port.data(), starboard.data()));
    }
    ASSERT_TRUE(writer.Close());
  }
  CScanSet set, memory;
  ImportScan(set, path, nullptr);
  ASSERT_TRUE(ReadNativeIntoMemory(memory, path));
  ASSERT_EQ(set.LineCount(), kLines);
  CSampleCache& cache = *set.SampleCache();
  ASSERT_GT(kLines, CAcrossTrackTable::kSampleRuns * CAcrossTrackTable::kSampleRunLines);
  ASSERT_LT(cache.Reader().LinesPerBlock(), kLines / 4);

  const std::vector<BottomPick> bottom = TrackBottom(set);
  const auto expectSame = [&](const CAcrossTrackTable& got, const CAcrossTrackTable& expected) {
    ASSERT_FALSE(expected.Empty());
    EXPECT_EQ(got.Overall(), expected.Overall());
    EXPECT_EQ(got.BinWidth(), expected.BinWidth());
    for (int side = 0; side < 2; ++side)
      for (int bin = 0; bin < CAcrossTrackTable::kBins; ++bin)
        ASSERT_EQ(got.Mean(side, bin), expected.Mean(side, bin)) << "side " << side << " bin " << bin;
  };
  const CAcrossTrackTable fromMemory = CAcrossTrackTable::Build(memory, bottom);

  cache.Drop();
  const uint64_t reads = cache.BlockReads();
  expectSame(CAcrossTrackTable::Build(set, bottom), fromMemory);
  EXPECT_EQ(cache.BlockReads(), reads);  // read past the cache, which keeps nothing of it
  EXPECT_EQ(cache.HeldBytes(), 0u);

  for (int i = 0; i < kLines / 2; ++i) ASSERT_TRUE(set.Samples(i));
  expectSame(CAcrossTrackTable::Build(set, bottom), fromMemory);
  for (int i = 0; i < kLines; ++i) ASSERT_TRUE(set.Samples(i));
  const uint64_t warm = cache.BlockReads();
  expectSame(CAcrossTrackTable::Build(set, bottom), fromMemory);
  EXPECT_EQ(cache.BlockReads(), warm);
  EXPECT_FALSE(set.FileChanged());
}

TEST(AcrossTrackTest, FlattensAFallOffOverSlantRange) {
  const auto set = FlatSet(64, CAcrossTrackTable::kBins, 0.7);
  const auto spread = [&](const CDisplayRendering& display) {
    std::vector<double> means(2 * CAcrossTrackTable::kBins, 0.0);
    for (int i = 0; i < set->LineCount(); ++i) {
      const auto row = Row(display, *set, i);
      for (size_t c = 0; c < row.size(); ++c) means[c] += row[c] / 64.0;
    }
    const auto [low, high] = std::minmax_element(means.begin(), means.end());
    return *high - *low;
  };
  const double before = spread(CDisplayRendering(*set, {}));
  const double after = spread(CDisplayRendering(*set, {0, 0, 1.0, true, false}));
  EXPECT_GT(before, 30.0);
  // What is left is the rounding of samples and of display bytes, a level or two.
  EXPECT_LT(after, 2.5) << "before " << before;
}

}  // namespace
