// Printing from the scan view: the page of render/gui's PrintPage, centred on the line in the middle
// of the window.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "render/color_map.h"
#include "render/gui/print_page.h"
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
    const int centre = PrintCentreLine(set->LineCount(), scroll, view.viewport()->height());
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

}  // namespace
