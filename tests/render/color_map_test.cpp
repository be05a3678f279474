/*
 * Checks the colour-map module: BuildColorMap fills a Palette for a map id, ids and names map both
 * ways, and the application-wide g_palette is matched against the built maps to name the current
 * one. Palettes also convert to colour-table records, ARGB words and a 1024-byte profile entry
 * read back on load. Tests that change g_palette use the ColorMapTest fixture, which restores it
 * after each test.
 */
#include "render/color_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int red, green, blue;
  // The defaulted == lets EXPECT_EQ compare all three channels at once.
  bool operator==(const Rgb&) const = default;
};

Rgb At(const Palette& p, int v) {
  const uint32_t c = p[static_cast<size_t>(v)];
  return {RedOf(c), GreenOf(c), BlueOf(c)};
}

Palette Map(int id) {
  // The palette is zero-initialised first, so entries BuildColorMap leaves alone stay 0.
  Palette p{};
  BuildColorMap(id, p);
  return p;
}

// g_palette is application-wide: every test leaves it as it found it.
class ColorMapTest : public ::testing::Test {
 protected:
  // m_saved is copied when the fixture is constructed, before the test body runs, so any change
  // the test makes is undone here.
  void TearDown() override { g_palette = m_saved; }

 private:
  Palette m_saved = g_palette;
};

}  // namespace

TEST_F(ColorMapTest, StartsAsSepia) {
  // This holds only because every test that touches g_palette runs under the restoring fixture.
  EXPECT_EQ(g_palette, Map(MAP_SEPIA));
  EXPECT_EQ(CurrentColorMapName(), "Sepia");
}

TEST(BuildColorMap, EntriesOfTheControlPointMapsAndJet) {
  struct Case {
    int id, entry;
    Rgb rgb;
  } cases[] = {
      // Truncation, not rounding, puts some entries one below the ramp.
      {MAP_GRAY, 0, {0, 0, 0}},
      {MAP_GRAY, 1, {1, 1, 1}},
      {MAP_GRAY, 48, {48, 48, 48}},
      {MAP_GRAY, 49, {48, 48, 48}},
      {MAP_GRAY, 57, {56, 56, 56}},
      {MAP_GRAY, 85, {85, 85, 85}},
      {MAP_GRAY, 86, {85, 85, 85}},
      {MAP_GRAY, 128, {127, 127, 127}},
      {MAP_GRAY, 171, {170, 170, 170}},
      {MAP_GRAY, 254, {253, 253, 253}},
      {MAP_GRAY, 255, {255, 255, 255}},
      {MAP_SEPIA, 85, {112, 66, 20}},
      {MAP_SEPIA, 86, {113, 67, 20}},
      {MAP_SEPIA, 128, {156, 112, 56}},
      {MAP_SEPIA, 254, {254, 253, 253}},
      {MAP_SEPIA, 255, {255, 255, 255}},
      {MAP_GOLDEN, 200, {255, 200, 0}},
      {MAP_GOLDEN, 201, {255, 201, 4}},
      {MAP_INVERTED_GRAY, 0, {255, 255, 255}},
      {MAP_INVERTED_GRAY, 1, {253, 253, 253}},
      {MAP_INVERTED_GRAY, 254, {0, 0, 0}},
      {MAP_INVERTED_GRAY, 255, {0, 0, 0}},
      {MAP_DEPTH_1, 0, {63, 63, 255}},
      {MAP_DEPTH_1, 10, {63, 63, 255}},
      {MAP_DEPTH_1, 11, {62, 65, 255}},
      {MAP_DEPTH_1, 128, {69, 255, 60}},
      {MAP_DEPTH_1, 244, {255, 65, 62}},
      {MAP_DEPTH_1, 245, {255, 63, 63}},
      {MAP_DEPTH_1, 255, {255, 63, 63}},
      {MAP_MUD, 255, {244, 225, 192}},
      {MAP_COPPER, 255, {225, 217, 199}},
      {MAP_JET, 0, {0, 0, 128}},
      {MAP_JET, 1, {0, 0, 133}},
      {MAP_JET, 31, {0, 0, 253}},
      {MAP_JET, 32, {0, 2, 255}},
      {MAP_JET, 95, {0, 253, 255}},
      {MAP_JET, 96, {2, 255, 253}},
      {MAP_JET, 128, {129, 255, 126}},
      {MAP_JET, 159, {253, 255, 2}},
      {MAP_JET, 160, {255, 253, 0}},
      {MAP_JET, 223, {255, 2, 0}},
      {MAP_JET, 224, {253, 0, 0}},
      {MAP_JET, 255, {129, 0, 0}},
  };
  for (const Case& c : cases) {
    // The trace names the map and entry of a failing case, since one EXPECT serves the whole
    // table.
    SCOPED_TRACE(std::string(ColorMapName(c.id)) + " entry " + std::to_string(c.entry));
    EXPECT_EQ(At(Map(c.id), c.entry), c.rgb);
  }
}

TEST(BuildColorMap, TwelveDistinctMapsWithTheirNames) {
  const char* names[] = {"Mud",  "Sepia",  "Golden", "Golden Sepia", "Steel",         "Gray",
                         "Dust", "Copper", "Hot",    "Jet",          "Inverted Gray", "Depth 1"};
  std::set<Palette> distinct;
  for (int id = 0; id < kColorMapCount; ++id) {
    EXPECT_STREQ(ColorMapName(id), names[id]);
    const Palette p = Map(id);
    // The top byte of every entry is zero; colours occupy the low 24 bits.
    for (const uint32_t c : p) ASSERT_EQ(c >> 24, 0u) << names[id];
    distinct.insert(p);
  }
  // Twelve distinct palettes means no two ids build the same map; ids outside 0..11 get the name
  // "ERR".
  EXPECT_EQ(distinct.size(), 12u);
  EXPECT_STREQ(ColorMapName(-1), "ERR");
  EXPECT_STREQ(ColorMapName(12), "ERR");
}

TEST_F(ColorMapTest, NamesBothWays) {
  for (int id = 0; id < kColorMapCount; ++id) {
    EXPECT_TRUE(ApplyColorMapByName(ColorMapName(id), g_palette));
    EXPECT_EQ(CurrentColorMapName(), ColorMapName(id));
    EXPECT_TRUE(IsCurrentPalette(Map(id)));
  }
  const Palette before = g_palette;
  // Names match exactly, case and trailing space included; a failed apply leaves g_palette
  // untouched.
  for (const char* name : {"gray", "Custom Color", "", "Gray "}) {
    EXPECT_FALSE(ApplyColorMapByName(name, g_palette)) << name;
    EXPECT_EQ(g_palette, before) << name;
  }
  // Changing one entry makes the palette match no built map, so its name becomes "Custom Color".
  g_palette[7] += 1;
  EXPECT_EQ(CurrentColorMapName(), "Custom Color");
  EXPECT_FALSE(IsCurrentPalette(before));
}

TEST(PaletteToColorTable, SwapsRedAndBlueIntoRecords) {
  const Palette mud = Map(MAP_MUD);
  const ColorTable table = PaletteToColorTable(mud);
  EXPECT_EQ(table[255].blue, 192);
  EXPECT_EQ(table[255].green, 225);
  EXPECT_EQ(table[255].red, 244);
  EXPECT_EQ(table[255].reserved, 0);
  // Mud entry 255 (244, 225, 192) becomes 0xFF, 0xF4, 0xE1, 0xC0 with an opaque alpha; Jet entry 0
  // (0, 0, 128) becomes 0xFF000080.
  EXPECT_EQ(PaletteToArgb(mud)[255], 0xFFF4E1C0u);
  EXPECT_EQ(PaletteToArgb(Map(MAP_JET))[0], 0xFF000080u);
}

TEST_F(ColorMapTest, StoredPaletteRoundTripsThroughTheProfile) {
  MemoryProfile profile;
  BuildColorMap(MAP_JET, g_palette);
  g_palette[3] = MakeColorRef(1, 2, 3);  // a custom palette survives too
  const Palette custom = g_palette;
  SavePaletteSetting(profile);

  // The profile entry holds 4 bytes per entry in R, G, B, 0 order: entry 0 of Jet gives 0, 0, 128,
  // 0, and entry 3 at bytes 12 to 15 gives 1, 2, 3, 0.
  const auto bytes = profile.GetBinary("Colors", "ScanView");
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 1024u);
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->begin() + 4), (std::vector<uint8_t>{0, 0, 128, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes->begin() + 12, bytes->begin() + 16),
            (std::vector<uint8_t>{1, 2, 3, 0}));

  // Switching to Gray first ensures that the equality after loading comes from the profile.
  BuildColorMap(MAP_GRAY, g_palette);
  LoadPaletteSetting(profile);
  EXPECT_EQ(g_palette, custom);
  EXPECT_EQ(CurrentColorMapName(), "Custom Color");
}

TEST_F(ColorMapTest, MissingOrWrongSizedStoredPaletteGivesSepia) {
  // Any stored size other than 1024 bytes, or a missing entry, replaces the current Jet palette
  // with Sepia on load.
  for (const size_t size : {size_t{0}, size_t{4}, size_t{1023}, size_t{1025}, size_t{2048}}) {
    MemoryProfile profile;
    profile.WriteBinary("Colors", "ScanView", std::vector<uint8_t>(size, 0x7F));
    BuildColorMap(MAP_JET, g_palette);
    LoadPaletteSetting(profile);
    EXPECT_EQ(CurrentColorMapName(), "Sepia") << size;
  }
  MemoryProfile empty;
  BuildColorMap(MAP_JET, g_palette);
  LoadPaletteSetting(empty);
  EXPECT_EQ(CurrentColorMapName(), "Sepia");
}
