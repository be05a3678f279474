#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Turns rendered rows (8-bit colour indices, one per row column) into 32-bit pixels of the view's row
// cache: one pixel per column in "Actual Size", or an area-averaging stretch over the client width in
// "Fit Width". Pixels are 0xFFRRGGBB, the layout of QImage::Format_RGB32.

using PixelTable = std::array<uint32_t, 256>;

// Stretches rows of a fixed width over a fixed number of pixels. Destination pixel x averages the
// colours of the row columns trunc(x * n / W) .. trunc((x + 1) * n / W) - 1 (at least one), so the runs
// of neighbouring pixels never overlap and a row wider than the client loses no column's colour.
class CRowStretcher {
 public:
  // Precomputes the runs; cheap to call again with the same sizes.
  void Prepare(int sourceWidth, int destWidth);

  // Writes the stretched pixels destFirst .. destFirst + count - 1 (of 0 .. W - 1) to out[0 .. count - 1].
  // Uses the stretcher's own scratch storage: one stretcher per thread.
  void Stretch(const uint8_t* row, const PixelTable& colors, int destFirst, int count, uint32_t* out);

 private:
  int m_sourceWidth = -1;
  int m_destWidth = -1;
  std::vector<int> m_runStart;  // W + 1 entries: first column of pixel x, and n at the end
  // First and last column of each pixel, when no run is wider than 2, and the colours of one row.
  std::vector<int32_t> m_first;
  std::vector<int32_t> m_last;
  std::vector<uint32_t> m_rowColors;
};

// What one thread needs to turn lines into pixel rows, kept from one repaint to the next.
struct RowScratch {
  std::vector<uint8_t> bytes;  // one rendered line
  CRowStretcher stretcher;
};

// "Actual Size": the row's n columns start at scroll-area x `rowLeft`; the pixels of scroll-area
// x = destFirst .. destFirst + count - 1 that the row covers are written to out, the rest left alone.
void CopyRowPixels(const uint8_t* row, int n, const PixelTable& colors, int rowLeft, int destFirst, int count,
                   uint32_t* out);
