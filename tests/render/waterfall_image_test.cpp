/*
 * Tests for building an indexed waterfall raster from a scan set and for mapping pixels back to
 * scan lines. A scan set is laid out in an area inset 10 pixels on each side. The layout is either
 * one strip or several strips reading right to left, and each pixel row averages a window of
 * lines. `Build` draws all at once, while `BeginBuild` lays out the strips and `ContinueBuild`
 * then draws them, inline or through a row runner; both must give the same bytes. Other tests
 * cover `BuildStrip`, `LocatePoint`, the black background index, row alignment and
 * `RefreshColorTable`.
 */
#include "render/waterfall_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A line whose row column c shows value(c): gains fixed so that RenderLineRow passes samples through.
std::unique_ptr<CScanLine> MakeLine(int port, int starboard, const std::function<int(int)>& value) {
  // The test fills both channels through one row index c, so each test can state a line's content
  // by its row column alone.
  auto line = std::make_unique<CScanLine>();
  line->m_port.Resize(port);
  line->m_starboard.Resize(starboard);
  for (int c = 0; c < port + starboard; ++c) {
    const auto v = static_cast<uint8_t>(value(c));
    // Port samples are stored nearest the track first, so the row reads them reversed; with port =
    // 50, row column 0 is data[49] and column 49 is data[0].
    if (c < port)
      line->m_port.data[port - 1 - c] = v;
    else
      line->m_starboard.data[c - port] = v;
  }
  // Both channel gains are set alike, so neither side is fitted when the line is drawn.
  for (ChannelGain* gain : {&line->m_portGain, &line->m_starboardGain}) *gain = {0, 0.0, 255.0};
  return line;
}

// n lines of port + starboard samples, line i showing lineValue(i) in every column.
void FillSet(CScanSet& set, int n, int port, int starboard, const std::function<int(int)>& lineValue) {
  // The inner lambda captures i by reference, but MakeLine calls it before the loop moves on, so
  // each line gets its own value.
  for (int i = 0; i < n; ++i) set.Append(MakeLine(port, starboard, [&](int) { return lineValue(i); }));
  // Build scales the strip width from this recorded maximum; a later test shows a line wider than
  // it being cropped.
  set.m_maxSampleCount = port + starboard;
}

struct Rect {
  int left, top, right, bottom;
  // The defaulted equality lets EXPECT_EQ compare whole rectangles and print a mismatch.
  bool operator==(const Rect&) const = default;
};
Rect RectOf(const ScanRange& r) { return {r.rect.left, r.rect.top, r.rect.right, r.rect.bottom}; }

class WaterfallTest : public ::testing::Test {
 protected:
  // The palette is global state shared by every image, so each test starts from the same map.
  void SetUp() override { BuildColorMap(MAP_SEPIA, g_palette); }
  void TearDown() override { g_palette = m_saved; }

  CScanSet m_set;
  CWaterfallImage m_image;

 private:
  // This is initialised when the fixture is constructed, before SetUp replaces g_palette, so
  // TearDown restores the palette as it was before the test.
  Palette m_saved = g_palette;
};

}  // namespace

TEST_F(WaterfallTest, NarrowSetFillsTheAreaOneColumnPerPixel) {
  FillSet(m_set, 10, 50, 50, [](int i) { return 10 * i + 5; });
  // The area is 121 - 21 = 100 wide and 100 high, giving pixels 10..110. The width 100 * 100 / 10
  // = 1000 is more than the area, so the strip is limited to 100 columns.
  ASSERT_TRUE(m_image.Build(m_set, 121, 121));
  ASSERT_EQ(m_image.Ranges().size(), 1u);
  const ScanRange& r = m_image.Ranges()[0];
  EXPECT_EQ(r.firstLine, 0);
  EXPECT_EQ(r.lastLine, 9);
  EXPECT_EQ(r.sampleCount, 100);
  EXPECT_EQ(RectOf(r), (Rect{10, 10, 110, 110}));
  const CIndexedRaster& raster = m_image.Image();
  EXPECT_EQ(raster.Pixel(10, 110), 10);  // bottom row: lines 0 and 1
  EXPECT_EQ(raster.Pixel(109, 110), 10);
  EXPECT_EQ(raster.Pixel(50, 10), 95);  // top row: line 9 and two indices past the end repeating it
  EXPECT_EQ(raster.Pixel(9, 50), 0);    // margins stay black
  EXPECT_EQ(raster.Pixel(110, 50), 0);
  EXPECT_EQ(raster.Pixel(120, 120), 0);
}

TEST_F(WaterfallTest, StripWiderThanTheLineRepeatsColumns) {
  for (int i = 0; i < 10; ++i) m_set.Append(MakeLine(50, 50, [](int c) { return c; }));
  m_set.m_maxSampleCount = 100;
  // A 400-pixel strip over 100 columns repeats each column four times, so pixel x shows column x /
  // 4.
  ASSERT_TRUE(m_image.Build(m_set, 421, 121));
  ASSERT_EQ(m_image.Ranges().size(), 1u);
  EXPECT_EQ(RectOf(m_image.Ranges()[0]), (Rect{10, 10, 410, 110}));
  for (int x = 0; x < 400; ++x) ASSERT_EQ(m_image.Image().Pixel(10 + x, 60), x / 4) << x;
}

TEST_F(WaterfallTest, StripWidthFromTrackLength) {
  FillSet(m_set, 10, 50, 50, [](int) { return 100; });
  m_set.m_maxSwathWidth = 50.0;
  m_set.m_trackLength = 100.0;  // 100 rows over 100 m: one pixel is 1 m, so 50 m of swath is 50 pixels
  ASSERT_TRUE(m_image.Build(m_set, 121, 121));
  ASSERT_EQ(m_image.Ranges().size(), 1u);
  // The 50-pixel strip is centred in the 100-pixel area: 10 + (100 - 50) / 2 = 35.
  EXPECT_EQ(RectOf(m_image.Ranges()[0]), (Rect{35, 10, 85, 110}));
}

TEST_F(WaterfallTest, LongSetSplitsIntoColumnsReadingRightToLeft) {
  FillSet(m_set, 1000, 50, 50, [](int i) { return i % 256; });
  ASSERT_TRUE(m_image.Build(m_set, 421, 121));
  const auto& ranges = m_image.Ranges();
  ASSERT_EQ(ranges.size(), 4u);
  struct Expected {
    int first, last;
    Rect rect;
  } expected[] = {{749, 999, {43, 10, 81, 110}},
                  {499, 749, {138, 10, 176, 110}},
                  {249, 499, {243, 10, 281, 110}},
                  {0, 249, {337, 10, 377, 110}}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ranges[i].firstLine, expected[i].first);
    EXPECT_EQ(ranges[i].lastLine, expected[i].last);
    EXPECT_EQ(RectOf(ranges[i]), expected[i].rect);
  }
  // The first three strips are 39 pixels wide (one more than their rectangles), the last 40.
  EXPECT_NE(m_image.Image().Pixel(81, 60), 0);
  EXPECT_EQ(m_image.Image().Pixel(82, 60), 0);
  EXPECT_NE(m_image.Image().Pixel(376, 60), 0);
  EXPECT_EQ(m_image.Image().Pixel(377, 60), 0);

  // A rebuild starts a fresh list.
  m_image.DestroyBitmap();
  ASSERT_TRUE(m_image.Build(m_set, 421, 121));
  EXPECT_EQ(m_image.Ranges().size(), 4u);
}

TEST_F(WaterfallTest, RowWindowsOfManyLines) {
  auto value = [](int i) { return (i * 7) % 256; };
  FillSet(m_set, 1000, 50, 50, value);
  // The area height is 120 - 21 = 99, so there are 100 rows from y = 109 up to y = 10.
  ASSERT_TRUE(m_image.Build(m_set, 41, 120));  // area 20 x 99: 100 rows, one strip 9 wide
  ASSERT_EQ(m_image.Ranges().size(), 1u);
  const int x = m_image.Ranges()[0].rect.left;
  for (int k = 0; k < 100; ++k) {
    int sum = 0;
    for (int i = 10 * k; i <= 10 * k + 11; ++i) sum += value(std::min(i, 999));  // 1000, 1001 repeat 999
    ASSERT_EQ(m_image.Image().Pixel(x, 109 - k), sum / 12) << "row " << k;
  }
}

TEST_F(WaterfallTest, RowWindowsOfFewLines) {
  FillSet(m_set, 10, 50, 50, [](int i) { return 10 * i + 5; });
  ASSERT_TRUE(m_image.Build(m_set, 121, 120));  // 100 rows for 10 lines
  const CIndexedRaster& raster = m_image.Image();
  for (int k = 0; k <= 8; ++k) EXPECT_EQ(raster.Pixel(60, 109 - k), (5 + 15) / 2) << k;
  EXPECT_EQ(raster.Pixel(60, 109 - 9), (5 + 15 + 25) / 3);
  EXPECT_EQ(raster.Pixel(60, 109 - 10), (15 + 25) / 2);
}

TEST_F(WaterfallTest, LineOfAnotherWidthCountsThePreviousLineAgain) {
  for (int i = 0; i < 10; ++i)
    m_set.Append(i == 1 ? MakeLine(40, 40, [](int) { return 200; })
                        : MakeLine(50, 50, [i](int) { return 10 * i + 5; }));
  m_set.m_maxSampleCount = 100;
  ASSERT_TRUE(m_image.Build(m_set, 121, 120));
  const CIndexedRaster& raster = m_image.Image();
  EXPECT_EQ(raster.Pixel(60, 109), 5);                     // lines 0, 0
  EXPECT_EQ(raster.Pixel(60, 109 - 9), (5 + 5 + 25) / 3);  // lines 0, 0, 2
  EXPECT_EQ(raster.Pixel(60, 109 - 10), 200);              // line 1 is the reference: 1, 1
}

TEST_F(WaterfallTest, ColumnRunsWhenTheStripIsNarrowerThanTheLine) {
  for (int i = 0; i < 50; ++i) m_set.Append(MakeLine(5, 5, [](int c) { return 20 * c; }));
  m_set.m_maxSampleCount = 10;
  // Here Wa = 29 - 21 = 8, so the 4-pixel strip starts at 10 + (8 - 4) / 2 = 12. At 2.5 columns
  // per pixel, the runs are columns 0-1, 2-4, 5-6 and 7-9.
  ASSERT_TRUE(m_image.Build(m_set, 29, 41));  // Ha = 20: w = 10 * 20 / 50 = 4, M = 2.5
  ASSERT_EQ(m_image.Ranges().size(), 1u);
  EXPECT_EQ(RectOf(m_image.Ranges()[0]), (Rect{12, 10, 16, 30}));
  const int runs[] = {(0 + 20) / 2, (40 + 60 + 80) / 3, (100 + 120) / 2, (140 + 160 + 180) / 3};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(m_image.Image().Pixel(12 + x, 20), runs[x]) << x;
}

TEST_F(WaterfallTest, LocatePointWithinTheStrips) {
  FillSet(m_set, 1000, 50, 50, [](int) { return 1; });
  ASSERT_TRUE(m_image.Build(m_set, 421, 121));
  struct Case {
    int x, y;
    bool found;
    int line, column;
  } cases[] = {
      {43, 10, true, 999, 0},    // top-left of the first strip
      {80, 10, true, 999, 97},   // trunc(37 / 38 * 100)
      {62, 109, true, 752, 50},  // last row inside: 999 - trunc(99 / 100 * 250)
      {62, 110, false, -7, -7},  // the bottom edge is outside
      {81, 50, false, -7, -7},   // the right edge is outside
      {337, 109, true, 3, 0},    // 249 - trunc(0.99 * 249)
      {376, 10, true, 249, 97},  // trunc(39 / 40 * 100)
      {9, 9, false, -7, -7},
  };
  for (const Case& c : cases) {
    int line = -7, column = -7;
    // On a miss the output arguments keep their -7, which shows LocatePoint writes them only on a
    // hit.
    EXPECT_EQ(m_image.LocatePoint(c.x, c.y, line, column), c.found) << c.x << "," << c.y;
    EXPECT_EQ(line, c.line) << c.x << "," << c.y;
    EXPECT_EQ(column, c.column) << c.x << "," << c.y;
  }
}

TEST_F(WaterfallTest, NothingToDrawLeavesABlackRasterAndNoStrips) {
  struct Case {
    const char* what;
    int lines, width, height;
  } cases[] = {
      {"empty set", 0, 100, 100},
      {"too narrow for the margins", 10, 21, 100},
      {"too low for the margins", 10, 100, 21},
      {"one pixel", 10, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScanSet set;
    FillSet(set, c.lines, 50, 50, [](int) { return 255; });
    CWaterfallImage image;
    // Build still succeeds when there is nothing to draw: any ranges it returns are empty and
    // every pixel is the background.
    ASSERT_TRUE(image.Build(set, c.width, c.height));
    for (const ScanRange& r : image.Ranges())
      EXPECT_TRUE(r.rect.right <= r.rect.left || r.rect.bottom <= r.rect.top);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) ASSERT_EQ(image.Image().Pixel(x, y), 0) << x << "," << y;
    int line = 0, column = 0;
    EXPECT_FALSE(image.LocatePoint(c.width / 2, c.height / 2, line, column));
  }
  CWaterfallImage none;
  // A zero width gives no raster at all, which is the one failing case here.
  EXPECT_FALSE(none.Build(m_set, 0, 10));
  EXPECT_FALSE(none.HasBitmap());
}

TEST_F(WaterfallTest, BlackFillUsesTheNearestEntryToBlack) {
  struct Case {
    int map;
    int index;
  } cases[] = {{MAP_MUD, 0}, {MAP_HOT, 0}, {MAP_JET, 0}, {MAP_INVERTED_GRAY, 254}, {MAP_DEPTH_1, 0}};
  for (const Case& c : cases) {
    BuildColorMap(c.map, g_palette);
    EXPECT_EQ(CWaterfallImage::BlackIndex(PaletteToColorTable(g_palette)), c.index) << ColorMapName(c.map);
    CWaterfallImage image;
    // An empty set draws nothing, so pixel (0, 0) shows the background index chosen for the
    // current map.
    ASSERT_TRUE(image.Build(m_set, 30, 30));
    EXPECT_EQ(image.Image().Pixel(0, 0), c.index);
  }
}

TEST_F(WaterfallTest, RasterRowsAreFourByteAligned) {
  for (const int width : {1, 2, 3, 4, 5, 421}) {
    CWaterfallImage image;
    ASSERT_TRUE(image.Build(m_set, width, 3));
    EXPECT_EQ(image.Image().Stride() % 4, 0);
    EXPECT_GE(image.Image().Stride(), width);
    // Both the row stride and the start of the pixel buffer are checked, for every width from 1 to
    // 5 and at 421.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.Image().Bits()) % 4, 0u);
  }
}

// A pixel averaging more than 2^31 / 255 bytes overflowed 32-bit sums and came out dark.
TEST_F(WaterfallTest, SumsOfVeryManyBytesDoNotOverflow) {
  FillSet(m_set, 4200, 2100, 2100, [](int) { return 255; });
  // Each pixel sums 2101 * 4200 * 255 = 2,250,171,000 bytes, which is more than 2^31 - 1.
  ASSERT_TRUE(m_image.Build(m_set, 22, 22));  // Ha = 1, w = 1: 2101 lines x 4200 columns per pixel
  ASSERT_EQ(m_image.Ranges().size(), 1u);
  EXPECT_EQ(m_image.Image().Pixel(10, 10), 255);
  EXPECT_EQ(m_image.Image().Pixel(10, 11), 255);
}

TEST_F(WaterfallTest, StripCentresEveryLineAtFullResolution) {
  m_set.Append(MakeLine(50, 50, [](int c) { return c + 1; }));
  m_set.Append(MakeLine(40, 40, [](int c) { return 100 + c; }));
  m_set.Append(MakeLine(60, 60, [](int c) { return c; }));  // wider than the recorded maximum
  m_set.m_maxSampleCount = 100;
  // Five rows run from index 3 at the top down to -1 at the bottom, and the raster is
  // m_maxSampleCount wide.
  ASSERT_TRUE(m_image.BuildStrip(m_set, -1, 3));  // rows for -1 and 3 stay background
  const CIndexedRaster& raster = m_image.Image();
  ASSERT_EQ(raster.Width(), 100);
  ASSERT_EQ(raster.Height(), 5);
  for (int x = 0; x < 100; ++x) {
    EXPECT_EQ(raster.Pixel(x, 0), 0);                               // index 3
    EXPECT_EQ(raster.Pixel(x, 1), 10 + x);                          // line 2: its middle 100 columns
    EXPECT_EQ(raster.Pixel(x, 2), x >= 10 && x < 90 ? 90 + x : 0);  // line 1 at columns 10..89
    EXPECT_EQ(raster.Pixel(x, 3), x + 1);                           // line 0
    EXPECT_EQ(raster.Pixel(x, 4), 0);                               // index -1
  }
  CWaterfallImage empty;
  // A range whose last index comes before its first builds nothing.
  EXPECT_FALSE(empty.BuildStrip(m_set, 3, 2));
}

TEST_F(WaterfallTest, RefreshColorTableKeepsThePixels) {
  FillSet(m_set, 10, 50, 50, [](int i) { return 10 * i + 5; });
  ASSERT_TRUE(m_image.Build(m_set, 121, 121));
  EXPECT_EQ(m_image.Image().GetArgbColorTable()[0], 0xFF000000u);
  BuildColorMap(MAP_INVERTED_GRAY, g_palette);
  // Only the colour table changes. The pixel indices and the ranges are kept, which the following
  // checks confirm.
  m_image.RefreshColorTable();
  const CIndexedRaster& raster = m_image.Image();
  EXPECT_EQ(raster.Pixel(0, 0), 0);
  EXPECT_EQ(raster.GetArgbColorTable()[0], 0xFFFFFFFFu);  // the background now shows white
  EXPECT_EQ(raster.GetColorTable()[0].red, 255);
  EXPECT_EQ(raster.Pixel(10, 110), 10);
  EXPECT_EQ(m_image.Ranges().size(), 1u);
}

TEST_F(WaterfallTest, BuildInStepsOverThreadsEqualsBuildInOneGo) {
  // Lines of varied content and the odd line of another width, split into columns, with gains left
  // to fit so that every thread fits its own.
  for (int i = 0; i < 3000; ++i) {
    const int starboard = i % 97 == 5 ? 30 : 60;
    auto line = MakeLine(60, starboard, [&](int c) { return (i * 13 + c * 7) % 251 + (c % 5 == 0 ? 4 : 0); });
    // The lines reset here have their gains fitted while they are drawn, which with the runner
    // happens on each worker thread.
    if (i % 3 == 0) line->m_portGain = line->m_starboardGain = ChannelGain{};
    m_set.Append(std::move(line));
  }
  m_set.m_maxSampleCount = 120;
  CWaterfallImage reference;
  ASSERT_TRUE(reference.Build(m_set, 421, 221));
  ASSERT_GT(reference.Ranges().size(), 1u);

  // Three threads, each drawing a third of every batch.
  const CWaterfallImage::RowRunner runner = [](int count, const std::function<void(int, int, int)>& work) {
    std::vector<std::thread> threads;
    for (int slot = 0; slot < 3; ++slot)
      threads.emplace_back([&, slot] { work(count * slot / 3, count * (slot + 1) / 3, slot); });
    for (std::thread& t : threads) t.join();
  };
  for (const bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "three threads" : "one thread");
    ASSERT_TRUE(m_image.BeginBuild(m_set, 421, 221));
    EXPECT_EQ(m_image.Ranges().size(), reference.Ranges().size()) << "laid out before anything is drawn";
    int steps = 0;
    // A deadline of now gives each call as little time as possible, so the build has to take more
    // than one step.
    while (!m_image.ContinueBuild(m_set, std::chrono::steady_clock::now(), threads ? runner : nullptr, 3)) {
      EXPECT_TRUE(m_image.BuildPending());
      ++steps;
    }
    EXPECT_GT(steps, 1);
    EXPECT_FALSE(m_image.BuildPending());
    const CIndexedRaster& got = m_image.Image();
    for (int y = 0; y < got.Height(); ++y)
      ASSERT_EQ(std::memcmp(got.Row(y), reference.Image().Row(y), static_cast<size_t>(got.Width())), 0) << y;
  }

  // Dropped part-way: nothing is left to draw.
  ASSERT_TRUE(m_image.BeginBuild(m_set, 421, 221));
  // After BeginBuild, one step against an expired deadline is not enough to finish.
  EXPECT_FALSE(m_image.ContinueBuild(m_set, std::chrono::steady_clock::now()));
  m_image.DestroyBitmap();
  EXPECT_FALSE(m_image.BuildPending());
  // Once DestroyBitmap has dropped the pending build, ContinueBuild reports it is done straight
  // away.
  EXPECT_TRUE(m_image.ContinueBuild(m_set, std::chrono::steady_clock::now()));
}
