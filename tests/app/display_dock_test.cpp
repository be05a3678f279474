#include "app/display_dock.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/settings_profile.h"
#include "tests/support/app_test_support.h"
#include "tests/support/scan_set_fixture.h"
#include "tests/support/view_test_support.h"
#include "view/zoom_wnd.h"

namespace {

double MeanGrey(const QImage& image) {
  double sum = 0.0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
  return sum / (image.width() * image.height());
}

QImage PrintedPage(const CScanView& view) {
  QImage page(400, 560, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  EXPECT_TRUE(view.PrintPage(painter));
  return page;
}

// The magnifier's cells round a point of the window, pressed in zoom mode.
std::vector<unsigned char> MagnifiedCells(ViewHarness& h, QPoint point) {
  h.view.SetMode(MODE_ZOOM);
  h.Press(point);
  std::vector<unsigned char> cells;
  const CFEGrid<unsigned char>& grid = h.view.ZoomWnd()->Grid();
  for (int r = 0; r < grid.m_height; ++r)
    for (int c = 0; c < grid.m_width; ++c) cells.push_back(grid.At(r, c));
  h.Release(point);
  return cells;
}

// Settings in a fresh folder, read and written through the viewer's own store.
class DisplayDockTest : public ::testing::Test {
 protected:
  DisplayDockTest() { CScanView::SetProfile(&m_profile); }
  ~DisplayDockTest() override { CScanView::SetProfile(nullptr); }

  TempSettings m_settings;
  CSettingsProfile m_profile;
};

// Every picture of the window follows the controls (the rows in each fit mode, the magnifier, the
// printed page), and Reset gives back exactly the picture the window had.
TEST_F(DisplayDockTest, ControlsChangeEveryPictureAndResetGivesItBack) {
  const auto set = MakeScanSet(60, 80, 80);
  for (const FitMode mode : {FIT_WIDTH, FIT_ALL, FIT_ACTUAL_SIZE}) {
    SCOPED_TRACE(mode);
    ViewHarness h(set.get(), 300, 200, mode);
    CDisplayDock dock;
    dock.SetView(&h.view);
    const QImage before = Shot(h.view);
    const QImage pageBefore = PrintedPage(h.view);
    const QPoint centre(150, h.view.RulerHeight() + 20);  // over a line in every mode
    // The magnifier shows single lines, so it opens in the modes that draw one row per line.
    const bool magnifies = mode != FIT_ALL;
    const auto cellsBefore = magnifies ? MagnifiedCells(h, centre) : std::vector<unsigned char>{};

    dock.BrightnessSlider()->setValue(40);
    EXPECT_EQ(h.view.GetDisplaySettings().brightness, 40);
    EXPECT_GT(MeanGrey(Shot(h.view)), MeanGrey(before) + 10.0);
    EXPECT_GT(MeanGrey(PrintedPage(h.view)), MeanGrey(pageBefore));
    if (magnifies) {
      const auto cellsAfter = MagnifiedCells(h, centre);
      ASSERT_EQ(cellsAfter.size(), cellsBefore.size());
      ASSERT_FALSE(cellsAfter.empty());
      for (size_t i = 0; i < cellsAfter.size(); ++i) ASSERT_GE(cellsAfter[i], cellsBefore[i]) << i;
      EXPECT_NE(cellsAfter, cellsBefore);
    }

    dock.findChild<QPushButton*>()->click();
    EXPECT_TRUE(h.view.GetDisplaySettings().IsNeutral());
    EXPECT_EQ(Shot(h.view), before);
    EXPECT_EQ(PrintedPage(h.view), pageBefore);
    if (magnifies) {
      EXPECT_EQ(MagnifiedCells(h, centre), cellsBefore);
    }
  }
}

// A window keeps its own settings, and the dock shows those of the window in front.
TEST_F(DisplayDockTest, FollowsTheWindowInFront) {
  const auto set = MakeScanSet(20, 40, 40);
  TestScanView first(set.get()), second(set.get());
  CDisplayDock dock;
  dock.SetView(&first);
  dock.ContrastSlider()->setValue(-30);
  dock.NormaliseBox()->setChecked(true);
  dock.SetView(&second);
  EXPECT_EQ(dock.ContrastSlider()->value(), 0);
  EXPECT_FALSE(dock.NormaliseBox()->isChecked());
  EXPECT_TRUE(second.GetDisplaySettings().IsNeutral());
  dock.SetView(&first);
  EXPECT_EQ(dock.ContrastSlider()->value(), -30);
  EXPECT_TRUE(dock.NormaliseBox()->isChecked());
  dock.SetView(nullptr);
  EXPECT_FALSE(dock.widget()->isEnabled());
}

// The settings last changed are stored and the next window starts with them; values a hand-edited
// file holds out of range are brought into it.
TEST_F(DisplayDockTest, NextWindowStartsWithTheStoredSettings) {
  const auto set = MakeScanSet(20, 40, 40);
  {
    TestScanView view(set.get());
    view.LoadViewSettings();
    CDisplayDock dock;
    dock.SetView(&view);
    dock.BrightnessSlider()->setValue(25);
    dock.GammaSlider()->setValue(30);  // 10^0.3
    dock.HideWaterColumnBox()->setChecked(true);
  }
  TestScanView next(set.get());
  next.LoadViewSettings();
  EXPECT_EQ(next.GetDisplaySettings().brightness, 25);
  EXPECT_DOUBLE_EQ(next.GetDisplaySettings().gamma, 2.0);
  EXPECT_TRUE(next.GetDisplaySettings().hideWaterColumn);
  EXPECT_FALSE(next.GetDisplaySettings().normalise);

  m_profile.WriteInt("Display", "Brightness", 500);
  m_profile.WriteInt("Display", "Gamma", 0);
  TestScanView edited(set.get());
  edited.LoadViewSettings();
  EXPECT_EQ(edited.GetDisplaySettings().brightness, 100);
  EXPECT_DOUBLE_EQ(edited.GetDisplaySettings().gamma, 0.1);
}

}  // namespace
