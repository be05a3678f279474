#pragma once

#include <cstdint>
#include <memory>

#include "render/color_map.h"

// An 8-bit indexed raster with a 256-entry colour table, row 0 at the top. Each row is padded to
// a multiple of 4 bytes and the storage is at least 4-byte aligned, so a GUI can wrap Bits() as a
// QImage::Format_Indexed8 (which needs 32-bit aligned scan lines) without copying.
class CIndexedRaster {
 public:
  // Allocates width x height pixels (contents undefined) and sets the colour table from palette.
  // Returns false, leaving the raster empty, for a non-positive size or when memory runs out.
  bool Create(int width, int height, const Palette& palette);
  void Destroy();
  bool IsNull() const { return !m_bits; }

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Stride() const { return m_stride; }  // bytes from one row to the next
  uint8_t* Bits() { return m_bits.get(); }
  const uint8_t* Bits() const { return m_bits.get(); }
  uint8_t* Row(int y) { return m_bits.get() + static_cast<size_t>(y) * static_cast<size_t>(m_stride); }
  const uint8_t* Row(int y) const {
    return m_bits.get() + static_cast<size_t>(y) * static_cast<size_t>(m_stride);
  }
  uint8_t Pixel(int x, int y) const { return Row(y)[x]; }

  void SetColorTable(const Palette& palette);
  const ColorTable& GetColorTable() const { return m_colorTable; }
  const ArgbTable& GetArgbColorTable() const { return m_argbTable; }

  // Every pixel, padding included, set to index.
  void Fill(uint8_t index);

 private:
  std::unique_ptr<uint8_t[]> m_bits;
  int m_width = 0;
  int m_height = 0;
  int m_stride = 0;
  ColorTable m_colorTable{};
  ArgbTable m_argbTable{};
};
