// The left button's three modes (magnifier, distance and bearing, shadow height), their overlays and
// the measuring label. The computations are the core's; the handlers only track state.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "geo/measure_label.h"
#include "render/gui/drawing_helpers.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"
#include "view/zoom_wnd.h"

namespace {

constexpr int kHeightTickHalf = 6;  // half height of the height overlay's ticks, pixels

QString Label(const std::string& text) {
  // Windows-1252 bytes; the texts used here are the same in Latin-1.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void CScanView::mouseMoveEvent(QMouseEvent* event) {
  if (m_playing) return;  // playback owns the picture: no position, no label
  const QPoint point = event->position().toPoint();
  if (const auto hit = HitTest(point)) {
    if (const CScanLine* line = GetScanSet()->Line(hit->line)) {
      UpdateCurrentLine(*line);
      // A line without navigation has no sample positions either: extrapolating from (0, 0) would
      // show a point off West Africa.
      ShowCursorPosition(line->m_nav.Position().IsMissing() ? GeoPosition{}
                                                            : SamplePosition(*line, hit->column));
    }
  }
  std::string text;
  bool repaint = false;
  const bool buttonDown = event->buttons() & Qt::LeftButton;
  switch (m_mode) {
    case MODE_ZOOM:
      if (buttonDown) UpdateZoom(point);
      break;
    case MODE_MEASURE:
      repaint = MeasureMove(point, buttonDown, text);
      break;
    case MODE_MEASURE_HEIGHT:
      if (m_heightStep == HEIGHT_BOTTOM_LINE) text = kBottomLineLabel;
      if (m_heightStep == HEIGHT_SHADOW_START) text = kShadowStartLabel;
      if (m_heightStep == HEIGHT_SHADOW_END) text = HeightLabel(point);
      repaint = true;
      break;
  }
  // A label left from another mode must not linger on the screen.
  if (text != m_measureText) repaint = true;
  m_measureText = text;
  m_mousePoint = point;
  if (repaint) RepaintNow();
  QAbstractScrollArea::mouseMoveEvent(event);
}

bool CScanView::MeasureMove(const QPoint& point, bool buttonDown, std::string& text) {
  if (!buttonDown) {
    // The release was missed: the drag ends and its line vanishes.
    const bool wasDragging = m_dragging;
    m_dragging = false;
    return wasDragging;
  }
  if (!m_dragging) return false;  // a drag cancelled with Escape stays cancelled until the release
  const auto from = HitPosition(m_dragStart);
  const auto to = HitPosition(point);
  if (from && to) text = FormatMeasureLabel(*from, *to);
  return true;
}

std::string CScanView::HeightLabel(const QPoint& point) const {
  std::optional<ShadowDistances> distances;
  if (const auto hit = HitTest(point)) {
    // Every distance is taken on the line under the pointer, whichever lines were clicked before.
    if (const CScanLine* line = GetScanSet()->Line(hit->line))
      distances = MeasureShadow(*line, m_bottomSample, m_shadowStartSample, hit->column);
  }
  return FormatShadowEndLabel(distances);
}

void CScanView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  bool repaint = false;
  switch (m_mode) {
    case MODE_ZOOM:
      PressZoom(point);
      break;
    case MODE_MEASURE:
      m_dragStart = point;
      m_mousePoint = point;
      m_dragging = true;  // the press grabs the mouse until the release
      break;
    case MODE_MEASURE_HEIGHT:
      repaint = PressHeight(point);
      break;
  }
  StopPlayback();  // any left click stops playback
  if (repaint) RepaintNow();
  QAbstractScrollArea::mousePressEvent(event);
}

void CScanView::PressZoom(const QPoint& point) {
  QWidget* frame = window();
  if (m_zoomWnd && m_zoomWnd->parentWidget() != frame) delete m_zoomWnd;
  if (!m_zoomWnd) m_zoomWnd = new CZoomWnd(frame);
  // The magnifier lives in the main window, so the view and the pointer are given in its coordinates.
  const QPoint origin = viewport()->mapTo(frame, QPoint(0, 0));
  const QPoint pointer = viewport()->mapTo(frame, point);
  m_zoomWnd->PlaceBeside(QRect(origin, viewport()->size()), pointer.x(), pointer.y());
  m_zoomWnd->show();
  UpdateZoom(point);
}

bool CScanView::PressHeight(const QPoint& point) {
  const auto hit = HitTest(point);
  if (!hit) return true;  // a click on no line keeps the step
  if (m_heightStep == HEIGHT_BOTTOM_LINE) {
    m_bottomSample = hit->column;
    m_bottomPoint = point;
  } else if (m_heightStep == HEIGHT_SHADOW_START) {
    m_shadowStartSample = hit->column;
    m_shadowStartX = point.x();
  }
  m_heightStep = NextHeightStep(m_heightStep);
  return true;
}

void CScanView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (m_mode == MODE_ZOOM) {
      if (m_zoomWnd) m_zoomWnd->hide();
      RepaintNow();
    } else if (m_mode == MODE_MEASURE) {
      m_measureText.clear();
      m_dragging = false;
      RepaintNow();
    }
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void CScanView::UpdateZoom(const QPoint& point) {
  if (!m_zoomWnd) return;
  if (const auto hit = HitTest(point)) {
    m_zoomWnd->show();
    m_zoomWnd->UpdateImage(*GetScanSet(), hit->line, hit->column);
  } else {
    m_zoomWnd->hide();
    RepaintNow();
  }
}

void CScanView::keyPressEvent(QKeyEvent* event) {
  if (HandleMeasureKey(*event) || ScrollToEndForKey(event))
    event->accept();
  else
    QAbstractScrollArea::keyPressEvent(event);
}

bool CScanView::HandleMeasureKey(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event.key() == Qt::Key_Space) {
    if (!event.isAutoRepeat()) TogglePlayback();  // holding the key must not flicker play and stop
    return true;
  }
  if (event.key() == Qt::Key_Escape) {
    CancelMeasurement();
    return true;
  }
  return false;
}

void CScanView::CancelMeasurement() {
  const bool heightInProgress = m_heightStep == HEIGHT_SHADOW_START || m_heightStep == HEIGHT_SHADOW_END;
  if (!m_dragging && !heightInProgress) return;
  m_dragging = false;
  if (heightInProgress) m_heightStep = HEIGHT_BOTTOM_LINE;
  m_measureText = m_mode == MODE_MEASURE_HEIGHT ? std::string(kBottomLineLabel) : std::string();
  RepaintNow();
}

bool CScanView::ShowsMarks() const {
  return m_dragging || !m_measureText.empty() ||
         (m_mode == MODE_MEASURE_HEIGHT && m_heightStep != HEIGHT_IDLE);
}

void CScanView::PaintOverlays(QPainter& painter) {
  // Marks belong to the window, not to the image: they are drawn in client coordinates.
  painter.save();
  painter.resetTransform();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);  // each drawn pixel inverts the one below
  painter.setPen(QPen(Qt::white, 0));
  DrawDistanceOverlay(painter);
  DrawHeightOverlay(painter);
  painter.restore();
}

void CScanView::DrawDistanceOverlay(QPainter& painter) const {
  if (!m_dragging) return;
  const QPoint p = m_dragStart, q = m_mousePoint;
  painter.drawLine(p, q);
  EndBarOffset bar;
  if (!DistanceEndBar(p.x(), p.y(), q.x(), q.y(), bar)) return;  // coinciding ends have no direction
  for (const QPoint& end : {p, q})
    painter.drawLine(end.x() - bar.ey, end.y() + bar.ex, end.x() + bar.ey, end.y() - bar.ex);
}

void CScanView::DrawHeightOverlay(QPainter& painter) const {
  if (m_mode != MODE_MEASURE_HEIGHT) return;
  const QPoint b = m_bottomPoint, m = m_mousePoint;
  const auto tick = [&](int x) { painter.drawLine(x, b.y() - kHeightTickHalf, x, b.y() + kHeightTickHalf); };
  switch (m_heightStep) {
    case HEIGHT_IDLE:
      break;
    case HEIGHT_BOTTOM_LINE:
      painter.drawLine(0, m.y(), viewport()->width() - 1, m.y());
      break;
    case HEIGHT_SHADOW_START:
      painter.drawLine(b.x(), b.y(), m.x(), b.y());
      tick(b.x());
      tick(m.x());
      break;
    case HEIGHT_SHADOW_END:
      painter.drawLine(b.x(), b.y(), m.x(), b.y());
      tick(b.x());
      tick(m_shadowStartX);
      tick(m.x());
      break;
  }
}

void CScanView::DrawMeasureLabel(QPainter& painter) const {
  if (m_measureText.empty()) return;
  painter.save();
  painter.resetTransform();
  DrawLabelBox(painter, Label(m_measureText), m_mousePoint.x(), m_mousePoint.y());
  painter.restore();
}

CZoomWnd* CScanView::ZoomWnd() const { return m_zoomWnd.data(); }

void CScanView::RepaintNow() { viewport()->repaint(); }
