#include "view/row_painter.h"

#include <algorithm>

namespace {

uint32_t AverageColors(const uint8_t* row, int first, int last, const PixelTable& colors) {
  uint32_t red = 0, green = 0, blue = 0;
  for (int s = first; s <= last; ++s) {
    const uint32_t c = colors[row[s]];
    red += (c >> 16) & 0xFF;
    green += (c >> 8) & 0xFF;
    blue += c & 0xFF;
  }
  const uint32_t k = static_cast<uint32_t>(last - first + 1);
  // Two source columns per pixel is the common case of a slightly too wide row; a shift is the same
  // division at a fraction of its cost.
  if (k == 2) return 0xFF000000u | ((red >> 1) << 16) | ((green >> 1) << 8) | (blue >> 1);
  return 0xFF000000u | ((red / k) << 16) | ((green / k) << 8) | (blue / k);
}

}  // namespace

void CRowStretcher::Prepare(int sourceWidth, int destWidth) {
  if (sourceWidth == m_sourceWidth && destWidth == m_destWidth) return;
  m_sourceWidth = sourceWidth;
  m_destWidth = destWidth;
  m_runStart.resize(static_cast<size_t>(std::max(destWidth, 0)) + 1);
  for (int x = 0; x <= destWidth; ++x)
    m_runStart[x] = static_cast<int>(static_cast<int64_t>(x) * sourceWidth / std::max(destWidth, 1));
}

void CRowStretcher::Stretch(const uint8_t* row, const PixelTable& colors, int destFirst, int count,
                            uint32_t* out) const {
  if (m_sourceWidth <= 0) return;
  const int first = std::max(destFirst, 0);
  const int end = std::min(destFirst + count, m_destWidth);
  for (int x = first; x < end; ++x) {
    const int s0 = std::min(m_runStart[x], m_sourceWidth - 1);
    const int s1 = std::max(s0, m_runStart[x + 1] - 1);
    out[x - destFirst] = s1 == s0 ? colors[row[s0]] : AverageColors(row, s0, s1, colors);
  }
}

void CopyRowPixels(const uint8_t* row, int n, const PixelTable& colors, int rowLeft, int destFirst, int count,
                   uint32_t* out) {
  const int first = std::max(destFirst, rowLeft);
  const int end = std::min(destFirst + count, rowLeft + n);
  for (int x = first; x < end; ++x) out[x - destFirst] = colors[row[x - rowLeft]];
}
