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

// Pixel x is the mean of the colours of columns first[x] and last[x] (the same column, or two
// neighbours), channel by channel and rounded down, without splitting the colours into channels:
// a + b = 2 (a & b) + (a ^ b), halved byte by byte. The mean of a colour with itself is that colour; a
// mean of two is opaque, as AverageColors makes it. No branch, so the AVX2 clone gathers eight pixels
// at a time.
__attribute__((target_clones("avx2", "default"))) void MeansOfPairs(const uint32_t* __restrict rowColors,
                                                                    const int32_t* __restrict first,
                                                                    const int32_t* __restrict last, int count,
                                                                    uint32_t* __restrict out) {
  for (int x = 0; x < count; ++x) {
    const uint32_t a = rowColors[first[x]];
    const uint32_t b = rowColors[last[x]];
    const uint32_t opaque = first[x] != last[x] ? 0xFF000000u : 0u;
    out[x] = ((a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1)) | opaque;
  }
}

}  // namespace

void CRowStretcher::Prepare(int sourceWidth, int destWidth) {
  if (sourceWidth == m_sourceWidth && destWidth == m_destWidth) return;
  m_sourceWidth = sourceWidth;
  m_destWidth = destWidth;
  m_runStart.resize(static_cast<size_t>(std::max(destWidth, 0)) + 1);
  for (int x = 0; x <= destWidth; ++x)
    m_runStart[x] = static_cast<int>(static_cast<int64_t>(x) * sourceWidth / std::max(destWidth, 1));
  // Up to twice as many columns as pixels (a wide row in a slightly narrower window, or any row in a
  // wider one), every pixel takes one or two columns: store both ends so that a pixel is one mean of
  // two colours, with no loop and no branch.
  m_first.clear();
  m_last.clear();
  if (sourceWidth <= 0 || destWidth <= 0) return;
  std::vector<int32_t> first(static_cast<size_t>(destWidth)), last(static_cast<size_t>(destWidth));
  for (int x = 0; x < destWidth; ++x) {
    const int s0 = std::min(m_runStart[x], sourceWidth - 1);
    const int s1 = std::max(s0, m_runStart[x + 1] - 1);
    if (s1 - s0 > 1) return;
    first[x] = s0;
    last[x] = s1;
  }
  m_first = std::move(first);
  m_last = std::move(last);
}

void CRowStretcher::Stretch(const uint8_t* row, const PixelTable& colors, int destFirst, int count,
                            uint32_t* out) {
  if (m_sourceWidth <= 0) return;
  const int first = std::max(destFirst, 0);
  const int end = std::min(destFirst + count, m_destWidth);
  if (first >= end) return;
  if (!m_first.empty()) {
    // Each column's colour is looked up once, not once for every pixel it falls into.
    const int s0 = m_first[first];
    const int s1 = m_last[end - 1];
    m_rowColors.resize(static_cast<size_t>(m_sourceWidth));
    for (int s = s0; s <= s1; ++s) m_rowColors[s] = colors[row[s]];
    MeansOfPairs(m_rowColors.data(), m_first.data() + first, m_last.data() + first, end - first,
                 out + (first - destFirst));
    return;
  }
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
