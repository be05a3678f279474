/*
 * Checks the conversion from latitude and longitude in radians to UTM zone, hemisphere, easting
 * and northing, together with the transverse Mercator setup and conversion under it. The Utm
 * helper turns the out-parameter call into a struct whose sentinel defaults show whether a failing
 * call wrote anything. The cases cover known points and zone exceptions, the stored zone-1 central
 * meridian, and results that stay the same across threads. They also cover range errors that leave
 * the outputs alone, the hemisphere choice a hair from the equator, and separate error bits from
 * the parameter setter and the projection.
 */
#include "geo/utm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

#include "base/units.h"

namespace {

// Sentinels that no successful conversion produces, so a test can tell that a failing call left
// its outputs untouched.
struct UtmResult {
  int error = -1;
  int zone = -1;
  char hemisphere = '?';
  double easting = -1, northing = -1;
};

// The error code is the return value. The zone, hemisphere, easting and northing are written
// through references and keep their sentinels when the call does not write them.
UtmResult Utm(double latitude, double longitude) {
  UtmResult r;
  r.error = ConvertGeodeticToUTM(latitude, longitude, r.zone, r.hemisphere, r.easting, r.northing);
  return r;
}

// Exact equality on every field, with no tolerance, because the thread test demands the same bits
// as the serial run.
bool SameBits(const UtmResult& a, const UtmResult& b) {
  return a.error == b.error && a.zone == b.zone && a.hemisphere == b.hemisphere && a.easting == b.easting &&
         a.northing == b.northing;
}

}  // namespace

// On a plain 6-degree grid, zone = floor((lon + 180) / 6) + 1, so 5 degrees east would be zone 31.
// At 60 north it is 32 instead. At 72 north, 7 degrees (32 on the grid) goes to 31 and 9 degrees
// goes to 33. A point on a central meridian has an easting of exactly 500000, and a point on the
// equator in the north has a northing of 0.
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
    // A tolerance of 0.0006 m, since the expected values are given to the millimetre.
    EXPECT_NEAR(r.easting, c.easting, 0.0006);
    EXPECT_NEAR(r.northing, c.northing, 0.0006);
  }
}

// Zone 1's central meridian of 183 degrees is stored less 2 pi, that is -177 degrees.
TEST(ConvertGeodeticToUTM, ZoneOneCentralMeridianIsStoredWithinPlusMinusPi) {
  const UtmResult r = Utm(0, -179.9 * kRadiansPerDegree);
  ASSERT_EQ(r.zone, 1);
  EXPECT_DOUBLE_EQ(UtmZoneProjection(r.zone, r.hemisphere).centralMeridian, 183 * kPi / 180 - 2 * kPi);
  // That is the projection the conversion uses, to the bit: 180.1 degrees east (zone 1 as well)
  // reaches the projection unchanged.
  const double east = 180.1 * kRadiansPerDegree;
  // 180.1 degrees is beyond pi but still accepted, and it falls in zone 1. Exact equality with a
  // direct zone-1 projection means any extra wrap or recomputation along the way would show.
  const UtmResult wrapped = Utm(0.2, east);
  ASSERT_EQ(wrapped.zone, 1);
  double easting = 0, northing = 0;
  ASSERT_EQ(ConvertGeodeticToTransverseMercator(UtmZoneProjection(1, 'N'), 0.2, east, easting, northing), 0);
  EXPECT_EQ(wrapped.easting, easting);
  EXPECT_EQ(wrapped.northing, northing);
}

// Conversions keep nothing between calls: threads converting positions of different zones and
// hemispheres at the same time each get exactly what one thread gets converting them in turn.
TEST(ConvertGeodeticToUTM, ThreadsConvertingInDifferentZonesAtOnceGetTheSerialResults) {
  struct Position {
    double latitude, longitude;
  };
  std::vector<Position> positions;
  std::vector<UtmResult> serial;
  std::set<std::pair<int, char>> zones;
  // Latitudes change sign every 60 positions and run from 1 to 79 degrees through (i * 29) % 79.
  // Longitudes step 6 degrees from -179, so each block of 60 spans every zone, and each block is
  // shifted by 0.7 degrees. For example, i = 61 gives -(1 + 1769 % 79) = -32 degrees and -179 + 6
  // + 0.7 = -172.3 degrees.
  for (int i = 0; i < 240; ++i) {
    const double latDeg = ((i / 60) % 2 == 0 ? 1 : -1) * (1 + (i * 29) % 79);
    const double lonDeg = -179 + 6 * (i % 60) + 0.7 * (i / 60);
    positions.push_back({latDeg * kRadiansPerDegree, lonDeg * kRadiansPerDegree});
    serial.push_back(Utm(positions.back().latitude, positions.back().longitude));
    ASSERT_EQ(serial.back().error, 0) << latDeg << ", " << lonDeg;
    zones.insert({serial.back().zone, serial.back().hemisphere});
  }
  ASSERT_GE(zones.size(), 100u) << "the positions must spread over many zones for the threads to differ";

  // Four threads each convert all 240 positions 1000 times, which gives many chances for calls to
  // interleave.
  constexpr int kThreads = 4, kRounds = 1000;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread starts a quarter further on, so that at any moment they are in different zones.
      const size_t start = static_cast<size_t>(t) * positions.size() / kThreads;
      for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < positions.size(); ++k) {
          const size_t i = (start + k) % positions.size();
          // Each thread counts its mismatches in its own slot, so no two threads write the same
          // counter.
          wrong[static_cast<size_t>(t)] +=
              !SameBits(Utm(positions[i].latitude, positions[i].longitude), serial[i]);
        }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
}

// Each failing case must return exactly its error bits and leave all four outputs at the Utm
// sentinels. The "both" case shows that the two bits are reported together rather than the first
// one stopping the check. A NaN sets the bit of the coordinate it is in.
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

// At about 6.4e6 m of radius, -5e-10 rad is about 3 mm south and still counts as north with a
// northing near 0. -2e-9 rad, about 13 mm south, gets S and the 10,000,000 m false northing.
TEST(ConvertGeodeticToUTM, HairSouthOfTheEquatorCountsAsNorth) {
  const UtmResult r = Utm(-5e-10, 0.1);
  EXPECT_EQ(r.hemisphere, 'N');
  EXPECT_NEAR(r.northing, 0.0, 0.01);
  const UtmResult south = Utm(-2e-9, 0.1);
  EXPECT_EQ(south.hemisphere, 'S');
  EXPECT_NEAR(south.northing, 10000000.0, 0.1);
}

// The first call stores a valid setup so that a failing call has state to keep. Every bad
// parameter returns its own bit and changes none of the stored fields. Flattenings of 1/249 and
// 1/351 are both refused, while 1/298 passes.
TEST(SetTransverseMercatorParameters, EachBadParameterHasItsBitAndKeepsTheState) {
  TransverseMercatorState tm;
  ASSERT_EQ(SetTransverseMercatorParameters(tm, kWgs84SemiMajorAxis, 1 / kWgs84InverseFlattening, 0, 0.2,
                                            500000, 0, 0.9996),
            0);
  const TransverseMercatorState before = tm;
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
    // The false easting and northing are 0 in every case, so they are not among the parameters
    // tested here.
    EXPECT_EQ(SetTransverseMercatorParameters(tm, c.a, c.f, c.lat0, c.lon0, 0, 0, c.k0), c.error);
    EXPECT_EQ(tm.a, before.a);
    EXPECT_EQ(tm.centralMeridian, before.centralMeridian);
    EXPECT_EQ(tm.scaleFactor, before.scaleFactor);
  }
}

// With the central meridian at 170 degrees, 10 degrees east is 160 degrees away and refused.
// 89.995 degrees north is past the pole limit. Neither error writes the outputs, which stay at -1.
// 175 degrees is 5 degrees east, so its easting is above 500000.
TEST(ConvertGeodeticToTransverseMercator, LongitudeErrorWarningAndPoleLimit) {
  // Central meridian 170 degrees east: -175 degrees is 15 degrees away once both are in 0..2pi.
  TransverseMercatorState tm;
  ASSERT_EQ(SetTransverseMercatorParameters(tm, kWgs84SemiMajorAxis, 1 / kWgs84InverseFlattening, 0,
                                            170 * kRadiansPerDegree, 500000, 0, 0.9996),
            0);
  double easting = -1, northing = -1;
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(tm, 0.1, 10 * kRadiansPerDegree, easting, northing),
            TmLongitudeError);
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(tm, 89.995 * kRadiansPerDegree, 170 * kRadiansPerDegree,
                                                easting, northing),
            TmLatitudeError);
  EXPECT_EQ(easting, -1);
  EXPECT_EQ(northing, -1);
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(tm, 0.1, 175 * kRadiansPerDegree, easting, northing), 0);
  EXPECT_GT(easting, 500000);
  // Across the antimeridian: 15 degrees from the centre, so converted with the warning, and the
  // wrapped difference puts the point east of the central meridian.
  EXPECT_EQ(ConvertGeodeticToTransverseMercator(tm, 0.1, -175 * kRadiansPerDegree, easting, northing),
            TmLongitudeWarning);
  // A lower bound: 14 degrees of longitude at about 111000 m each, scaled by 0.9996 and by cos 0.1
  // for the parallel, added to the false easting.
  EXPECT_GT(easting, 500000 + 14 * 111000 * 0.9996 * std::cos(0.1));
}
