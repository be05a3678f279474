#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/units.h"
#include "geo/utm.h"
#include "survey/survey_recording.h"
#include "survey/track_thinning.h"

namespace {

constexpr double kOriginLatitude = 57.7;  // degrees
constexpr double kOriginLongitude = 11.74;
constexpr double kMetresPerDegreeLatitude = 111200.0;  // near the origin; the shapes need not be exact

// A line at metres (east, north) from the origin, or without navigation.
std::unique_ptr<CScanLine> LineAt(double east, double north, bool navigated = true) {
  auto line = std::make_unique<CScanLine>();
  line->m_port.Resize(20);
  line->m_starboard.Resize(20);
  line->m_sampleSpacing = 0.5f;
  if (navigated) {
    const double latitude = kOriginLatitude + north / kMetresPerDegreeLatitude;
    const double longitude =
        kOriginLongitude + east / (kMetresPerDegreeLatitude * std::cos(kOriginLatitude * kRadiansPerDegree));
    line->m_nav.latitude = latitude * kRadiansPerDegree;
    line->m_nav.longitude = longitude * kRadiansPerDegree;
  }
  return line;
}

struct Xy {
  double x, y;
};

// UTM metres of a position in radians, in the zone of the origin: an independent plane to measure in.
Xy Utm(double latitude, double longitude) {
  static const TransverseMercatorState zone = UtmZoneProjection(32, 'N');
  Xy p{};
  ConvertGeodeticToTransverseMercator(zone, latitude, longitude, p.x, p.y);
  return p;
}

double ToSegment(Xy p, Xy a, Xy b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

struct Shape {
  const char* name;
  int lines;
  std::function<Xy(int)> at;           // metres east and north of line i
  std::function<bool(int)> navigated;  // line i has a position
  int maxKept;                         // thinning must do at least this well (-1: no bound)
  int minKept;                         // and keep at least these (the corners)
};

}  // namespace

TEST(ThinnedTrack, EveryPingStaysWithinHalfAMetreOfTheKeptTrack) {
  auto all = [](int) { return true; };
  const Shape shapes[] = {
      {"straight", 2000,
       [](int i) {
         return Xy{0.3 * i, 0.4 * i};
       },
       all, 2, 2},
      {"slow 120 degree turn", 3000,
       [](int i) {
         const double a = 2.0944 * i / 2999.0, r = 400.0;
         return Xy{r * std::sin(a), r - r * std::cos(a)};
       },
       all, 60, 3},
      {"zig-zag of 40 legs", 4000,
       [](int i) {
         const int leg = i / 100, k = i % 100;
         return Xy{0.5 * i, (leg % 2 == 0 ? k : 100 - k) * 0.3};
       },
       all, 60, 41},
      {"wobble of 0.3 m", 1500,
       [](int i) {
         return Xy{0.5 * i, 0.3 * std::sin(i * 0.7)};
       },
       all, 2, 2},
      {"single ping", 1,
       [](int) {
         return Xy{5, 5};
       },
       all, 1, 1},
      {"no navigation", 50,
       [](int i) {
         return Xy{1.0 * i, 0};
       },
       [](int) { return false; }, 0, 0},
      {"gaps without navigation", 600,
       [](int i) {
         return Xy{0.5 * i, i < 300 ? 0.0 : 0.2 * (i - 300)};
       },
       [](int i) { return i % 7 != 3 && (i < 100 || i > 140); }, 6, 3},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    CScanSet set;
    for (int i = 0; i < s.lines; ++i) set.Append(LineAt(s.at(i).x, s.at(i).y, s.navigated(i)));
    const std::vector<SurveyVertex> kept = ThinnedTrack(set, kSurveyThinningMetres);
    std::vector<int> navigated;
    for (int i = 0; i < s.lines; ++i)
      if (s.navigated(i)) navigated.push_back(i);
    if (navigated.empty()) {
      EXPECT_TRUE(kept.empty());
      continue;
    }
    ASSERT_FALSE(kept.empty());
    if (s.maxKept >= 0) {
      EXPECT_LE(static_cast<int>(kept.size()), s.maxKept);
    }
    EXPECT_GE(static_cast<int>(kept.size()), s.minKept);
    EXPECT_EQ(kept.front().line, navigated.front());
    EXPECT_EQ(kept.back().line, navigated.back());
    // Each kept vertex is its own ping's position, and the lines rise.
    std::vector<Xy> polyline;
    for (size_t k = 0; k < kept.size(); ++k) {
      const CScanLine& line = *set.Line(kept[k].line);
      ASSERT_TRUE(s.navigated(kept[k].line)) << "vertex from a line without navigation";
      EXPECT_NEAR(kept[k].latitude, line.m_nav.latitude * kDegreesPerRadian, 1e-9);
      EXPECT_NEAR(kept[k].longitude, line.m_nav.longitude * kDegreesPerRadian, 1e-9);
      if (k > 0) {
        EXPECT_GT(kept[k].line, kept[k - 1].line);
      }
      polyline.push_back(Utm(kept[k].latitude * kRadiansPerDegree, kept[k].longitude * kRadiansPerDegree));
    }
    // Every navigated ping lies within the tolerance of the kept segment around it.
    size_t segment = 0;
    double worst = 0.0;
    for (const int i : navigated) {
      while (segment + 1 < kept.size() && kept[segment + 1].line < i) ++segment;
      const Xy p = Utm(set.Line(i)->m_nav.latitude, set.Line(i)->m_nav.longitude);
      const Xy a = polyline[segment];
      const Xy b = polyline[std::min(segment + 1, polyline.size() - 1)];
      worst = std::max(worst, ToSegment(p, a, b));
    }
    EXPECT_LE(worst, kSurveyThinningMetres + 0.005);
  }
}

TEST(ThinPolyline, KeepsTheTurningPointOfATrackThatDoublesBack) {
  // Out and back along one line: every point lies on the line through the ends, yet the far end must stay.
  std::vector<PlanePoint> points;
  for (int i = 0; i <= 100; ++i) points.push_back({static_cast<double>(i), 0.0});
  for (int i = 99; i >= 10; --i) points.push_back({static_cast<double>(i), 0.0});
  const std::vector<int> kept = ThinPolyline(points, 0.5);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1], 100);
}

TEST(ThinPolyline, ToleranceTable) {
  // A square wave of amplitude h sampled every metre, both ends at 0: the wave goes when h is within the
  // tolerance, and stays (in as few vertices as the tolerance allows) when it is not.
  struct Case {
    double amplitude;
    double tolerance;
    bool keepsCorners;
  };
  const Case cases[] = {{0.4, 0.5, false}, {0.6, 0.5, true}, {2.0, 1.9, true}, {2.0, 2.1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << " tolerance " << c.tolerance);
    std::vector<PlanePoint> points;
    for (int i = 0; i < 210; ++i)
      points.push_back({static_cast<double>(i), (i / 20) % 2 == 0 ? 0.0 : c.amplitude});
    const std::vector<int> kept = ThinPolyline(points, c.tolerance);
    if (c.keepsCorners) {
      EXPECT_GT(kept.size(), 2u);
    } else {
      EXPECT_EQ(kept.size(), 2u);
    }
    for (size_t k = 0; k + 1 < kept.size(); ++k)
      for (int i = kept[k] + 1; i < kept[k + 1]; ++i)
        EXPECT_LE(DistanceToSegment(points[static_cast<size_t>(i)], points[static_cast<size_t>(kept[k])],
                                    points[static_cast<size_t>(kept[k + 1])]),
                  c.tolerance);
  }
}
