#include "view/height_tool.h"

#include <QKeyEvent>
#include <QPainter>

#include "geo/measure_label.h"
#include "render/display_formats.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

namespace {

constexpr int kTickHalf = 6;  // half height of the ticks, pixels

}  // namespace

ToolReply CHeightTool::Press(const QPoint& point) {
  const auto hit = View().HitTest(point);
  if (!hit) return {.repaint = true};  // a click on no line keeps the step
  if (m_step == HEIGHT_BOTTOM_LINE) {
    // The height rule takes this click's distance from the track as the sonar's height above the sea
    // floor: the first return the bottom-track overlay shows on that side is that distance exactly.
    const std::optional<BottomTrackMark> mark = View().BottomTrackMarkAt(point);
    m_bottomSample = mark ? mark->hit.column : hit->column;
    m_bottomPoint = mark ? mark->point : point;
  } else if (m_step == HEIGHT_SHADOW_START) {
    m_shadowStartSample = hit->column;
    m_shadowStartX = point.x();
  } else if (m_step == HEIGHT_SHADOW_END) {
    // The last click gives the height, as the label shows it; the target stands at the shadow's start.
    if (const CScanLine* line = View().GetScanSet()->Line(hit->line)) {
      const ShadowDistances d = MeasureShadow(*line, m_bottomSample, m_shadowStartSample, hit->column);
      if (const std::optional<double> height = ShadowHeight(d))
        View().SetLastMeasurement({.line = hit->line,
                                   .column = m_shadowStartSample,
                                   .height = *height,
                                   .shadowLength = d.shadowLength});
    }
  }
  m_step = NextHeightStep(m_step);
  return {.repaint = true};
}

// Every move redraws the marks and the label, which follow the pointer in every step.
ToolReply CHeightTool::Move(const QPoint& /*point*/, bool /*buttonDown*/) { return {.repaint = true}; }

ToolReply CHeightTool::Release(const QPoint& /*point*/) { return {}; }

std::optional<ToolReply> CHeightTool::Key(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Escape) return std::nullopt;
  if (!InProgress()) return ToolReply{};
  m_step = HEIGHT_BOTTOM_LINE;
  return ToolReply{.repaint = true, .resetLabel = true};
}

void CHeightTool::Paint(QPainter& painter, const QPoint& pointer, bool active) const {
  if (!active) return;
  const QPoint b = m_bottomPoint, m = pointer;
  const auto tick = [&](int x) { painter.drawLine(x, b.y() - kTickHalf, x, b.y() + kTickHalf); };
  switch (m_step) {
    case HEIGHT_IDLE:
      break;
    case HEIGHT_BOTTOM_LINE:
      painter.drawLine(0, m.y(), View().viewport()->width() - 1, m.y());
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

std::string CHeightTool::Label(const QPoint& pointer) const {
  switch (m_step) {
    case HEIGHT_IDLE:
      return {};
    case HEIGHT_BOTTOM_LINE:
      return kBottomLineLabel;
    case HEIGHT_SHADOW_START:
      return kShadowStartLabel;
    case HEIGHT_SHADOW_END:
      break;
  }
  std::optional<ShadowDistances> distances;
  if (const auto hit = View().HitTest(pointer)) {
    // Every distance is taken on the line under the pointer, whichever lines were clicked before.
    if (const CScanLine* line = View().GetScanSet()->Line(hit->line))
      distances = MeasureShadow(*line, m_bottomSample, m_shadowStartSample, hit->column);
  }
  return FormatShadowEndLabel(distances, g_displayFormats.length);
}

std::string CHeightTool::RestingLabel() const { return kBottomLineLabel; }

bool CHeightTool::ShowsMarks(bool active) const { return active && m_step != HEIGHT_IDLE; }
