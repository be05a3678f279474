// The scan view's arithmetic: row layout, columns, extents, steps and the Fit All point scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "view/row_painter.h"
#include "view/scan_geometry.h"

namespace {

TEST(ScanGeometry, RowsRunFromNewestUnderTheBandToOldest) {
  // One line: the ruler band takes scroll-area rows 0..19 and the line is row 20.
  EXPECT_EQ(LineIndexAtRow(1, 20, 20), 0);
  EXPECT_EQ(LineIndexAtRow(1, 20, 19), 1);  // band row: past the newest line
  EXPECT_EQ(LineIndexAtRow(1, 20, 21), -1);
  EXPECT_EQ(LineIndexAtRow(500, 20, 20), 499);
  EXPECT_EQ(LineIndexAtRow(500, 20, 519), 0);
  for (int index : {0, 1, 250, 499})
    EXPECT_EQ(LineIndexAtRow(500, 20, RowOfLineIndex(500, 20, index)), index);
}

TEST(ScanGeometry, FitWidthColumnsStretchTheRowOverTheClient) {
  struct Case {
    int x, width, n, column;
  } cases[] = {
      {0, 800, 2000, 0},      {400, 800, 2000, 1000}, {799, 800, 2000, 1997}, {-1, 800, 2000, -2},
      {800, 800, 2000, 2000}, {3, 1000, 10, 0},       {150, 1000, 10, 1},  // 0.15 x 10 truncates to 1
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitWidthColumn(c.x, c.width, c.n), c.column) << c.x << " of " << c.width;
  EXPECT_EQ(FitWidthColumn(10, 0, 100), 0);  // an empty client has no width to divide by
}

TEST(ScanGeometry, ActualSizeRowsNarrowerThanTheClientAreCentred) {
  EXPECT_EQ(RowLeftEdge(600, 800), 100);
  EXPECT_EQ(RowLeftEdge(601, 800), 99);  // (800 - 601) / 2 truncates
  EXPECT_EQ(RowLeftEdge(800, 800), 0);
  EXPECT_EQ(RowLeftEdge(2000, 800), 0);
  EXPECT_EQ(RowLeftEdge(0, 800), 400);
}

TEST(ScanGeometry, ExtentsFollowTheFitMode) {
  struct Case {
    FitMode mode;
    int width, height;
  } cases[] = {{FIT_ALL, 0, 0}, {FIT_WIDTH, 783, 1020}, {FIT_ACTUAL_SIZE, 2000, 1020}};
  for (const Case& c : cases) {
    const ScrollExtents e = ComputeScrollExtents(c.mode, 1000, 2000, 783, 20);
    EXPECT_EQ(e.width, c.width) << c.mode;
    EXPECT_EQ(e.height, c.height) << c.mode;
  }
  EXPECT_EQ(ComputeScrollExtents(FIT_WIDTH, 1, 10, 800, 20).height, 21);
}

// On 200,000 lines one arrow press used to move 2,000 lines and one wheel notch 6,000.
TEST(ScanGeometry, PageIsATenthOfTheTotalButNeverMoreThanAWindow) {
  struct Case {
    int total, window, page, line;
  } cases[] = {
      {10020, 20000, 1002, 100},
      {1020, 580, 102, 10},
      {120, 580, 12, 1},
      {99, 580, 9, 1},
      {21, 580, 2, 1},
      {0, 580, 1, 1},
      {10020, 0, 1002, 100},        // no window yet: no cap
      {79 + 20, 580, 9, 1},         // 79 lines
      {5000 + 20, 580, 502, 50},    // under ten windows
      {5800, 580, 580, 58},         // exactly ten windows
      {200000 + 20, 580, 580, 58},  // capped
      {200000 + 20, 5, 5, 1},       // a tiny window
  };
  for (const Case& c : cases) {
    const ScrollSteps s = ComputeScrollSteps(c.total, c.window);
    EXPECT_EQ(s.page, c.page) << c.total << " in " << c.window;
    EXPECT_EQ(s.line, c.line) << c.total << " in " << c.window;
  }
  EXPECT_EQ(ScrollLimit(1020, 600), 420);
  EXPECT_EQ(ScrollLimit(500, 600), 0);
}

TEST(ScanGeometry, FitAllPointsAreScaledOnlyWhenTheSizesDiffer) {
  int x = -1, y = -1;
  ASSERT_TRUE(ScaleClientToImage(600, 300, 1000, 600, 1000, 600, x, y));
  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 300);
  // The window grew to 1200 x 600 since the image was built.
  ASSERT_TRUE(ScaleClientToImage(600, 300, 1200, 600, 1000, 600, x, y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 300);
  ASSERT_TRUE(ScaleClientToImage(7, 5, 3, 3, 2, 2, x, y));  // product first: 7 x 2 / 3 = 4
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 3);
  EXPECT_FALSE(ScaleClientToImage(5, 5, 0, 600, 1000, 600, x, y));
}

// A colour table whose entry v is the grey v, so averages can be read back from the blue byte.
struct GreyTable {
  PixelTable colors;
  GreyTable() {
    for (uint32_t v = 0; v < 256; ++v) colors[v] = 0xFF000000u | (v << 16) | (v << 8) | v;
  }
};

TEST(RowStretcher, NarrowingAveragesDisjointRunsOfColumns) {
  const GreyTable grey;
  const uint8_t row[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  CRowStretcher stretcher;
  stretcher.Prepare(10, 4);  // runs 0..1, 2..4, 5..6, 7..9
  uint32_t out[4] = {};
  stretcher.Stretch(row, grey.colors, 0, 4, out);
  const uint32_t expected[4] = {5, 30, 55, 80};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out[x] & 0xFF, expected[x]) << x;
  // A window of the destination: pixels 2..3 only.
  uint32_t part[2] = {};
  stretcher.Stretch(row, grey.colors, 2, 2, part);
  EXPECT_EQ(part[0], out[2]);
  EXPECT_EQ(part[1], out[3]);
}

TEST(RowStretcher, WideningRepeatsColumnsAndReachesTheLastOne) {
  const GreyTable grey;
  const uint8_t row[3] = {7, 8, 9};
  CRowStretcher stretcher;
  stretcher.Prepare(3, 7);
  uint32_t out[7] = {};
  stretcher.Stretch(row, grey.colors, 0, 7, out);
  const uint32_t expected[7] = {7, 7, 7, 8, 8, 9, 9};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(out[x] & 0xFF, expected[x]) << x;
  // Pixels beyond the destination width are not written.
  uint32_t beyond[3] = {1, 1, 1};
  stretcher.Stretch(row, grey.colors, 6, 3, beyond);
  EXPECT_EQ(beyond[0] & 0xFF, 9u);
  EXPECT_EQ(beyond[1], 1u);
}

TEST(RowPixels, ActualSizeCopiesOnlyTheColumnsInsideTheWindow) {
  const GreyTable grey;
  const uint8_t row[4] = {1, 2, 3, 4};
  uint32_t out[6] = {};
  CopyRowPixels(row, 4, grey.colors, 3, 0, 6, out);  // row at x 3..6, window x 0..5
  const uint32_t expected[6] = {0, 0, 0, 1, 2, 3};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(out[x] & 0xFF, expected[x]) << x;
  uint32_t scrolled[2] = {};
  CopyRowPixels(row, 4, grey.colors, 0, 2, 2, scrolled);  // scrolled right by two columns
  EXPECT_EQ(scrolled[0] & 0xFF, 3u);
  EXPECT_EQ(scrolled[1] & 0xFF, 4u);
}

// The straightforward stretch: every pixel adds up the channels of its run of columns one by one.
std::vector<uint32_t> StretchOneByOne(const std::vector<uint8_t>& row, const PixelTable& colors, int W) {
  const int n = static_cast<int>(row.size());
  std::vector<uint32_t> out(static_cast<size_t>(W));
  for (int x = 0; x < W; ++x) {
    const int s0 = std::min(static_cast<int>(int64_t{x} * n / W), n - 1);
    const int s1 = std::max(s0, static_cast<int>(int64_t{x + 1} * n / W) - 1);
    if (s0 == s1) {
      out[x] = colors[row[s0]];
      continue;
    }
    uint32_t red = 0, green = 0, blue = 0;
    for (int s = s0; s <= s1; ++s) {
      red += (colors[row[s]] >> 16) & 0xFF;
      green += (colors[row[s]] >> 8) & 0xFF;
      blue += colors[row[s]] & 0xFF;
    }
    const uint32_t k = static_cast<uint32_t>(s1 - s0 + 1);
    out[x] = 0xFF000000u | ((red / k) << 16) | ((green / k) << 8) | (blue / k);
  }
  return out;
}

TEST(RowStretcher, EqualsAveragingEachRunOneByOne) {
  std::mt19937 random(11);
  PixelTable colors;
  for (uint32_t& c : colors) c = random();  // any colours, any alpha
  // Narrowing by less than two, by exactly two and by more; widening; equal widths; odd sizes.
  const int sizes[][2] = {{2000, 1920}, {2000, 1000}, {2001, 1000}, {2000, 999}, {4000, 1920}, {1000, 1920},
                          {1920, 1920}, {1, 7},       {7, 1},       {3, 2},      {5, 3},       {257, 256}};
  for (const auto& [n, W] : sizes) {
    SCOPED_TRACE(std::to_string(n) + " columns into " + std::to_string(W) + " pixels");
    std::vector<uint8_t> row(static_cast<size_t>(n));
    for (uint8_t& b : row) b = static_cast<uint8_t>(random());
    CRowStretcher stretcher;
    stretcher.Prepare(n, W);
    std::vector<uint32_t> out(static_cast<size_t>(W));
    stretcher.Stretch(row.data(), colors, 0, W, out.data());
    ASSERT_EQ(out, StretchOneByOne(row, colors, W));
    // A window of the destination gives the same pixels.
    const int first = W / 3, count = W - W / 3;
    std::vector<uint32_t> part(static_cast<size_t>(count));
    stretcher.Stretch(row.data(), colors, first, count, part.data());
    ASSERT_TRUE(std::equal(part.begin(), part.end(), out.begin() + first));
  }
}

}  // namespace
