#include "geo/utm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/units.h"

namespace {

struct UtmResult {
  int error = -1;
  int zone = -1;
  char hemisphere = '?';
  double easting = -1, northing = -1;
};

UtmResult Utm(double latitude, double longitude) {
  UtmResult r;
  r.error = ConvertGeodeticToUTM(latitude, longitude, r.zone, r.hemisphere, r.easting, r.northing);
  return r;
}

}  // namespace

TEST(ConvertGeodeticToUTM, KnownPointsAndZoneExceptions) {
  struct Case {
    const char* what;
    double latDeg, lonDeg;
    int zone;
    char hemisphere;
    double easting, northing;
  } cases[] = {
      {"central meridian of zone 33", 59, 15, 33, 'N', 500000.0, 6540052.018},
      {"southern hemisphere", -33.9, 18.4, 34, 'S', 259583.222, 6245888.045},
      {"widened Norway zone 32", 60, 5, 32, 'N', 276979.926, 6658157.202},
      {"Svalbard zone 33", 78, 15, 33, 'N', 500000.0, 8658369.586},
      {"Svalbard zone 31", 72, 7, 31, 'N', 637871.063, 7993511.781},
      {"Svalbard zone 33 from 9 degrees", 72, 9, 33, 'N', 293363.504, 7999233.637},
      {"west of the antimeridian wraps to zone 1", 0, -179.9, 1, 'N', 177163.807, 0.0},
      {"origin", 0, 0, 31, 'N', 166021.443, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UtmResult r = Utm(c.latDeg * kRadiansPerDegree, c.lonDeg * kRadiansPerDegree);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.zone, c.zone);
    EXPECT_EQ(r.hemisphere, c.hemisphere);
    EXPECT_NEAR(r.easting, c.easting, 0.0006);
    EXPECT_NEAR(r.northing, c.northing, 0.0006);
  }
}

TEST(ConvertGeodeticToUTM, ZoneOneCentralMeridianIsStoredWithinPlusMinusPi) {
  Utm(0, -179.9 * kRadiansPerDegree);
  EXPECT_DOUBLE_EQ(CurrentTransverseMercatorState().centralMeridian, 183 * kPi / 180 - 2 * kPi);
}

TEST(ConvertGeodeticToUTM, RangeErrorsLeaveTheOutputsUntouched) {
  struct Case {
    const char* what;
    double latitude, longitude;
    int error;
  } cases[] = {
      {"85 degrees north", 85 * kRadiansPerDegree, 0.1, UtmLatitudeError},
      {"81 degrees south", -81 * kRadiansPerDegree, 0.1, UtmLatitudeError},
      {"longitude below -pi", 0.5, -4.0, UtmLongitudeError},
      {"longitude above 2pi", 0.5, 6.3, UtmLongitudeError},
      {"both", 1.5, -4.0, UtmLatitudeError | UtmLongitudeError},
      {"NaN latitude", std::nan(""), 0.1, UtmLatitudeError},
      {"NaN longitude", 0.5, std::nan(""), UtmLongitudeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const UtmResult r = Utm(c.latitude, c.longitude);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.zone, -1);
    EXPECT_EQ(r.hemisphere, '?');
    EXPECT_EQ(r.easting, -1);
    EXPECT_EQ(r.northing, -1);
  }
  // The limits themselves are inside.
  EXPECT_EQ(Utm(84.5 * kRadiansPerDegree - 1e-12, 0.1).error, 0);
  EXPECT_EQ(Utm(-80.5 * kRadiansPerDegree + 1e-12, 0.1).error, 0);
}

TEST(ConvertGeodeticToUTM, HairSouthOfTheEquatorCountsAsNorth) {
  const UtmResult r = Utm(-5e-10, 0.1);
  EXPECT_EQ(r.hemisphere, 'N');
  EXPECT_NEAR(r.northing, 0.0, 0.01);
  const UtmResult south = Utm(-2e-9, 0.1);
  EXPECT_EQ(south.hemisphere, 'S');
  EXPECT_NEAR(south.northing, 10000000.0, 0.1);
}

TEST(SetTransverseMercatorParameters, EachBadParameterHasItsBitAndKeepsTheState) {
  ASSERT_EQ(SetTransverseMercatorParameters(kWgs84SemiMajorAxis, 1 / kWgs84InverseFlattening, 0, 0.2, 500000,
                                            0, 0.9996),
            0);
  const TransverseMercatorState before = CurrentTransverseMercatorState();
  struct Case {
    double a, f, lat0, lon0, k0;
    int error;
  } cases[] = {
      {0, 1 / 298.0, 0, 0, 1, TmSemiMajorAxisError},
      {1, 1 / 249.0, 0, 0, 1, TmInverseFlatteningError},
      {1, 1 / 351.0, 0, 0, 1, TmInverseFlatteningError},
      {1, 1 / 298.0, 1.6, 0, 1, TmOriginLatitudeError},
      {1, 1 / 298.0, 0, -3.2, 1, TmCentralMeridianError},
      {1, 1 / 298.0, 0, 6.3, 1, TmCentralMeridianError},
      {1, 1 / 298.0, 0, 0, 0.2, TmScaleFactorError},
      {1, 1 / 298.0, 0, 0, 3.1, TmScaleFactorError},
      {-1, 1 / 100.0, -2, 7, 5, 0x01F0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetTransverseMercatorParameters(c.a, c.f, c.lat0, c.lon0, 0, 0, c.k0), c.error);
    EXPECT_EQ(CurrentTransverseMercatorState().a, before.a);
    EXPECT_EQ(CurrentTransverseMercatorState().centralMeridian, before.centralMeridian);
    EXPECT_EQ(CurrentTransverseMercatorState().scaleFactor, before.scaleFactor);
  }
}

TEST(ConvertGeodeticToTransverseMercator, LongitudeErrorWarningAndPoleLimit) {
  // Central meridian 170 degrees east: -175 degrees is 15 degrees away once both are in 0..2pi.
  ASSERT_EQ(SetTransverseMercatorParameters(kWgs84SemiMajorAxis, 1 / kWgs84InverseFlattening, 0,
                                            170 * kRadiansPerDegree, 500000, 0, 0.9996),
            0);
  double easting = -1, northing = -1;
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(0.1, 10 * kRadiansPerDegree, easting, northing),
            TmLongitudeError);
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(89.995 * kRadiansPerDegree, 170 * kRadiansPerDegree, easting,
                                                northing),
            TmLatitudeError);
  EXPECT_EQ(easting, -1);
  EXPECT_EQ(northing, -1);
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(0.1, 175 * kRadiansPerDegree, easting, northing), 0);
  EXPECT_GT(easting, 500000);
  // Across the antimeridian: 15 degrees from the centre, so converted with the warning, and the
  // wrapped difference puts the point east of the central meridian.
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(0.1, -175 * kRadiansPerDegree, easting, northing),
            TmLongitudeWarning);
  EXPECT_GT(easting, 500000 + 14 * 111000 * 0.9996 * std::cos(0.1));
}
