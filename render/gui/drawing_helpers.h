#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

// Small drawing operations shared by the rulers, the magnifier and the scan view. Every caller passes
// the face "Verdana" (fontconfig substitutes DejaVu Sans where it is missing).

// The font every text operation uses: the face at an exact character height in pixels.
QFont MakeTextFont(int heightPixels, const QString& face);

// Draws text with its top-left at (x, y). A positive angle (degrees) turns it counter-clockwise about
// that point: at 90 the text reads upwards, extending right of x and upwards from y.
void DrawTextAt(QPainter& painter, const QString& text, int x, int y, int heightPixels, int angleDegrees,
                const QString& face);

// (0, 0, width, height) of the text laid out horizontally, whatever the angle: width is the advance of
// the text, height the font's line height.
QRect MeasureText(const QString& text, int angleDegrees, int heightPixels, const QString& face);

// White 9-point text in a (20, 20, 40) box: the text's top-left at (x + 20, y + 3), the box three
// pixels wider on each side and moved by (1, 1).
void DrawLabelBox(QPainter& painter, const QString& text, int x, int y);

// Darkens the rectangle with (30, 30, 60) at an opacity of 80/255; an empty rectangle draws nothing.
void DrawTranslucentBox(QPainter& painter, const QRect& rect);

// Puts the painter's pen, brush, font and the rest of its state back when it goes out of scope.
class SavedDCObjects {
 public:
  explicit SavedDCObjects(QPainter& painter) : m_painter(painter) { m_painter.save(); }
  ~SavedDCObjects() { m_painter.restore(); }
  SavedDCObjects(const SavedDCObjects&) = delete;
  SavedDCObjects& operator=(const SavedDCObjects&) = delete;

 private:
  QPainter& m_painter;
};
