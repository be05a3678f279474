#pragma once

#include "view/scan_tool.h"

// Mode Mark Contact: a click asks for a contact at the line and column under it; a drag draws a box
// whose corners go with the request, so the contact keeps its ground length and width. The view only
// asks (CScanView::contactMarkRequested); whoever keeps the survey places the contact. Escape drops a
// box in progress.
class CContactTool : public CScanTool {
 public:
  explicit CContactTool(CScanView& view) : CScanTool(view) {}

  ToolReply Press(const QPoint& point) override;
  ToolReply Move(const QPoint& point, bool buttonDown) override;
  ToolReply Release(const QPoint& point) override;
  std::optional<ToolReply> Key(const QKeyEvent& event) override;
  void Paint(QPainter& painter, const QPoint& pointer, bool active) const override;
  std::string Label(const QPoint& pointer) const override;
  bool ShowsMarks(bool active) const override;
  bool HoldsPicture() const override;

  // A press that moves no further than this many pixels either way is a click, not a box.
  static constexpr int kClickSlop = 3;

 private:
  bool IsBox(const QPoint& pointer) const;

  QPoint m_start;
  bool m_pressed = false;
};
