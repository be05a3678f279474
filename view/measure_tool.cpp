#include "view/measure_tool.h"

#include <QKeyEvent>
#include <QPainter>

#include "geo/great_circle.h"
#include "geo/measure_label.h"
#include "render/display_formats.h"
#include "view/scan_view.h"

ToolReply CMeasureTool::Press(const QPoint& point) {
  m_start = point;
  m_dragging = true;  // the press grabs the mouse until the release
  return {.pointerMoved = true};
}

ToolReply CMeasureTool::Move(const QPoint& /*point*/, bool buttonDown) {
  if (!buttonDown) {
    // The release was missed: the drag ends and its line vanishes.
    const bool wasDragging = m_dragging;
    m_dragging = false;
    return {.repaint = wasDragging};
  }
  // A drag cancelled with Escape stays cancelled until the release.
  return {.repaint = m_dragging};
}

ToolReply CMeasureTool::Release(const QPoint& point) {
  if (m_dragging) {
    const auto from = View().HitTest(m_start);
    const auto a = View().HitPosition(m_start);
    const auto b = View().HitPosition(point);
    if (from && a && b && !a->IsMissing() && !b->IsMissing())
      View().SetLastMeasurement(
          {.line = from->line, .column = from->column, .length = GreatCircleDistance(*a, *b)});
  }
  m_dragging = false;
  return {.repaint = true, .resetLabel = true};
}

std::optional<ToolReply> CMeasureTool::Key(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Escape) return std::nullopt;
  if (!m_dragging) return ToolReply{};
  m_dragging = false;
  return ToolReply{.repaint = true, .resetLabel = true};
}

void CMeasureTool::Paint(QPainter& painter, const QPoint& pointer, bool /*active*/) const {
  // A drag shows in every mode until it ends.
  if (!m_dragging) return;
  const QPoint p = m_start, q = pointer;
  painter.drawLine(p, q);
  EndBarOffset bar;
  if (!DistanceEndBar(p.x(), p.y(), q.x(), q.y(), bar)) return;  // coinciding ends have no direction
  for (const QPoint& end : {p, q})
    painter.drawLine(end.x() - bar.ey, end.y() + bar.ex, end.x() + bar.ey, end.y() - bar.ex);
}

std::string CMeasureTool::Label(const QPoint& pointer) const {
  if (!m_dragging) return {};
  const auto from = View().HitPosition(m_start);
  const auto to = View().HitPosition(pointer);
  if (!from || !to) return {};  // an end on no line
  return FormatMeasureLabel(*from, *to, g_displayFormats.length);
}

bool CMeasureTool::ShowsMarks(bool /*active*/) const { return m_dragging; }

bool CMeasureTool::HoldsPicture() const { return m_dragging; }
