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

// Why the view is empty ("No side-scan lines in NAME: REASON"), placed under the three lines in a
// colour that stands out from them.
EmptyStateLine EmptyStateNoticeLayout(const QRect& client, const QString& notice);

// Fills the client black and draws the three lines in Verdana at 10 points, then the notice when
// there is one.
void PaintEmptyState(QPainter& painter, const QRect& client, const QString& webAddress,
                     const QString& notice = {});
