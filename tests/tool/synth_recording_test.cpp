// The synthesised sea floor, read from the synthesiser's own pings: what the demo recording must show.
#include "tools/synth_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr int kLines = 1200;
constexpr int kSamples = 1500;
constexpr double kSlant = 60.0;  // the low frequency's slant range
constexpr double kSpacing = kSlant / kSamples;

SynthOptions Options(uint64_t seed) {
  SynthOptions options;
  options.lines = kLines;
  options.samples = kSamples;
  options.bits = 16;
  options.seed = seed;
  return options;
}

using Rows = std::vector<std::vector<uint8_t>>;  // [ping][sample]

// The display bytes of every ping, port and starboard.
std::array<Rows, 2> Bytes(const SynthOptions& options) {
  CSynthRecording synth(options);
  SynthPing ping;
  std::array<Rows, 2> out;
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    for (int side = 0; side < 2; ++side) {
      std::vector<uint8_t> row;
      for (uint16_t a : ping.channels[side]) row.push_back(CSynthRecording::ToByte(a));
      out[static_cast<size_t>(side)].push_back(std::move(row));
    }
  }
  return out;
}

// The sample that holds slant range r.
int SampleAt(double r) { return static_cast<int>(r / kSpacing); }
int SampleAtGround(double ground, double altitude) { return SampleAt(std::hypot(ground, altitude)); }

double Mean(const std::vector<uint8_t>& row, int from, int to) {
  from = std::clamp(from, 0, static_cast<int>(row.size()));
  to = std::clamp(to, from, static_cast<int>(row.size()));
  if (from == to) return 0;
  return std::accumulate(row.begin() + from, row.begin() + to, 0.0) / (to - from);
}

// Away from the footprints and the cable, every ping: a water column that is dim but not black, a
// first return that builds up over a few samples without saturating, and a floor that fades toward
// the far range.
TEST(SynthRecording, WaterColumnFirstReturnAndFallOffLookLikeASonarRecording) {
  for (uint64_t seed : {1u, 7u}) {
    SCOPED_TRACE(seed);
    const std::array<Rows, 2> sides = Bytes(Options(seed));
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side);
      const Rows& bytes = sides[static_cast<size_t>(side)];
      double water = 0, floor = 0, nearFloor = 0, farFloor = 0;
      double rise[4] = {};
      int distinctWater = 0, saturated = 0, pings = 0;
      for (int i = 0; i < kLines; i += 7) {
        const double altitude = CSynthRecording::Altitude(i);
        const std::vector<uint8_t>& row = bytes[static_cast<size_t>(i)];
        const int first = SampleAt(altitude);  // the first sample at or past the floor
        std::vector<uint8_t> column(row.begin(), row.begin() + first - 1);
        std::sort(column.begin(), column.end());
        distinctWater += static_cast<int>(std::unique(column.begin(), column.end()) - column.begin());
        water += Mean(row, 0, first - 1);
        floor += Mean(row, first + 10, SampleAt(2 * altitude));
        for (int k = 0; k < 4; ++k) rise[k] += row[static_cast<size_t>(first + k)];
        saturated += std::count(row.begin() + first, row.begin() + first + 20, 255);
        nearFloor += Mean(row, SampleAtGround(8, altitude), SampleAtGround(12, altitude));
        farFloor += Mean(row, kSamples - kSamples / 10, kSamples);
        ++pings;
      }
      water /= pings, floor /= pings, nearFloor /= pings, farFloor /= pings, distinctWater /= pings;
      EXPECT_GT(water, 10) << "the water column is black";
      EXPECT_GE(distinctWater, 4) << "the water column is flat";
      EXPECT_LT(water, floor * 0.5) << "the water column is as bright as the floor";
      for (int k = 0; k < 3; ++k) EXPECT_LT(rise[k], rise[k + 1]) << "the return does not build up at " << k;
      EXPECT_GT(rise[0] / pings, water * 1.5) << "the return does not stand out from the water column";
      EXPECT_LT(saturated, pings) << "the first return is a saturated line";
      EXPECT_LT(farFloor, nearFloor * 0.75) << "no fall-off toward the far range";
    }
  }
}

// The wreck lies in the newest few hundred lines, brighter than the floor around it, with a shadow
// several times its width; in a line run 35 m to starboard it lies 35 m further to port.
TEST(SynthRecording, TheWreckIsInTheNewestLinesWithALongShadowWhereverTheLineRuns) {
  for (double offset : {0.0, 35.0}) {
    SCOPED_TRACE(offset);
    SynthOptions options = Options(3);
    options.acrossOffset = offset;
    const CSynthRecording synth(options);
    const CSynthRecording::Target wreck = synth.Targets().back();
    const CSynthRecording::Target unmoved = CSynthRecording(Options(3)).Targets().back();
    EXPECT_NEAR((wreck.range + wreck.width / 2) * (wreck.side ? 1 : -1),
                (unmoved.range + unmoved.width / 2) * (unmoved.side ? 1 : -1) - offset, 1e-9);
    EXPECT_GT(wreck.line, kLines - 300);
    EXPECT_GT(wreck.length, 4 * wreck.width) << "a hull, not a boulder";

    const Rows bytes = Bytes(options)[static_cast<size_t>(wreck.side)];
    const std::vector<uint8_t>& row = bytes[static_cast<size_t>(wreck.line)];
    const std::vector<uint8_t>& clear = bytes[static_cast<size_t>(wreck.line / 2)];  // no wreck here
    const double altitude = CSynthRecording::Altitude(wreck.line);
    const int nearEdge = SampleAtGround(wreck.range + 0.3, altitude);
    const int farEdge = SampleAtGround(wreck.range + wreck.width - 0.3, altitude);
    const int shadowEnd = SampleAtGround(wreck.range + wreck.width * 3, altitude);
    const double floorThere = Mean(clear, farEdge, shadowEnd);
    EXPECT_GT(Mean(row, nearEdge, farEdge), floorThere * 1.5);
    EXPECT_LT(Mean(row, farEdge + 20, shadowEnd), floorThere * 0.5) << "no long shadow behind the hull";
  }
}

// The cable shows as a thin bright line crossing both sides, a few lines further along at each
// metre further out, with gaps where it is buried.
TEST(SynthRecording, TheCableCrossesTheSwathOnBothSides) {
  const SynthOptions options = Options(5);
  const CSynthRecording synth(options);
  const CSynthRecording::Cable cable = synth.CableAcross();
  int seen[2] = {}, looked[2] = {};
  const std::array<Rows, 2> sides = Bytes(options);
  for (int side = 0; side < 2; ++side) {
    const Rows& bytes = sides[static_cast<size_t>(side)];
    for (double ground = 12; ground < 55; ground += 1) {
      const double signedGround = side ? ground : -ground;
      const int line = static_cast<int>(std::lround((cable.along + signedGround * cable.slope) / 0.3));
      if (line < 0 || line >= kLines) continue;
      const double altitude = CSynthRecording::Altitude(line);
      const std::vector<uint8_t>& row = bytes[static_cast<size_t>(line)];
      const int at = SampleAtGround(ground, altitude);
      const double onCable = Mean(row, at - 3, at + 4);
      const double around = (Mean(row, at - 80, at - 40) + Mean(row, at + 40, at + 80)) / 2;
      ++looked[side];
      seen[side] += onCable > around * 1.5;
    }
  }
  for (int side = 0; side < 2; ++side) {
    EXPECT_GT(seen[side], looked[side] / 4) << "side " << side;
    EXPECT_LT(seen[side], looked[side]) << "side " << side << ": never buried";
  }
}

// The same seed gives the same recording; another seed another one.
TEST(SynthRecording, DeterministicForASeed) {
  SynthOptions options = Options(11);
  options.lines = 200;
  const std::array<Rows, 2> a = Bytes(options), b = Bytes(options);
  options.seed = 12;
  const std::array<Rows, 2> c = Bytes(options);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// A track that runs east across 180 degrees goes on at -180: a longitude beyond it reads as no fix.
TEST(SynthRecording, ATrackAcross180DegreesGoesOnAtMinus180) {
  SynthOptions options = Options(1);
  options.lines = 300;
  options.track = TRACK_STRAIGHT;
  options.originLatitude = 57.7;
  options.originLongitude = 179.9999;
  CSynthRecording synth(options);
  SynthPing ping;
  bool west = false;
  double previous = 0;
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    ASSERT_GE(ping.longitude, -180.0) << "ping " << i;
    ASSERT_LT(ping.longitude, 180.0) << "ping " << i;
    if (i > 0) {
      const double step = std::remainder(ping.longitude - previous, 360.0);
      ASSERT_GT(step, 0.0) << "ping " << i << " does not go on east";
      ASSERT_LT(step, 1e-4) << "ping " << i << " jumps";
    }
    west = west || ping.longitude < 0;
    previous = ping.longitude;
  }
  EXPECT_TRUE(west) << "the track should have crossed 180 degrees";
}

}  // namespace
