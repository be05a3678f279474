// What the scan view offers to edit and how it takes the user's choices, without any dialog.
#include <gtest/gtest.h>

#include <algorithm>

#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"
#include "tests/support/view_test_support.h"

namespace {

// True only when value appears verbatim among the choices; an empty list offers nothing.
bool Offers(const std::vector<std::string>& choices, const std::string& value) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

// Settings in a store of the test's own; the globals the settings change are put back afterwards.
class ScanViewSettingsTest : public ::testing::Test {
 protected:
  // Saves the palette and both display formats before any test changes them, and points CScanView
  // at m_profile so that ApplySettings writes there and the tests can read the stored values back.
  ScanViewSettingsTest()
      : m_palette(g_palette), m_length(g_displayFormats.length), m_coordinates(g_displayFormats.coordinates) {
    CScanView::SetProfile(&m_profile);
  }
  // The profile is detached first: m_profile is destroyed after this body runs, and CScanView must
  // not keep a pointer to it.
  ~ScanViewSettingsTest() override {
    CScanView::SetProfile(nullptr);
    g_palette = m_palette;
    g_displayFormats.length = m_length;
    g_displayFormats.coordinates = m_coordinates;
  }

  MemoryProfile m_profile;
  Palette m_palette;
  LengthFormat m_length;
  CoordinateFormat m_coordinates;
};

// The globals are set before the view is made, so Settings() reports them; each current value must
// also be one of the names offered beside it.
TEST_F(ScanViewSettingsTest, OffersTheCurrentValuesEachAmongItsChoices) {
  BuildColorMap(MAP_JET, g_palette);
  g_displayFormats.length = LENGTH_FEET;
  g_displayFormats.coordinates = COORD_UTM;
  TestScanView view;
  view.SetPlaybackSpeed(7);
  const ScanViewSettings settings = view.Settings();
  EXPECT_EQ(settings.colorMap, "Jet");
  EXPECT_EQ(settings.colorMaps.size(), static_cast<size_t>(kColorMapCount));
  EXPECT_TRUE(Offers(settings.colorMaps, settings.colorMap));
  EXPECT_EQ(settings.playbackSpeed, 7);
  EXPECT_EQ(settings.minimumPlaybackSpeed, kMinPlaybackSpeed);
  EXPECT_EQ(settings.maximumPlaybackSpeed, kMaxPlaybackSpeed);
  EXPECT_EQ(settings.lengthFormat, "[ft]");
  EXPECT_TRUE(Offers(settings.lengthFormats, settings.lengthFormat));
  EXPECT_EQ(settings.coordinateFormat, "UTM [m]");
  EXPECT_TRUE(Offers(settings.coordinateFormats, settings.coordinateFormat));
}

// Speeds outside the range are clamped, not rejected: 0 becomes kMinPlaybackSpeed and 11 becomes
// kMaxPlaybackSpeed, while 7 is kept as given.
TEST_F(ScanViewSettingsTest, AppliedValuesTakeEffectAndTheSpeedIsHeldToItsRange) {
  struct Case {
    int speed;
    const char* colorMap;
    const char* length;
    int expectedSpeed;
    LengthFormat expectedLength;
  };
  // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
  // int and could not be negated.
  const Case cases[] = {
      {7, "Jet", "[ft]", 7, LENGTH_FEET},
      {0, "Mud", "[m]", kMinPlaybackSpeed, LENGTH_METERS},
      {11, "Gray", "[ft]", kMaxPlaybackSpeed, LENGTH_FEET},
      {-2147483647 - 1, "Sepia", "[m]", kMinPlaybackSpeed, LENGTH_METERS},
  };
  for (const Case& c : cases) {
    TestScanView view;
    ScanViewSettings settings = view.Settings();
    settings.playbackSpeed = c.speed;
    settings.colorMap = c.colorMap;
    settings.lengthFormat = c.length;
    view.ApplySettings(settings);
    EXPECT_EQ(view.PlaybackSpeed(), c.expectedSpeed) << c.speed;
    // The profile stores the clamped speed, not the value that was offered.
    EXPECT_EQ(m_profile.GetInt("ScanView", "PlaybackSpeed", 0), c.expectedSpeed) << c.speed;
    EXPECT_EQ(CurrentColorMapName(), c.colorMap);
    EXPECT_EQ(g_displayFormats.length, c.expectedLength) << c.length;
    // Offered again unchanged, they change nothing.
    view.ApplySettings(view.Settings());
    EXPECT_EQ(view.PlaybackSpeed(), c.expectedSpeed);
    EXPECT_EQ(CurrentColorMapName(), c.colorMap);
    EXPECT_EQ(g_displayFormats.length, c.expectedLength);
  }
}

}  // namespace
