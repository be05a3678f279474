#pragma once

#include "view/scan_tool.h"

// Mode Measure Height: three clicks on lines (the bottom line: the first sea-floor return, whose
// distance from the track is taken as the sonar's height; the start of the target's acoustic shadow;
// its end) with the height read live beside the pointer along the shadow; a fourth click arms the next
// measurement. With the bottom-track overlay shown the first click snaps to its mark on the clicked
// side of the track. The step survives changes of mode; Escape goes back to the first click. Its marks
// show only while it is the active tool.
class CHeightTool : public CScanTool {
 public:
  explicit CHeightTool(CScanView& view) : CScanTool(view) {}

  ToolReply Press(const QPoint& point) override;
  ToolReply Move(const QPoint& point, bool buttonDown) override;
  ToolReply Release(const QPoint& point) override;
  std::optional<ToolReply> Key(const QKeyEvent& event) override;
  void Paint(QPainter& painter, const QPoint& pointer, bool active) const override;
  std::string Label(const QPoint& pointer) const override;
  std::string RestingLabel() const override;
  bool ShowsMarks(bool active) const override;

  HeightStep Step() const { return m_step; }

 private:
  bool InProgress() const { return m_step == HEIGHT_SHADOW_START || m_step == HEIGHT_SHADOW_END; }

  HeightStep m_step = HEIGHT_BOTTOM_LINE;
  QPoint m_bottomPoint;  // the bottom-line click, or the overlay's mark it snapped to
  int m_bottomSample = 0;
  int m_shadowStartSample = 0;
  int m_shadowStartX = 0;
};
