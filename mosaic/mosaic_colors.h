#pragma once

#include <array>
#include <cstdint>

#include "render/color_map.h"

// How a mosaic's display values become pixels: through a colour map (red, green, blue) or as the
// plain 8-bit grey value. Either way empty cells carry alpha 0.
struct MosaicColors {
  bool gray = false;
  Palette palette{};  // used unless gray

  static MosaicColors Gray() { return {true, {}}; }
  static MosaicColors Map(const Palette& palette) { return {false, palette}; }
  int Channels() const { return gray ? 2 : 4; }  // with alpha
};

// One row of pixels: Channels() bytes each, the value's colour then alpha (255 with data, 0 empty).
void ColorMosaicRow(const MosaicColors& colors, const uint8_t* values, const uint16_t* ranks, int width,
                    uint8_t* out);
