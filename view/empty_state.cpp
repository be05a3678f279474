/*
 * Lays out and paints the screen for a recording without lines. EmptyStateLayout centres three
 * lines on the client; EmptyStateNoticeLayout puts an optional notice 40 pixels under the third.
 * PaintEmptyState fills black and draws each line at its anchor in a 10-point font.
 */
#include "view/empty_state.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "base/version.h"
#include "render/gui/drawing_helpers.h"

std::array<EmptyStateLine, 3> EmptyStateLayout(const QRect& client, const QString& webAddress) {
  const int left = client.x(), right = client.x() + client.width();
  const int top = client.y(), bottom = client.y() + client.height();
  const int x = (left + right) / 2;
  // A third of the middle: a client at y 0 and 600 high puts lines at 100, 120 and 160, and the
  // notice at 200.
  const int y = ((top + bottom) / 2) / 3;
  return {{{QString::fromLatin1(kProductNameAndVersion), QPoint(x, y), Qt::white},
           {QStringLiteral("by Velmorra AB"), QPoint(x, y + 20), Qt::white},
           {webAddress, QPoint(x, y + 60), QColor(80, 80, 80)}}};
}

EmptyStateLine EmptyStateNoticeLayout(const QRect& client, const QString& notice) {
  // Only the third line's anchor is needed, so the address is left empty.
  const QPoint below = EmptyStateLayout(client, {})[2].anchor + QPoint(0, 40);
  return {notice, below, QColor(255, 190, 90)};
}

void PaintEmptyState(QPainter& painter, const QRect& client, const QString& webAddress,
                     const QString& notice) {
  SavedDCObjects saved(painter);
  painter.fillRect(client, Qt::black);
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(10);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  std::vector<EmptyStateLine> lines;
  for (const EmptyStateLine& line : EmptyStateLayout(client, webAddress)) lines.push_back(line);
  if (!notice.isEmpty()) {
    lines.push_back(EmptyStateNoticeLayout(client, notice));
    // A long file name must not push the reason off the screen.
    lines.back().text = metrics.elidedText(notice, Qt::ElideMiddle, std::max(client.width() - 20, 40));
  }
  for (const EmptyStateLine& line : lines) {
    painter.setPen(line.color);
    const int width = metrics.horizontalAdvance(line.text);
    // The anchor is the top centre: shift left by half the width, down by the ascent to reach the
    // baseline.
    painter.drawText(line.anchor.x() - width / 2, line.anchor.y() + metrics.ascent(), line.text);
  }
}
