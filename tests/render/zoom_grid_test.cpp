// The magnifier's platform-free half: its grid of cells around the pointer, its placement beside the
// pointer and the x2 enlargement of its picture.
#include "render/zoom_grid.h"

#include <gtest/gtest.h>

#include <climits>

#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "tests/support/scan_set_fixture.h"

namespace {

std::vector<uint8_t> Rendered(const CScanSet& set, int index) {
  const CScanLine& line = *set.Line(index);
  std::vector<uint8_t> row(RowWidth(line));
  RenderLineRow(line, set.Samples(index), row.data());
  return row;
}

}  // namespace

TEST(PlaceZoomWindow, OpensOnTheSideWithMoreRoomInsideTheView) {
  struct Case {
    ZoomArea area;
    int x, y;
    ZoomPlacement expected;
  } cases[] = {
      {{0, 0, 800, 600}, 100, 300, {125, 125, 350, 350}},  // right of a pointer in the left half
      {{0, 0, 800, 600}, 700, 300, {325, 125, 350, 350}},  // left of a pointer in the right half
      {{0, 0, 800, 600}, 400, 300, {25, 125, 350, 350}},   // the middle itself counts as the right half
      {{0, 0, 800, 200}, 100, 20, {125, 0, 350, 200}},     // too low: as high as the view, raised to its top
      {{0, 0, 800, 600}, 100, 590, {125, 250, 350, 350}},  // lowered to end at the view's bottom
      {{50, 100, 850, 700}, 100, 200, {125, 100, 350, 350}},  // an offset view: kept below its top
  };
  for (const Case& c : cases) {
    const ZoomPlacement p = PlaceZoomWindow(c.area, c.x, c.y, 300, 300);
    EXPECT_EQ(p.x, c.expected.x) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.expected.y) << c.x << "," << c.y;
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
  }
}

TEST(PlaceZoomWindow, AnEmptyAreaKeepsTheSizeAtAFixedPlace) {
  const ZoomPlacement p = PlaceZoomWindow({0, 0, 0, 0}, 500, 500, 300, 300);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 90);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 300);
}

TEST(FillZoomGrid, CentreCellShowsThePointerAndTimeRunsUpwards) {
  const auto set = MakeScanSet(400, 300, 300);
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  // A client area of 340 x 340 gives 170 x 170 cells.
  ASSERT_TRUE(FillZoomGrid(*set, 200, 250, 170, 170, grid, scratch));
  ASSERT_EQ(grid.m_width, 170);
  ASSERT_EQ(grid.m_height, 170);
  EXPECT_EQ(grid.At(85, 85), Rendered(*set, 200)[250]);
  EXPECT_EQ(grid.At(0, 85), Rendered(*set, 285)[250]);    // row 0: line + 85
  EXPECT_EQ(grid.At(169, 0), Rendered(*set, 116)[165]);   // bottom-left: line - 84, column - 85
  EXPECT_EQ(grid.At(85, 169), Rendered(*set, 200)[334]);  // across the track into starboard
}

TEST(FillZoomGrid, CellsBesideALineOrWithoutOneStayZero) {
  const auto set = MakeScanSet(50, 100, 100);
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  // Near the port end of line 3: columns left of row column 0 and rows below line 0 are empty.
  const auto edges = FillZoomGrid(*set, 3, 10, 40, 20, grid, scratch);
  ASSERT_TRUE(edges);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(grid.At(10, j), 0) << j;
  EXPECT_EQ(grid.At(10, 10), Rendered(*set, 3)[0]);
  for (int j = 0; j < 40; ++j) EXPECT_EQ(grid.At(19, j), 0) << j;  // line 3 + 10 - 19 = -6
  EXPECT_EQ(grid.At(13, 10), Rendered(*set, 0)[0]);
  // The left edge lies to port: (10 - 20 - 100) x 0.1 m; the right edge (10 + 20 - 100) x 0.1 m.
  EXPECT_DOUBLE_EQ(edges->left, -double{110 * 0.1f});
  EXPECT_LT(edges->left, 0);
}

TEST(FillZoomGrid, EdgesOfAGridCentredOnTheTrack) {
  const auto set = MakeScanSet(10, 500, 500);
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  const auto edges = FillZoomGrid(*set, 5, 500, 170, 170, grid, scratch);
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->left, -8.5);
  EXPECT_EQ(edges->right, 8.5);
}

TEST(FillZoomGrid, AnyPointerPositionReadsNothingOutsideTheSet) {
  const auto set = MakeScanSet(5, 20, 20);
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  struct Case {
    int line, column;
    bool shows;
  } cases[] = {{INT_MAX, 0, false}, {INT_MIN, 0, false}, {2, INT_MAX, true}, {2, INT_MIN, true},
               {-3, 20, true},      {1000, 20, false},   {4, -1000, true}};
  for (const Case& c : cases) {
    const auto edges = FillZoomGrid(*set, c.line, c.column, 16, 16, grid, scratch);
    EXPECT_EQ(edges.has_value(), c.shows) << c.line << "," << c.column;
    if (c.column == INT_MAX || c.column == INT_MIN || c.column == -1000) {
      for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j) ASSERT_EQ(grid.At(k, j), 0);
    }
  }
  const CScanSet empty;
  EXPECT_FALSE(FillZoomGrid(empty, 0, 0, 16, 16, grid, scratch));
}

// Lines with fitted gains render only the samples the window needs; those without render whole. Both
// show the bytes of the whole row, wherever the pointer is and whatever the channel widths.
TEST(FillZoomGrid, CellsEqualTheWholeRowWithAndWithoutFittedGains) {
  const auto unfitted = MakeScanSet(12, 90, 60);
  const auto fitted = MakeScanSet(12, 90, 60);
  for (int i = 0; i < 12; ++i) {
    const ScanSamples samples = fitted->Samples(i);
    fitted->Line(i)->m_portGain = FitChannelGain(samples.Port());
    fitted->Line(i)->m_starboardGain = FitChannelGain(samples.Starboard());
  }
  ASSERT_EQ(unfitted->Line(0)->m_portGain.level, 0.0);
  CFEGrid<unsigned char> a, b;
  std::vector<uint8_t> scratch;
  for (int column : {-30, 0, 5, 44, 89, 90, 91, 120, 149, 170}) {
    FillZoomGrid(*unfitted, 6, column, 40, 8, a, scratch);
    FillZoomGrid(*fitted, 6, column, 40, 8, b, scratch);
    for (int k = 0; k < 8; ++k) {
      const int index = 6 + 4 - k;
      const std::vector<uint8_t> row = index < 12 ? Rendered(*fitted, index) : std::vector<uint8_t>();
      for (int j = 0; j < 40; ++j) {
        const int c = column - 20 + j;
        const int expected = c >= 0 && c < static_cast<int>(row.size()) ? row[static_cast<size_t>(c)] : 0;
        ASSERT_EQ(b.At(k, j), expected) << "column " << column << ", cell " << k << "," << j;
        ASSERT_EQ(a.At(k, j), expected) << "column " << column << ", cell " << k << "," << j;
      }
    }
  }
}

TEST(FillZoomGrid, StorageIsReusedWhileTheSizeStaysAndDroppedWhenEmpty) {
  const auto set = MakeScanSet(5, 20, 20);
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  FillZoomGrid(*set, 2, 20, 16, 8, grid, scratch);
  const unsigned char* cells = grid.m_cells.get();
  FillZoomGrid(*set, 100, 20, 16, 8, grid, scratch);  // the same size, on no line: all zero again
  EXPECT_EQ(grid.m_cells.get(), cells);
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 16; ++j) ASSERT_EQ(grid.At(k, j), 0);
  // A client smaller than 2 pixels: no cells at all.
  EXPECT_FALSE(FillZoomGrid(*set, 2, 20, 0, 8, grid, scratch));
  EXPECT_FALSE(grid.HasStorage());
}

TEST(ZoomGridToPixels, CellsTakeTheirColours) {
  const auto set = MakeScanSet(3, 4, 4);
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  FillZoomGrid(*set, 1, 4, 8, 4, grid, scratch);
  ArgbTable colors{};
  for (int i = 0; i < 256; ++i) colors[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
  std::vector<uint32_t> pixels(10 * 4);
  ZoomGridToPixels(grid, colors, pixels.data(), 10);
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 8; ++j) EXPECT_EQ(pixels[k * 10 + j], colors[grid.At(k, j)]);
}

TEST(EnlargeTwice, EvenPixelsCopyOddPixelsTakeTheMean) {
  // 2 x 2 source; each channel averaged on its own.
  const uint32_t a = 0xFF000000, b = 0xFF0204FE, c = 0xFF804020, d = 0xFFFFFFFF;
  const uint32_t source[] = {a, b, c, d};
  uint32_t target[5 * 5] = {};
  EnlargeTwice(source, 2, 2, 2, target, 4, 4, 5);
  const auto mean = [](uint32_t x, uint32_t y) {
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
      r |= ((((x >> shift) & 255) + ((y >> shift) & 255)) / 2) << shift;
    return r;
  };
  EXPECT_EQ(target[0], a);
  EXPECT_EQ(target[1], mean(a, b));
  EXPECT_EQ(target[2], b);
  EXPECT_EQ(target[3], b);  // the right edge repeats the last pixel
  EXPECT_EQ(target[5], mean(a, c));
  EXPECT_EQ(target[5 + 1], mean(mean(a, c), mean(b, d)));
  EXPECT_EQ(target[10 + 2], d);
  EXPECT_EQ(target[15 + 2], d);  // so does the bottom edge
  EXPECT_EQ(target[4], 0u);      // nothing is written beyond the width
}

// Every pixel of every size against the rule written out pixel by pixel: even pixels take source
// (min(x/2, cols-1), min(y/2, rows-1)), odd ones the per-channel mean with the next one down or right.
TEST(EnlargeTwice, EveryPixelFollowsTheRuleAtManySizes) {
  const auto mean = [](uint32_t x, uint32_t y) {
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8)
      r |= ((((x >> shift) & 255) + ((y >> shift) & 255)) / 2) << shift;
    return r;
  };
  for (int cols = 1; cols <= 13; ++cols) {
    for (int rows = 1; rows <= 3; ++rows) {
      std::vector<uint32_t> source(static_cast<size_t>(cols * rows));
      uint32_t seed = 7u * cols + rows;
      for (uint32_t& p : source) p = seed = seed * 1664525u + 1013904223u;
      const auto at = [&](int j, int k) {
        return source[static_cast<size_t>(std::min(k, rows - 1) * cols + std::min(j, cols - 1))];
      };
      const auto column = [&](int x, int k) {
        return x % 2 ? mean(at(x / 2, k), at(x / 2 + 1, k)) : at(x / 2, k);
      };
      for (int width : {2 * cols - 1, 2 * cols, 2 * cols + 3}) {
        const int height = 2 * rows + 1, stride = width + 2;
        std::vector<uint32_t> target(static_cast<size_t>(height * stride), 0xDEADBEEFu);
        EnlargeTwice(source.data(), cols, rows, cols, target.data(), width, height, stride);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            const int k = y / 2;
            const uint32_t expected = y % 2 ? (x % 2 ? mean(mean(at(x / 2, k), at(x / 2, k + 1)),
                                                            mean(at(x / 2 + 1, k), at(x / 2 + 1, k + 1)))
                                                     : mean(at(x / 2, k), at(x / 2, k + 1)))
                                            : column(x, k);
            ASSERT_EQ(target[static_cast<size_t>(y * stride + x)], expected)
                << cols << "x" << rows << " -> " << width << ": " << x << "," << y;
          }
          EXPECT_EQ(target[static_cast<size_t>(y * stride + width)], 0xDEADBEEFu) << "beyond the width";
        }
      }
    }
  }
}

TEST(EnlargeTwice, OddSizesAndEmptySourcesStayInside) {
  const uint32_t source[] = {1, 2, 3};
  uint32_t target[7 * 3] = {};
  EnlargeTwice(source, 3, 1, 3, target, 7, 3, 7);  // one more pixel and row than twice the source
  EXPECT_EQ(target[6], 3u);
  EXPECT_EQ(target[2 * 7 + 6], 3u);
  EnlargeTwice(source, 0, 0, 0, target, 7, 3, 7);  // nothing to enlarge
}
