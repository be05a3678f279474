// Slant-range correction and the mosaic raster on hand-made lines whose geometry is known exactly.
#include "mosaic/mosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>

#include "base/cpu_features.h"
#include "geo/utm.h"
#include "mosaic/ground_range.h"
#include "mosaic/mosaic_export.h"
#include "mosaic/mosaic_plan.h"
#include "mosaic/rasterise_mosaic.h"
#include "scan/display_adjust.h"
#include "scan/line_gain.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

TEST(SlantToGround, GroundRangesOfTheSamplesBeyondTheWaterColumn) {
  // Sample j at slant range j x 0.5 m holds the value j: the value read is twice the slant range.
  std::vector<uint8_t> values(40);
  for (size_t j = 0; j < values.size(); ++j) values[j] = static_cast<uint8_t>(j);
  std::vector<uint8_t> out(100, 0);
  const int count = SlantToGround(values, 0.5, 3.0, 1.0, out);
  // The last sample lies at 19.5 m slant, sqrt(19.5^2 - 9) = 19.27 m ground: cells 0..18.
  EXPECT_EQ(count, 19);
  for (int k = 0; k < count; ++k) {
    const double ground = k + 0.5;
    EXPECT_NEAR(out[static_cast<size_t>(k)], 2 * std::sqrt(ground * ground + 9), 0.5 + 1e-9) << "cell " << k;
  }
  EXPECT_EQ(out[0], 6) << "the first ground cell starts at the sea floor, not in the water column";

  EXPECT_EQ(SlantToGround(values, 0.5, 0.0, 1.0, out), 0) << "unknown altitude";
  EXPECT_EQ(SlantToGround(values, 0.5, 25.0, 1.0, out), 0) << "all water column";
  EXPECT_EQ(SlantToGround(values, 0.5, 3.0, 1.0, std::span<uint8_t>(out.data(), 5)), 5) << "output bounded";
  EXPECT_DOUBLE_EQ(GroundRange(5, 3), 4);
  EXPECT_EQ(GroundRange(2, 3), 0);
}

TEST(SlantToGround, EveryCellIsTheInterpolationAtItsSlantRangeToTheLastBit) {
  // The cells are worked out several at a time where the processor allows: each must still be the
  // value at its slant range computed the plain way, with the count ending where the samples do. Cells
  // made straight from the samples and their gain's levels equal those of the rendered display bytes.
  struct Case {
    int samples;
    double spacing, altitude, groundSpacing;
    int cells;
  } const cases[] = {
      {1000, 0.06, 9.3, 0.25, 300}, {1000, 0.06, 9.3, 0.125, 600}, {1000, 0.06, 0.01, 0.03, 5000},
      {2, 0.5, 0.3, 0.1, 10},       {3, 1.0, 1.5, 0.2, 40},        {57, 0.25, 3.0, 0.5, 3},
      {57, 0.25, 3.0, 0.5, 5},      {57, 0.25, 13.0, 0.5, 200},    {4096, 0.0123, 20.1, 0.02, 4096},
  };
  uint64_t seed = 12345;
  for (const Case& c : cases) {
    std::vector<uint8_t> values(static_cast<size_t>(c.samples));
    for (uint8_t& v : values) v = static_cast<uint8_t>((seed = seed * 6364136223846793005ull + 1) >> 56);
    // A gain falling to its floor (the levels stop 10 above it), on samples around the floor.
    const ChannelGain gain{static_cast<int32_t>(values[0] / 4), -0.173, 180.0 + c.samples % 70};
    std::vector<uint8_t> samples(values.size()), shown(values.size());
    std::vector<double> levels(values.size());
    ChannelReferenceLevels(gain, c.samples, levels.data());
    for (size_t j = 0; j < samples.size(); ++j) {
      samples[j] = static_cast<uint8_t>((seed = seed * 6364136223846793005ull + 1) >> 56);
      shown[j] = DisplayByte(samples[j], levels[j], gain.floor);
    }
    std::vector<uint8_t> fromRow(static_cast<size_t>(c.cells), 0), fromSamples(fromRow.size(), 1);
    const int rowCount = SlantToGround(shown, c.spacing, c.altitude, c.groundSpacing, fromRow);
    EXPECT_EQ(SlantToGroundDisplay(samples, levels.data(), gain.floor, c.spacing, c.altitude, c.groundSpacing,
                                   fromSamples),
              rowCount);
    EXPECT_TRUE(std::equal(fromRow.begin(), fromRow.begin() + rowCount, fromSamples.begin()))
        << c.samples << " samples, altitude " << c.altitude << ": the display bytes' cells differ";

    std::vector<uint8_t> out(static_cast<size_t>(c.cells), 0);
    const int count = SlantToGround(values, c.spacing, c.altitude, c.groundSpacing, out);
    int expected = 0;
    for (; expected < c.cells; ++expected) {
      const double ground = (expected + 0.5) * c.groundSpacing;
      const double x = std::sqrt(ground * ground + c.altitude * c.altitude) / c.spacing;
      if (x > c.samples - 1) break;
      const auto j = static_cast<size_t>(x);
      const double t = x - static_cast<double>(j);
      const double v = values[j] + t * (values[std::min(j + 1, values.size() - 1)] - values[j]);
      ASSERT_EQ(out[static_cast<size_t>(expected)], static_cast<uint8_t>(v + 0.5))
          << c.samples << " samples, altitude " << c.altitude << ", cell " << expected;
    }
    EXPECT_EQ(count, expected) << c.samples << " samples, altitude " << c.altitude;
  }
}

// Lines of 200 samples a side at 0.25 m, floor from sample 40 (10 m altitude), value 60; optionally
// one bright target sample run on one side.
struct TestLine {
  double latitudeDeg, longitudeDeg, headingDeg;
  int targetSide = -1;  // 0 port, 1 starboard
  int targetSample = 0;
};

std::unique_ptr<CScanLine> MakeLine(const TestLine& t) {
  auto line = std::make_unique<CScanLine>();
  line->m_nav = {t.latitudeDeg * kDeg, t.longitudeDeg * kDeg, 1.0f, static_cast<float>(t.headingDeg * kDeg)};
  line->m_sampleSpacing = 0.25f;
  for (int side = 0; side < 2; ++side) {
    SampleBuffer& channel = side == 0 ? line->m_port : line->m_starboard;
    channel.Resize(200);
    for (int j = 0; j < 200; ++j) {
      uint8_t v = j < 40 ? 5 : 60;
      if (side == t.targetSide && std::abs(j - t.targetSample) <= 1) v = 250;
      channel.data[static_cast<size_t>(j)] = v;
    }
    // A flat gain, so that display values are the samples scaled by one factor.
    (side == 0 ? line->m_portGain : line->m_starboardGain) = {1, 0.0, 251.0};
  }
  return line;
}

// Lines one metre apart along `headingDeg` from (lat, lon), all with altitude 10 m on both sides.
void AddTrack(CScanSet& set, std::vector<BottomPick>& bottom, double lat, double lon, double headingDeg,
              int lines, int targetLine = -1, int targetSide = 0, int targetSample = 0,
              const std::function<void(int, CScanLine&)>& edit = {}) {
  for (int i = 0; i < lines; ++i) {
    const double d = i * 1.0 / 6371000.0 / kDeg;
    TestLine t{lat + std::cos(headingDeg * kDeg) * d,
               lon + std::sin(headingDeg * kDeg) * d / std::cos(lat * kDeg), headingDeg};
    if (i == targetLine) {
      t.targetSide = targetSide;
      t.targetSample = targetSample;
    }
    auto line = MakeLine(t);
    if (edit) edit(i, *line);
    set.Append(std::move(line));
    bottom.push_back({10.0f, 10.0f, BOTTOM_DETECTED});
  }
}

// Grid pixel (fractional) of a geographic position, projected independently through a transverse
// Mercator projection set up here for the grid's zone.
void PixelOf(const MosaicGrid& grid, double latDeg, double lonDeg, double& x, double& y) {
  const double meridian = (grid.zone >= 31 ? 6 * grid.zone - 183 : 6 * grid.zone + 177) * kDeg;
  TransverseMercatorState tm;
  ASSERT_EQ(SetTransverseMercatorParameters(tm, 6378137.0, 1 / 298.257223563, 0, meridian, 500000,
                                            grid.hemisphere == 'S' ? 1e7 : 0, 0.9996),
            0);
  double e = 0, n = 0;
  ASSERT_EQ(ConvertGeodeticToTransverseMercator(tm, latDeg * kDeg, lonDeg * kDeg, e, n) & 3, 0);
  x = (e - grid.west) / grid.resolution;
  y = (grid.north - n) / grid.resolution;
}

// Centroid of the pixels at 200 or more within `radius` pixels of (x, y); false when there are none.
bool BrightCentroid(const CMosaic& m, double x, double y, int radius, double& cx, double& cy) {
  double sx = 0, sy = 0;
  int count = 0;
  for (int py = static_cast<int>(y) - radius; py <= static_cast<int>(y) + radius; ++py)
    for (int px = static_cast<int>(x) - radius; px <= static_cast<int>(x) + radius; ++px) {
      if (px < 0 || py < 0 || px >= m.Grid().width || py >= m.Grid().height) continue;
      if (!m.HasData(px, py) || m.Value(px, py) < 200) continue;
      sx += px + 0.5;
      sy += py + 0.5;
      ++count;
    }
  if (count == 0) return false;
  cx = sx / count;
  cy = sy / count;
  return true;
}

// The target's true position: `ground` metres across track from its ping, to starboard (+) or port (-).
void TruePosition(const CScanLine& line, double ground, double& latDeg, double& lonDeg) {
  const double beam = line.m_nav.heading + std::numbers::pi / 2;
  const double r = 6371000.0;
  latDeg = (line.m_nav.latitude + std::cos(beam) * ground / r) / kDeg;
  lonDeg = (line.m_nav.longitude + std::sin(beam) * ground / r / std::cos(line.m_nav.latitude)) / kDeg;
}

struct PlacementCase {
  const char* what;
  double lat, lon, heading;
  int side;
};

TEST(Mosaic, TargetsLandAtTheirPositionOnEitherSideAndAnyHeading) {
  const PlacementCase cases[] = {
      {"north, starboard is east", 57.7, 11.7, 0, 1},   {"north, port is west", 57.7, 11.7, 0, 0},
      {"east, starboard is south", 48.4, -68.8, 90, 1}, {"south-west, port", -33.9, 18.4, 225, 0},
      {"near a zone's edge", 50.0, 11.98, 35, 1},
  };
  for (const PlacementCase& c : cases) {
    CScanSet set;
    std::vector<BottomPick> bottom;
    const int targetSample = 120;  // 30 m slant at 10 m altitude: 28.28 m across the floor
    AddTrack(set, bottom, c.lat, c.lon, c.heading, 60, 30, c.side, targetSample);
    MosaicOptions options;
    options.resolution = 0.25;
    const MosaicPlan plan = PlanMosaic(set, bottom, options);
    ASSERT_TRUE(plan.error.empty()) << c.what << ": " << plan.error;
    EXPECT_EQ(plan.linesPlaced, 60);
    CMosaic mosaic(plan.grid);
    ASSERT_TRUE(RasteriseMosaic(set, bottom, options, mosaic));

    const double ground = std::sqrt(30.0 * 30.0 - 100.0) * (c.side == 0 ? -1 : 1);
    double lat = 0, lon = 0, x = 0, y = 0, cx = 0, cy = 0;
    TruePosition(*set.Line(30), ground, lat, lon);
    PixelOf(plan.grid, lat, lon, x, y);
    ASSERT_TRUE(BrightCentroid(mosaic, x, y, 12, cx, cy)) << c.what << ": no target near its position";
    EXPECT_LE(std::hypot(cx - x, cy - y), 2.0)
        << c.what << ": at " << cx << "," << cy << ", expected " << x << "," << y;
  }
}

TEST(Mosaic, LinesWithoutNavigationAreLeftOutNotDrawnAtZeroZero) {
  CScanSet set;
  std::vector<BottomPick> bottom;
  AddTrack(set, bottom, 48.4, -68.8, 0, 20);
  for (int i : {0, 7, 19}) set.Line(i)->m_nav.latitude = set.Line(i)->m_nav.longitude = 0.0;
  bottom[3] = {};  // and one without an altitude
  MosaicOptions options;
  options.resolution = 0.5;
  const MosaicPlan plan = PlanMosaic(set, bottom, options);
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  EXPECT_EQ(plan.linesPlaced, 16);
  EXPECT_EQ(plan.linesWithoutNav, 3);
  EXPECT_EQ(plan.linesWithoutBottom, 1);
  EXPECT_EQ(plan.grid.zone, 19);
  EXPECT_LT(plan.grid.width, 200) << "a line at 0,0 would have stretched the grid across the ocean";
  EXPECT_LT(plan.grid.height, 200);
  CMosaic mosaic(plan.grid);
  ASSERT_TRUE(RasteriseMosaic(set, bottom, options, mosaic));
  EXPECT_GT(mosaic.CellsWithData(), 0);

  for (int i = 0; i < set.LineCount(); ++i) set.Line(i)->m_nav.latitude = set.Line(i)->m_nav.longitude = 0.0;
  EXPECT_FALSE(PlanMosaic(set, bottom, options).error.empty())
      << "nothing to place is an error, not an empty map";
}

// A damaged file can hold an infinite slant range, spacing or position. Such lines are left out and
// counted, and the automatic resolution, which coarsens until the swaths fit, still comes to an end.
TEST(Mosaic, LinesWithNonFiniteGeometryAreLeftOutAndThePlanEnds) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(CScanLine&, BottomPick&)> damage;
  } cases[] = {
      {"infinite spacing", [&](CScanLine& l, BottomPick&) { l.m_sampleSpacing = inf; }},
      {"undefined spacing", [&](CScanLine& l, BottomPick&) { l.m_sampleSpacing = nan; }},
      {"infinite latitude", [&](CScanLine& l, BottomPick&) { l.m_nav.latitude = inf; }},
      {"undefined longitude", [&](CScanLine& l, BottomPick&) { l.m_nav.longitude = nan; }},
      {"infinite altitude", [&](CScanLine&, BottomPick& p) { p.port = p.starboard = inf; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CScanSet set;
    std::vector<BottomPick> bottom;
    AddTrack(set, bottom, 48.4, -68.8, 0, 20);
    for (int i : {4, 11}) c.damage(*set.Line(i), bottom[static_cast<size_t>(i)]);
    for (double resolution : {0.0, 0.5}) {
      MosaicOptions options;
      options.resolution = resolution;
      const MosaicPlan plan = PlanMosaic(set, bottom, options);
      ASSERT_TRUE(plan.error.empty()) << plan.error;
      EXPECT_EQ(plan.linesPlaced, 18);
      EXPECT_EQ(plan.linesWithoutGeometry, 2);
      EXPECT_EQ(plan.linesWithoutNav + plan.linesWithoutBottom, 0);
      EXPECT_LT(plan.grid.width, 400);
      CMosaic mosaic(plan.grid);
      ASSERT_TRUE(RasteriseMosaic(set, bottom, options, mosaic));
      EXPECT_GT(mosaic.CellsWithData(), 0);
    }
  }
}

TEST(Mosaic, AcrossAZoneBoundaryOneGridHoldsBothSides) {
  // 50 degrees north, heading east across 12 degrees east (zones 32 and 33) with a target each side.
  CScanSet set;
  std::vector<BottomPick> bottom;
  const double lon0 = 12.0 - 200.0 / (6371000.0 * std::cos(50 * kDeg)) / kDeg;
  AddTrack(set, bottom, 50.0, lon0, 90, 400, -1, 0, 0, [](int i, CScanLine& line) {
    if (i == 100 || i == 300)
      for (int j = 99; j <= 101; ++j) line.m_port.data[static_cast<size_t>(j)] = 250;
  });
  ASSERT_LT(set.Line(100)->m_nav.longitude, 12 * kDeg);
  ASSERT_GT(set.Line(300)->m_nav.longitude, 12 * kDeg);
  MosaicOptions options;
  options.resolution = 0.25;
  const MosaicPlan plan = PlanMosaic(set, bottom, options);
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  CMosaic mosaic(plan.grid);
  ASSERT_TRUE(RasteriseMosaic(set, bottom, options, mosaic));
  for (int line : {100, 300}) {
    double lat = 0, lon = 0, x = 0, y = 0, cx = 0, cy = 0;
    TruePosition(*set.Line(line), -std::sqrt(25.0 * 25.0 - 100.0), lat, lon);
    PixelOf(plan.grid, lat, lon, x, y);
    ASSERT_TRUE(BrightCentroid(mosaic, x, y, 12, cx, cy)) << "line " << line;
    EXPECT_LE(std::hypot(cx - x, cy - y), 2.0) << "line " << line;
  }
  // The track is continuous across the boundary: every column between the two targets has data.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  PixelOf(plan.grid, set.Line(100)->m_nav.latitude / kDeg, set.Line(100)->m_nav.longitude / kDeg, x0, y0);
  PixelOf(plan.grid, set.Line(300)->m_nav.latitude / kDeg, set.Line(300)->m_nav.longitude / kDeg, x1, y1);
  for (int x = static_cast<int>(x0); x <= static_cast<int>(x1); ++x) {
    bool any = false;
    for (int y = 0; y < plan.grid.height && !any; ++y) any = mosaic.HasData(x, y);
    ASSERT_TRUE(any) << "column " << x << " is empty";
  }
}

TEST(Mosaic, OverlapKeepsTheSampleNearestItsTrackWhicheverCameLast) {
  // Two parallel lines 15 m apart (too far to bridge): the eastern line's nadir strip lies under the
  // western line's starboard far field.
  for (bool westFirst : {true, false}) {
    CScanSet set;
    std::vector<BottomPick> bottom;
    const double east = 11.7 + 15.0 / (6371000.0 * std::cos(57.7 * kDeg)) / kDeg;
    const double lons[2] = {westFirst ? 11.7 : east, westFirst ? east : 11.7};
    for (double lon : lons) {
      auto line = MakeLine({57.7, lon, 0});
      const uint8_t v = lon == 11.7 ? 250 : 100;  // the western line bright everywhere
      for (SampleBuffer* c : {&line->m_port, &line->m_starboard})
        std::fill(c->data.get() + 40, c->data.get() + 200, v);
      set.Append(std::move(line));
      bottom.push_back({10.0f, 10.0f, BOTTOM_DETECTED});
    }
    MosaicOptions options;
    options.resolution = 0.25;
    const MosaicPlan plan = PlanMosaic(set, bottom, options);
    ASSERT_TRUE(plan.error.empty());
    CMosaic mosaic(plan.grid);
    ASSERT_TRUE(RasteriseMosaic(set, bottom, options, mosaic));
    double x = 0, y = 0;
    PixelOf(plan.grid, 57.7, east + 1.0 / (6371000.0 * std::cos(57.7 * kDeg)) / kDeg, x,
            y);  // 1 m east of it
    ASSERT_TRUE(mosaic.HasData(static_cast<int>(x), static_cast<int>(y)));
    EXPECT_LT(mosaic.Value(static_cast<int>(x), static_cast<int>(y)), 200)
        << (westFirst ? "west first" : "east first");
  }
}

// Sides in pixel units on a 300 x 200 grid of 1 m pixels: the points of the vectorised drawing must be
// those of the plain loop, pixel for pixel, including where they fall exactly on pixel edges, leave
// the grid, are not bridged, bridge wide gaps, or lie so far out that their ranks are all the same.
struct SideCase {
  const char* what;
  MosaicSide side;
  int count;
};

MosaicSide Side(double x, double y, double ux, double uy, double nextX, double nextY, double nextUx,
                double nextUy, double sign, double cellMetres) {
  return {x, y, ux, uy, nextX, nextY, nextUx, nextUy, sign, cellMetres};
}

TEST(Mosaic, VectorisedSidesDrawThePixelsOfThePlainLoop) {
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2: the plain loop is the only one";
  const double c = std::cos(35 * kDeg), s = std::sin(35 * kDeg);
  const double c2 = std::cos(50 * kDeg), s2 = std::sin(50 * kDeg);
  const SideCase cases[] = {
      {"north, starboard, on pixel edges", Side(50, 100, 1, 0, 50, 99.5, 1, 0, 1, 2), 60},
      {"north, port, on pixel edges", Side(150, 100, 1, 0, 150, 99.5, 1, 0, -1, 2), 60},
      {"east, half-pixel cells", Side(100, 20, 0, 1, 100.6, 20, 0, 1, 1, 0.5), 333},
      {"35 degrees, 0.6 px apart", Side(120.3, 150.7, c, s, 120.3 + 0.6 * s, 150.7 - 0.6 * c, c, s, 1, 0.25),
       237},
      {"35 degrees, port", Side(120.3, 150.7, c, s, 120.3 + 0.6 * s, 150.7 - 0.6 * c, c, s, -1, 0.25), 237},
      {"the same again: equal ranks",
       Side(120.3, 150.7, c, s, 120.3 + 0.6 * s, 150.7 - 0.6 * c, c, s, 1, 0.25), 237},
      {"turning", Side(80.1, 60.2, c, s, 80.4, 59.8, c2, s2, 1, 0.25), 401},
      {"not bridged", Side(200.5, 30.5, c, -s, 200.5, 30.5, c, -s, 1, 0.5), 130},
      {"a wide gap", Side(30, 180, s, c, 39, 171, s, c, -1, 0.5), 129},
      {"leaving the grid", Side(3.3, 5.7, 1, 0.2, 3.3, 4.9, 1, 0.2, -1, 0.5), 128},
      {"leaving at the far corner", Side(290.2, 195.1, 1, 1, 291, 194, 1, 1, 1, 0.5), 5},
      {"one cell", Side(10.5, 10.5, 1, 0, 10.5, 9, 1, 0, 1, 1), 1},
      {"three cells", Side(12.5, 12.5, 0, 1, 13.5, 12.5, 0, 1, 1, 1), 3},
      {"far out: cells beyond the last own rank", Side(20.25, 120.5, 1, 0, 20.25, 119.7, 1, 0, 1, 0.0005),
       65541},
  };
  MosaicGrid grid;
  grid.zone = 32;
  grid.resolution = 1;
  grid.width = 300;
  grid.height = 200;
  CMosaic vectorised(grid), plain(grid);
  std::vector<uint8_t> cells;
  int n = 0;
  for (const SideCase& sc : cases) {
    cells.resize(static_cast<size_t>(sc.count));
    for (size_t k = 0; k < cells.size(); ++k)
      cells[k] = static_cast<uint8_t>(k * 37 + static_cast<size_t>(n) * 11);
    ++n;
    vectorised.PutSide(sc.side, cells.data(), sc.count, true);
    plain.PutSide(sc.side, cells.data(), sc.count, false);
    std::vector<uint8_t> v1(300), v2(300);
    std::vector<uint16_t> r1(300), r2(300);
    int differ = 0;
    for (int y = 0; y < grid.height; ++y) {
      vectorised.ReadRow(y, v1.data(), r1.data());
      plain.ReadRow(y, v2.data(), r2.data());
      for (int x = 0; x < grid.width; ++x)
        differ += v1[static_cast<size_t>(x)] != v2[static_cast<size_t>(x)] ||
                  r1[static_cast<size_t>(x)] != r2[static_cast<size_t>(x)];
    }
    EXPECT_EQ(differ, 0) << "after " << sc.what;
  }
  EXPECT_GT(plain.CellsWithData(), 2000) << "the sides drew little: the comparison would prove nothing";
  EXPECT_EQ(vectorised.CellsWithData(), plain.CellsWithData());
}

// Geographic position `north` and `east` metres from (lat, lon), in degrees.
void Offset(double lat, double lon, double north, double east, double& outLat, double& outLon) {
  outLat = lat + north / 6371000.0 / kDeg;
  outLon = lon + east / (6371000.0 * std::cos(lat * kDeg)) / kDeg;
  if (outLon >= 180) outLon -= 360;
}

// A recording of `lines` pings 1 m apart heading `headingDeg`, centred on (lat, lon), every sample
// beyond the water column `value`.
struct Recording {
  CScanSet set;
  std::vector<BottomPick> bottom;
};
std::unique_ptr<Recording> Straight(double lat, double lon, double headingDeg, int lines, uint8_t value) {
  auto rec = std::make_unique<Recording>();
  double startLat = 0, startLon = 0;
  const double half = (lines - 1) / 2.0;
  Offset(lat, lon, -std::cos(headingDeg * kDeg) * half, -std::sin(headingDeg * kDeg) * half, startLat,
         startLon);
  AddTrack(rec->set, rec->bottom, startLat, startLon, headingDeg, lines, -1, 0, 0, [&](int, CScanLine& line) {
    if (line.m_nav.longitude >= std::numbers::pi) line.m_nav.longitude -= 2 * std::numbers::pi;
    for (SampleBuffer* c : {&line.m_port, &line.m_starboard})
      std::fill(c->data.get() + 40, c->data.get() + 200, value);
  });
  return rec;
}

std::vector<MosaicSource> SourcesOf(const std::vector<Recording*>& recordings) {
  std::vector<MosaicSource> sources;
  for (Recording* r : recordings) sources.push_back({&r->set, &r->bottom, 0, -1, nullptr});
  return sources;
}

// The value of grid cell (x, y) of each recording drawn alone on the grid, and of the survey.
TEST(SurveyMosaic, EachOverlapRuleKeepsTheRecordingItNames) {
  // Line A runs north and line B east through the same point. Cell "near A" lies 1 m east of A's
  // track and 20 m north of B's; cell "near B" the other way round. Both lie in both swaths.
  const double lat = 57.7, lon = 11.7;
  const auto a = Straight(lat, lon, 0, 141, 100);  // 70 m either side: beyond B's swath
  const auto b = Straight(lat, lon, 90, 61, 220);
  enum Winner { kA, kB, kMean };
  const struct Case {
    const char* what;
    MosaicOverlap rule;
    bool aFirst;  // A given (older) before B
    double north, east;
    Winner winner;
  } cases[] = {
      {"nadir, near A", MosaicOverlap::Nadir, true, 20, 1, kA},
      {"nadir, near B", MosaicOverlap::Nadir, true, 1, 20, kB},
      {"nadir, near B, B older", MosaicOverlap::Nadir, false, 1, 20, kB},
      {"nadir, near A, A newer", MosaicOverlap::Nadir, false, 20, 1, kA},
      {"newest, near A, B newer", MosaicOverlap::Newest, true, 20, 1, kB},
      {"newest, near B, A newer", MosaicOverlap::Newest, false, 1, 20, kA},
      {"newest, only A there", MosaicOverlap::Newest, true, 60, -1, kA},
      {"mean, near A", MosaicOverlap::Mean, true, 20, 1, kMean},
      {"mean, near B, B older", MosaicOverlap::Mean, false, 1, 20, kMean},
      {"mean, only A there", MosaicOverlap::Mean, false, 60, -1, kA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MosaicOptions options;
    options.resolution = 0.5;
    options.overlap = c.rule;
    const std::vector<MosaicSource> sources =
        c.aFirst ? SourcesOf({a.get(), b.get()}) : SourcesOf({b.get(), a.get()});
    const MosaicPlan plan = PlanSurveyMosaic(sources, options);
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    EXPECT_EQ(plan.linesPlaced, 202);
    CMosaic survey(plan.grid), aloneA(plan.grid), aloneB(plan.grid);
    ASSERT_TRUE(RasteriseSurvey(sources, options, plan, 2, survey));
    ASSERT_TRUE(RasteriseMosaic(a->set, a->bottom, options, aloneA));
    ASSERT_TRUE(RasteriseMosaic(b->set, b->bottom, options, aloneB));
    double cellLat = 0, cellLon = 0, fx = 0, fy = 0;
    Offset(lat, lon, c.north, c.east, cellLat, cellLon);
    PixelOf(plan.grid, cellLat, cellLon, fx, fy);
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    ASSERT_TRUE(aloneA.HasData(x, y));
    ASSERT_EQ(aloneB.HasData(x, y), c.north < 49);
    ASSERT_NE(aloneA.Value(x, y), aloneB.Value(x, y)) << "the recordings must tell apart";
    ASSERT_TRUE(survey.HasData(x, y));
    const int expected = c.winner == kA   ? aloneA.Value(x, y)
                         : c.winner == kB ? aloneB.Value(x, y)
                                          : (aloneA.Value(x, y) + aloneB.Value(x, y) + 1) / 2;
    EXPECT_EQ(survey.Value(x, y), expected);
  }
}

namespace {

void ExpectSamePixels(const CMosaic& a, const CMosaic& b) {
  const MosaicGrid& grid = a.Grid();
  std::vector<uint8_t> va(static_cast<size_t>(grid.width)), vb(va.size());
  std::vector<uint16_t> ra(va.size()), rb(va.size());
  int64_t differing = 0;
  for (int y = 0; y < grid.height; ++y) {
    a.ReadRow(y, va.data(), ra.data());
    b.ReadRow(y, vb.data(), rb.data());
    differing += va != vb || ra != rb;
  }
  EXPECT_EQ(differing, 0) << "rows differ";
}

}  // namespace

// Two recordings of the same track meet at equal distances from their tracks in every pixel: by the
// nearest-sample rule the one given later wins each of them, as within one recording.
TEST(SurveyMosaic, OfEquallyNearSamplesTheLaterRecordingWins) {
  const auto dark = Straight(57.7, 11.7, 30, 61, 100), bright = Straight(57.7, 11.7, 30, 61, 220);
  MosaicOptions options;
  options.resolution = 0.5;
  for (const bool brightLast : {true, false}) {
    SCOPED_TRACE(brightLast ? "bright last" : "dark last");
    const std::vector<MosaicSource> sources =
        brightLast ? SourcesOf({dark.get(), bright.get()}) : SourcesOf({bright.get(), dark.get()});
    const MosaicPlan plan = PlanSurveyMosaic(sources, options);
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    CMosaic survey(plan.grid), last(plan.grid);
    ASSERT_TRUE(RasteriseSurvey(sources, options, plan, 1, survey));
    Recording& later = brightLast ? *bright : *dark;
    ASSERT_TRUE(RasteriseMosaic(later.set, later.bottom, options, last));
    EXPECT_GT(last.CellsWithData(), 1000);
    ExpectSamePixels(survey, last);
  }
}

TEST(SurveyMosaic, LinesEitherSideOf180DegreesShareTheZoneThere) {
  // One recording crossing the antimeridian heading east, and two recordings either side of it.
  const auto across = Straight(-17.0, 180.0, 90, 201, 120);
  const auto west = Straight(-17.0, 180.0 - 60 / (6371000.0 * std::cos(17 * kDeg)) / kDeg, 0, 61, 120);
  const auto east = Straight(-17.0, -180.0 + 60 / (6371000.0 * std::cos(17 * kDeg)) / kDeg, 0, 61, 120);
  const struct {
    const char* what;
    std::vector<Recording*> recordings;
  } cases[] = {{"one recording", {across.get()}}, {"two recordings", {west.get(), east.get()}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MosaicOptions options;
    options.resolution = 0.5;
    const std::vector<MosaicSource> sources = SourcesOf(c.recordings);
    const MosaicPlan plan = PlanSurveyMosaic(sources, options);
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    EXPECT_TRUE(plan.grid.zone == 60 || plan.grid.zone == 1) << "zone " << plan.grid.zone;
    EXPECT_EQ(plan.grid.hemisphere, 'S');
    EXPECT_LT(plan.grid.width, 600) << "the grid spans the globe";
    CMosaic mosaic(plan.grid);
    ASSERT_TRUE(RasteriseSurvey(sources, options, plan, 1, mosaic));
    // Every ping lands on a drawn cell where an independent projection puts it.
    for (Recording* r : c.recordings)
      for (int i = 0; i < r->set.LineCount(); i += 20) {
        double x = 0, y = 0;
        PixelOf(plan.grid, r->set.Line(i)->m_nav.latitude / kDeg, r->set.Line(i)->m_nav.longitude / kDeg, x,
                y);
        EXPECT_TRUE(mosaic.HasData(static_cast<int>(x), static_cast<int>(y))) << "ping " << i;
      }
  }
}

TEST(SurveyMosaic, AForcedEpsgIsTheGridsWhereTheLinesReachIt) {
  const auto rec = Straight(57.7, 11.7, 35, 61, 100);             // zone 32 north
  AddTrack(rec->set, rec->bottom, 57.7, 11.7, 35, 1, 0, 1, 120);  // a target 28 m to starboard
  const struct {
    int epsg;
    int zone;  // 0: refused
    char hemisphere;
  } cases[] = {{0, 32, 'N'},    {32633, 33, 'N'}, {32631, 31, 'N'}, {32732, 32, 'S'},
               {32610, 0, 'N'}, {4326, 0, 'N'},   {32661, 0, 'N'},  {32600, 0, 'N'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epsg);
    MosaicOptions options;
    options.resolution = 0.25;
    options.epsg = c.epsg;
    const MosaicPlan plan = PlanMosaic(rec->set, rec->bottom, options);
    if (c.zone == 0) {
      EXPECT_FALSE(plan.error.empty());
      continue;
    }
    ASSERT_TRUE(plan.error.empty()) << plan.error;
    EXPECT_EQ(plan.grid.zone, c.zone);
    EXPECT_EQ(plan.grid.hemisphere, c.hemisphere);
    CMosaic mosaic(plan.grid);
    ASSERT_TRUE(RasteriseMosaic(rec->set, rec->bottom, options, plan.frames, mosaic));
    double lat = 0, lon = 0, x = 0, y = 0, cx = 0, cy = 0;
    TruePosition(*rec->set.Line(rec->set.LineCount() - 1), std::sqrt(30.0 * 30.0 - 100.0), lat, lon);
    PixelOf(plan.grid, lat, lon, x, y);
    ASSERT_TRUE(BrightCentroid(mosaic, x, y, 12, cx, cy));
    EXPECT_LE(std::hypot(cx - x, cy - y), 2.0);
  }
}

// A long diagonal line covers a small part of its north-up box: the pixel limit counts the tiles its
// swath crosses, not the box.
TEST(SurveyMosaic, ThePixelLimitCountsTheTilesTheSwathsCross) {
  CScanSet set;
  std::vector<BottomPick> bottom;
  AddTrack(set, bottom, 57.7, 11.7, 45, 3000);  // 2.1 km north-east, a swath of about 100 m
  struct Case {
    double resolution;
    int64_t maxPixels;
    bool fits;
  } const cases[] = {
      {0.25, 8'000'000, true},   // a box of about 68 million pixels, swath tiles about 5 million
      {0.25, 3'000'000, false},  // fewer than the swath needs
      {0.25, 1'000'000, false},  // and the box beyond 64 times the limit
      {1.0, 700'000, true},      // a box of about 2.6 million, swath tiles about 0.6 million
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.resolution << " m, " << c.maxPixels << " pixels");
    MosaicOptions options;
    options.resolution = c.resolution;
    options.maxPixels = c.maxPixels;
    const MosaicPlan plan = PlanMosaic(set, bottom, options);
    EXPECT_EQ(plan.error.empty(), c.fits) << plan.error;
    if (!c.fits) continue;
    EXPECT_GT(int64_t{plan.grid.width} * plan.grid.height, c.maxPixels) << "the box alone would have fitted";
    CMosaic mosaic(plan.grid);
    ASSERT_TRUE(RasteriseMosaic(set, bottom, options, plan.frames, mosaic));
    const auto made = static_cast<int64_t>(mosaic.TilesInMemory());
    EXPECT_LE(made * MosaicTile::kPixels, c.maxPixels) << "drawing made more tiles than the limit allows";
  }
  // The automatic resolution is finer than the box alone would allow.
  MosaicOptions automatic;
  automatic.maxPixels = 1'000'000;
  const MosaicPlan plan = PlanMosaic(set, bottom, automatic);
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  const double boxArea = plan.grid.width * plan.grid.resolution * plan.grid.height * plan.grid.resolution;
  EXPECT_LT(plan.grid.resolution, std::sqrt(boxArea / 1'000'000.0));
}

}  // namespace

namespace {

// Whether two mosaics of one grid hold the same value and rank in every pixel.

}  // namespace

// A line that turns back over its own swath reaches tiles that went to the scratch file while it was
// away; they come back with what it drew there, so the mosaic is the one drawn all in memory. The same
// holds for a survey's layers, drawn by one or two threads and joined by each overlap rule.
TEST(MosaicMemory, TilesBeyondTheLimitWaitInAScratchFileAndTheMosaicIsTheSame) {
  const double lat = 57.7, lon = 11.7;
  Recording there;  // 300 m north, then 300 m back south 20 m further east: the swaths overlap
  AddTrack(there.set, there.bottom, lat, lon, 0, 300);
  double backLat = 0, backLon = 0;
  Offset(lat, lon, 299, 20, backLat, backLon);
  AddTrack(there.set, there.bottom, backLat, backLon, 180, 300, 450, 1, 120);
  MosaicOptions options;
  options.resolution = 0.5;
  const MosaicPlan plan = PlanMosaic(there.set, there.bottom, options);
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  CMosaic whole(plan.grid), limited(plan.grid);
  ASSERT_TRUE(RasteriseMosaic(there.set, there.bottom, options, plan.frames, whole));
  constexpr size_t kLimit = 4;
  limited.LimitMemory(kLimit);
  ASSERT_TRUE(RasteriseMosaic(there.set, there.bottom, options, plan.frames, limited));
  ASSERT_GT(whole.TilesInMemory(), 4 * kLimit) << "the case must not fit in the limit";
  // A line reaches a few tiles; those of the last line stay, the rest went.
  EXPECT_LE(limited.TilesInMemory(), kLimit + 6);
  ExpectSamePixels(whole, limited);

  const auto across = Straight(lat + 0.0013, lon + 0.0002, 90, 200, 220);
  const std::vector<MosaicSource> sources = {{&there.set, &there.bottom, 0, -1, nullptr},
                                             {&across->set, &across->bottom, 0, -1, nullptr}};
  for (const MosaicOverlap rule : {MosaicOverlap::Nadir, MosaicOverlap::Newest, MosaicOverlap::Mean})
    for (const int jobs : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "rule " << static_cast<int>(rule) << ", " << jobs << " jobs");
      options.overlap = rule;
      const MosaicPlan surveyPlan = PlanSurveyMosaic(sources, options);
      ASSERT_TRUE(surveyPlan.error.empty()) << surveyPlan.error;
      CMosaic inMemory(surveyPlan.grid), spilled(surveyPlan.grid);
      ASSERT_TRUE(RasteriseSurvey(sources, options, surveyPlan, jobs, inMemory));
      spilled.LimitMemory(2 * kLimit);
      ASSERT_TRUE(RasteriseSurvey(sources, options, surveyPlan, jobs, spilled));
      EXPECT_LE(spilled.TilesInMemory(), 2 * kLimit);
      ExpectSamePixels(inMemory, spilled);
    }
}

// Without display controls the cells are made from the samples and their gains directly, without a
// display row: the mosaic is the one drawn through the rendered rows, gains fitted or not.
TEST(Mosaic, CellsFromTheSamplesEqualCellsFromTheDisplayRows) {
  Recording turn;
  uint64_t seed = 99;
  const auto noisy = [&](int i, CScanLine& line) {
    for (SampleBuffer* c : {&line.m_port, &line.m_starboard}) {
      for (int j = 0; j < c->count; ++j)
        c->data[static_cast<size_t>(j)] =
            static_cast<uint8_t>((seed = seed * 6364136223846793005ull + 1) >> 56);
      // Every fourth line has no gain yet and is fitted as it is drawn; the others fall to the floor.
      (c == &line.m_port ? line.m_portGain : line.m_starboardGain) =
          i % 4 == 0 ? ChannelGain{} : ChannelGain{20 + i % 7, -0.9 - 0.01 * (i % 5), 240.0};
    }
  };
  AddTrack(turn.set, turn.bottom, 57.7, 11.7, 20, 80, -1, 0, 0, noisy);
  AddTrack(turn.set, turn.bottom, 57.7004, 11.7006, 110, 80, -1, 0, 0, noisy);
  MosaicOptions options;
  options.resolution = 1;  // cells of 0.5 m, two samples apart: made from the samples
  const MosaicPlan plan = PlanMosaic(turn.set, turn.bottom, options);
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  CMosaic direct(plan.grid), throughRows(plan.grid);
  ASSERT_TRUE(RasteriseMosaic(turn.set, turn.bottom, options, plan.frames, direct));
  const CDisplayRendering neutral;
  options.display = &neutral;
  ASSERT_TRUE(RasteriseMosaic(turn.set, turn.bottom, options, plan.frames, throughRows));
  EXPECT_GT(direct.CellsWithData(), 5000);
  ExpectSamePixels(direct, throughRows);
}

// Without room for the scratch file the export ends with the reason, and leaves no file.
TEST(MosaicMemory, AScratchFileThatCannotBeMadeEndsTheExportWithItsReason) {
  const double lat = 57.7, lon = 11.7;
  const auto rec = Straight(lat, lon, 0, 600, 150);
  MosaicExportOptions options;
  options.mosaic.resolution = 0.5;
  options.mosaic.tilesInMemory = 2;
  options.mosaic.scratchFolder = "/nonexistent/qz-no-such-folder";
  const std::string tif = testing::TempDir() + "/qz-scratch-test.tif";
  const MosaicExportResult result = ExportMosaic(rec->set, tif, options);
  EXPECT_NE(result.error.find("scratch file"), std::string::npos) << result.error;
  EXPECT_FALSE(std::filesystem::exists(tif));
}
