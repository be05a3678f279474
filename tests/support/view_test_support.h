#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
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
  void ShowCursorPosition(const GeoPosition& position) override { m_shown.push_back(position); }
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
