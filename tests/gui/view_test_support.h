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
#include "view/scan_view.h"

// A set of `count` lines of `port` + `starboard` samples at 0.1 m, each line and column with its own
// value so that a shifted or stale row shows; line i lies 1e-6 rad north of line i - 1.
inline std::unique_ptr<CScanSet> MakeScanSet(int count, int port, int starboard, float spacing = 0.1f) {
  auto set = std::make_unique<CScanSet>();
  for (int i = 0; i < count; ++i) {
    auto line = std::make_unique<CScanLine>();
    line->m_port.Resize(port);
    line->m_starboard.Resize(starboard);
    for (int j = 0; j < port; ++j) line->m_port.begin()[j] = static_cast<uint8_t>(20 + (i * 7 + j * 3) % 200);
    for (int j = 0; j < starboard; ++j)
      line->m_starboard.begin()[j] = static_cast<uint8_t>(20 + (i * 11 + j * 5) % 200);
    line->m_nav = {0.5 + i * 1e-6, 0.2, 2.0f, 0.0f};
    line->m_sampleSpacing = spacing;
    set->m_maxSampleCount = std::max(set->m_maxSampleCount, port + starboard);
    set->Append(std::move(line));
  }
  return set;
}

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
