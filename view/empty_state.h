#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>

class QPainter;

// The screen a view shows for a recording without lines: three lines of text centred on the client,
// a third of the way down to its middle.
struct EmptyStateLine {
  QString text;
  QPoint anchor;  // top centre of the text
  QColor color;
};

std::array<EmptyStateLine, 3> EmptyStateLayout(const QRect& client, const QString& webAddress);

// Fills the client black and draws the three lines in Verdana at 10 points.
void PaintEmptyState(QPainter& painter, const QRect& client, const QString& webAddress);
