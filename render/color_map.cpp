/*
 * Builds 256-entry colour maps and holds the program-wide current palette. Every map except "Jet"
 * comes from a short list of control points in kControlMaps, interpolated channel by channel for
 * each intensity; "Jet" comes from a stepped ramp computed per entry. All of it is constexpr, so
 * g_palette is constant-initialised to "Sepia", and CurrentColorMapName rebuilds each map to find
 * one equal to it. The palette converts to bitmap colour-table records or ARGB values, and is
 * saved to and loaded from a profile as 1024 bytes.
 */
#include "render/color_map.h"

#include <algorithm>

#include "base/settings_registry.h"

namespace {

// An intensity 0..255 and the colour it maps to; a map's positions must rise strictly, since
// ControlMapEntry divides by the gap between neighbours.
struct ControlPoint {
  int position;
  int red, green, blue;
};

// count says how many of the five slots are used; the unused ones stay zero.
struct ControlMap {
  int count;
  ControlPoint points[5];
};

// Indexed by ColorMapId; "Jet" (9) is a table of its own and has no control points here.
constexpr ControlMap kControlMaps[kColorMapCount] = {
    {4, {{0, 0, 0, 0}, {85, 119, 54, 8}, {171, 212, 146, 54}, {255, 244, 225, 192}}},
    {4, {{0, 0, 0, 0}, {85, 112, 66, 20}, {171, 200, 159, 92}, {255, 255, 255, 255}}},
    {4, {{0, 0, 0, 0}, {85, 140, 70, 0}, {200, 255, 200, 0}, {255, 255, 255, 255}}},
    {4, {{0, 0, 0, 0}, {85, 144, 85, 26}, {171, 235, 184, 85}, {255, 255, 255, 255}}},
    {4, {{0, 0, 0, 0}, {85, 78, 78, 98}, {171, 161, 161, 186}, {255, 255, 255, 255}}},
    {4, {{0, 0, 0, 0}, {85, 85, 85, 85}, {171, 170, 170, 170}, {255, 255, 255, 255}}},
    {4, {{0, 0, 0, 0}, {85, 94, 83, 65}, {171, 172, 152, 136}, {255, 235, 230, 219}}},
    {4, {{0, 0, 0, 0}, {85, 133, 58, 0}, {171, 246, 149, 63}, {255, 225, 217, 199}}},
    {4, {{0, 0, 0, 0}, {85, 185, 64, 0}, {171, 255, 216, 94}, {255, 255, 255, 255}}},
    {0, {}},
    {4, {{0, 255, 255, 255}, {85, 127, 127, 127}, {171, 63, 63, 63}, {255, 0, 0, 0}}},
    {5, {{10, 63, 63, 255}, {100, 0, 255, 255}, {127, 63, 255, 63}, {158, 255, 255, 0}, {245, 255, 63, 63}}},
};

// Indexed by ColorMapId like kControlMaps; these are the strings ApplyColorMapByName matches and
// CurrentColorMapName returns.
constexpr const char* kNames[kColorMapCount] = {"Mud",   "Sepia", "Golden",        "Golden Sepia",
                                                "Steel", "Gray",  "Dust",          "Copper",
                                                "Hot",   "Jet",   "Inverted Gray", "Depth 1"};

// One channel between two control points: (hi - lo) * t + lo in doubles, clamped, then truncated
// (not rounded), so some entries sit one below a rounded ramp.
constexpr int Interpolate(int lo, int hi, double t) {
  // For lo 0, hi 255 and t 0.5, x is 127.5 and the channel 127.
  const double x = static_cast<double>(hi - lo) * t + lo;
  return static_cast<int>(std::clamp(x, 0.0, 255.0));
}

constexpr uint32_t ControlColor(const ControlPoint& p) { return MakeColorRef(p.red, p.green, p.blue); }

// Values at or below the first position take the first colour, those at or above the last take the
// last; between them, k ends at the first point whose position is not below v. MakeColorMap never
// calls this for Jet, whose count is 0.
constexpr uint32_t ControlMapEntry(const ControlMap& map, int v) {
  const ControlPoint* p = map.points;
  const int last = map.count - 1;
  if (v <= p[0].position) return ControlColor(p[0]);
  if (v >= p[last].position) return ControlColor(p[last]);
  // The loop stops at last at the latest, since v is below the last position here.
  int k = 1;
  while (p[k].position < v) ++k;
  // With points at 85 and 171 and v 128, t is 43 / 86 = 0.5.
  const double t = static_cast<double>(v - p[k - 1].position) / (p[k].position - p[k - 1].position);
  return MakeColorRef(Interpolate(p[k - 1].red, p[k].red, t), Interpolate(p[k - 1].green, p[k].green, t),
                      Interpolate(p[k - 1].blue, p[k].blue, t));
}

// The steps of "Jet": 2, 6, ..., 126, then 129, 133, ..., 253.
constexpr int JetStep(int j) { return j < 32 ? 4 * j + 2 : 4 * j + 1; }

// Entry 0 is blue 128; 1..31 raise blue from 133 to 253, 32..95 raise green from 2 to 253 at full
// blue, 96..159 raise red while blue falls, 160..223 lower green at full red, and 224..255 lower
// red from 253 to 129.
constexpr uint32_t JetEntry(int i) {
  if (i == 0) return MakeColorRef(0, 0, 128);
  if (i < 32) return MakeColorRef(0, 0, JetStep(i + 32));
  if (i < 96) return MakeColorRef(0, JetStep(i - 32), 255);
  if (i < 160) return MakeColorRef(JetStep(i - 96), 255, JetStep(159 - i));
  if (i < 224) return MakeColorRef(255, JetStep(223 - i), 0);
  return MakeColorRef(JetStep(287 - i), 0, 0);
}

// id must already be in 0..11, as kControlMaps is indexed without a check.
constexpr Palette MakeColorMap(int id) {
  Palette palette{};
  for (int v = 0; v < 256; ++v)
    palette[static_cast<size_t>(v)] = id == MAP_JET ? JetEntry(v) : ControlMapEntry(kControlMaps[id], v);
  return palette;
}

// 256 entries of four bytes each; the static_assert ties the setting's declared length to this.
constexpr size_t kStoredPaletteBytes = 1024;
static_assert(kPaletteSetting.binaryLength == kStoredPaletteBytes);

}  // namespace

// constinit makes MakeColorMap run at compile time, so the palette is "Sepia" before any start-up
// code can read it.
constinit Palette g_palette = MakeColorMap(MAP_SEPIA);

void BuildColorMap(int id, Palette& palette) {
  // This check is also what keeps MakeColorMap's table index in range.
  if (id < 0 || id >= kColorMapCount) return;
  palette = MakeColorMap(id);
}

const char* ColorMapName(int id) { return id >= 0 && id < kColorMapCount ? kNames[id] : "ERR"; }

bool ApplyColorMapByName(const std::string& name, Palette& palette) {
  // Exact string comparison, first match in id order.
  for (int id = 0; id < kColorMapCount; ++id) {
    if (name == kNames[id]) {
      BuildColorMap(id, palette);
      return true;
    }
  }
  return false;
}

std::string CurrentColorMapName() {
  // Rebuilds all 12 maps, 256 entries each, on every call and compares whole arrays, so a palette
  // loaded from settings that equals a built map reports that map's name.
  for (int id = 0; id < kColorMapCount; ++id)
    if (MakeColorMap(id) == g_palette) return kNames[id];
  return "Custom Color";
}

bool IsCurrentPalette(const Palette& palette) { return palette == g_palette; }

// Each COLORREF is split into its bytes and reordered to blue, green, red, with reserved left 0.
ColorTable PaletteToColorTable(const Palette& palette) {
  ColorTable table;
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t c = palette[i];
    table[i] = {static_cast<uint8_t>(BlueOf(c)), static_cast<uint8_t>(GreenOf(c)),
                static_cast<uint8_t>(RedOf(c)), 0};
  }
  return table;
}

ArgbTable PaletteToArgb(const Palette& palette) {
  ArgbTable table;
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint32_t c = palette[i];
    // Alpha 0xFF makes every colour opaque: red 0x12, green 0x34, blue 0x56 becomes 0xFF123456.
    table[i] = 0xFF000000u | static_cast<uint32_t>(RedOf(c)) << 16 | static_cast<uint32_t>(GreenOf(c)) << 8 |
               static_cast<uint32_t>(BlueOf(c));
  }
  return table;
}

void LoadPaletteSetting(Profile& profile) {
  const auto bytes = ReadBinarySetting(profile, kPaletteSetting);
  // Only a value of exactly 1024 bytes is a palette; anything else would be read short or past its end.
  if (!bytes || bytes->size() != kStoredPaletteBytes) {
    BuildColorMap(MAP_SEPIA, g_palette);
    return;
  }
  const uint8_t* b = bytes->data();
  // Each entry is rebuilt from four bytes, lowest first, the order SavePaletteSetting writes, so
  // byte 0 lands in bits 0-7, the red channel.
  for (size_t i = 0; i < g_palette.size(); ++i, b += 4)
    g_palette[i] = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                   static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void SavePaletteSetting(Profile& profile) {
  std::vector<uint8_t> bytes;
  bytes.reserve(kStoredPaletteBytes);
  // Each entry's bytes go out from bits 0-7 upward, 256 × 4 = 1024 bytes, the only length
  // LoadPaletteSetting accepts.
  for (const uint32_t c : g_palette)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(c >> shift));
  WriteBinarySetting(profile, kPaletteSetting, bytes);
}
