#include "render/zoom_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scan/display_adjust.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"

namespace {

// The magnifier's only access to samples: row columns [from, to) of line `index` rendered into
// `scratch`, which then holds row column c at scratch[c - *origin]. Returns the row's width, or -1
// when the set has no such line. Display values are worked out from the track outwards, so only the
// samples between the track and the farthest column shown are rendered (the whole line when a channel
// has no fitted gain yet, whose fit needs every sample); they equal those of the whole row.
int RenderZoomRow(const CScanSet& set, int64_t index, int64_t from, int64_t to, std::vector<uint8_t>& scratch,
                  int64_t& origin, const CDisplayRendering* display) {
  origin = 0;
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
  const std::span<const uint8_t> port = samples.Port(), starboard = samples.Starboard();
  const auto P = static_cast<int64_t>(port.size()), S = static_cast<int64_t>(starboard.size());
  if (display && !display->IsNeutral()) {
    // The controls need the whole row (the water column's end, the factors): draw it whole.
    display->RenderRow(*line, static_cast<int>(index), samples, scratch.data());
    return n;
  }
  if (line->m_portGain.level == 0.0 || line->m_starboardGain.level == 0.0 || P + S != n) {
    RenderLineRow(*line, samples, scratch.data());
    return n;
  }
  // Port sample j lies on row column P - 1 - j, starboard sample j on P + j.
  const int64_t portCount = std::clamp<int64_t>(P - std::max<int64_t>(from, 0), 0, P);
  const int64_t starboardCount = std::clamp<int64_t>(to - P, 0, S);
  origin = P - portCount;
  RenderLineRow(*line, port.first(static_cast<size_t>(portCount)),
                starboard.first(static_cast<size_t>(starboardCount)), scratch.data());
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
                                      CFEGrid<unsigned char>& grid, std::vector<uint8_t>& scratch,
                                      const CDisplayRendering* display) {
  grid.Reset(cols, rows);
  std::optional<ZoomEdges> edges;
  if (!grid.HasStorage()) return edges;
  const int64_t firstColumn = int64_t{column} - cols / 2;  // row column of grid column 0
  for (int k = 0; k < rows; ++k) {
    const int64_t index = int64_t{line} + rows / 2 - k;
    int64_t origin = 0;
    const int n = RenderZoomRow(set, index, firstColumn, firstColumn + cols, scratch, origin, display);
    if (n < 0) continue;
    // Grid columns j with 0 <= firstColumn + j < n take the rendered bytes; the rest stay 0.
    const int64_t from = std::clamp<int64_t>(-firstColumn, 0, cols);
    const int64_t to = std::clamp<int64_t>(n - firstColumn, 0, cols);
    if (to > from) std::memcpy(grid.Row(k) + from, scratch.data() + (firstColumn + from - origin), to - from);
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

// One output row from one source row v[0..cols-1]: v[j] on even pixels, the mean of v[j] and its right
// neighbour (itself at the last) on odd ones.
void WidenRow(const uint32_t* v, int cols, uint32_t* out, int width) {
  const int pairs = std::min(cols - 1, width / 2);  // pixel pairs with a right neighbour in the row
  int j = 0;
#if defined(__SSE2__)
  // Four pairs at a time: the same bit arithmetic as Mean, the pixels interleaved with the means.
  const __m128i low = _mm_set1_epi32(static_cast<int>(0xFEFEFEFEu));
  for (; j + 4 <= pairs; j += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j + 1));
    const __m128i mean =
        _mm_add_epi32(_mm_and_si128(a, b), _mm_srli_epi32(_mm_and_si128(_mm_xor_si128(a, b), low), 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi32(a, mean));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 4), _mm_unpackhi_epi32(a, mean));
  }
#endif
  for (; j < pairs; ++j) {
    out[2 * j] = v[j];
    out[2 * j + 1] = Mean(v[j], v[j + 1]);
  }
  for (int x = 2 * pairs; x < width; ++x) out[x] = v[std::min(x / 2, cols - 1)];
}

void EnlargeTwice(const uint32_t* source, int cols, int rows, ptrdiff_t sourceStride, uint32_t* target,
                  int width, int height, ptrdiff_t targetStride) {
  if (cols <= 0 || rows <= 0) return;
  std::vector<uint32_t> between(static_cast<size_t>(cols));  // the mean of two source rows
  for (int y = 0; y < height; ++y) {
    const int k = std::min(y / 2, rows - 1);
    const uint32_t* upper = source + k * sourceStride;
    const int below = std::min(k + 1, rows - 1);
    const uint32_t* v = upper;
    if ((y & 1) && below != k) {
      const uint32_t* lower = source + below * sourceStride;
      for (int j = 0; j < cols; ++j) between[static_cast<size_t>(j)] = Mean(upper[j], lower[j]);
      v = between.data();
    }
    WidenRow(v, cols, target + y * targetStride, width);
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
