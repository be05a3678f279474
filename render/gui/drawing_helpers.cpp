#include "render/gui/drawing_helpers.h"

#include <QFontMetrics>

namespace {

const QColor kLabelBoxColor(20, 20, 40);
const QColor kVeilColor(30, 30, 60, 80);
constexpr int kLabelPointSize = 9;

}  // namespace

QFont MakeTextFont(int heightPixels, const QString& face) {
  QFont font(face);
  // The pixel size is the character height without internal leading, which is what the callers'
  // layouts were measured with.
  font.setPixelSize(heightPixels > 0 ? heightPixels : 1);
  return font;
}

void DrawTextAt(QPainter& painter, const QString& text, int x, int y, int heightPixels, int angleDegrees,
                const QString& face) {
  SavedDCObjects saved(painter);
  const QFont font = MakeTextFont(heightPixels, face);
  painter.setFont(font);
  painter.translate(x, y);
  painter.rotate(-angleDegrees);
  painter.drawText(0, QFontMetrics(font).ascent(), text);
}

QRect MeasureText(const QString& text, int /*angleDegrees*/, int heightPixels, const QString& face) {
  const QFontMetrics metrics(MakeTextFont(heightPixels, face));
  return QRect(0, 0, metrics.horizontalAdvance(text), metrics.height());
}

void DrawLabelBox(QPainter& painter, const QString& text, int x, int y) {
  SavedDCObjects saved(painter);
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(kLabelPointSize);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  const QRect textRect(x + 20, y + 3, metrics.horizontalAdvance(text), metrics.height());
  painter.fillRect(textRect.adjusted(-3, -3, 3, 3).translated(1, 1), kLabelBoxColor);
  painter.setPen(Qt::white);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

void DrawTranslucentBox(QPainter& painter, const QRect& rect) {
  if (rect.width() <= 0 || rect.height() <= 0) return;
  SavedDCObjects saved(painter);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(rect, kVeilColor);
}
