#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/profile.h"

// 256 colours, entry v the colour of intensity v, each in the Windows COLORREF layout: red in bits
// 0-7, green 8-15, blue 16-23, bits 24-31 zero.
using Palette = std::array<uint32_t, 256>;

// The same colours as bitmap colour-table records: blue, green, red, reserved (0).
struct RgbQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
};
using ColorTable = std::array<RgbQuad, 256>;

// The same colours as opaque 0xAARRGGBB values, the layout of Qt's QRgb.
using ArgbTable = std::array<uint32_t, 256>;

// The built-in colour maps; the names are ColorMapName's.
enum ColorMapId : int {
  MAP_MUD,
  MAP_SEPIA,
  MAP_GOLDEN,
  MAP_GOLDEN_SEPIA,
  MAP_STEEL,
  MAP_GRAY,
  MAP_DUST,
  MAP_COPPER,
  MAP_HOT,
  MAP_JET,
  MAP_INVERTED_GRAY,
  MAP_DEPTH_1,
};
inline constexpr int kColorMapCount = 12;

constexpr uint32_t MakeColorRef(int red, int green, int blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
}
constexpr int RedOf(uint32_t color) { return static_cast<int>(color & 0xFF); }
constexpr int GreenOf(uint32_t color) { return static_cast<int>(color >> 8 & 0xFF); }
constexpr int BlueOf(uint32_t color) { return static_cast<int>(color >> 16 & 0xFF); }

// The application's current palette, shared by every view. "Sepia" at start-up.
extern Palette g_palette;

// Fills all 256 entries with map id (0..11; any other id leaves the palette unchanged).
void BuildColorMap(int id, Palette& palette);
// The map's name, "ERR" outside 0..11.
const char* ColorMapName(int id);
// Builds the map whose name equals name (case-sensitive); returns false and leaves the palette as
// it was when no map has that name ("Custom Color" included).
bool ApplyColorMapByName(const std::string& name, Palette& palette);
// The name of the first map equal to g_palette in all 256 entries, else "Custom Color".
std::string CurrentColorMapName();
bool IsCurrentPalette(const Palette& palette);

ColorTable PaletteToColorTable(const Palette& palette);
ArgbTable PaletteToArgb(const Palette& palette);

// The stored palette (kPaletteSetting), 1024 bytes: each entry as four bytes red, green, blue, 0.
// Load replaces g_palette with the stored value; a missing value, or one of any length other than
// 1024 bytes, gives "Sepia".
void LoadPaletteSetting(Profile& profile);
void SavePaletteSetting(Profile& profile);
