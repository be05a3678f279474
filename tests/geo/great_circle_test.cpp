#include "geo/great_circle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/units.h"

TEST(GreatCircleDistance, KnownDistances) {
  struct Case {
    GeoPosition a, b;
    double metres;
  } cases[] = {
      {{0, 0}, {0, kRadiansPerDegree}, 111125.113},
      {{0.3, 0.4}, {0.3, 0.4}, 0.0},
      {{0, 0}, {0, std::numbers::pi}, 20002520.425},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(GreatCircleDistance(c.a, c.b), c.metres, 0.0005);
    EXPECT_NEAR(GreatCircleDistance(c.b, c.a), c.metres, 0.0005);
  }
  // Nearly antipodal points may push the haversine above 1; the clamp keeps the result finite.
  const double d = GreatCircleDistance({0.5, 0.0}, {-0.5, std::numbers::pi + 1e-16});
  EXPECT_FALSE(std::isnan(d));
  EXPECT_NEAR(d, 20002520.425, 0.001);
}

// Each square is formed before it is multiplied: h = s1 * s1 + cos(lat1) * cos(lat2) * (s2 * s2). Taking
// the longitude sine into the product one factor at a time differs in the last bit for these pairs, and
// with it the track lengths summed from them.
TEST(GreatCircleDistance, FormsEachSquareBeforeMultiplying) {
  struct Case {
    GeoPosition a, b;
    double metres;    // the rule above, to the last bit
    double oneByOne;  // ((cos * cos) * s2) * s2, which this must not give
  } cases[] = {
      {{0, 0}, {kRadiansPerDegree, 5 * kRadiansPerDegree}, 566601.4456922327, 566601.4456922326},
      {{0, 0}, {kRadiansPerDegree, 15 * kRadiansPerDegree}, 1670491.9345569927, 1670491.9345569932},
      {{kRadiansPerDegree, 0},
       {2 * kRadiansPerDegree, 9 * kRadiansPerDegree},
       1005926.7346512254,
       1005926.7346512253},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GreatCircleDistance(c.a, c.b), c.metres);
    EXPECT_NE(GreatCircleDistance(c.a, c.b), c.oneByOne);
  }
}

TEST(InitialBearing, CompassPointsAndPoles) {
  const double pi = std::numbers::pi;
  struct Case {
    GeoPosition from, to;
    double radians;
  } cases[] = {
      {{0, 0}, {kRadiansPerDegree, 0}, 0.0},
      {{0, 0}, {0, kRadiansPerDegree}, pi / 2},
      {{0, 0}, {0, -kRadiansPerDegree}, -pi / 2},
      {{0, 0}, {-kRadiansPerDegree, 0}, -pi},
      {{pi / 2, 0}, {0.1, 0.2}, -pi},
      {{-pi / 2, 0}, {0.1, 0.2}, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(InitialBearing(c.from, c.to), c.radians);
}
