/*
 * Turns a press and release into a contact-mark request. Press records the start. Release
 * hit-tests it, and, past the click slop, the end too, sending a box. Move and Escape drop a press
 * whose release will not come.
 */
#include "view/contact_tool.h"

#include <QKeyEvent>
#include <QPainter>
#include <cstdlib>

#include "view/scan_view.h"

bool CContactTool::IsBox(const QPoint& pointer) const {
  // Either axis counts: a move of (3,3) is still a click, but (4,0) is a box.
  return std::abs(pointer.x() - m_start.x()) > kClickSlop || std::abs(pointer.y() - m_start.y()) > kClickSlop;
}

ToolReply CContactTool::Press(const QPoint& point) {
  m_start = point;
  m_pressed = true;
  return {.pointerMoved = true};
}

ToolReply CContactTool::Move(const QPoint& /*point*/, bool buttonDown) {
  // A move without the button while pressed means the release was missed.
  if (!buttonDown && m_pressed) {
    // The release was missed: nothing is marked.
    m_pressed = false;
    return {.repaint = true};
  }
  return {.repaint = m_pressed};
}

ToolReply CContactTool::Release(const QPoint& point) {
  // A release with no press, such as after Escape, sends nothing.
  if (!m_pressed) return {};
  m_pressed = false;
  const auto first = View().HitTest(m_start);
  if (!first) return {.repaint = true};  // pressed over no line
  ContactMarkRequest request{.line = first->line, .column = first->column};
  if (IsBox(point)) {
    const auto second = View().HitTest(point);
    if (!second) return {.repaint = true};  // a box must end on a line too
    request.box = true;
    request.line2 = second->line;
    request.column2 = second->column;
    // The contact sits in the middle of its box.
    request.line = (first->line + second->line) / 2;
    request.column = (first->column + second->column) / 2;
    // line1/column1 hold the press corner and line2/column2 the release corner, both in lines and
    // columns.
    request.line1 = first->line;
    request.column1 = first->column;
  }
  View().RequestContactMark(request);
  return {.repaint = true};
}

std::optional<ToolReply> CContactTool::Key(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Escape) return std::nullopt;
  // Escape always gets a reply, repainting only if a press was dropped; other keys give nullopt.
  if (!m_pressed) return ToolReply{};
  m_pressed = false;
  return ToolReply{.repaint = true};
}

void CContactTool::Paint(QPainter& painter, const QPoint& pointer, bool active) const {
  // The box appears only past the slop, matching what Release will send.
  if (!m_pressed || !active || !IsBox(pointer)) return;
  painter.drawRect(QRect(m_start, pointer).normalized());
}

std::string CContactTool::Label(const QPoint& /*pointer*/) const { return {}; }

bool CContactTool::ShowsMarks(bool active) const { return m_pressed && active; }

bool CContactTool::HoldsPicture() const { return m_pressed; }
