/*
 * Checks the texts that the display formats give for lengths, split angles and latitude and
 * longitude, the choice lists and by-name setters for those formats, and how the formats load from
 * and save to a profile. Each case passes a value and a format to a free function and compares the
 * exact text. Out-of-range format numbers are passed on purpose to pin down the fallback: metres
 * for lengths, and the degrees, minutes and seconds text for coordinates. The fixture gives every
 * test fresh default formats, so a format set in one loop pass only carries into the later passes
 * of that same test.
 */
#include "geo/coordinate_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/units.h"

namespace {

// The sign of the result comes only from the caller, so southern and western angles are written as
// -Dms(...); -Dms(33, 54, 30) is -33.90833 degrees in radians.
double Dms(double d, double m, double s) { return (d + m / 60 + s / 3600) * kRadiansPerDegree; }

// Each test starts from the default formats; the texts depend on nothing else.
class FormatTest : public ::testing::Test {
 protected:
  // Each test writes the format it wants here before calling a formatter.
  DisplayFormats formats;
};

}  // namespace

TEST_F(FormatTest, Lengths) {
  // format is a plain int so that a number outside LengthFormat, such as 5, can be listed. A null
  // text marks a case that is checked by its length instead. In feet, 12.34 / 0.3048 = 40.49
  // prints as 40.5, and -1 / 0.3048 = -3.28 prints as -3.3. The exact half -2.25 is pinned to
  // -2.2.
  struct Case {
    double metres;
    int format;
    const char* text;
  } cases[] = {
      {12.34, LENGTH_METERS, "12.3 m"},
      {12.34, LENGTH_FEET, "40.5 ft"},
      {1852.0, LENGTH_FEET, "6076.1 ft"},
      {-2.25, LENGTH_METERS, "-2.2 m"},
      {12.34, 5, "12.3 m"},
      {-1.0, LENGTH_FEET, "-3.3 ft"},
      {1e300, LENGTH_METERS, nullptr},
  };
  for (const Case& c : cases) {
    formats.length = static_cast<LengthFormat>(c.format);
    if (c.text) {
      EXPECT_EQ(FormatLength(c.metres, formats.length), c.text);
    } else {
      // 1e300 has 301 digits before the point. The 4 more characters are the point, one decimal,
      // the space and 'm'.
      EXPECT_EQ(FormatLength(c.metres, formats.length).size(),
                301u + 4u);  // every digit of a huge value, no truncation
    }
  }
}

// Only the degrees carry the sign; minutes and seconds stay positive, so -33 54 30 comes back as
// -33, 54 and 30.
TEST_F(FormatTest, SplitAngleKeepsTheSignInTheDegrees) {
  const AngleParts south = SplitAngle(-Dms(33, 54, 30));
  EXPECT_EQ(south.degrees, -33);
  EXPECT_EQ(south.minutes, 54);
  EXPECT_NEAR(south.seconds, 30.0, 1e-6);
  // 15 degrees lands a hair below the whole degree; the split itself does not carry.
  const AngleParts fifteen = SplitAngle(15 * kRadiansPerDegree);
  // Seconds come back within 1e-9 of 60. The carry to 15 degrees is left to the text formatters,
  // as PrintedSixtyCarriesIntoTheNextUnit checks.
  EXPECT_EQ(fifteen.degrees, 14);
  EXPECT_EQ(fifteen.minutes, 59);
  EXPECT_NEAR(fifteen.seconds, 60.0, 1e-9);
  // A NaN angle must still give 0 in the integer parts; its seconds are not checked.
  const AngleParts nan = SplitAngle(std::nan(""));
  EXPECT_EQ(nan.degrees, 0);
  EXPECT_EQ(nan.minutes, 0);
}

TEST_F(FormatTest, LatitudeAndLongitudeTexts) {
  struct Case {
    double lat, lon;
    CoordinateFormat format;
    const char* latitude;
    const char* longitude;
  } cases[] = {
      {-Dms(33, 54, 30), -Dms(70, 39, 12.5), COORD_DDM,
       "33\xB0"
       "54.500' S",
       "70\xB0"
       "39.208' W"},
      {-Dms(33, 54, 30), -Dms(70, 39, 12.5), COORD_DD, "33.90833\xB0 S", "70.65347\xB0 W"},
      {-Dms(33, 54, 30), -Dms(70, 39, 12.5), COORD_UTM, "Y:6246777 S", "X:347133 Zn:19"},
      {-Dms(33, 54, 30), -Dms(70, 39, 12.5), COORD_DMS,
       "33\xB0"
       "54'30.0\" S",
       "70\xB0"
       "39'12.5\" W"},
      {0, 0, COORD_UTM, "Y:0 N", "X:166021 Zn:31"},
      {0, 0, COORD_DMS,
       "0\xB0"
       "0'0.0\" N",
       "0\xB0"
       "0'0.0\" E"},
      {-0.0, -0.0, COORD_DDM,
       "0\xB0"
       "0.000' N",
       "0\xB0"
       "0.000' E"},
      {85.2 * kRadiansPerDegree, 10 * kRadiansPerDegree, COORD_UTM, "UTM Err", "UTM Err"},
      {85.2 * kRadiansPerDegree, 10 * kRadiansPerDegree, COORD_DDM,
       "85\xB0"
       "12.000' N",
       "10\xB0"
       "0.000' E"},
      {-0.25 * kRadiansPerDegree, -0.5 * kRadiansPerDegree, COORD_DDM,
       "0\xB0"
       "15.000' S",
       "0\xB0"
       "30.000' W"},
      {-0.25 * kRadiansPerDegree, -0.5 * kRadiansPerDegree, COORD_DMS,
       "0\xB0"
       "15'0.0\" S",
       "0\xB0"
       "30'0.0\" W"},
      {-Dms(33, 54, 30), -Dms(70, 39, 12.5), static_cast<CoordinateFormat>(7),
       "33\xB0"
       "54'30.0\" S",
       "70\xB0"
       "39'12.5\" W"},
  };
  for (const Case& c : cases) {
    // Several cases share one position, so the expected latitude text names the failing case.
    SCOPED_TRACE(c.latitude);
    formats.coordinates = c.format;
    EXPECT_EQ(FormatLatitude({c.lat, c.lon}, formats.coordinates), c.latitude);
    EXPECT_EQ(FormatLongitude({c.lat, c.lon}, formats.coordinates), c.longitude);
  }
}

// 15 degrees splits into 14 degrees 59 minutes 59.99999999999 seconds: printed without a carry it
// would read 14°59'60.0" and 14°60.000'.
TEST_F(FormatTest, PrintedSixtyCarriesIntoTheNextUnit) {
  // Dms(10, 20, 59.97) rounds to 60.0 seconds at one decimal and must carry to 21'0.0", while
  // 59.94 rounds to 59.9 and stays. In DDM, 59.9999 seconds is 59.9999983 minutes, which rounds to
  // 60.000 and carries to 11 degrees. 59.9 seconds is 59.99833 minutes and prints as 59.998. -15
  // degrees carries too and keeps its S.
  struct Case {
    double angle;
    CoordinateFormat format;
    const char* latitude;
  } cases[] = {
      {15 * kRadiansPerDegree, COORD_DMS,
       "15\xB0"
       "0'0.0\" N"},
      {-15 * kRadiansPerDegree, COORD_DMS,
       "15\xB0"
       "0'0.0\" S"},
      {15 * kRadiansPerDegree, COORD_DDM,
       "15\xB0"
       "0.000' N"},
      {30 * kRadiansPerDegree, COORD_DMS,
       "30\xB0"
       "0'0.0\" N"},
      {Dms(10, 59, 59.97), COORD_DMS,
       "11\xB0"
       "0'0.0\" N"},
      {Dms(10, 20, 59.97), COORD_DMS,
       "10\xB0"
       "21'0.0\" N"},
      {Dms(10, 20, 59.94), COORD_DMS,
       "10\xB0"
       "20'59.9\" N"},
      {Dms(10, 59, 59.9999), COORD_DDM,
       "11\xB0"
       "0.000' N"},
      {Dms(10, 59, 59.9), COORD_DDM,
       "10\xB0"
       "59.998' N"},
      {15 * kRadiansPerDegree, COORD_DD, "15.00000\xB0 N"},
  };
  for (const Case& c : cases) {
    formats.coordinates = c.format;
    // The longitude is 0 and only the latitude text is checked.
    EXPECT_EQ(FormatLatitude({c.angle, 0}, formats.coordinates), c.latitude);
  }
}

// The choice getters append to the list they are given rather than clearing it, as the kept
// "existing" entry shows. They return the name of the current format, and format 7 reports the DMS
// name. The setters match names case-sensitively and leave the format as it was when nothing
// matches, so "utm [m]" and "[FT]" change nothing.
TEST_F(FormatTest, ChoiceListsAndSettingByName) {
  std::vector<std::string> choices{"existing"};
  formats.length = LENGTH_FEET;
  EXPECT_EQ(GetLengthFormatChoices(formats.length, choices), "[ft]");
  EXPECT_EQ(choices, (std::vector<std::string>{"existing", "[m]", "[ft]"}));

  choices.clear();
  formats.coordinates = static_cast<CoordinateFormat>(7);
  EXPECT_EQ(GetCoordinateFormatChoices(formats.coordinates, choices), "DDD\xB0 MM' SS.S\"");
  EXPECT_EQ(choices,
            (std::vector<std::string>{"DDD\xB0 MM' SS.S\"", "DDD\xB0 MM.MMM'", "DDD.DDDDD\xB0", "UTM [m]"}));

  SetCoordinateFormatByName("utm [m]", formats.coordinates);
  EXPECT_EQ(formats.coordinates, 7);
  SetCoordinateFormatByName("UTM [m]", formats.coordinates);
  EXPECT_EQ(formats.coordinates, COORD_UTM);
  SetCoordinateFormatByName("DDD.DDDDD\xB0", formats.coordinates);
  EXPECT_EQ(formats.coordinates, COORD_DD);
  choices.clear();
  EXPECT_EQ(GetCoordinateFormatChoices(formats.coordinates, choices), "DDD.DDDDD\xB0");

  SetLengthFormatByName("[m]", formats.length);
  EXPECT_EQ(formats.length, LENGTH_METERS);
  SetLengthFormatByName("[FT]", formats.length);
  EXPECT_EQ(formats.length, LENGTH_METERS);
  SetLengthFormatByName("[ft]", formats.length);
  EXPECT_EQ(formats.length, LENGTH_FEET);
}

// Loading from an empty profile resets every field to its default, whatever the struct held
// before. Stored values are taken as they are, even out of range (4, 7 and -3), and saved back
// unchanged. Length 4 still formats as metres.
TEST_F(FormatTest, GlobalSettingsDefaultsAndOutOfRangeValuesRoundTrip) {
  MemoryProfile empty;
  formats.length = LENGTH_FEET;
  formats.coordinates = COORD_UTM;
  formats.speed = 9;
  formats = LoadDisplayFormats(empty);
  EXPECT_EQ(formats.length, LENGTH_METERS);
  EXPECT_EQ(formats.coordinates, COORD_DDM);
  EXPECT_EQ(formats.speed, 0);

  MemoryProfile stored;
  stored.WriteInt("GLOBAL", "Length", 4);
  stored.WriteInt("GLOBAL", "Coordinates", 7);
  stored.WriteInt("GLOBAL", "Speed", -3);
  formats = LoadDisplayFormats(stored);
  EXPECT_EQ(formats.length, 4);
  EXPECT_EQ(formats.coordinates, 7);
  EXPECT_EQ(FormatLength(1.0, formats.length), "1.0 m");
  MemoryProfile saved;
  SaveDisplayFormats(saved, formats);
  EXPECT_EQ(saved.GetInt("GLOBAL", "Length", 0), 4);
  EXPECT_EQ(saved.GetInt("GLOBAL", "Coordinates", 0), 7);
  EXPECT_EQ(saved.GetInt("GLOBAL", "Speed", 0), -3);
}
