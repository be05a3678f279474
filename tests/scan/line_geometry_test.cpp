/*
 * Tests how a scan line's columns map to ground positions and distances, and how a set of lines
 * yields along-track spacing and a span summary. Helpers build lines at a latitude and longitude
 * in radians, and sets of lines stepping north by a distance in metres divided by the sphere
 * radius.
 */
#include "scan/line_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/units.h"
#include "geo/great_circle.h"

namespace {

// The heading is left at its default, which the tests treat as 0, due north.
std::unique_ptr<CScanLine> Line(double lat, double lon, int port, int starboard, float spacing = 0.5f) {
  auto line = std::make_unique<CScanLine>();
  line->m_nav.latitude = lat;
  line->m_nav.longitude = lon;
  line->m_port.Resize(port);
  line->m_starboard.Resize(starboard);
  line->m_sampleSpacing = spacing;
  return line;
}

// Lines heading north along a meridian, `metres` apart.
void FillTrack(CScanSet& set, int count, double metres) {
  for (int i = 0; i < count; ++i) set.Append(Line(0.5 + i * metres / kEarthRadiusSphere, 0.1, 10, 10));
}

}  // namespace

TEST(SamplePosition, TrackAtFirstStarboardColumnAndPortToTheWest) {
  auto line = Line(0.5, 0.1, 10, 10, 2.0f);  // heading 0: north, so port is west
  // With 10 port samples, column 10 is the first starboard sample and sits exactly at the nav fix.
  const GeoPosition own = SamplePosition(*line, 10);
  EXPECT_DOUBLE_EQ(own.latitude, 0.5);
  EXPECT_DOUBLE_EQ(own.longitude, 0.1);
  const GeoPosition port = SamplePosition(*line, 9);
  EXPECT_NEAR(GreatCircleDistance(port, own), 2.0, 1e-6);
  EXPECT_LT(port.longitude, 0.1);
  // Columns outside the row extrapolate across track, negative ones included.
  EXPECT_NEAR(GreatCircleDistance(SamplePosition(*line, -40), own), 100.0, 1e-5);
  line->m_nav.heading = static_cast<float>(std::numbers::pi / 2);  // east: starboard points south
  EXPECT_LT(SamplePosition(*line, 15).latitude, 0.5);
}

TEST(AcrossTrackDistance, AbsoluteColumnDifferenceTimesSpacing) {
  auto line = Line(0, 0, 8, 8, 0.5f);
  // |10 − 4| × 0.5 m = 3 m, whichever column comes first.
  EXPECT_DOUBLE_EQ(AcrossTrackDistance(*line, 10, 4), 3.0);
  EXPECT_DOUBLE_EQ(AcrossTrackDistance(*line, 4, 10), 3.0);
}

TEST(AlongTrackSpacing, WindowAndUnmeasurableCases) {
  CScanSet set;
  FillTrack(set, 300, 2.0);
  EXPECT_NEAR(AlongTrackSpacing(set, 150), 2.0, 1e-6);
  EXPECT_NEAR(AlongTrackSpacing(set, 10), 2.0, 1e-6);  // window 0..110
  EXPECT_EQ(AlongTrackSpacing(set, 500), 0.0);         // lo beyond the set
  // A fix at (0, 0) counts as missing, so the window has no end position and the spacing is 0.
  set.Line(0)->m_nav.latitude = 0;
  set.Line(0)->m_nav.longitude = 0;
  EXPECT_EQ(AlongTrackSpacing(set, 10), 0.0);  // missing end position

  CScanSet one;
  FillTrack(one, 1, 2.0);
  EXPECT_EQ(AlongTrackSpacing(one, 0), 0.0);
  CScanSet empty;
  EXPECT_EQ(AlongTrackSpacing(empty, 0), 0.0);
}

TEST(SummarizeSpan, TrackSamplingAndExtents) {
  struct Case {
    int lines;
    double expected;  // metres of track with 1 m between lines
  } cases[] = {{19, 18.0}, {40, 38.0}, {41, 40.0}, {1, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    CScanSet set;
    FillTrack(set, c.lines, 1.0);
    SpanSummary s;
    ASSERT_TRUE(SummarizeSpan(set, 0, c.lines - 1, s));
    EXPECT_NEAR(s.trackLength, c.expected, 1e-6);
  }

  CScanSet set;
  FillTrack(set, 5, 1.0);
  set.Line(2)->m_port.Resize(30);
  set.Line(3)->m_starboard.Resize(0);
  set.Line(4)->m_sampleSpacing = 0.25f;
  set.Line(4)->m_starboard.Resize(60);
  SpanSummary s;
  ASSERT_TRUE(SummarizeSpan(set, 1, 8, s));  // indices past the end are skipped
  EXPECT_EQ(s.maxPortCount, 30);
  EXPECT_EQ(s.maxStarboardCount, 60);
  // Extents are count × spacing: 30 × 0.5 = 15 m on port and 60 × 0.25 = 15 m on starboard.
  EXPECT_DOUBLE_EQ(s.maxPortExtent, 15.0);
  EXPECT_DOUBLE_EQ(s.maxStarboardExtent, 15.0);

  SpanSummary untouched;
  untouched.trackLength = 7;
  // A start index past the end index returns false and leaves the output as it was.
  EXPECT_FALSE(SummarizeSpan(set, 3, 2, untouched));
  EXPECT_EQ(untouched.trackLength, 7);
}

TEST(SummarizeSpan, JumpsOfAKilometreAndMissingFixesAddNothing) {
  CScanSet set;
  FillTrack(set, 5, 1.0);
  set.Line(2)->m_nav.latitude += 2000.0 / kEarthRadiusSphere;  // 0-1: 1 m, 1-2 jump, 2-3 jump back
  set.Line(4)->m_nav.latitude = 0;
  set.Line(4)->m_nav.longitude = 0;
  SpanSummary s;
  ASSERT_TRUE(SummarizeSpan(set, 0, 4, s));
  EXPECT_NEAR(s.trackLength, 1.0, 1e-6);  // 3-4 is a huge step to (0,0) and adds nothing either
}
