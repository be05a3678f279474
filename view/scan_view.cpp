#include "view/scan_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/extent_scroll_bar.h"

namespace {

constexpr int kWheelNotch = 120;  // angle delta of one wheel notch

// position + delta held to 0 .. limit; summed in 64 bits so that a move "to the very end" by the
// largest int cannot wrap round to the other end.
int ClampedScroll(int position, int delta, int limit) {
  return static_cast<int>(std::clamp<int64_t>(int64_t{position} + delta, 0, limit));
}

}  // namespace

CScanView::CScanView(QWidget* parent) : QAbstractScrollArea(parent), m_tools(MakeScanTools(*this)) {
  setFrameShape(QFrame::NoFrame);  // the child window around the view draws the border
  // Every paint covers what it owns, so nothing is erased first and scrolling can blit.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);  // Space and Escape reach the view that shows the recording
  setVerticalScrollBar(new CExtentScrollBar(Qt::Vertical, this));
  setHorizontalScrollBar(new CExtentScrollBar(Qt::Horizontal, this));
  BuildColorMap(MAP_SEPIA, m_cachePalette);
  m_playbackTimer.setInterval(20);
  connect(&m_playbackTimer, &QTimer::timeout, this, &CScanView::OnPlaybackTick);
  m_fitAllTimer.setInterval(0);
  connect(&m_fitAllTimer, &QTimer::timeout, this, &CScanView::ContinueFitAll);
}

CScanView::~CScanView() = default;

const CScanSet* CScanView::GetScanSet() const { return nullptr; }

QString CScanView::EmptyStateNotice() const { return {}; }

QString CScanView::RecordingNotice() const { return {}; }

void CScanView::SetFitMode(FitMode mode) {
  if (mode == m_fitMode) return;
  m_fitMode = mode;
  StopPlayback();
  m_cacheImage = QImage();
  UpdateScrollExtents();
  viewport()->repaint();
  emit fitModeChanged(mode);
}

void CScanView::OnUpdate() {
  m_cacheImage = QImage();
  m_bottomLineCount = -1;         // the picks are tracked again before the overlay shows
  m_displayLineCount = -1;        // and the display controls' bottom and normalisation worked out again
  m_fitAllImage.DestroyBitmap();  // a build in progress read the set as it was: dropped as well
  m_fitAllTimer.stop();
  UpdateScrollExtents();
  viewport()->update();
}

QPoint CScanView::ScrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRect CScanView::BandRect() const { return {0, 0, viewport()->width(), m_rulerHeight}; }

void CScanView::UpdateScrollExtents() {
  const CScanSet* set = GetScanSet();
  const int count = set ? set->LineCount() : 0;
  const int widest = set ? set->m_maxSampleCount : 0;
  const ScrollExtents extents =
      ComputeScrollExtents(m_fitMode, count, widest, viewport()->width(), m_rulerHeight);
  ApplyExtent(horizontalScrollBar(), extents.width, viewport()->width(), viewport()->width());
  // A vertical scroll moves only the rows below the ruler band.
  ApplyExtent(verticalScrollBar(), extents.height, viewport()->height(),
              std::max(1, viewport()->height() - m_rulerHeight));
}

void CScanView::ApplyExtent(QScrollBar* bar, int total, int client, int window) {
  const ScrollSteps steps = ComputeScrollSteps(total, window);
  bar->setRange(0, ScrollLimit(total, client));
  bar->setPageStep(steps.page);
  bar->setSingleStep(steps.line);
  // The handle shows the window's share of what scrolls, not the page step's.
  if (auto* extent = dynamic_cast<CExtentScrollBar*>(bar)) extent->SetVisibleExtent(window);
}

void CScanView::resizeEvent(QResizeEvent* event) {
  UpdateScrollExtents();
  QAbstractScrollArea::resizeEvent(event);
}

std::optional<ScanHit> CScanView::HitTest(const QPoint& clientPoint) const {
  const CScanSet* set = GetScanSet();
  if (!set) return std::nullopt;
  if (m_fitMode == FIT_ALL) return HitTestFitAll(clientPoint);
  return HitTestRows(clientPoint, *set);
}

std::optional<ScanHit> CScanView::HitTestRows(const QPoint& clientPoint, const CScanSet& set) const {
  const QPoint point = clientPoint + ScrollPosition();
  const int index = LineIndexAtRow(set.LineCount(), m_rulerHeight, point.y());
  const CScanLine* line = set.Line(index);
  if (!line) return std::nullopt;
  const int width = viewport()->width();
  const int n = RowWidth(*line);
  if (m_fitMode == FIT_WIDTH) {
    if (width <= 0) return std::nullopt;
    return ScanHit{index, FitWidthColumn(point.x(), width, n)};
  }
  return ScanHit{index, point.x() - RowLeftEdge(n, width)};
}

std::optional<ScanHit> CScanView::HitTestFitAll(const QPoint& clientPoint) const {
  if (!m_fitAllImage.HasBitmap()) return std::nullopt;
  int x = 0, y = 0;
  if (!ScaleClientToImage(clientPoint.x(), clientPoint.y(), viewport()->width(), viewport()->height(),
                          m_fitAllImage.Image().Width(), m_fitAllImage.Image().Height(), x, y))
    return std::nullopt;
  ScanHit hit;
  if (!m_fitAllImage.LocatePoint(x, y, hit.line, hit.column)) return std::nullopt;
  return hit;
}

std::optional<GeoPosition> CScanView::HitPosition(const QPoint& clientPoint) const {
  const auto hit = HitTest(clientPoint);
  if (!hit) return std::nullopt;
  const CScanLine* line = GetScanSet()->Line(hit->line);
  if (!line) return std::nullopt;
  return SamplePosition(*line, hit->column);
}

bool CScanView::OnScrollBy(int dx, int dy, bool scrollNow) {
  QScrollBar* horizontal = horizontalScrollBar();
  QScrollBar* vertical = verticalScrollBar();
  const int x = ClampedScroll(horizontal->value(), dx, horizontal->maximum());
  const int y = ClampedScroll(vertical->value(), dy, vertical->maximum());
  if (x == horizontal->value() && y == vertical->value()) return false;
  if (!scrollNow) return true;
  horizontal->setValue(x);  // each bar's change reaches scrollContentsBy, which moves the pixels
  vertical->setValue(y);
  return true;
}

void CScanView::scrollContentsBy(int dx, int dy) {
  const QRect client = viewport()->rect();
  if (ShowsMarks()) {
    // Marks and the label keep their place in the window: moving the pixels would move them too.
    viewport()->update();
    return;
  }
  // A vertical scroll leaves the ruler band in place and moves only the waterfall rows below it, and
  // above the note along the bottom, which stays where it is too.
  const QRect notice = NoticeRect();
  if (dx == 0)
    viewport()->scroll(0, dy, client.adjusted(0, m_rulerHeight, 0, -notice.height()));
  else
    viewport()->scroll(dx, dy);
  if (!notice.isEmpty()) viewport()->update(notice);
}

void CScanView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
    event->ignore();
    return;
  }
  const bool vertical = verticalScrollBar()->maximum() > 0;
  QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
  const QPoint angle = event->angleDelta();
  m_wheelRemainder += angle.y() != 0 ? angle.y() : angle.x();
  const int notches = m_wheelRemainder / kWheelNotch;
  m_wheelRemainder -= notches * kWheelNotch;
  // Turning the wheel away from the user shows newer lines, as the scroll bar's up arrow does.
  const int distance =
      std::min(std::abs(notches) * QApplication::wheelScrollLines() * bar->singleStep(), bar->pageStep());
  const int delta = notches > 0 ? -distance : distance;
  if (vertical)
    OnScrollBy(0, delta);
  else
    OnScrollBy(delta, 0);
  event->accept();
}

bool CScanView::ScrollToEndForKey(const QKeyEvent* event) {
  // Home and End, with or without Ctrl: the newest lines (the top) and the oldest (the bottom).
  const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier);
  if (others != Qt::NoModifier || (event->key() != Qt::Key_Home && event->key() != Qt::Key_End)) return false;
  OnScrollBy(
      0, event->key() == Qt::Key_Home ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max());
  return true;
}

void CScanView::UpdateCurrentLine(const CScanLine& line) {
  m_currentLine = line;
  // Only the band follows the pointer; the rows stay as they are.
  if (m_fitMode != FIT_ALL) viewport()->update(BandRect());
}

void CScanView::ShowCursorPosition(int /*line*/, const GeoPosition& /*position*/) {}
