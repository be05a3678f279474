#include "render/zoom_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"

namespace {

// The magnifier's only access to samples: line `index` rendered as one display row into `scratch`.
// Returns the row's width, or -1 when the set has no such line.
int RenderZoomRow(const CScanSet& set, int64_t index, std::vector<uint8_t>& scratch) {
  if (index < 0 || index >= set.LineCount()) return -1;
  const CScanLine* line = set.Line(static_cast<int>(index));
  if (!line) return -1;
  const int n = RowWidth(*line);
  if (n <= 0) return 0;
  if (scratch.size() < static_cast<size_t>(n)) scratch.resize(n);
  const ScanSamples samples = set.Samples(static_cast<int>(index));
  if (!samples) {
    std::fill_n(scratch.begin(), n, uint8_t{0});  // samples that cannot be read show as no echo
    return n;
  }
  RenderLineRow(*line, samples, scratch.data());
  return n;
}

// Across-track metres of row column c of the line, port negative: the integer offset from the first
// starboard column times the single-precision spacing.
double EdgeDistance(int64_t c, const CScanLine& line) {
  const int track = RowColumnOfStarboardSample(line, 0);
  const float metres = std::fabs(static_cast<float>(c - track) * line.m_sampleSpacing);
  return c < track ? -double{metres} : double{metres};
}

uint32_t Mean(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1); }

}  // namespace

std::optional<ZoomEdges> FillZoomGrid(const CScanSet& set, int line, int column, int cols, int rows,
                                      CFEGrid<unsigned char>& grid, std::vector<uint8_t>& scratch) {
  grid.Reset(cols, rows);
  std::optional<ZoomEdges> edges;
  if (!grid.HasStorage()) return edges;
  const int64_t firstColumn = int64_t{column} - cols / 2;  // row column of grid column 0
  for (int k = 0; k < rows; ++k) {
    const int64_t index = int64_t{line} + rows / 2 - k;
    const int n = RenderZoomRow(set, index, scratch);
    if (n < 0) continue;
    // Grid columns j with 0 <= firstColumn + j < n take the rendered bytes; the rest stay 0.
    const int64_t from = std::clamp<int64_t>(-firstColumn, 0, cols);
    const int64_t to = std::clamp<int64_t>(n - firstColumn, 0, cols);
    if (to > from) std::memcpy(grid.Row(k) + from, scratch.data() + firstColumn + from, to - from);
    if (!edges) {
      const CScanLine& shown = *set.Line(static_cast<int>(index));
      edges = ZoomEdges{EdgeDistance(firstColumn, shown), EdgeDistance(int64_t{column} + cols / 2, shown)};
    }
  }
  return edges;
}

void ZoomGridToPixels(const CFEGrid<unsigned char>& grid, const ArgbTable& colors, uint32_t* pixels,
                      ptrdiff_t stride) {
  if (!grid.HasStorage()) return;
  for (int k = 0; k < grid.m_height; ++k) {
    const unsigned char* cells = grid.Row(k);
    uint32_t* out = pixels + k * stride;
    for (int j = 0; j < grid.m_width; ++j) out[j] = colors[cells[j]];
  }
}

void EnlargeTwice(const uint32_t* source, int cols, int rows, ptrdiff_t sourceStride, uint32_t* target,
                  int width, int height, ptrdiff_t targetStride) {
  if (cols <= 0 || rows <= 0) return;
  for (int y = 0; y < height; ++y) {
    const int k = std::min(y / 2, rows - 1);
    const uint32_t* upper = source + k * sourceStride;
    const uint32_t* lower = (y & 1) ? source + std::min(k + 1, rows - 1) * sourceStride : upper;
    uint32_t* out = target + y * targetStride;
    // Pixel pairs: the source pixel, then the mean of it and its right neighbour.
    uint32_t next = Mean(upper[0], lower[0]);
    for (int x = 0; x < width; x += 2) {
      const int j = x / 2;
      const uint32_t here = next;
      if (j + 1 < cols) next = Mean(upper[j + 1], lower[j + 1]);
      out[x] = here;
      if (x + 1 < width) out[x + 1] = Mean(here, next);
    }
  }
}

ZoomPlacement PlaceZoomWindow(const ZoomArea& area, int x, int y, int currentWidth, int currentHeight) {
  if (area.left == 0 && area.top == 0 && area.right == 0 && area.bottom == 0)
    return {10, 90, currentWidth, currentHeight};
  ZoomPlacement p;
  p.width = (area.right - area.left) / 2 - 50;
  p.height = std::min(p.width, area.bottom - area.top);
  p.y = y - p.height / 2;
  if (p.y < area.top) p.y = area.top;
  if (p.y + p.height > area.bottom) p.y = area.bottom - p.height;
  p.x = x < (area.left + area.right) / 2 ? x + 25 : x - p.width - 25;
  return p;
}
