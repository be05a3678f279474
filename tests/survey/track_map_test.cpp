// The track map's arithmetic: one UTM zone for the whole survey, the ping under a map point (against
// the positions qztool prints), the north-up view and the scale bar.
#include "survey/track_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/units.h"
#include "scan/import_scan.h"
#include "survey/survey_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"
#include "tools/synth_writer.h"

namespace {

// A straight track of `count` vertices, `metres` long, centred on (latitude, longitude) degrees and
// running toward `bearing` degrees; the middle vertex lies exactly on the centre.
SurveyTrack StraightTrack(const std::string& path, double latitude, double longitude, double bearing,
                          double metres, int count) {
  SurveyTrack t{path, {}, {}};
  const double north = std::cos(bearing * kRadiansPerDegree), east = std::sin(bearing * kRadiansPerDegree);
  for (int i = 0; i < count; ++i) {
    const double along = metres * (static_cast<double>(i) / (count - 1) - 0.5);
    const double lat = latitude + along * north / kEarthRadiusSphere * kDegreesPerRadian;
    double lon = longitude + along * east / (kEarthRadiusSphere * std::cos(latitude * kRadiansPerDegree)) *
                                 kDegreesPerRadian;
    if (lon > 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;
    t.track.push_back(SurveyVertex{lon, lat, i * 10});
  }
  return t;
}

double Distance(const PlanePoint& a, const PlanePoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double DirectionDegrees(const PlanePoint& from, const PlanePoint& to) {
  return std::atan2(to.y - from.y, to.x - from.x) * kDegreesPerRadian;
}

struct CrossingCase {
  const char* where;
  double latitude, longitude;  // the crossing, degrees
  int zone;
  char hemisphere;
};

// Two lines crossing at right angles, 2 km each: one zone for both (also where they straddle a zone
// border or the antimeridian), so they still cross where they do on the ground, at the same angle
// (the projection is conformal), with the lengths the ground has and north up.
TEST(TrackMapProjection, CrossingLinesMeetAtRightAnglesInOneZone) {
  const CrossingCase cases[] = {
      {"off Gothenburg", 57.6932, 11.7361, 32, 'N'}, {"on the 12 degree zone border", 57.70, 12.005, 33, 'N'},
      {"Norway's wide zone 32", 60.5, 4.5, 32, 'N'}, {"off Sydney", -33.85, 151.3, 56, 'S'},
      {"on the antimeridian", -17.0, 180.0, 1, 'S'},
  };
  for (const CrossingCase& c : cases) {
    SCOPED_TRACE(c.where);
    CTrackMap map;
    map.SetTracks({StraightTrack("a", c.latitude, c.longitude, 45.0, 2000.0, 41),
                   StraightTrack("b", c.latitude, c.longitude, 135.0, 2000.0, 41)});
    ASSERT_EQ(map.Tracks().size(), 2u);
    EXPECT_EQ(map.Zone(), c.zone);
    EXPECT_EQ(map.Hemisphere(), c.hemisphere);
    const MapTrack& a = map.Tracks()[0];
    const MapTrack& b = map.Tracks()[1];
    EXPECT_LT(Distance(a.points[20], b.points[20]), 1e-6);  // the crossing is one point
    const double angle = DirectionDegrees(a.points.front(), a.points.back()) -
                         DirectionDegrees(b.points.front(), b.points.back());
    // The lines are laid out on a sphere: on the ellipsoid, whose meridians curve less than its
    // parallels by e^2 cos^2(latitude), they cross at up to that many radians off a right angle.
    const double f = 1.0 / kWgs84InverseFlattening, cosine = std::cos(c.latitude * kRadiansPerDegree);
    EXPECT_NEAR(std::remainder(angle, 360.0), 90.0, f * (2 - f) * cosine * cosine * kDegreesPerRadian + 0.02);
    // Grid north is within a few degrees of true north near a zone's middle: 45 degrees east of north
    // is up and to the right.
    EXPECT_NEAR(DirectionDegrees(a.points.front(), a.points.back()), 45.0, 5.0);
    for (const MapTrack* t : {&a, &b})  // sphere, ellipsoid and scale factor differ by under 1%
      EXPECT_NEAR(Distance(t->points.front(), t->points.back()), 2000.0, 20.0);
  }
}

TEST(TrackMapProjection, NoTracksOrNoVerticesGiveAnEmptyMap) {
  CTrackMap map;
  map.SetTracks({StraightTrack("a", 57.0, 11.0, 0.0, 100.0, 3)});
  ASSERT_FALSE(map.Empty());
  map.SetTracks({SurveyTrack{"empty", {}, {}}});
  EXPECT_TRUE(map.Empty());
  EXPECT_EQ(map.Zone(), 0);
  EXPECT_EQ(map.Find("a"), -1);
}

// The positions qztool prints for every line of a recording, projected into the map's zone.
std::vector<PlanePoint> QztoolPositions(const std::string& recording, const CTrackMap& map,
                                        const TempDir& dir) {
  const ToolRun run = Qztool("lines " + recording, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  const TransverseMercatorState projection = UtmZoneProjection(map.Zone(), map.Hemisphere());
  std::vector<PlanePoint> positions;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    const double lat = std::strtod(line.c_str() + line.find("\"lat\":") + 6, nullptr);
    const double lon = std::strtod(line.c_str() + line.find("\"lon\":") + 6, nullptr);
    PlanePoint p;
    EXPECT_EQ(ConvertGeodeticToTransverseMercator(projection, lat, lon, p.x, p.y), 0);
    positions.push_back(p);
  }
  return positions;
}

// A click on the map finds the ping there: the track read back from a survey, its line indices
// interpolated between the kept vertices, against where qztool puts each ping.
TEST(TrackMapHit, ClickFindsThePingQztoolPlacesThere) {
  const TempDir dir;
  SynthOptions options;
  options.lines = 1500;
  options.samples = 100;
  const std::string xtf = dir.File("line.xtf");
  ASSERT_EQ(WriteSynthXtf(xtf, options), "");
  SurveyRecording recording;
  std::string error;
  ASSERT_TRUE(ReadSurveyRecording(xtf, true, recording, error)) << error;
  auto survey = CSurveyFile::Create(dir.File("s.gpkg"), error);
  ASSERT_TRUE(survey && survey->Add(recording, error)) << error;
  CTrackMap map;
  map.SetTracks(survey->MapTracks());
  ASSERT_EQ(map.Tracks().size(), 1u);
  const MapTrack& track = map.Tracks()[0];
  ASSERT_EQ(track.lines.size(), recording.track.size());
  ASSERT_GT(track.lines.size(), 4u);  // a meandering track: kept vertices with dropped pings between
  const std::vector<PlanePoint> pings = QztoolPositions(xtf, map, dir);
  ASSERT_EQ(static_cast<int>(pings.size()), recording.lineCount);

  const int last = recording.lineCount - 1;
  const PlanePoint heading{pings[last].x - pings[last - 10].x, pings[last].y - pings[last - 10].y};
  const double norm = std::hypot(heading.x, heading.y);
  const PlanePoint forward{heading.x / norm, heading.y / norm}, side{forward.y, -forward.x};
  const int middle = (track.lines[1] + track.lines[2]) / 2;  // a ping the thinning dropped
  // Thinning moves a ping at most half a metre off the kept track, and between two kept vertices the
  // line index goes as if the pings were evenly spaced: the synthesised speed changes by 5% either
  // way, which puts a ping up to 2.5% of its segment's length from where the even spacing has it.
  double longest = 0.0;
  for (size_t i = 1; i < track.points.size(); ++i)
    longest = std::max(longest, Distance(track.points[i - 1], track.points[i]));
  const double reach = kSurveyThinningMetres + 0.025 * longest;
  struct Click {
    const char* what;
    int line;             // the ping the click is made beside
    double ahead, aside;  // metres from that ping along and across the last heading
    double reach;         // metres the search goes
    bool hits;
    int expectedLine;  // -1: the line the click is made on
  };
  const Click clicks[] = {
      {"on a kept vertex", track.lines[2], 0, 0, 5, true, -1},
      {"on a dropped ping", middle, 0, 0, 5, true, -1},
      {"on the first ping", 0, 0, 0, 5, true, -1},
      {"beside the last ping", last, 0, 4, 5, true, -1},
      {"past the end of the track", last, 8, 0, 10, true, last},
      {"beyond the reach", last, 0, 12, 10, false, -1},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.what);
    const PlanePoint p{pings[c.line].x + c.ahead * forward.x + c.aside * side.x,
                       pings[c.line].y + c.ahead * forward.y + c.aside * side.y};
    const auto hit = map.Nearest(p, c.reach);
    ASSERT_EQ(hit.has_value(), c.hits);
    if (!hit) continue;
    EXPECT_EQ(hit->track, 0);
    const int expected = c.expectedLine < 0 ? c.line : c.expectedLine;
    EXPECT_LE(Distance(pings[static_cast<size_t>(hit->line)], pings[static_cast<size_t>(expected)]), reach)
        << hit->line << " for " << expected;
    EXPECT_NEAR(hit->distance, std::hypot(c.ahead, c.aside), kSurveyThinningMetres + 0.01);
  }
  // Every ping's own position finds a ping near it, and a kept vertex finds itself.
  for (size_t line = 0; line < pings.size(); ++line) {
    const auto hit = map.Nearest(pings[line], 1.0);
    ASSERT_TRUE(hit) << line;
    ASSERT_LE(Distance(pings[static_cast<size_t>(hit->line)], pings[line]), reach) << line;
  }
  // With the recording at hand, the ping nearest the click among those between the kept vertices
  // around the hit is the very ping clicked.
  CScanSet set;
  ASSERT_EQ(ImportScan(set, xtf, {}).error, "");
  for (size_t line = 0; line < pings.size(); ++line) {
    const auto hit = map.Nearest(pings[line], 1.0);
    ASSERT_TRUE(hit) << line;
    ASSERT_LE(hit->firstLine, static_cast<int>(line));
    ASSERT_GE(hit->lastLine, static_cast<int>(line));
    ASSERT_EQ(NearestPing(set, map, *hit, pings[line]), static_cast<int>(line));
  }
  for (const int line : track.lines)
    EXPECT_EQ(map.Nearest(pings[static_cast<size_t>(line)], 1.0)->line, line);
}

// The marked ping of the scan window's pointer lies where qztool puts that ping, within the thinning.
TEST(TrackMapHit, PointOfLineFollowsTheTrack) {
  CTrackMap map;
  SurveyTrack t{"t", {{11.0, 57.0, 0}, {11.0, 57.001, 10}, {11.002, 57.001, 30}}, {}};
  map.SetTracks({t});
  const auto& points = map.Tracks()[0].points;
  struct Case {
    int line;
    PlanePoint expected;
  };
  const PlanePoint mid1{points[0].x + 0.5 * (points[1].x - points[0].x),
                        points[0].y + 0.5 * (points[1].y - points[0].y)};
  const PlanePoint quarter2{points[1].x + 0.25 * (points[2].x - points[1].x),
                            points[1].y + 0.25 * (points[2].y - points[1].y)};
  const Case cases[] = {{-5, points[0]}, {0, points[0]},  {5, mid1},      {10, points[1]},
                        {15, quarter2},  {30, points[2]}, {99, points[2]}};
  for (const Case& c : cases) {
    const auto p = map.PointOfLine(0, c.line);
    ASSERT_TRUE(p) << c.line;
    EXPECT_LT(Distance(*p, c.expected), 1e-6) << c.line;
    EXPECT_EQ(map.Nearest(*p, 0.01)->line, std::clamp(c.line, 0, 30)) << c.line;
  }
  EXPECT_FALSE(map.PointOfLine(1, 0));
  EXPECT_FALSE(map.PointOfLine(-1, 0));
}

// The coarser levels the map draws at small scales stay within a pixel of every kept point, and the
// map takes the coarsest one that does.
TEST(TrackMapLevels, CoarserLevelsStayNearTheTrack) {
  SurveyTrack zigzag{"z", {}, {}};
  for (int i = 0; i < 4000; ++i)  // a track that wanders on every scale
    zigzag.track.push_back(
        SurveyVertex{11.0 + i * 4e-6 + 2e-5 * std::sin(i / 7.0) + 3e-4 * std::sin(i / 400.0),
                     57.0 + 1e-5 * std::cos(i / 13.0) + 2e-4 * std::sin(i / 150.0), i});
  CTrackMap map;
  map.SetTracks({zigzag});
  const MapTrack& t = map.Tracks()[0];
  ASSERT_EQ(t.levels.size(), std::size(kMapLevelMetres));
  size_t previous = t.points.size();
  for (size_t k = 0; k < t.levels.size(); ++k) {
    const std::vector<int>& kept = t.levels[k];
    ASSERT_GE(kept.size(), 2u);
    EXPECT_LE(kept.size(), previous);  // each level drops more
    previous = kept.size();
    EXPECT_EQ(kept.front(), 0);
    EXPECT_EQ(kept.back(), static_cast<int>(t.points.size()) - 1);
    for (size_t j = 1; j < kept.size(); ++j) {
      ASSERT_LT(kept[j - 1], kept[j]);
      for (int i = kept[j - 1]; i <= kept[j]; ++i)
        ASSERT_LE(
            DistanceToSegment(t.points[static_cast<size_t>(i)], t.points[static_cast<size_t>(kept[j - 1])],
                              t.points[static_cast<size_t>(kept[j])]),
            kMapLevelMetres[k] * 4.0 / 3.0)
            << "level " << k << " point " << i;
    }
  }
  EXPECT_LT(t.levels.back().size(), t.points.size() / 10);
  const std::pair<double, int> scales[] = {{0.1, -1}, {3.9, -1},  {4.0, 0},    {16.0, 1}, {63.0, 1},
                                           {64.0, 2}, {256.0, 3}, {1024.0, 4}, {1e6, 4}};
  for (const auto& [metresPerPixel, level] : scales)
    EXPECT_EQ(MapLevel(metresPerPixel), level) << metresPerPixel;
}

TEST(TrackMapView, ScreenAndMapPointsRoundTripNorthUp) {
  MapViewTransform view{500000.0, 6400000.0, 2.5, 400, 300};
  const PlanePoint centre = view.ToScreen({500000.0, 6400000.0});
  EXPECT_DOUBLE_EQ(centre.x, 200.0);
  EXPECT_DOUBLE_EQ(centre.y, 150.0);
  const PlanePoint northEast = view.ToScreen({500000.0 + 25.0, 6400000.0 + 50.0});
  EXPECT_DOUBLE_EQ(northEast.x, 210.0);  // east is right
  EXPECT_DOUBLE_EQ(northEast.y, 130.0);  // north is up
  for (const PlanePoint s : {PlanePoint{0, 0}, PlanePoint{399, 299}, PlanePoint{-50, 17.5}}) {
    const PlanePoint back = view.ToScreen(view.ToMap(s));
    EXPECT_NEAR(back.x, s.x, 1e-6);
    EXPECT_NEAR(back.y, s.y, 1e-6);
  }
}

TEST(TrackMapView, ZoomKeepsThePointUnderThePointerAndPanFollowsTheDrag) {
  struct Zoom {
    PlanePoint pointer;
    double factor;
  };
  const Zoom zooms[] = {{{0, 0}, 2.0}, {{399, 299}, 0.5}, {{123, 45}, 1.25}, {{200, 150}, 8.0}};
  for (const Zoom& z : zooms) {
    MapViewTransform view{500000.0, 6400000.0, 2.5, 400, 300};
    const PlanePoint under = view.ToMap(z.pointer);
    view.ZoomAbout(z.pointer, z.factor);
    EXPECT_DOUBLE_EQ(view.metresPerPixel, 2.5 / z.factor);
    const PlanePoint after = view.ToScreen(under);
    EXPECT_NEAR(after.x, z.pointer.x, 1e-6);
    EXPECT_NEAR(after.y, z.pointer.y, 1e-6);
    const PlanePoint before = view.ToScreen(under);
    view.Pan(30, -12);
    const PlanePoint moved = view.ToScreen(under);
    EXPECT_NEAR(moved.x - before.x, 30, 1e-6);
    EXPECT_NEAR(moved.y - before.y, -12, 1e-6);
  }
}

TEST(TrackMapView, FitShowsTheWholeBoxWithinTheMargin) {
  struct Box {
    PlanePoint low, high;
  };
  const Box boxes[] = {
      {{0, 0}, {1000, 10}}, {{0, 0}, {10, 1000}}, {{5, 5}, {5, 5}}, {{-300, 200}, {300, 800}}};
  for (const Box& b : boxes) {
    MapViewTransform view{0, 0, 1, 400, 300};
    view.Fit(b.low, b.high, 10);
    const PlanePoint low = view.ToScreen(b.low), high = view.ToScreen(b.high);
    EXPECT_GE(low.x, 10 - 1e-9);
    EXPECT_LE(high.x, 390 + 1e-9);
    EXPECT_GE(high.y, 10 - 1e-9);
    EXPECT_LE(low.y, 290 + 1e-9);
    // The longer side fills its room.
    EXPECT_TRUE(std::abs(high.x - low.x - 380) < 1e-6 || std::abs(low.y - high.y - 280) < 1e-6 ||
                b.low.x == b.high.x);
  }
}

TEST(TrackMapView, ScaleBarIsTheLongestOneTwoFiveStepThatFits) {
  const std::pair<double, double> cases[] = {{1.0, 1.0},       {0.99, 0.5},    {3.0, 2.0},   {7.5, 5.0},
                                             {10.0, 10.0},     {19.9, 10.0},   {20.0, 20.0}, {1999.0, 1000.0},
                                             {5000.0, 5000.0}, {0.003, 0.002}, {0.0, 0.0},   {-4.0, 0.0}};
  for (const auto& [room, expected] : cases) EXPECT_DOUBLE_EQ(ScaleBarMetres(room), expected) << room;
}

}  // namespace
