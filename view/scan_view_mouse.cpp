// The mouse and the keys over the view: the position under the pointer for everyone, the left button
// for the active mode's tool (view/scan_tool.h, a class per mode, made by view/scan_tools.cpp). The view
// keeps the pointer and the label beside it, and draws the tools' marks over the picture.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "render/gui/drawing_helpers.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/height_tool.h"
#include "view/measure_tool.h"
#include "view/scan_view.h"
#include "view/zoom_tool.h"

namespace {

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
      ShowCursorPosition(
          hit->line, line->m_nav.Position().IsMissing() ? GeoPosition{} : SamplePosition(*line, hit->column));
      emit pointerLineChanged(hit->line);
    }
  }
  const ToolReply reply = ActiveTool().Move(point, event->buttons() & Qt::LeftButton);
  // The label follows every move; one left from another mode must not linger on the screen.
  const bool relabelled = ShowLabel(ActiveTool().Label(point));
  m_mousePoint = point;
  if (reply.repaint || relabelled) RepaintNow();
  QAbstractScrollArea::mouseMoveEvent(event);
}

void CScanView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  const bool repaint = ApplyReply(ActiveTool().Press(point), point);
  StopPlayback();  // any left click stops playback
  if (repaint) RepaintNow();
  QAbstractScrollArea::mousePressEvent(event);
}

void CScanView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint point = event->position().toPoint();
    if (ApplyReply(ActiveTool().Release(point), point)) RepaintNow();
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void CScanView::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(*event) || ScrollToEndForKey(event))
    event->accept();
  else
    QAbstractScrollArea::keyPressEvent(event);
}

bool CScanView::HandleKey(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event.key() == Qt::Key_Space) {
    if (!event.isAutoRepeat()) TogglePlayback();  // holding the key must not flicker play and stop
    return true;
  }
  // Every tool hears the key, active or not: Escape ends whatever is in progress anywhere.
  bool used = false, repaint = false;
  for (const ScanToolSlot& slot : m_tools) {
    if (const std::optional<ToolReply> reply = slot.tool->Key(event)) {
      used = true;
      repaint = ApplyReply(*reply, m_mousePoint) || repaint;
    }
  }
  if (repaint) RepaintNow();
  return used;
}

CScanTool& CScanView::ToolOf(InteractionMode mode) const {
  for (const ScanToolSlot& slot : m_tools)
    if (slot.mode == mode) return *slot.tool;
  std::abort();  // every mode has its row in MakeScanTools
}

bool CScanView::ApplyReply(const ToolReply& reply, const QPoint& point) {
  if (reply.pointerMoved) m_mousePoint = point;
  const bool relabelled = reply.resetLabel && ShowLabel(ActiveTool().RestingLabel());
  return reply.repaint || relabelled;
}

bool CScanView::ShowLabel(std::string text) {
  if (text == m_measureText) return false;
  m_measureText = std::move(text);
  return true;
}

bool CScanView::ShowsMarks() const {
  if (!m_measureText.empty()) return true;
  for (const ScanToolSlot& slot : m_tools)
    if (slot.tool->ShowsMarks(slot.mode == m_mode)) return true;
  return false;
}

bool CScanView::ToolsHoldPicture() const {
  for (const ScanToolSlot& slot : m_tools)
    if (slot.tool->HoldsPicture()) return true;
  return false;
}

void CScanView::PaintOverlays(QPainter& painter) {
  // Marks belong to the window, not to the image: they are drawn in client coordinates.
  painter.save();
  painter.resetTransform();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);  // each drawn pixel inverts the one below
  painter.setPen(QPen(Qt::white, 0));
  for (const ScanToolSlot& slot : m_tools) slot.tool->Paint(painter, m_mousePoint, slot.mode == m_mode);
  painter.restore();
}

void CScanView::DrawMeasureLabel(QPainter& painter) const {
  if (m_measureText.empty()) return;
  painter.save();
  painter.resetTransform();
  DrawLabelBox(painter, Label(m_measureText), m_mousePoint.x(), m_mousePoint.y());
  painter.restore();
}

HeightStep CScanView::GetHeightStep() const {
  return dynamic_cast<const CHeightTool&>(ToolOf(MODE_MEASURE_HEIGHT)).Step();
}

bool CScanView::IsDragging() const {
  return dynamic_cast<const CMeasureTool&>(ToolOf(MODE_MEASURE)).Dragging();
}

CZoomWnd* CScanView::ZoomWnd() const { return dynamic_cast<const CZoomTool&>(ToolOf(MODE_ZOOM)).Window(); }

void CScanView::RepaintNow() { viewport()->repaint(); }
