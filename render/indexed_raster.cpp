/*
 * Owns an 8-bit indexed pixel buffer whose rows are padded to multiples of four bytes, together
 * with colour tables derived from a palette.
 */
#include "render/indexed_raster.h"

#include <cstring>
#include <limits>
#include <new>

bool CIndexedRaster::Create(int width, int height, const Palette& palette) {
  Destroy();
  // The upper bound keeps width + 3 from overflowing in the stride computation.
  if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() - 3) return false;
  // Example: a width of 5 gives a stride of 8, and a width of 8 stays 8.
  const int stride = (width + 3) & ~3;
  const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // A failed allocation is a raster that could not be created, not an exception: callers try again.
  m_bits.reset(new (std::nothrow) uint8_t[bytes]);
  if (!m_bits) return false;
  m_width = width;
  m_height = height;
  m_stride = stride;
  // The colour tables are set only once the allocation has succeeded.
  SetColorTable(palette);
  return true;
}

void CIndexedRaster::Destroy() {
  m_bits.reset();
  m_width = m_height = m_stride = 0;
}

void CIndexedRaster::SetColorTable(const Palette& palette) {
  m_colorTable = PaletteToColorTable(palette);
  m_argbTable = PaletteToArgb(palette);
}

void CIndexedRaster::Fill(uint8_t index) {
  // The fill covers the padding bytes too; on a raster that was never created it does nothing.
  if (m_bits) std::memset(m_bits.get(), index, static_cast<size_t>(m_stride) * static_cast<size_t>(m_height));
}
