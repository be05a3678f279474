#pragma once

#include <QPointer>

#include "view/scan_tool.h"

class CZoomWnd;

// Mode Zoom: while the button is held a magnifier beside the pointer shows the samples around it,
// following the pointer; it opens where the button went down and hides when it comes up or the
// pointer leaves the lines. Playback waits while it shows.
class CZoomTool : public CScanTool {
 public:
  explicit CZoomTool(CScanView& view) : CScanTool(view) {}
  ~CZoomTool() override;

  ToolReply Press(const QPoint& point) override;
  ToolReply Move(const QPoint& point, bool buttonDown) override;
  ToolReply Release(const QPoint& point) override;
  std::optional<ToolReply> Key(const QKeyEvent& event) override;
  void Paint(QPainter& painter, const QPoint& pointer, bool active) const override;
  std::string Label(const QPoint& pointer) const override;
  bool HoldsPicture() const override;

  // The magnifier, once the first press made it.
  CZoomWnd* Window() const;

 private:
  // Shows the samples under the point, or hides the magnifier off the lines (then the view repaints).
  bool Follow(const QPoint& point);

  QPointer<CZoomWnd> m_window;  // a child of the main window, made at the first press
};
