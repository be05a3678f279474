// Bottom tracking against synthesised recordings whose altitude is known, small hand-made lines and
// the real recording.
#include "scan/bottom_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "scan/import_scan.h"
#include "scan/io/sample_cache.h"
#include "scan/io/xtf_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xtf_fixture.h"
#include "tools/synth_recording.h"
#include "tools/synth_writer.h"

namespace {

// One synthetic recording. The extension of file picks the writer, samples and bits are handed to
// SynthOptions, and name becomes the suffix of the instance name.
struct SynthCase {
  const char* name;
  const char* file;
  SynthTrack track;
  int samples;
  int bits;
};

// Each instance writes its own recording into a fresh TempDir.
class BottomTrackSynthTest : public ::testing::TestWithParam<SynthCase> {};

// The recording's truth is the synthesiser's altitude; one sample spacing is the tolerance.
TEST_P(BottomTrackSynthTest, AltitudeWithinOneSampleOnNearlyEveryLine) {
  const SynthCase& c = GetParam();
  TempDir dir;
  SynthOptions options;
  options.lines = 1500;
  options.samples = c.samples;
  options.bits = c.bits;
  options.track = c.track;
  const std::string path = dir.File(c.file);
  // An empty string from either writer means the file was written.
  const bool xtf = path.ends_with(".xtf");
  ASSERT_EQ(xtf ? WriteSynthXtf(path, options) : WriteSynthNative(path, options), "");
  CScanSet set;
  ImportScan(set, path, nullptr);
  ASSERT_EQ(set.LineCount(), options.lines);

  // One pick per line, in line order, which the index loop below relies on.
  const std::vector<BottomPick> picks = TrackBottom(set);
  ASSERT_EQ(picks.size(), static_cast<size_t>(set.LineCount()));
  int good = 0, detected = 0;
  for (int i = 0; i < set.LineCount(); ++i) {
    const BottomPick& pick = picks[static_cast<size_t>(i)];
    const double truth = CSynthRecording::Altitude(i);
    const double spacing = set.Line(i)->m_sampleSpacing;
    detected += pick.source == BOTTOM_DETECTED;
    // A line is good only if both sides are within one sample spacing. For example, with 0.1 m
    // spacing and a truth of 12.0 m, picks of 11.95 and 12.08 count, but 12.15 does not.
    good += std::abs(pick.port - truth) <= spacing && std::abs(pick.starboard - truth) <= spacing;
  }
  // For 1500 lines the bound is 1425. Integer division rounds the bound down for other counts.
  EXPECT_GE(detected, set.LineCount() * 95 / 100) << "the samples, not the sensor, should give the altitude";
  EXPECT_GE(good, set.LineCount() * 95 / 100)
      << good << " of " << set.LineCount() << " lines within one sample";
}

// Covers an 8-bit native recording, a 16-bit XTF recording and a coarse 250-sample XTF recording,
// on meander, straight and turning tracks.
INSTANTIATE_TEST_SUITE_P(Recordings, BottomTrackSynthTest,
                         ::testing::Values(SynthCase{"NativeMeander", "a.qsn", TRACK_MEANDER, 1000, 8},
                                           SynthCase{"XtfStraight16Bit", "b.xtf", TRACK_STRAIGHT, 600, 16},
                                           SynthCase{"XtfTurnCoarse", "c.xtf", TRACK_TURN, 250, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tracking a few lines of a long recording reads those lines and the median's margin, and gives them the
// picks the whole recording's tracking gives; the other lines are left unknown.
TEST(TrackBottomLines, ReadsOnlyTheChosenLinesAndTheirMarginAndPicksAsTheWholeDoes) {
  TempDir dir;
  SynthOptions options;
  options.lines = 3000;
  const std::string path = dir.File("long.qsn");
  ASSERT_EQ(WriteSynthNative(path, options), "");
  CScanSet set;
  ImportScan(set, path, nullptr);
  ASSERT_EQ(set.LineCount(), options.lines);
  CSampleCache& cache = *set.SampleCache();
  // Dropping the cache means BlockReads counts only what the next tracking call itself reads.
  cache.Drop();
  const uint64_t before = cache.BlockReads();
  const std::vector<BottomPick> whole = TrackBottom(set);
  const uint64_t wholeReads = cache.BlockReads() - before;
  ASSERT_GE(wholeReads, 10u) << "too few blocks for reading less to show";

  const struct {
    int first, last;
  } cases[] = {{0, 9}, {1500, 1599}, {2990, 2999}, {1000, 1000}, {2995, -1}, {-5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    cache.Drop();
    const uint64_t start = cache.BlockReads();
    const std::vector<BottomPick> picks = TrackBottomLines(set, c.first, c.last);
    // Reading at most a quarter of the blocks the whole run read shows that only the chosen lines
    // and their margin were loaded.
    EXPECT_LE((cache.BlockReads() - start) * 4, wholeReads) << "read far more than the chosen lines";
    ASSERT_EQ(picks.size(), whole.size());
    const int first = std::max(0, c.first), last = c.last < 0 ? set.LineCount() - 1 : c.last;
    int differ = 0, outsideKnown = 0;
    for (int i = 0; i < set.LineCount(); ++i) {
      const BottomPick& got = picks[static_cast<size_t>(i)];
      const BottomPick& want = whole[static_cast<size_t>(i)];
      // Inside the range the picks must equal the whole run's picks exactly. Outside it, they must
      // stay zero with BOTTOM_NONE.
      if (i >= first && i <= last)
        differ += got.port != want.port || got.starboard != want.starboard || got.source != want.source;
      else
        outsideKnown += got.source != BOTTOM_NONE || got.port != 0 || got.starboard != 0;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(outsideKnown, 0);
  }
}

TEST(FindFirstReturn, NeedsAReturnThatHolds) {
  const BottomTrackOptions options{0.35, 4, 9, 0.15};  // threshold 89.25 of 255
  struct Case {
    const char* what;
    std::vector<uint8_t> values;
    int expected;
  };
  // The expected value is the index where a holding return starts. In "speckle", the start at
  // index 3 holds even though 60 and 80 dip below the 89.25 threshold. In "fades", 100 at index 2
  // is followed only by values under it, so nothing is found.
  const Case cases[] = {
      {"clean step", {10, 12, 9, 11, 200, 180, 150, 190, 170}, 4},
      {"a lone echo in the water column is passed over", {10, 250, 9, 11, 12, 200, 180, 150, 190}, 5},
      {"a transmit pulse at the start is skipped", {220, 230, 10, 12, 9, 200, 180, 150, 190}, 5},
      {"a return that fades at once does not hold", {10, 12, 100, 20, 10, 15, 12, 9, 11}, -1},
      {"speckle inside the return still holds", {10, 12, 9, 120, 60, 200, 80, 20, 20}, 3},
      {"all water", {10, 12, 9, 11, 12, 10, 9, 8}, -1},
      {"too short to hold", {10, 200, 200}, -1},
      {"empty", {}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindFirstReturn(c.values, options), c.expected) << c.what;
}

// A line with water up to sample `floorAt` (0 for none) and sea floor behind it on both sides.
std::unique_ptr<CScanLine> MakeLine(int floorAt, float sensorAltitude, int samples = 200) {
  // Both sides get the same samples: 4 for water and 120 from floorAt on. At 0.1 m spacing,
  // floorAt 50 puts the floor at 5 m.
  auto line = std::make_unique<CScanLine>();
  line->m_sampleSpacing = 0.1f;
  line->m_sensorAltitude = sensorAltitude;
  line->m_nav = {1.0, 0.2, 1.0f, 0.0f};
  for (SampleBuffer* channel : {&line->m_port, &line->m_starboard}) {
    channel->Resize(samples);
    for (int j = 0; j < samples; ++j)
      channel->data[static_cast<size_t>(j)] = floorAt > 0 && j >= floorAt ? 120 : 4;
  }
  return line;
}

TEST(TrackBottom, SensorAltitudeStandsInWhereTheDataShowNoReturn) {
  CScanSet set;
  set.Append(MakeLine(50, 4.0f));  // found in the data: 50 x 0.1 m, the sensor's 4 m disregarded
  set.Append(MakeLine(0, 4.5f));   // nothing to find: the sensor's value
  set.Append(MakeLine(0, 0.0f));   // nothing at all
  BottomTrackOptions options;
  // With a median over one line, each line keeps its own pick, so the three sources can be checked
  // separately. A sensor altitude of 0 counts as absent.
  options.medianLines = 1;
  const auto picks = TrackBottom(set, options);
  ASSERT_EQ(picks.size(), 3u);
  EXPECT_EQ(picks[0].source, BOTTOM_DETECTED);
  EXPECT_NEAR(picks[0].Altitude(), 5.0, 1e-5);
  EXPECT_EQ(picks[1].source, BOTTOM_SENSOR);
  EXPECT_FLOAT_EQ(picks[1].Altitude(), 4.5f);
  EXPECT_EQ(picks[2].source, BOTTOM_NONE);
  EXPECT_EQ(picks[2].Altitude(), 0.0f);
}

TEST(TrackBottom, MedianRemovesASpikeAndSidesThatDisagreeAreReconciled) {
  CScanSet set;
  for (int i = 0; i < 9; ++i) {
    auto line = MakeLine(i == 4 ? 20 : 60, 0.0f);
    // From line 6 on the starboard side sees something in the water column for good (not a spike).
    if (i >= 6)
      for (int j = 25; j < 60; ++j) line->m_starboard.data[static_cast<size_t>(j)] = 120;
    set.Append(std::move(line));
  }
  const auto picks = TrackBottom(set);
  EXPECT_NEAR(picks[4].port, 6.0, 1e-5) << "one line's early return is a spike, not the floor";
  EXPECT_NEAR(picks[4].starboard, 6.0, 1e-5);
  // Line 7: port says 6 m, starboard 2.5 m; with no sensor altitude the nearer return wins for both.
  EXPECT_NEAR(picks[7].port, 2.5, 1e-5);
  EXPECT_NEAR(picks[7].starboard, 2.5, 1e-5);

  // 5.8 m is nearer the port side's 6 m than starboard's 2.5 m, so the port value wins for both
  // sides.
  for (int i = 0; i < 9; ++i) set.Line(i)->m_sensorAltitude = 5.8f;
  const auto withSensor = TrackBottom(set);
  EXPECT_NEAR(withSensor[7].starboard, 6.0, 1e-5) << "the side nearer the sensor's altitude wins";
}

TEST(TrackBottom, EmptySetAndCancel) {
  CScanSet empty;
  EXPECT_TRUE(TrackBottom(empty).empty());
  CScanSet set;
  set.Append(MakeLine(50, 0.0f));
  // A callback that returns false cancels tracking, and the result is empty rather than partial.
  EXPECT_TRUE(TrackBottom(set, {}, [](double) { return false; }).empty());
}

TEST(XtfAltitude, ReadFromThePingHeaderWhenPlausible) {
  TempDir dir;
  XtfFixture file;
  const std::vector<uint8_t> samples(16, 50);
  // Only the positive, finite altitude is kept. -3, NaN and 0 all read as 0.
  const float altitudes[] = {7.25f, -3.0f, NAN, 0.0f};
  for (int i = 0; i < 4; ++i) {
    XtfPingHeader header;
    header.pingNumber = i + 1;
    header.altitude = altitudes[i];
    file.Ping(header, {XtfChannelBlock::Bytes(0, 10.0f, samples), XtfChannelBlock::Bytes(1, 10.0f, samples)});
  }
  CScanSet low, high;
  ReadXtfFile(file.Write(dir.File("a.xtf")), low, high);
  ASSERT_EQ(low.LineCount(), 4);
  EXPECT_EQ(low.Line(0)->m_sensorAltitude, 7.25f);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(low.Line(i)->m_sensorAltitude, 0.0f) << "ping " << i;
  CScanLine copy;
  // Copy assignment of a line must carry the sensor altitude with it.
  copy = *low.Line(0);
  EXPECT_EQ(copy.m_sensorAltitude, 7.25f);
}

// The sonar's first return on the real recording lies a little beyond the altitude its vehicle
// reported (about 10 to 25 % further); the picks must follow that record line by line.
TEST(TrackBottomRealRecording, FollowsTheRecordedAltitude) {
  const std::string path = std::string(QZ_SAMPLES_DIR) + "/scotsman-iver2.xtf";
  // Skipped rather than failed when the real recording is not present.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no real recordings in " << QZ_SAMPLES_DIR;
  CScanSet set;
  ImportScan(set, path, nullptr);
  const auto picks = TrackBottom(set);
  int recorded = 0, following = 0;
  for (int i = 0; i < set.LineCount(); ++i) {
    const float sensor = set.Line(i)->m_sensorAltitude;
    // Lines without a positive recorded altitude are left out. The accepted ratio of 1.0 to 1.35
    // leaves room around the 10 to 25 % excess.
    if (sensor <= 0.0f) continue;
    ++recorded;
    const float ratio = picks[static_cast<size_t>(i)].Altitude() / sensor;
    following += picks[static_cast<size_t>(i)].source == BOTTOM_DETECTED && ratio > 1.0f && ratio < 1.35f;
  }
  ASSERT_GT(recorded, 400);
  EXPECT_GE(following, recorded * 95 / 100);
}

}  // namespace
