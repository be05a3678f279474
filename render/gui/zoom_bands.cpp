#include "render/gui/zoom_bands.h"

#include <QPainter>

#include "base/units.h"
#include "render/display_formats.h"
#include "render/gui/drawing_helpers.h"
#include "render/gui/ruler.h"

void PaintZoomBands(QPainter& painter, int width, int height, double left, double right,
                    double metresPerPixel) {
  const double unit = g_displayFormats.length == LENGTH_FEET ? kFeetPerMetre : 1.0;
  const int band = kZoomBand;
  const CRuler ruler;
  // Top: the distance of every column from the track.
  DrawTranslucentBox(painter, QRect(0, 0, width, band));
  ruler.DrawHorizontal(painter, RulerEdges{0, band, width, height}, true, left * unit, right * unit);
  // Bottom: the distance of every column from the centre of the window.
  DrawTranslucentBox(painter, QRect(band, height - band, width - 2 * band, band));
  const double half = (right - left) * unit / 2;
  ruler.DrawHorizontal(painter, RulerEdges{0, band, width, height - band}, false, -half, half);
  // Sides: the along-track distance from the centre row.
  DrawTranslucentBox(painter, QRect(0, band, band, height - band));
  DrawTranslucentBox(painter, QRect(width - band, band, band, height - band));
  const RulerEdges inner{band, band, width - band, height - band};
  const double along = (height - 2 * band) * metresPerPixel * unit / 2;
  ruler.DrawVertical(painter, inner, true, -along, along);
  ruler.DrawVertical(painter, inner, false, -along, along);
}
