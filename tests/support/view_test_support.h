#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "scan/scan_set.h"
#include "tests/support/scan_set_fixture.h"
#include "view/scan_view.h"

// A scan view showing a set owned by the test, recording the positions it was asked to show.
class TestScanView : public CScanView {
 public:
  explicit TestScanView(const CScanSet* set = nullptr) : m_set(set) { setFrameShape(QFrame::NoFrame); }
  const CScanSet* GetScanSet() const override { return m_set; }

  const CScanSet* m_set;
  std::vector<GeoPosition> m_shown;

 protected:
  void ShowCursorPosition(int /*line*/, const GeoPosition& position) override { m_shown.push_back(position); }
};

// Records the region of every paint that reaches a widget.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
  std::vector<QRegion> m_regions;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) m_regions.push_back(static_cast<QPaintEvent*>(event)->region());
    return false;
  }
};

// A mouse move without buttons delivered straight to the view's viewport (QTest drops a move to the
// position the previous test's pointer already had).
inline void MoveMouse(CScanView& view, QPoint point) {
  QMouseEvent event(QEvent::MouseMove, point, view.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &event);
}

// Processes events until the condition holds or two seconds have passed.
inline bool WaitUntil(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// What the view shows now, painted afresh.
inline QImage Shot(CScanView& view) {
  return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A shown and exposed view of exactly width x height client pixels (scroll bars never take room from
// it), with the mouse and keys a user would use on it.
struct ViewHarness {
  explicit ViewHarness(const CScanSet* set, int width = 400, int height = 300, FitMode mode = FIT_WIDTH)
      : view(set) {
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(width, height);
    view.SetFitMode(mode);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  QWidget* port() { return view.viewport(); }
  void Press(QPoint p) { QTest::mousePress(port(), Qt::LeftButton, Qt::NoModifier, p); }
  void Release(QPoint p) { QTest::mouseRelease(port(), Qt::LeftButton, Qt::NoModifier, p); }
  void Click(QPoint p) {
    Press(p);
    Release(p);
  }
  // A move with the left button held (QTest's own move does not say which buttons are down).
  void Drag(QPoint p) {
    QMouseEvent event(QEvent::MouseMove, p, port()->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(port(), &event);
  }
  void Move(QPoint p) { MoveMouse(view, p); }
  void Key(Qt::Key key) { QTest::keyClick(&view, key); }
  int Position() { return view.verticalScrollBar()->value(); }
  void SetPosition(int y) { view.verticalScrollBar()->setValue(y); }
  TestScanView view;
};
