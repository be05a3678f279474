/*
 * Builds a contact's snapshot. It fills a zoom grid of cells × cells samples round the contact,
 * maps it through the global palette into a small RGB32 picture and enlarges that to size × size.
 * It then paints the zoom bands over the picture and a red ring on the centre cell. The PNG
 * variant encodes that same image into an in-memory buffer and copies out its bytes.
 */
#include "render/gui/contact_snapshot.h"

#include <QBuffer>
#include <QPainter>

#include "render/color_map.h"
#include "render/gui/zoom_bands.h"
#include "render/zoom_grid.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"

QImage ContactSnapshot(const CScanSet& set, int line, int column, int size,
                       const CDisplayRendering* display) {
  // The size must leave room for both 20-pixel bands and at least one enlarged sample between
  // them; anything smaller gives a null image.
  if (!set.Line(line) || size < 2 * kZoomBand + kZoomFactor) return {};
  const int cells = size / kZoomFactor;
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  const auto edges = FillZoomGrid(set, line, column, cells, cells, grid, scratch, display);
  if (!edges || !grid.HasStorage()) return {};
  QImage picture(cells, cells, QImage::Format_RGB32);
  // The stride is passed in pixels: bytesPerLine / 4, because RGB32 holds four bytes per pixel.
  ZoomGridToPixels(grid, PaletteToArgb(g_palette), reinterpret_cast<uint32_t*>(picture.bits()),
                   picture.bytesPerLine() / 4);
  QImage canvas(size, size, QImage::Format_RGB32);
  EnlargeTwice(reinterpret_cast<const uint32_t*>(picture.constBits()), cells, cells,
               picture.bytesPerLine() / 4, reinterpret_cast<uint32_t*>(canvas.bits()), size, size,
               canvas.bytesPerLine() / 4);
  QPainter painter(&canvas);
  // Each sample spans kZoomFactor canvas pixels, so the line's along-track spacing divided by
  // kZoomFactor gives metres per pixel along the track.
  PaintZoomBands(painter, size, size, edges->left, edges->right, AlongTrackSpacing(set, line) / kZoomFactor);
  // The centre cell is the contact.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(255, 64, 64), 2));
  painter.setBrush(Qt::NoBrush);
  // This is the middle of cell cells / 2 in canvas pixels: for cells = 128 it is 64.5 ×
  // kZoomFactor on each axis.
  const QPointF centre((cells / 2 + 0.5) * kZoomFactor, (cells / 2 + 0.5) * kZoomFactor);
  painter.drawEllipse(centre, 9.0, 9.0);
  return canvas;
}

std::vector<uint8_t> ContactSnapshotPng(const CScanSet& set, int line, int column, int size,
                                        const CDisplayRendering* display) {
  const QImage image = ContactSnapshot(set, line, column, size, display);
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed encode reports the same empty result as a missing picture.
  if (!image.save(&buffer, "PNG")) return {};
  return {bytes.begin(), bytes.end()};
}
