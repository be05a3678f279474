/*
 * Draws measuring scales. A CRuler measures the wider of its two end labels and hands four times
 * that width to ComputeTicks, which picks the tick positions. It then paints minor ticks, a solid
 * triangle and a centred label at every major tick, and optional grid lines, along one edge of a
 * rectangle. The painter's state is restored when it is done. DrawAcrossTrackRuler draws such a
 * ruler into an offscreen image on the band colour and copies the image onto the target painter.
 */
#include "render/gui/ruler.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "base/units.h"
#include "geo/coordinate_format.h"
#include "render/display_formats.h"
#include "render/gui/drawing_helpers.h"
#include "render/ruler_ticks.h"

namespace {

const QString kFace = QStringLiteral("Verdana");

// A run of pixels; fillRect rather than lines so every end pixel is exactly where it is meant to be.
void Pixels(QPainter& painter, int x, int y, int width, int height, const QColor& colour) {
  painter.fillRect(QRect(x, y, width, height), colour);
}

// Values that do not span anything have no tick spacing; such a ruler shows no ticks and no labels.
bool HasSpan(double startValue, double endValue) {
  // Infinite or NaN ends are rejected as well, so tick arithmetic never sees them.
  return std::isfinite(startValue) && std::isfinite(endValue) && startValue != endValue;
}

}  // namespace

const QColor kRulerBandColor(30, 30, 50);

QString CRuler::FormatLabel(double value) const {
  // The scope operator is needed because this member's name hides the free FormatLabel.
  return QString::fromLatin1(::FormatLabel(value, m_absoluteLabels).c_str());
}

int CRuler::LabelExtent(double startValue, double endValue) const {
  // Only the end labels are measured; the wider of the two stands for every label's width.
  const int start = MeasureText(FormatLabel(startValue), 0, m_fontHeight, kFace).width();
  const int end = MeasureText(FormatLabel(endValue), 0, m_fontHeight, kFace).width();
  return std::max(start, end);
}

void CRuler::DrawHorizontal(QPainter& painter, const RulerEdges& rect, bool top, double startValue,
                            double endValue) const {
  if (!HasSpan(startValue, endValue)) return;
  SavedDCObjects saved(painter);
  painter.setPen(m_textColor);
  const RulerTicks ticks =
      ComputeTicks(rect.left, rect.right, 4 * LabelExtent(startValue, endValue), startValue, endValue);
  const int y0 = top ? rect.top : rect.bottom;
  const int outwards = top ? -1 : 1;
  const auto& minor = ticks.minorPositions;
  // Minor ticks are drawn only when the first two lie more than 5 pixels apart, so a dense set
  // does not merge into a grey bar.
  if (minor.size() >= 2 && minor[1] - minor[0] > 5) {
    for (int x : minor)
      Pixels(painter, x, top ? y0 - m_tickLength + 1 : y0, 1, m_tickLength, m_minorTickColor);
  }
  for (size_t k = 0; k < ticks.majorValues.size(); ++k) {
    const int x = ticks.majorPositions[k];
    const QString label = FormatLabel(ticks.majorValues[k]);
    const QRect size = MeasureText(label, 0, m_fontHeight, kFace);
    const int labelTop = top ? rect.top - m_tickLength - size.height() : rect.bottom + m_tickLength;
    // Centred on its tick, but never past either end of the ruler, where the band ends and would cut
    // the label ("3" of "30"); a ruler narrower than its label keeps it at the left end.
    const int labelLeft = std::max(rect.left, std::min(x - size.width() / 2, rect.right - size.width()));
    DrawTextAt(painter, label, labelLeft, labelTop, m_fontHeight, 0, kFace);
    // Row j of the triangle is 2j + 1 pixels wide centred on the tick and lies j rows outwards;
    // with a tick length of 5 the outermost row is 9 wide.
    for (int j = 0; j < m_tickLength; ++j)
      Pixels(painter, x - j, y0 + outwards * j, 2 * j + 1, 1, m_textColor);
    if (m_gridLines) Pixels(painter, x, rect.top, 1, rect.bottom - rect.top, m_textColor);
  }
}

void CRuler::DrawVertical(QPainter& painter, const RulerEdges& rect, bool left, double startValue,
                          double endValue) const {
  if (!HasSpan(startValue, endValue)) return;
  SavedDCObjects saved(painter);
  painter.setPen(m_textColor);
  // Upright labels stack along the axis by their height alone, while turned labels take up their
  // width along it.
  const int extent = m_uprightLabels ? m_fontHeight : LabelExtent(startValue, endValue);
  // Bottom is passed before top, so values rise upwards on the screen.
  const RulerTicks ticks = ComputeTicks(rect.bottom, rect.top, 4 * extent, startValue, endValue);
  const int x0 = left ? rect.left - m_tickLength : rect.right;
  for (int y : ticks.minorPositions) Pixels(painter, x0, y, m_tickLength, 1, m_minorTickColor);
  for (size_t k = 0; k < ticks.majorValues.size(); ++k) {
    const int y = ticks.majorPositions[k];
    const QString label = FormatLabel(ticks.majorValues[k]);
    const QRect size = MeasureText(label, 0, m_fontHeight, kFace);
    if (m_uprightLabels) {
      const int x = left ? rect.left - size.width() - m_tickLength - 1 : rect.right + m_tickLength + 1;
      DrawTextAt(painter, label, x, y - size.height() / 2, m_fontHeight, 0, kFace);
    } else {
      const int x = left ? rect.left - size.height() - m_tickLength : rect.right + m_tickLength;
      // Turned 90 degrees, the text runs upwards from y + width / 2, so it ends at y - width / 2
      // and is centred on its tick.
      DrawTextAt(painter, label, x, y + size.width() / 2, m_fontHeight, 90, kFace);
    }
    for (int j = 0; j < m_tickLength; ++j)
      Pixels(painter, left ? rect.left - j : rect.right + j, y - j, 1, 2 * j + 1, m_textColor);
    if (m_gridLines) Pixels(painter, rect.left, y, rect.right - rect.left, 1, m_textColor);
  }
}

void DrawAcrossTrackRuler(QPainter& painter, const QRect& rect, double from, double to) {
  // The ends are converted before drawing, so the tick values and labels come out in feet.
  if (g_displayFormats.length == LENGTH_FEET) {
    from *= kFeetPerMetre;
    to *= kFeetPerMetre;
  }
  const int w = rect.width(), h = rect.height();
  if (w <= 0 || h <= 0) return;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kRulerBandColor);
  {
    QPainter imagePainter(&image);
    // The ruler runs along the bottom row with its ticks and labels above it.
    CRuler().DrawHorizontal(imagePainter, RulerEdges{0, h - 1, w - 1, h + 1}, true, from, to);
  }
  // The image is copied at the rectangle's top-left without scaling.
  painter.drawImage(rect.topLeft(), image);
}
