// Printing from the scan view: the page of render/gui's PrintPage, centred on the line in the middle
// of the window or, in a window taller than the recording, on the middle of its lines.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>
#include <cmath>

#include "render/color_map.h"
#include "render/gui/print_page.h"
#include "scan/line_geometry.h"
#include "tests/support/view_test_support.h"

namespace {

const QRgb kBackground = qRgb(0, 255, 0);  // in no colour map, so every pixel drawn shows

class PrintPageTest : public ::testing::Test {
 protected:
  PrintPageTest() : m_palette(g_palette) { BuildColorMap(MAP_GRAY, g_palette); }
  ~PrintPageTest() override { g_palette = m_palette; }

  Palette m_palette;
};

// 500 lines about 6.4 m apart with a 200 m swath: about 46 lines fill a 4800 x 6600 page.
std::unique_ptr<CScanSet> MakeSurvey() { return MakeScanSet(500, 1000, 1000, 0.1f); }

// The view prints the page centred on the line in the middle of its window, wherever it is scrolled.
TEST_F(PrintPageTest, ViewPrintsAroundTheMiddleOfItsWindow) {
  const auto set = MakeSurvey();
  TestScanView view(set.get());
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QSize size(2400, 3300);
  for (int scroll : {0, 250}) {
    view.OnScrollBy(0, scroll - view.ScrollPosition().y());
    ASSERT_EQ(view.ScrollPosition().y(), scroll);
    const int centre =
        PrintCentreLine(set->LineCount(), scroll, view.viewport()->height(), view.RulerHeight());
    QImage printed(size, QImage::Format_RGB32), expected(size, QImage::Format_RGB32);
    printed.fill(kBackground);
    expected.fill(kBackground);
    QPainter viewPainter(&printed), pagePainter(&expected);
    EXPECT_TRUE(view.PrintPage(viewPainter));
    EXPECT_TRUE(PrintPage(pagePainter, *set, centre));
    viewPainter.end();
    pagePainter.end();
    EXPECT_EQ(printed, expected) << scroll;
  }
  TestScanView none;
  QImage page(size, QImage::Format_RGB32);
  QPainter painter(&page);
  EXPECT_FALSE(none.PrintPage(painter));
}

// A recording shorter than the window, in a row mode and in Fit All: the page holds fewer lines than the
// window shows and is centred on the middle of them, not on the empty rows below the oldest line.
TEST_F(PrintPageTest, ARecordingShorterThanTheWindowPrintsTheMiddleOfItsLines) {
  const auto set = MakeScanSet(100, 1000, 1000, 0.1f);
  const QSize size(2400, 3300);
  const int middle = (set->LineCount() - 1) / 2;
  const auto layout = ComputePrintLayout(*set, size.width(), size.height(), middle);
  ASSERT_TRUE(layout);
  ASSERT_LT(layout->linesPerPage, 60) << "the page must hold fewer lines than the window shows";
  EXPECT_NEAR(layout->first, set->LineCount() - 1 - layout->last, 1) << "as many lines left out at each end";
  for (const FitMode mode : {FIT_WIDTH, FIT_ALL}) {
    ViewHarness h(set.get(), 300, 400, mode);
    QImage printed(size, QImage::Format_RGB32), expected(size, QImage::Format_RGB32);
    printed.fill(kBackground);
    expected.fill(kBackground);
    QPainter viewPainter(&printed), pagePainter(&expected);
    EXPECT_TRUE(h.view.PrintPage(viewPainter));
    EXPECT_TRUE(PrintPage(pagePainter, *set, middle));
    viewPainter.end();
    pagePainter.end();
    EXPECT_EQ(printed, expected) << mode;
  }
}

// A recording shorter than a portrait page keeps the along-track scale its swath sets across the page:
// the strip ends where its track length ends, and the page below it stays blank.
TEST_F(PrintPageTest, AShortRecordingKeepsTheScaleAndLeavesTheRestBlank) {
  const auto set = MakeScanSet(20, 1000, 1000, 0.1f);  // about 120 m of track, 200 m of swath
  SpanSummary summary;
  ASSERT_TRUE(SummarizeSpan(*set, 0, set->LineCount() - 1, summary));
  const int m = 120, stripWidth = 2160;  // a 2400 x 3300 page
  const double metresPerPixel = (summary.maxPortExtent + summary.maxStarboardExtent) / stripWidth;
  const int stripHeight = static_cast<int>(std::lround(summary.trackLength / metresPerPixel));
  ASSERT_GT(stripHeight, 500);
  ASSERT_LT(stripHeight, 3300 - 2 * m - 500) << "the set must take well under a page";
  ViewHarness h(set.get(), 300, 400, FIT_WIDTH);
  QImage page(2400, 3300, QImage::Format_RGB32);
  page.fill(kBackground);
  QPainter painter(&page);
  ASSERT_TRUE(h.view.PrintPage(painter));
  painter.end();
  for (int x : {m, 1200, m + stripWidth - 1}) {
    int drawn = 0;
    for (int y = m; y < page.height(); ++y) {
      if (page.pixel(x, y) == kBackground) break;
      ++drawn;
    }
    EXPECT_EQ(drawn, stripHeight) << x;
    for (int y = m + stripHeight; y < page.height(); y += 7)
      ASSERT_EQ(page.pixel(x, y), kBackground) << x << "," << y;
  }
}

}  // namespace
