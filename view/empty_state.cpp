#include "view/empty_state.h"

#include <QFontMetrics>
#include <QPainter>

#include "base/version.h"
#include "render/gui/drawing_helpers.h"

std::array<EmptyStateLine, 3> EmptyStateLayout(const QRect& client, const QString& webAddress) {
  const int left = client.x(), right = client.x() + client.width();
  const int top = client.y(), bottom = client.y() + client.height();
  const int x = (left + right) / 2;
  const int y = ((top + bottom) / 2) / 3;
  return {{{QString::fromLatin1(kProductNameAndVersion), QPoint(x, y), Qt::white},
           {QStringLiteral("by Velmorra AB"), QPoint(x, y + 20), Qt::white},
           {webAddress, QPoint(x, y + 60), QColor(80, 80, 80)}}};
}

void PaintEmptyState(QPainter& painter, const QRect& client, const QString& webAddress) {
  SavedDCObjects saved(painter);
  painter.fillRect(client, Qt::black);
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(10);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  for (const EmptyStateLine& line : EmptyStateLayout(client, webAddress)) {
    painter.setPen(line.color);
    const int width = metrics.horizontalAdvance(line.text);
    painter.drawText(line.anchor.x() - width / 2, line.anchor.y() + metrics.ascent(), line.text);
  }
}
