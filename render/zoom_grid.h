#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/color_map.h"
#include "render/fe_grid.h"

class CScanSet;
class CDisplayRendering;

// The platform-free work of the magnifier: which samples it shows, how it is placed beside the
// pointer, and the smooth x2 enlargement of its picture.

// Screen pixels per grid cell in each direction.
inline constexpr int kZoomFactor = 2;

// Across-track metres of the grid's left and right edges on the topmost line it shows (port negative).
struct ZoomEdges {
  double left = 0.0;
  double right = 0.0;
};

// Fills a cols x rows grid (reusing its storage when the size is unchanged) so that cell
// (rows / 2, cols / 2) shows row column `column` of line `line`; grid row k shows line
// line + rows / 2 - k, so later lines are higher up. Cells beside a line or on rows without one are 0.
// `scratch` holds one rendered line and grows as needed. Returns the edges measured on the topmost row
// that has a line, none when no row has one. Any line and column may be passed: nothing outside a
// line or the set is read.
std::optional<ZoomEdges> FillZoomGrid(const CScanSet& set, int line, int column, int cols, int rows,
                                      CFEGrid<unsigned char>& grid, std::vector<uint8_t>& scratch,
                                      const CDisplayRendering* display = nullptr);

// The grid in colours, one 0xAARRGGBB pixel per cell; `stride` counts pixels per row of `pixels`.
void ZoomGridToPixels(const CFEGrid<unsigned char>& grid, const ArgbTable& colors, uint32_t* pixels,
                      ptrdiff_t stride);

// Enlarges a cols x rows picture by two into width x height pixels, smoothly: even output pixels take
// a source pixel, odd ones the mean of it and its right (or lower) neighbour, so source pixel (j, k)
// lands on output pixel (2j, 2k). The edges repeat the last source pixel. Strides count pixels.
void EnlargeTwice(const uint32_t* source, int cols, int rows, ptrdiff_t sourceStride, uint32_t* target,
                  int width, int height, ptrdiff_t targetStride);

// A rectangle by its edges, right and bottom exclusive.
struct ZoomArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct ZoomPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the magnifier goes for the pointer (x, y) over the view's client area `area` (both in the
// parent window's coordinates): a square half the area's width less 50 (no higher than the area),
// vertically centred on the pointer but kept inside the area, 25 pixels to the side of the pointer
// that has more room. An all-zero area keeps the current size at (10, 90).
ZoomPlacement PlaceZoomWindow(const ZoomArea& area, int x, int y, int currentWidth, int currentHeight);
