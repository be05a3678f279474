/*
 * Paints a colour-map preview strip with the map's name over it. The same drawing serves the value
 * cell and each line of the drop-down list of CColorMapperProperty, because the combo code of
 * CFEComboProperty calls DrawComboItem, which only forwards here.
 */
#include "props/color_mapper_property.h"

#include <QFontMetrics>
#include <QPainter>

#include "render/color_map.h"

namespace {

QColor ToQColor(uint32_t color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

}  // namespace

void DrawColorMapPreview(QPainter& painter, const QRect& rect, const QString& text) {
  painter.save();
  Palette palette;
  BuildColorMap(MAP_SEPIA, palette);
  ApplyColorMapByName(text.toLatin1().toStdString(), palette);
  const int width = rect.width();
  const int stripHeight = rect.height() - 4;
  // Rects under 5 pixels high get the name but no strip. For width 100, column 50 takes entry 50 *
  // 255 / 100 = 127, and width 0 runs no column, so the division never meets zero.
  if (stripHeight > 0)
    for (int i = 0; i < width; ++i)
      painter.fillRect(QRect(rect.left() + i, rect.top() + 2, 1, stripHeight),
                       ToQColor(palette[static_cast<size_t>(i * 255 / width)]));
  painter.setPen(ToQColor(palette[255]));
  const QRect textRect = rect.adjusted(3, 0, -3, 0);
  const QString shown =
      QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, std::max(0, textRect.width()));
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter.restore();
}

void CColorMapperProperty::DrawComboItem(QPainter& painter, const QRect& rect, const QString& text) const {
  DrawColorMapPreview(painter, rect, text);
}
