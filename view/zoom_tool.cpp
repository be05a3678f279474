#include "view/zoom_tool.h"

#include "view/scan_view.h"
#include "view/zoom_wnd.h"

// The magnifier belongs to the main window's children but is this tool's own.
CZoomTool::~CZoomTool() { delete m_window; }

ToolReply CZoomTool::Press(const QPoint& point) {
  QWidget* frame = View().window();
  if (m_window && m_window->parentWidget() != frame) delete m_window;
  if (!m_window) m_window = new CZoomWnd(frame);
  // The magnifier lives in the main window, so the view and the pointer are given in its coordinates.
  QWidget* viewport = View().viewport();
  const QPoint origin = viewport->mapTo(frame, QPoint(0, 0));
  const QPoint pointer = viewport->mapTo(frame, point);
  m_window->PlaceBeside(QRect(origin, viewport->size()), pointer.x(), pointer.y());
  m_window->show();
  return {.repaint = Follow(point)};
}

ToolReply CZoomTool::Move(const QPoint& point, bool buttonDown) {
  if (!buttonDown) return {};
  return {.repaint = Follow(point)};
}

ToolReply CZoomTool::Release(const QPoint& /*point*/) {
  if (m_window) m_window->hide();
  return {.repaint = true};
}

std::optional<ToolReply> CZoomTool::Key(const QKeyEvent& /*event*/) { return std::nullopt; }

void CZoomTool::Paint(QPainter& /*painter*/, const QPoint& /*pointer*/, bool /*active*/) const {}

std::string CZoomTool::Label(const QPoint& /*pointer*/) const { return {}; }

CZoomWnd* CZoomTool::Window() const { return m_window.data(); }

bool CZoomTool::HoldsPicture() const { return m_window && m_window->isVisible(); }

bool CZoomTool::Follow(const QPoint& point) {
  if (!m_window) return false;
  if (const auto hit = View().HitTest(point)) {
    m_window->show();
    m_window->UpdateImage(*View().GetScanSet(), hit->line, hit->column, View().DisplayRendering(),
                          &View().ContactMarks());
    return false;
  }
  m_window->hide();
  return true;
}
