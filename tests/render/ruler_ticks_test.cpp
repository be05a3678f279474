/*
 * Checks the tick arithmetic behind the rulers. ComputeTicks takes the pixel ends a and b, a
 * minimum label spacing in pixels and the value range d to e, and returns major values with their
 * pixel positions plus minor tick positions. FormatLabel turns a value into whole-number text. The
 * cases cover horizontal rulers and reversed ones that grow upwards, spans too small for any tick,
 * and NaN, infinite or extreme input, all of which must give empty or bounded vectors without
 * failing.
 */
#include "render/ruler_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(ComputeTicks, MajorTicksOfTheExampleScales) {
  struct Case {
    const char* what;
    int a, b, spacing;
    double d, e;
    std::vector<double> values;
    // Values and positions are compared as whole vectors, so the order of the ticks and any
    // repeated pixel are checked too.
    std::vector<int> positions;
  } cases[] = {
      {"step 20, end pixel included, start not labelled",
       0,
       500,
       100,
       0,
       100,
       {20, 40, 60, 80, 100},
       {100, 200, 300, 400, 500}},
      {"step 10", 0, 500, 100, 0, 50, {10, 20, 30, 40, 50}, {100, 200, 300, 400, 500}},
      {"ten intervals clamped to eight",
       0,
       300,
       28,
       -7.3,
       7.3,
       {-6, -4, -2, 0, 2, 4, 6},
       {26, 67, 108, 150, 191, 232, 273}},
      {"vertical ruler growing upwards", 260, 20, 44, -13, 13, {-10, -5, 0, 5, 10}, {232, 186, 140, 93, 47}},
      {"step 5 of a power of ten", 0, 400, 100, 0, 2000, {500, 1000, 1500, 2000}, {100, 200, 300, 400}},
      // Ticks 0.6 pixels apart truncate onto shared pixels; the last two lie beyond the end value
      // but still truncate onto the end pixel.
      {"one-pixel spacing", 0, 3, 1, 0, 1000, {200, 400, 600, 800, 1000, 1200}, {0, 1, 1, 2, 3, 3}},
      {"one-pixel spacing, reversed", 3, 0, 1, 0, 1000, {200, 400, 600, 800, 1000, 1200}, {2, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Positions are truncated, not rounded. In the clamped case, -6 maps to (-6 + 7.3) / 14.6 ×
    // 300 = 26.7, giving 26. In the reversed case, -10 maps to 260 - 3 / 26 × 240 = 232.3, giving
    // 232.
    const RulerTicks t = ComputeTicks(c.a, c.b, c.spacing, c.d, c.e);
    EXPECT_EQ(t.majorValues, c.values);
    EXPECT_EQ(t.majorPositions, c.positions);
  }
}

TEST(ComputeTicks, MinorTicksOnlyWhenMoreThanFivePixelsApart) {
  // Major step 20 with minor step 1 over 500 pixels puts minor ticks exactly 5 pixels apart, which
  // is not more than five, so none are kept.
  EXPECT_TRUE(ComputeTicks(0, 500, 100, 0, 100).minorPositions.empty());  // 100 ticks 5 pixels apart
  EXPECT_TRUE(ComputeTicks(0, 300, 28, -7.3, 7.3).minorPositions.empty());

  std::vector<int> every10;
  for (int x = 10; x <= 500; x += 10) every10.push_back(x);
  // Major step 10 gives minor ticks 10 pixels apart, from 10 up to the end pixel 500, with the
  // start 0 left out.
  EXPECT_EQ(ComputeTicks(0, 500, 100, 0, 50).minorPositions, every10);

  // Reversed: both ends excluded, 25 ticks from 250 upwards.
  const std::vector<int> reversed = ComputeTicks(260, 20, 44, -13, 13).minorPositions;
  // Minor step 1 over 26 units and 240 pixels: -12 maps to 250.8 and 12 maps to 29.2. Truncated,
  // these give 250 and 29, with 25 ticks falling in between.
  ASSERT_EQ(reversed.size(), 25u);
  EXPECT_EQ(reversed.front(), 250);
  EXPECT_EQ(reversed.back(), 29);
  for (size_t i = 1; i < reversed.size(); ++i) EXPECT_LT(reversed[i], reversed[i - 1]);
}

TEST(ComputeTicks, DegenerateSpansGiveNoTicksWithoutFailing) {
  struct Case {
    const char* what;
    int a, b, spacing;
    double d, e;
  } cases[] = {
      {"span narrower than the spacing", 0, 90, 100, 0, 100},
      {"empty value span", 0, 500, 100, 5, 5},
      {"values falling left to right", 0, 500, 100, 100, 0},
      {"values falling downwards on a vertical ruler", 260, 20, 44, 13, -13},
      {"no pixels", 40, 40, 10, 0, 100},
      {"NaN value", 0, 500, 100, std::nan(""), 100},
      {"infinite value", 0, 500, 100, 0, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RulerTicks t = ComputeTicks(c.a, c.b, c.spacing, c.d, c.e);
    EXPECT_TRUE(t.majorValues.empty());
    EXPECT_TRUE(t.majorPositions.empty());
    EXPECT_TRUE(t.minorPositions.empty());
  }
}

TEST(ComputeTicks, ExtremeInputsEndAndStayInRange) {
  // A zero label spacing is taken as one pixel; huge values whose steps vanish in rounding end.
  const RulerTicks zeroSpacing = ComputeTicks(0, 100, 0, 0, 80);
  // Over 0..80 the ticks run 10, 20 … 80, which is eight majors, even with a spacing of 0.
  EXPECT_EQ(zeroSpacing.majorPositions.size(), 8u);
  const RulerTicks huge = ComputeTicks(0, 400, 50, 1e300, std::nextafter(1e300, INFINITY));
  // With a one-ulp span only the sizes need to stay bounded, and every position must stay within
  // the pixel ends 0..400.
  EXPECT_LE(huge.majorPositions.size(), 806u);
  EXPECT_LE(huge.minorPositions.size(), 806u);
  for (const int p : huge.majorPositions) EXPECT_TRUE(p >= 0 && p <= 400);
}

TEST(FormatLabel, WholeNumbersOptionallyAbsolute) {
  struct Case {
    double value;
    bool absolute;
    const char* text;
  } cases[] = {
      {-0.4, true, "0"}, {-6, true, "6"},  {-6, false, "-6"},
      {2.5, false, "2"}, {3.5, true, "4"}, {1234.6, true, "1235"},
  };
  // Halves go to the even neighbour in the cases shown: 2.5 gives "2" and 3.5 gives "4". A small
  // negative shown absolute reads "0", never "-0".
  for (const Case& c : cases) EXPECT_EQ(FormatLabel(c.value, c.absolute), c.text) << c.value;
  std::string labels;
  // The clamped case's majors -6…6 shown as absolute values read the same from both ends, as on an
  // across-track ruler.
  for (const double v : ComputeTicks(0, 300, 28, -7.3, 7.3).majorValues) labels += FormatLabel(v, true) + " ";
  EXPECT_EQ(labels, "6 4 2 0 2 4 6 ");
}
