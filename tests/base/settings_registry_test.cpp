/*
 * Tests the settings registry and RecordingProfile, a store used in tests that notes misuse.
 * AllSettings must list each section/name pair once, and FindSetting must hand back that same
 * entry, matching names exactly. The typed readers return each key's default from an empty store,
 * and also when the stored value has another type or, for binary data, another length.
 * RecordingProfile reports unlisted keys, wrong types and wrong binary lengths in the order they
 * happen; the last test runs the display formats and palette through it to show they keep to
 * listed keys.
 */
#include "base/settings_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"
#include "tests/support/recording_profile.h"

namespace {

// Gives "section/name", the form RecordingProfile uses in its own reports.
std::string Name(const SettingKey& key) { return std::string(key.section) + "/" + std::string(key.name); }

TEST(SettingsRegistry, ListsEachKeyOnceAndFindsIt) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const SettingKey& key : AllSettings()) {
    // emplace's second member is false for a pair already seen, which is how duplicates are
    // caught.
    EXPECT_TRUE(seen.emplace(key.section, key.name).second) << Name(key) << " is listed twice";
    // Compared by address, so FindSetting must return the registry's own entry, not an equal copy.
    EXPECT_EQ(FindSetting(key.section, key.name), &key) << Name(key);
    if (key.type == SettingType::Bool) {
      // Bool keys keep their default in intDefault, which must be 0 or 1.
      EXPECT_TRUE(key.intDefault == 0 || key.intDefault == 1) << Name(key);
    }
  }
  EXPECT_EQ(FindSetting("ScanView", "playbackspeed"), nullptr);  // names are exact, as the store's are
  EXPECT_EQ(FindSetting("GLOBAL", "Palette"), nullptr);
  EXPECT_EQ(kPaletteSetting.binaryLength, 1024u);
}

// Every key gives its default from a first run's empty store.
TEST(SettingsRegistry, EveryKeyReadsItsDefaultFromAnEmptyStore) {
  for (const SettingKey& key : AllSettings()) {
    SCOPED_TRACE(Name(key));
    // A new store for each key, so nothing read or written for one key can affect the next.
    MemoryProfile empty;
    switch (key.type) {
      case SettingType::Int:
        EXPECT_EQ(ReadIntSetting(empty, key), key.intDefault);
        break;
      case SettingType::Bool:
        EXPECT_EQ(ReadBoolSetting(empty, key), key.intDefault != 0);
        break;
      case SettingType::String:
        EXPECT_EQ(ReadStringSetting(empty, key), key.textDefault);
        break;
      case SettingType::Binary:
        EXPECT_FALSE(ReadBinarySetting(empty, key).has_value());
        break;
    }
  }
}

TEST(SettingsRegistry, ValuesOfAnotherTypeOrLengthGiveTheDefault) {
  MemoryProfile profile;
  // Each value sits under the right key with the wrong type, or, for the palette, 1023 bytes
  // against the listed 1024.
  profile.WriteString("GLOBAL", "Length", "1");
  profile.WriteInt("Workspace", "StatusBar", 0);
  profile.WriteBinary("ScanView", "WebAddress", {'a'});
  profile.WriteBinary("Colors", "ScanView", std::vector<uint8_t>(1023));
  EXPECT_EQ(ReadIntSetting(profile, kLengthFormatSetting), 0);
  EXPECT_TRUE(ReadBoolSetting(profile, kStatusBarSetting));
  EXPECT_EQ(ReadStringSetting(profile, kWebAddressSetting), "www.velmorra.se");
  EXPECT_FALSE(ReadBinarySetting(profile, kPaletteSetting).has_value());

  // Exactly 1024 bytes are returned as stored; after RemoveSetting the key reads as absent again.
  profile.WriteBinary("Colors", "ScanView", std::vector<uint8_t>(1024, 7));
  EXPECT_EQ(ReadBinarySetting(profile, kPaletteSetting), std::vector<uint8_t>(1024, 7));
  RemoveSetting(profile, kPaletteSetting);
  EXPECT_FALSE(ReadBinarySetting(profile, kPaletteSetting).has_value());
}

TEST(RecordingProfile, NotesKeysTheRegistryDoesNotListOrTypesItDoesNotGive) {
  RecordingProfile profile;
  // A listed key read as its listed type leaves no note.
  profile.GetInt("ScanView", "PlaybackSpeed", 0);
  EXPECT_TRUE(profile.Unlisted().empty());
  profile.WriteInt("ScanView", "PlaybackSpeeds", 3);
  profile.GetString("ScanView", "PlaybackSpeed");
  profile.WriteBinary("Colors", "ScanView", {1, 2, 3});
  // One note per misuse, in order: an unlisted name, a listed name read as another type, and a
  // binary write whose length is not the listed one.
  EXPECT_EQ(profile.Unlisted(), (std::vector<std::string>{"ScanView/PlaybackSpeeds is not listed",
                                                          "ScanView/PlaybackSpeed used as another type",
                                                          "Colors/ScanView written with 3 bytes"}));
}

// The display formats and the palette go to the store only under listed keys, as listed.
TEST(RecordingProfile, CoreSettingsUseOnlyListedKeys) {
  RecordingProfile profile;
  // Load, save and load again drive both directions through the store; 12 counts every store call
  // made by these six steps.
  g_displayFormats = LoadDisplayFormats(profile);
  LoadPaletteSetting(profile);
  SaveDisplayFormats(profile, g_displayFormats);
  SavePaletteSetting(profile);
  g_displayFormats = LoadDisplayFormats(profile);
  LoadPaletteSetting(profile);
  EXPECT_EQ(profile.Accesses(), 12);
  EXPECT_TRUE(profile.Unlisted().empty()) << ::testing::PrintToString(profile.Unlisted());
  // Sets the global formats and palette that the loads replaced to fixed values.
  g_displayFormats.length = LENGTH_METERS;
  g_displayFormats.coordinates = COORD_DDM;
  BuildColorMap(MAP_SEPIA, g_palette);
}

}  // namespace
