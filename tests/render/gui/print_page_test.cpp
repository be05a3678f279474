// The printed page: its geometry on a 4800 x 6600 device, lines per page and which lines it shows,
// the strip averaged down in bands, and what lands on the device.
#include "render/gui/print_page.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"
#include "render/gui/ruler.h"
#include "render/waterfall_image.h"
#include "scan/line_geometry.h"
#include "tests/support/scan_set_fixture.h"

namespace {

constexpr int kPageWidth = 4800, kPageHeight = 6600;
const QRgb kBackground = qRgb(0, 255, 0);  // in no colour map, so every pixel drawn shows
const QRgb kBand = qRgb(30, 30, 50);

class PrintPageTest : public ::testing::Test {
 protected:
  PrintPageTest() : m_palette(g_palette), m_length(g_displayFormats.length) {
    BuildColorMap(MAP_GRAY, g_palette);
  }
  ~PrintPageTest() override {
    g_palette = m_palette;
    g_displayFormats.length = m_length;
  }

  static QImage Page(const CScanSet& set, int centre, size_t bandBytes = kPrintStripBandBytes,
                     QSize size = QSize(kPageWidth, kPageHeight)) {
    QImage page(size, QImage::Format_RGB32);
    page.fill(kBackground);
    QPainter painter(&page);
    EXPECT_TRUE(PrintPage(painter, set, centre, bandBytes));
    return page;
  }

  Palette m_palette;
  LengthFormat m_length;
};

// 500 lines about 6.4 m apart with a 200 m swath: about 46 lines fill a 4800 x 6600 page.
std::unique_ptr<CScanSet> MakeSurvey() { return MakeScanSet(500, 1000, 1000, 0.1f); }

TEST_F(PrintPageTest, GeometryOnA4800By6600Device) {
  const auto set = MakeSurvey();
  const auto layout = ComputePrintLayout(*set, kPageWidth, kPageHeight, 0);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->margin, 240);
  EXPECT_EQ(layout->stripRect, QRect(QPoint(240, 240), QPoint(4559, 6359)));  // (240, 240) - (4560, 6360)
  EXPECT_EQ(layout->rulerImageSize, QSize(1080, 20));
  EXPECT_EQ(layout->rulerRect, QRect(QPoint(240, 160), QPoint(4559, 239)));  // (240, 160) - (4560, 240)
}

TEST_F(PrintPageTest, LinesPerPage) {
  struct Case {
    const char* what;
    int width, height, count;
    double track, swath;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"the worked example: trunc((6120 x 200 / 4320) / 2000 x 10000)", 4800, 6600, 10000, 2000, 200, 1416},
      {"no track length counts as count / 5 metres, here 2000 m", 4800, 6600, 10000, 0, 200, 1416},
      {"... which is capped at the whole set", 4800, 6600, 100, 0, 200, 100},
      {"no track length and fewer than 5 lines: the whole set", 4800, 6600, 4, 0, 200, 4},
      {"a swath of 0 still prints one line", 4800, 6600, 10000, 2000, 0, 1},
      {"a page with no room for lines prints one", 4800, 200, 10000, 2000, 200, 1},
      {"a scale that is not a number prints one", 4800, 6600, 10000, 2000, nan, 1},
      {"an enormous scale is capped without overflowing", 4800, 6600, 10000, 1e-300, 1e300, 10000},
      {"one line", 4800, 6600, 1, 2000, 200, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinesPerPage(c.width, c.height, c.count, c.track, c.swath), c.expected) << c.what;
}

TEST_F(PrintPageTest, WhichLinesThePageShows) {
  const auto set = MakeSurvey();
  const int count = set->LineCount();
  SpanSummary summary;
  ASSERT_TRUE(SummarizeSpan(*set, 0, count - 1, summary));
  const int n = LinesPerPage(kPageWidth, kPageHeight, count, summary.trackLength,
                             summary.maxPortExtent + summary.maxStarboardExtent);
  ASSERT_GT(n, 20);
  ASSERT_LT(n, 100);
  struct Case {
    const char* what;
    int scrollY, clientHeight;
    int first, last;
  };
  const int half = n / 2;
  const int middle = PrintCentreLine(count, 230, 100, kRulerBandHeight);  // a view in the middle of the set
  const Case cases[] = {
      {"view at the top: the newest line is the top row", 0, 40, count - 1 - 2 * half, count - 1},
      {"view in the middle: centred on its middle line", 230, 100, middle - half, middle + half},
      {"view at the bottom: the oldest line is the bottom row", count + 20 - 40, 40, 0, 2 * half},
      {"a window of only the ruler band at the bottom", count, 20, 0, 2 * half},
      {"the whole set in a taller window: the middle of its lines", 0, count + 300, (count - 1) / 2 - half,
       (count - 1) / 2 + half},
      {"one empty row below the oldest line is enough", 0, count + kRulerBandHeight + 1,
       (count - 1) / 2 - half, (count - 1) / 2 + half},
  };
  for (const Case& c : cases) {
    const auto layout = ComputePrintLayout(
        *set, kPageWidth, kPageHeight, PrintCentreLine(count, c.scrollY, c.clientHeight, kRulerBandHeight));
    ASSERT_TRUE(layout) << c.what;
    EXPECT_EQ(layout->linesPerPage, n) << c.what;
    EXPECT_EQ(layout->first, c.first) << c.what;
    EXPECT_EQ(layout->last, c.last) << c.what;
  }
  EXPECT_EQ(middle, (2 * (count - 230) - 1 - 100) / 2);
}

TEST_F(PrintPageTest, SetsWithoutAScaleOrSmallerThanAPagePrintWhole) {
  // Four lines at one position: no track length, and count / 5 = 0 as well.
  auto still = MakeScanSet(4, 50, 50);
  for (int i = 0; i < still->LineCount(); ++i) still->Line(i)->m_nav = {0.5, 0.2, 2.0f, 0.0f};
  // Twelve lines over a swath so wide that far more lines than the set would fit.
  auto wide = MakeScanSet(12, 5000, 5000, 10.0f);
  // The strip keeps the scale at which the widest swath fills the width: without a scale it fills the
  // page, the wide set takes its track length at that scale.
  SpanSummary summary;
  ASSERT_TRUE(SummarizeSpan(*wide, 0, wide->LineCount() - 1, summary));
  const double pixelsPerMetre = 4320.0 / (summary.maxPortExtent + summary.maxStarboardExtent);
  const int wideHeight = static_cast<int>(std::lround(summary.trackLength * pixelsPerMetre));
  ASSERT_GT(wideHeight, 0);
  ASSERT_LT(wideHeight, 6120);
  for (const auto& [set, height] : {std::pair{still.get(), 6120}, std::pair{wide.get(), wideHeight}}) {
    for (int centre : {-20, 0, set->LineCount() - 1, set->LineCount() + 30}) {
      const auto layout = ComputePrintLayout(*set, kPageWidth, kPageHeight, centre);
      ASSERT_TRUE(layout);
      EXPECT_EQ(layout->linesPerPage, set->LineCount());
      EXPECT_EQ(layout->first, 0);
      EXPECT_EQ(layout->last, set->LineCount() - 1);
      EXPECT_EQ(layout->stripRect, QRect(240, 240, 4320, height));
    }
  }
}

TEST_F(PrintPageTest, NothingToPrint) {
  CScanSet empty;
  EXPECT_FALSE(ComputePrintLayout(empty, kPageWidth, kPageHeight, 0));
  const auto set = MakeSurvey();
  EXPECT_FALSE(ComputePrintLayout(*set, 0, 0, 0));
  EXPECT_FALSE(ComputePrintLayout(*set, 100, 10, 0)) << "no room between the margins";
  QImage page(100, 100, QImage::Format_RGB32);
  page.fill(kBackground);
  QPainter painter(&page);
  EXPECT_FALSE(PrintPage(painter, empty, 0));
  painter.end();
  EXPECT_EQ(page.pixel(50, 50), kBackground);
}

// The strip averaged by area: every output pixel the mean of its own block of the full strip.
TEST_F(PrintPageTest, ReducedStripAveragesBlocksAndBandsChangeNothing) {
  const auto set = MakeScanSet(7, 5, 6);  // 11 columns, 7 rows
  CWaterfallImage full;
  ASSERT_TRUE(full.BuildStrip(*set, 0, 6));
  const CIndexedRaster& strip = full.Image();
  CIndexedRaster reduced;
  ASSERT_TRUE(BuildReducedStrip(*set, 0, 6, QSize(4, 3), reduced));
  ASSERT_EQ(reduced.Width(), 4);
  ASSERT_EQ(reduced.Height(), 3);
  const int columns[] = {0, 2, 5, 8, 11}, rows[] = {0, 2, 4, 7};  // x * 11 / 4 and y * 7 / 3
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      int sum = 0, pixels = 0;
      for (int sy = rows[y]; sy < rows[y + 1]; ++sy)
        for (int sx = columns[x]; sx < columns[x + 1]; ++sx, ++pixels) sum += strip.Pixel(sx, sy);
      EXPECT_EQ(reduced.Pixel(x, y), sum / pixels) << x << "," << y;
    }
  }
  // One line per band, and a budget smaller than one line, give the very same raster.
  for (size_t band : {size_t{11}, size_t{1}, size_t{30}}) {
    CIndexedRaster banded;
    ASSERT_TRUE(BuildReducedStrip(*set, 0, 6, QSize(4, 3), banded, band));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(banded.Pixel(x, y), reduced.Pixel(x, y)) << band;
  }
  // Not larger than the page: kept at full resolution.
  CIndexedRaster same;
  ASSERT_TRUE(BuildReducedStrip(*set, 0, 6, QSize(4800, 6600), same, 22));
  ASSERT_EQ(same.Width(), 11);
  ASSERT_EQ(same.Height(), 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) EXPECT_EQ(same.Pixel(x, y), strip.Pixel(x, y));
}

TEST_F(PrintPageTest, PageDrawsTheStripInsideTheMarginsAndTheRulerAboveIt) {
  const auto set = MakeSurvey();
  const int centre = PrintCentreLine(set->LineCount(), 0, 40, kRulerBandHeight);
  const QImage page = Page(*set, centre);
  const QRect strip(QPoint(240, 240), QPoint(4559, 6359));
  const QRect ruler(QPoint(240, 160), QPoint(4559, 239));
  // Blank outside, drawn inside, on every edge of both rectangles.
  for (int x : {0, 239, 240, 2400, 4559, 4560, 4799}) {
    for (int y : {0, 159, 160, 200, 239, 240, 3000, 6359, 6360, 6599}) {
      const bool inside = strip.contains(x, y) || ruler.contains(x, y);
      EXPECT_EQ(page.pixel(x, y) != kBackground, inside) << x << "," << y;
    }
  }
  // The ruler band's dark background at four times its size, over the whole strip width.
  int band = 0;
  for (int x = 240; x < 4560; ++x) band += page.pixel(x, 164) == kBand;
  EXPECT_GT(band, 4000);

  // The strip is exactly lines first..last, newest at the top, smoothly stretched over the rectangle.
  const auto layout = ComputePrintLayout(*set, kPageWidth, kPageHeight, centre);
  ASSERT_EQ(layout->last, set->LineCount() - 1);
  CWaterfallImage expected;
  ASSERT_TRUE(expected.BuildStrip(*set, layout->first, layout->last));
  const CIndexedRaster& raster = expected.Image();
  QImage image(raster.Bits(), raster.Width(), raster.Height(), raster.Stride(), QImage::Format_Indexed8);
  const ArgbTable& colors = raster.GetArgbColorTable();
  image.setColorTable(QList<QRgb>(colors.begin(), colors.end()));
  QImage reference(kPageWidth, kPageHeight, QImage::Format_RGB32);
  reference.fill(kBackground);
  {
    QPainter painter(&reference);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(strip, image);
  }
  EXPECT_EQ(page.copy(strip), reference.copy(strip));

  // Built in bands of one line it is the same page.
  EXPECT_EQ(Page(*set, centre, 1), page);
}

TEST_F(PrintPageTest, RulerFollowsTheLengthFormat) {
  // A smaller page than usual keeps the test quick: m = 120, the ruler image 540 x 20.
  const auto set = MakeSurvey();
  const QSize size(2400, 3300);
  const QRect ruler(120, 40, 2160, 80);
  g_displayFormats.length = LENGTH_METERS;
  const QImage metres = Page(*set, 0, kPrintStripBandBytes, size).copy(ruler);
  g_displayFormats.length = LENGTH_FEET;
  const QImage feet = Page(*set, 0, kPrintStripBandBytes, size).copy(ruler);
  EXPECT_NE(metres, feet);

  // The ruler image is the view's across-track ruler of the set's widest extents, four times as large.
  SpanSummary summary;
  ASSERT_TRUE(SummarizeSpan(*set, 0, set->LineCount() - 1, summary));
  QImage small(540, 20, QImage::Format_RGB32);
  {
    QPainter painter(&small);
    DrawAcrossTrackRuler(painter, small.rect(), -summary.maxPortExtent, summary.maxStarboardExtent);
  }
  QImage large(2160, 80, QImage::Format_RGB32);
  {
    QPainter painter(&large);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(large.rect(), small);
  }
  EXPECT_EQ(feet, large);
}

}  // namespace
