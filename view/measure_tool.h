#pragma once

#include "view/scan_tool.h"

// Mode Measure: a drag from one point to another shows the ground distance and the bearing between
// them beside the pointer, over an inverted line with a bar across each end. The drag ends with the
// release, with a move after a missed release, or with Escape (then it stays ended until the release).
// Playback waits while it lasts.
class CMeasureTool : public CScanTool {
 public:
  explicit CMeasureTool(CScanView& view) : CScanTool(view) {}

  ToolReply Press(const QPoint& point) override;
  ToolReply Move(const QPoint& point, bool buttonDown) override;
  ToolReply Release(const QPoint& point) override;
  std::optional<ToolReply> Key(const QKeyEvent& event) override;
  void Paint(QPainter& painter, const QPoint& pointer, bool active) const override;
  std::string Label(const QPoint& pointer) const override;
  bool ShowsMarks(bool active) const override;
  bool HoldsPicture() const override;

  bool Dragging() const { return m_dragging; }

 private:
  QPoint m_start;  // where the drag began
  bool m_dragging = false;
};
