#include "render/gui/drawing_helpers.h"

#include <QFontMetrics>
#include <algorithm>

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

namespace {

// The font and metrics of the last height and face asked for: a ruler draws many labels in one font,
// and looking the font up again for every label cost more than drawing it.
struct TextFont {
  int height = -1;
  QString face;
  QFont font;
  QFontMetrics metrics{QFont()};
};

const TextFont& CachedTextFont(int heightPixels, const QString& face) {
  // Kept to the end of the program: a font must not outlive the application's font database.
  thread_local TextFont& cached = *new TextFont;
  if (cached.height != heightPixels || cached.face != face) {
    cached.font = MakeTextFont(heightPixels, face);
    cached.metrics = QFontMetrics(cached.font);
    cached.height = heightPixels;
    cached.face = face;
  }
  return cached;
}

}  // namespace

void DrawTextAt(QPainter& painter, const QString& text, int x, int y, int heightPixels, int angleDegrees,
                const QString& face) {
  SavedDCObjects saved(painter);
  const TextFont& font = CachedTextFont(heightPixels, face);
  painter.setFont(font.font);
  painter.translate(x, y);
  painter.rotate(-angleDegrees);
  painter.drawText(0, font.metrics.ascent(), text);
}

QRect MeasureText(const QString& text, int /*angleDegrees*/, int heightPixels, const QString& face) {
  const QFontMetrics& metrics = CachedTextFont(heightPixels, face).metrics;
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
  // The raster engine hands a fill of more than about a hundred rows to its thread pool, which costs
  // more than it saves on a narrow band; pieces of 64 rows are blended in place, pixel for pixel alike.
  constexpr int kRowsPerPiece = 64;
  for (int top = rect.top(); top <= rect.bottom(); top += kRowsPerPiece)
    painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(kRowsPerPiece, rect.bottom() + 1 - top)),
                     kVeilColor);
}
