// CScanView as a widget: hit tests per fit mode, scrolling and its clamping, the wheel, fit-mode
// switching and what a mouse move reports.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

#include "scan/line_geometry.h"
#include "tests/support/view_test_support.h"
#include "view/extent_scroll_bar.h"

namespace {

TEST(ScanViewHitTest, NoSetMeansNoLine) {
  ViewHarness h(nullptr, 400, 300);
  EXPECT_FALSE(h.view.HitTest({10, 50}));
  EXPECT_FALSE(h.view.HitPosition({10, 50}));
}

TEST(ScanViewHitTest, OneLineLiesRightUnderTheRulerBand) {
  const auto set = MakeScanSet(1, 100, 100);
  ViewHarness h(set.get(), 400, 300);
  EXPECT_EQ(h.view.verticalScrollBar()->maximum(), 0);  // 21 rows fit
  const auto hit = h.view.HitTest({0, 20});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->line, 0);
  EXPECT_FALSE(h.view.HitTest({0, 19}));
  EXPECT_FALSE(h.view.HitTest({0, 21}));
}

TEST(ScanViewHitTest, FitWidthStretchesEveryRowOverTheClient) {
  const auto set = MakeScanSet(50, 1000, 1000);
  ViewHarness h(set.get(), 800, 400);
  struct Case {
    int x, column;
  } cases[] = {{0, 0}, {400, 1000}, {799, 1997}};
  for (const Case& c : cases) {
    const auto hit = h.view.HitTest({c.x, 20});
    ASSERT_TRUE(hit) << c.x;
    EXPECT_EQ(hit->line, 49);
    EXPECT_EQ(hit->column, c.column) << c.x;
  }
  EXPECT_EQ(h.view.HitTest({0, 69})->line, 0);  // the oldest line, 49 rows further down
  EXPECT_FALSE(h.view.HitTest({0, 70}));
}

TEST(ScanViewHitTest, ActualSizeCentresNarrowRowsAndFollowsTheHorizontalScroll) {
  auto set = MakeScanSet(40, 300, 300);
  auto wide = MakeScanSet(1, 1000, 1000);
  auto newest = std::make_unique<CScanLine>(*wide->Line(0));  // the newest line is 2 x 1000 samples
  const ScanSamples samples = wide->Samples(0);
  newest->m_port.Resize(1000);
  newest->m_starboard.Resize(1000);
  std::ranges::copy(samples.Port(), newest->m_port.begin());
  std::ranges::copy(samples.Starboard(), newest->m_starboard.begin());
  set->Append(std::move(newest));
  set->m_maxSampleCount = 2000;
  ViewHarness h(set.get(), 800, 400, FIT_ACTUAL_SIZE);
  struct Case {
    int x, y, line, column;
  } cases[] = {
      {100, 21, 39, 0}, {50, 21, 39, -50}, {699, 21, 39, 599}, {700, 21, 39, 600}, {500, 20, 40, 500}};
  for (const Case& c : cases) {
    const auto hit = h.view.HitTest({c.x, c.y});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->line, c.line);
    EXPECT_EQ(hit->column, c.column) << c.x;
  }
  ASSERT_TRUE(h.view.OnScrollBy(1000, 0));
  EXPECT_EQ(h.view.ScrollPosition().x(), 1000);
  EXPECT_EQ(h.view.HitTest({500, 20})->column, 1500);
  // A narrow row keeps its place in the scroll area: x0 = 100 there, 900 client pixels to the left now.
  EXPECT_EQ(h.view.HitTest({0, 21})->column, 900);
}

TEST(ScanViewHitTest, PositionIsTheSamplePositionOfTheHit) {
  const auto set = MakeScanSet(10, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  const auto position = h.view.HitPosition({300, 25});
  ASSERT_TRUE(position);
  const GeoPosition expected = SamplePosition(*set->Line(4), 300);
  EXPECT_DOUBLE_EQ(position->latitude, expected.latitude);
  EXPECT_DOUBLE_EQ(position->longitude, expected.longitude);
}

TEST(ScanViewScroll, ExtentsFollowTheModeAndTheClient) {
  const auto set = MakeScanSet(1000, 1000, 1000);
  ViewHarness h(set.get(), 800, 600);
  QScrollBar* v = h.view.verticalScrollBar();
  QScrollBar* x = h.view.horizontalScrollBar();
  EXPECT_EQ(v->maximum(), 1020 - 600);
  EXPECT_EQ(v->pageStep(), 102);
  EXPECT_EQ(v->singleStep(), 10);
  EXPECT_EQ(x->maximum(), 0);
  h.view.SetFitMode(FIT_ACTUAL_SIZE);
  EXPECT_EQ(x->maximum(), 2000 - 800);
  EXPECT_EQ(x->pageStep(), 200);
  EXPECT_EQ(x->singleStep(), 20);
  h.view.SetFitMode(FIT_ALL);
  EXPECT_EQ(v->maximum(), 0);
  EXPECT_EQ(x->maximum(), 0);
  h.view.SetFitMode(FIT_WIDTH);
  h.view.resize(800, 1100);  // everything fits now
  EXPECT_EQ(v->maximum(), 0);
}

// The handle was as long as the page step, a tenth of the recording: in "Actual Size" a window that
// showed 40 % of a row had a handle a seventh of the bar long. The handle shows the share in view,
// while a page stays what it was.
TEST(ScanViewScroll, TheHandleShowsTheShareInView) {
  const auto set = MakeScanSet(1000, 1000, 1000);  // rows 2000 wide, 1000 lines under a 20-row band
  TestScanView view(set.get());
  view.resize(800, 600);
  view.SetFitMode(FIT_ACTUAL_SIZE);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  struct Case {
    QScrollBar* bar;
    int visible, total;  // what the window shows of what scrolls
    int page;
  } cases[] = {
      {view.horizontalScrollBar(), view.viewport()->width(), 2000, 200},
      {view.verticalScrollBar(), view.viewport()->height() - view.RulerHeight(), 1000, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bar->orientation());
    auto* bar = dynamic_cast<CExtentScrollBar*>(c.bar);
    ASSERT_NE(bar, nullptr);
    const bool across = c.bar->orientation() == Qt::Horizontal;
    const QRect handle = bar->HandleRect(), groove = bar->GrooveRect();
    const int handleLength = across ? handle.width() : handle.height();
    const int grooveLength = across ? groove.width() : groove.height();
    EXPECT_NEAR(handleLength, grooveLength * c.visible / c.total, 2);
    EXPECT_EQ(c.bar->pageStep(), c.page) << "a page is still a tenth of what scrolls";
  }
}

TEST(ScanViewScroll, MovesAreClampedAndAnUnchangedPositionAnswersFalse) {
  const auto set = MakeScanSet(1000, 400, 400);
  ViewHarness h(set.get(), 800, 600, FIT_ACTUAL_SIZE);
  EXPECT_FALSE(h.view.OnScrollBy(0, -5));       // already at the top
  EXPECT_FALSE(h.view.OnScrollBy(50, 0));       // rows fit the width: no horizontal range
  EXPECT_TRUE(h.view.OnScrollBy(0, 5, false));  // would move, but does not
  EXPECT_EQ(h.view.ScrollPosition(), QPoint(0, 0));
  EXPECT_TRUE(h.view.OnScrollBy(30, 100000));
  EXPECT_EQ(h.view.ScrollPosition(), QPoint(0, 420));
  EXPECT_FALSE(h.view.OnScrollBy(0, 1));
  EXPECT_TRUE(h.view.OnScrollBy(0, -1000));
  EXPECT_EQ(h.view.ScrollPosition(), QPoint(0, 0));
  // Scrolled by sy, the first line under the band is count - 1 - sy.
  h.view.OnScrollBy(0, 7);
  EXPECT_EQ(h.view.HitTest({400, 20})->line, 1000 - 1 - 7);
  // "To the very end" moves, as far as an int goes, from a position away from either end.
  EXPECT_TRUE(h.view.OnScrollBy(0, std::numeric_limits<int>::max()));
  EXPECT_EQ(h.view.ScrollPosition().y(), 420);
  ASSERT_TRUE(h.view.OnScrollBy(0, -7));
  EXPECT_TRUE(h.view.OnScrollBy(0, std::numeric_limits<int>::min()));
  EXPECT_EQ(h.view.ScrollPosition().y(), 0);
}

TEST(ScanViewScroll, WheelScrollsByLinesUnlessShiftOrControlIsHeld) {
  const auto set = MakeScanSet(1000, 400, 400);
  ViewHarness h(set.get(), 800, 600);
  const QPointF at(100, 100);
  auto turn = [&](int angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, h.view.mapToGlobal(at), {}, {0, angle}, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(h.view.viewport(), &event);
    return event.isAccepted();
  };
  EXPECT_FALSE(turn(-120, Qt::ControlModifier));
  EXPECT_FALSE(turn(-120, Qt::ShiftModifier));
  EXPECT_EQ(h.view.ScrollPosition().y(), 0);
  EXPECT_TRUE(turn(-120, Qt::NoModifier));  // towards the user: older lines
  EXPECT_EQ(h.view.ScrollPosition().y(), QApplication::wheelScrollLines() * 10);
  turn(-60, Qt::NoModifier);  // half a notch waits for the other half
  EXPECT_EQ(h.view.ScrollPosition().y(), QApplication::wheelScrollLines() * 10);
  turn(-60, Qt::NoModifier);
  EXPECT_EQ(h.view.ScrollPosition().y(), 2 * QApplication::wheelScrollLines() * 10);
  turn(120 * 50, Qt::NoModifier);  // at most a page at a time
  EXPECT_EQ(h.view.ScrollPosition().y(), std::max(0, 2 * QApplication::wheelScrollLines() * 10 - 102));
}

// A long recording is browsed a window at a time; Home and End reach either end at once.
TEST(ScanViewScroll, LongRecordingsStepByAWindowAndHomeEndGoToTheEnds) {
  const auto set = MakeScanSet(200000, 2, 2);
  ViewHarness h(set.get(), 800, 600);
  QScrollBar* v = h.view.verticalScrollBar();
  EXPECT_EQ(v->pageStep(), 580);  // the rows below the ruler band
  EXPECT_EQ(v->singleStep(), 58);
  QTest::keyClick(&h.view, Qt::Key_Down);
  EXPECT_EQ(h.view.ScrollPosition().y(), 58);
  QTest::keyClick(&h.view, Qt::Key_PageDown);
  EXPECT_EQ(h.view.ScrollPosition().y(), 58 + 580);
  const int limit = 200000 + 20 - 600;
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int y;
  } cases[] = {{Qt::Key_End, Qt::NoModifier, limit},
               {Qt::Key_Home, Qt::NoModifier, 0},
               {Qt::Key_End, Qt::ControlModifier, limit},
               {Qt::Key_Home, Qt::ControlModifier, 0}};
  for (const Case& c : cases) {
    QTest::keyClick(&h.view, c.key, c.modifiers);
    EXPECT_EQ(h.view.ScrollPosition().y(), c.y) << c.key << " " << c.modifiers;
  }
  QTest::keyClick(&h.view, Qt::Key_End);
  EXPECT_EQ(h.view.HitTest({400, 599})->line, 0);  // the oldest line at the bottom
  QTest::keyClick(&h.view, Qt::Key_Home);
  EXPECT_EQ(h.view.HitTest({400, 20})->line, 199999);  // the newest right under the band
}

TEST(ScanViewScroll, VerticalScrollBlitsTheRowsAndLeavesTheBand) {
  const auto set = MakeScanSet(1000, 400, 400);
  ViewHarness h(set.get(), 640, 480);
  ASSERT_TRUE(WaitUntil([&] { return !h.view.viewport()->visibleRegion().isEmpty(); }));
  QCoreApplication::processEvents();
  PaintRecorder paints(h.view.viewport());
  ASSERT_TRUE(h.view.OnScrollBy(0, 1));
  ASSERT_TRUE(WaitUntil([&] { return !paints.m_regions.empty(); }));
  QRegion painted;
  for (const QRegion& r : paints.m_regions) painted |= r;
  EXPECT_EQ(painted.boundingRect(), QRect(0, 479, 640, 1));  // only the row that came into view
}

TEST(ScanViewScroll, HorizontalScrollMovesTheBandToo) {
  const auto set = MakeScanSet(1000, 1000, 1000);
  ViewHarness h(set.get(), 640, 480, FIT_ACTUAL_SIZE);
  QCoreApplication::processEvents();
  PaintRecorder paints(h.view.viewport());
  ASSERT_TRUE(h.view.OnScrollBy(10, 0));
  ASSERT_TRUE(WaitUntil([&] { return !paints.m_regions.empty(); }));
  QRegion painted;
  for (const QRegion& r : paints.m_regions) painted |= r;
  EXPECT_EQ(painted.boundingRect(), QRect(630, 0, 10, 480));  // the strip uncovered on the right
}

TEST(ScanViewFitMode, SwitchingRepaintsOnceAndTheSameModeDoesNothing) {
  const auto set = MakeScanSet(100, 300, 300);
  ViewHarness h(set.get(), 640, 480);
  QCoreApplication::processEvents();
  QSignalSpy changes(&h.view, &CScanView::fitModeChanged);
  PaintRecorder paints(h.view.viewport());
  h.view.SetFitMode(FIT_WIDTH);
  QCoreApplication::processEvents();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_TRUE(paints.m_regions.empty());
  h.view.SetFitMode(FIT_ACTUAL_SIZE);  // painted at once, before returning
  EXPECT_EQ(h.view.GetFitMode(), FIT_ACTUAL_SIZE);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].value<FitMode>(), FIT_ACTUAL_SIZE);
  ASSERT_FALSE(paints.m_regions.empty());
  EXPECT_EQ(paints.m_regions.front().boundingRect(), h.view.viewport()->rect());
}

TEST(ScanViewMouse, MovesOverALineShowItsPositionAndElsewhereNothing) {
  const auto set = MakeScanSet(10, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  MoveMouse(h.view, {100, 10});   // over the band
  MoveMouse(h.view, {100, 200});  // below the last line
  EXPECT_TRUE(h.view.m_shown.empty());
  MoveMouse(h.view, {100, 22});
  ASSERT_EQ(h.view.m_shown.size(), 1u);
  const GeoPosition expected = SamplePosition(*set->Line(7), 100);
  EXPECT_DOUBLE_EQ(h.view.m_shown[0].latitude, expected.latitude);
  EXPECT_DOUBLE_EQ(h.view.m_shown[0].longitude, expected.longitude);
}

}  // namespace
