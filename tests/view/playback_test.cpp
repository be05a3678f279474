// Playback: one tick scrolls, waits or wraps; what starts and stops it; what it ignores.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/view_test_support.h"
#include "view/zoom_wnd.h"

TEST(PlaybackTick, RulesAsPlainFunction) {
  struct Case {
    int position, total, client;
    bool held;
    PlaybackAction action;
  } cases[] = {
      {7, 1020, 300, false, PlaybackAction::kScroll},
      {0, 1020, 300, false, PlaybackAction::kWrapToOldest},
      {0, 1020, 300, true, PlaybackAction::kWrapToOldest},  // the jump happens even when held still
      {7, 1020, 300, true, PlaybackAction::kNone},
      {0, 120, 300, false, PlaybackAction::kNone},  // the whole set fits
      {0, 301, 300, false, PlaybackAction::kNone},  // one row more than the client still counts as fitting
      {0, 302, 300, false, PlaybackAction::kWrapToOldest},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextPlaybackAction(c.position, c.total, c.client, c.held), c.action)
        << c.position << " " << c.total;
}

// The scroll maximum is the 1020-row content height less the 300-row client; position 0 shows the
// newest lines and the maximum the oldest.
TEST(Playback, TicksScrollTowardsTheNewestLinesAndWrapAtTheTop) {
  const auto set = MakeScanSet(1000, 100, 100);
  ViewHarness h(set.get());
  const int last = h.view.verticalScrollBar()->maximum();
  ASSERT_EQ(last, 1020 - 300);
  h.view.SetPlaybackSpeed(10);
  h.SetPosition(7);
  h.view.TogglePlayback();
  ASSERT_TRUE(h.view.IsPlaying());
  // From 7 at speed 10 the tick would reach -3; it stops at 0 instead of wrapping, and only the
  // next tick, starting from 0, jumps back to the oldest lines.
  h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), 0);  // clamped at the newest lines
  h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), last);  // and starts over from the oldest
  // After the wrap, ticks scroll by the speed again: 720 becomes 710.
  h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), last - 10);
  h.view.TogglePlayback();
  EXPECT_FALSE(h.view.IsPlaying());
  // The tick is called directly here, so this checks that a stopped view ignores it rather than
  // that the timer stopped.
  h.view.OnPlaybackTick();  // a stray tick after stopping changes nothing
  EXPECT_EQ(h.Position(), last - 10);
}

TEST(Playback, TheTimerDrivesItAtTheDefaultSpeed) {
  const auto set = MakeScanSet(1000, 100, 100);
  ViewHarness h(set.get());
  h.SetPosition(500);
  EXPECT_EQ(h.view.PlaybackSpeed(), 5);
  h.view.TogglePlayback();
  // The wait lasts until at least two ticks of the default speed 5 have passed; the modulo check
  // shows that each timer tick moves by exactly the speed.
  EXPECT_TRUE(WaitUntil([&] { return h.Position() <= 490; }));
  EXPECT_EQ((500 - h.Position()) % 5, 0);
  h.view.TogglePlayback();
}

// In this test 100 lines fit in the client, so each tick gives kNone and the position stays at 0,
// yet playingChanged still fires once with true and once with false.
TEST(Playback, ASetThatFitsNeverScrollsButPlayStillToggles) {
  const auto set = MakeScanSet(100, 100, 100);
  ViewHarness h(set.get());
  QSignalSpy spy(&h.view, &CScanView::playingChanged);
  h.view.TogglePlayback();
  for (int i = 0; i < 3; ++i) h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), 0);
  h.view.TogglePlayback();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_TRUE(spy[0][0].toBool());
  EXPECT_FALSE(spy[1][0].toBool());
}

// Starting playback in Fit All changes the mode to Fit Width once, which emits one fitModeChanged,
// and playback then runs.
TEST(Playback, StartingInFitAllSwitchesToFitWidth) {
  const auto set = MakeScanSet(1000, 100, 100);
  ViewHarness h(set.get());
  h.view.SetFitMode(FIT_ALL);
  QSignalSpy fit(&h.view, &CScanView::fitModeChanged);
  h.view.TogglePlayback();
  EXPECT_EQ(h.view.GetFitMode(), FIT_WIDTH);
  EXPECT_EQ(fit.count(), 1);
  EXPECT_TRUE(h.view.IsPlaying());
}

TEST(Playback, AClickOrAFitChangeStopsIt) {
  const auto set = MakeScanSet(1000, 100, 100);
  ViewHarness h(set.get());
  h.view.TogglePlayback();
  // The press stops playback and still does its usual work for the mode, so both effects are
  // checked.
  h.Press({100, 100});  // zoom mode: the click also shows the magnifier
  EXPECT_FALSE(h.view.IsPlaying());
  EXPECT_TRUE(h.view.ZoomWnd()->isVisible());
  h.Release({100, 100});
  h.view.TogglePlayback();
  h.view.SetFitMode(FIT_ACTUAL_SIZE);
  EXPECT_FALSE(h.view.IsPlaying());
  h.view.TogglePlayback();
  // Setting the mode that is already shown is not a change, so only a real switch stops playback.
  h.view.SetFitMode(FIT_ACTUAL_SIZE);  // the mode already shown: playback goes on
  EXPECT_TRUE(h.view.IsPlaying());
}

TEST(Playback, APressInMeasureModeStopsItAndStartsADrag) {
  const auto set = MakeScanSet(1000, 100, 100);
  ViewHarness h(set.get());
  h.view.SetMode(MODE_MEASURE);
  h.view.TogglePlayback();
  h.Press({100, 100});
  EXPECT_FALSE(h.view.IsPlaying());
  EXPECT_TRUE(h.view.IsDragging());
  h.Release({100, 100});
}

TEST(Playback, MouseMovesChangeNothingWhilePlaying) {
  const auto set = MakeScanSet(1000, 100, 100);
  ViewHarness h(set.get());
  // A baseline is taken in height mode first: the label and the count of shown positions that
  // moves produce before playback starts.
  h.view.SetMode(MODE_MEASURE_HEIGHT);
  MoveMouse(h.view, {100, 100});
  ASSERT_EQ(h.view.MeasureText(), "Bottom Line");
  const size_t shown = h.view.m_shown.size();
  h.view.SetMode(MODE_MEASURE);
  h.view.TogglePlayback();
  MoveMouse(h.view, {120, 120});
  EXPECT_EQ(h.view.m_shown.size(), shown);         // no position
  EXPECT_EQ(h.view.MeasureText(), "Bottom Line");  // no label change
}

// While the magnifier is up or a drag is in progress, each tick counts as held and gives kNone, so
// the position stays put; after the release the next tick scrolls by the default speed 5.
TEST(Playback, ADragOrTheMagnifierHoldsThePictureStill) {
  const auto set = MakeScanSet(1000, 100, 100);
  ViewHarness h(set.get());
  h.SetPosition(300);
  h.Press({100, 100});  // the magnifier is up
  QTest::keyClick(&h.view, Qt::Key_Space);
  ASSERT_TRUE(h.view.IsPlaying());
  h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), 300);
  h.Release({100, 100});
  h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), 295);
  h.view.SetMode(MODE_MEASURE);
  // This press stops playback, so the following Space starts it again while the drag still holds
  // the picture.
  h.Press({100, 100});  // stops playback and starts a drag
  QTest::keyClick(&h.view, Qt::Key_Space);
  h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), 295);
  h.Release({100, 100});
  h.view.OnPlaybackTick();
  EXPECT_EQ(h.Position(), 290);
}

// Space reaches only the focused widget: the line edit types it as text, and the view toggles only
// once it has focus itself.
TEST(Playback, SpaceTogglesOnlyInTheFocusedView) {
  const auto set = MakeScanSet(1000, 100, 100);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* field = new QLineEdit(&window);
  auto* view = new TestScanView(set.get());
  layout->addWidget(field);
  layout->addWidget(view);
  window.resize(400, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_FALSE(view->IsPlaying());
  EXPECT_EQ(field->text(), " ");
  view->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(view->IsPlaying());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_FALSE(view->IsPlaying());
}
