/*
 * Writes one row of pixels: each cell's value as grey, or as its palette colour's red, green and
 * blue, then alpha 255 where the cell's rank is nonzero.
 */
#include "mosaic/mosaic_colors.h"

void ColorMosaicRow(const MosaicColors& colors, const uint8_t* values, const uint16_t* ranks, int width,
                    uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const bool data = ranks[x] != 0;
    // Empty cells use value 0, so their colour bytes are fixed, and alpha 0 hides them.
    const uint8_t v = data ? values[x] : 0;
    if (colors.gray) {
      *out++ = v;
    } else {
      const uint32_t c = colors.palette[v];
      *out++ = static_cast<uint8_t>(RedOf(c));
      *out++ = static_cast<uint8_t>(GreenOf(c));
      *out++ = static_cast<uint8_t>(BlueOf(c));
    }
    *out++ = data ? 255 : 0;
  }
}
