// The measuring tool's read-outs: distance and bearing between two positions, and the height of a
// target from its shadow, with the texts the view shows.
#include "geo/measure_label.h"

#include <gtest/gtest.h>

#include <climits>
#include <numbers>

#include "base/units.h"
#include "geo/coordinate_format.h"
#include "geo/great_circle.h"
#include "scan/line_geometry.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// A line of `port` + 100 samples at `spacing` metres.
CScanLine MakeLine(int port, float spacing) {
  CScanLine line;
  line.m_port.Resize(port);
  line.m_starboard.Resize(100);
  line.m_sampleSpacing = spacing;
  return line;
}

}  // namespace

TEST(MeasureLabel, BearingReadsZeroToThreeSixtyClockwiseFromNorth) {
  const double tenMetres = 10.0 / kEarthRadiusSphere;  // radians of arc
  struct Case {
    GeoPosition to;
    const char* text;
  } cases[] = {
      {{tenMetres, 0}, "10.0 m  0.0 deg"},     // north
      {{0, tenMetres}, "10.0 m  90.0 deg"},    // east
      {{-tenMetres, 0}, "10.0 m  180.0 deg"},  // south: -pi from the bearing, shown as 180
      {{0, -tenMetres}, "10.0 m  270.0 deg"},  // west: -pi/2 plus the single-precision 2 pi
      {{0, -kDeg}, "111125.1 m  270.0 deg"},  {{0, 0}, "0.0 m  0.0 deg"},  // both ends on one point
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMeasureLabel({0, 0}, c.to, LENGTH_METERS), c.text);
}

TEST(MeasureLabel, DistanceInFeetWhenTheLengthFormatSaysSo) {
  EXPECT_EQ(FormatMeasureLabel({0, 0}, {0, 10.0 / kEarthRadiusSphere}, LENGTH_FEET), "32.8 ft  90.0 deg");
}

TEST(ShadowHeight, TextsOfTheShadowEndStep) {
  // 0.1 m spacing, 1000 port samples: the bottom line at column 900 lies 10 m from the track.
  const CScanLine line = MakeLine(1000, 0.1f);
  struct Case {
    int bottom, start, end;
    const char* text;
  } cases[] = {
      {900, 700, 600, "Shadow End  Height:3.3 m"},     // R1 = 30 m, R2 = 10 m: 10 x 10 / 30
      {900, 700, 900, "Shadow End"},                   // the pointer on the bottom line: R1 = 0
      {900, 700, 700, "Shadow End  Height:0.0 m"},     // the pointer on the shadow's start
      {900, 600, 700, "Shadow End  Height:5.0 m"},     // R1 = 20 m, R2 = 10 m
      {1100, 1050, 1000, "Shadow End  Height:5.0 m"},  // starboard: A = 10 m, R1 = 10 m, R2 = 5 m
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatShadowEndLabel(MeasureShadow(line, c.bottom, c.start, c.end), LENGTH_METERS), c.text)
        << c.bottom << " " << c.start << " " << c.end;
  EXPECT_EQ(FormatShadowEndLabel(std::nullopt, LENGTH_METERS), "Shadow End");  // the pointer on no line
}

TEST(ShadowHeight, AllDistancesComeFromTheLineUnderThePointer) {
  const ShadowDistances d = MeasureShadow(MakeLine(1000, 0.1f), 900, 700, 600);
  EXPECT_NEAR(d.across, 10.0, 1e-5);
  EXPECT_NEAR(d.toShadowEnd, 30.0, 1e-5);
  EXPECT_NEAR(d.shadowLength, 10.0, 1e-5);
  EXPECT_NEAR(*ShadowHeight(d), 10.0 / 3.0, 1e-5);
  // The same clicks on a line with twice the spacing give twice every distance and the height.
  const ShadowDistances wide = MeasureShadow(MakeLine(1000, 0.2f), 900, 700, 600);
  EXPECT_NEAR(*ShadowHeight(wide), 20.0 / 3.0, 1e-5);
  EXPECT_FALSE(ShadowHeight({10.0, 0.0, 5.0}));
}

TEST(ShadowHeight, HeightInFeetWhenTheLengthFormatSaysSo) {
  EXPECT_EQ(FormatShadowEndLabel(MeasureShadow(MakeLine(1000, 0.1f), 900, 700, 600), LENGTH_FEET),
            "Shadow End  Height:10.9 ft");
}

TEST(ShadowHeight, ColumnsFarBesideTheRowDoNotOverflow) {
  const ShadowDistances d = MeasureShadow(MakeLine(10, 1.0f), INT_MIN, INT_MAX, INT_MIN);
  EXPECT_GT(d.shadowLength, 4e9);
}
