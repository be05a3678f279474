/*
 * Draws a contact mark: a box over its outline, or a ring when small, named beside it.
 */
#include "view/contact_marks.h"

#include <QPainter>

QRect DrawContactMark(QPainter& painter, const QRect& outline, const QString& name, int ringRadius) {
  painter.setPen(QPen(kContactMarkColor, 1));
  painter.setBrush(Qt::NoBrush);
  QRect drawn = outline.normalized();
  // With radius 6, a 12x10 outline becomes a 12x12 ring; 13 wide stays a box.
  if (drawn.width() <= 2 * ringRadius && drawn.height() <= 2 * ringRadius) {
    const QPoint centre = drawn.center();
    drawn = QRect(centre.x() - ringRadius, centre.y() - ringRadius, 2 * ringRadius, 2 * ringRadius);
    painter.drawEllipse(drawn);
  } else {
    painter.drawRect(drawn);
  }
  painter.drawText(drawn.right() + 3, drawn.top() + painter.fontMetrics().ascent(), name);
  return drawn;
}
