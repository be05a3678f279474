#include "view/zoom_wnd.h"

#include <QMouseEvent>
#include <QPainter>

#include "render/gui/zoom_bands.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"

CZoomWnd::CZoomWnd(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);  // a dialog frame
  setLineWidth(2);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setGeometry(0, 0, 200, 200);
  hide();
}

void CZoomWnd::PlaceBeside(const QRect& area, int x, int y) {
  const ZoomArea edges{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  const ZoomPlacement p = PlaceZoomWindow(edges, x, y, m_windowWidth, m_windowHeight);
  m_windowWidth = p.width;
  m_windowHeight = p.height;
  setGeometry(p.x, p.y, std::max(p.width, 0), std::max(p.height, 0));
  raise();
}

void CZoomWnd::UpdateImage(const CScanSet& set, int line, int column, const CDisplayRendering* display) {
  const QSize client = contentsRect().size();
  const int cols = client.width() / m_zoomFactor, rows = client.height() / m_zoomFactor;
  if (const auto edges = FillZoomGrid(set, line, column, cols, rows, m_grid, m_rowScratch, display)) {
    m_leftEdgeDistance = edges->left;
    m_rightEdgeDistance = edges->right;
  }
  m_metresPerPixel = AlongTrackSpacing(set, line) / m_zoomFactor;
  if (m_grid.HasStorage()) {
    // Colours, not indices: a later change of colour map shows at the next update.
    if (m_picture.size() != QSize(cols, rows)) m_picture = QImage(cols, rows, QImage::Format_RGB32);
    ZoomGridToPixels(m_grid, PaletteToArgb(g_palette), reinterpret_cast<uint32_t*>(m_picture.bits()),
                     m_picture.bytesPerLine() / 4);
  } else {
    m_picture = QImage();
  }
  repaint();
}

void CZoomWnd::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect client = contentsRect();
  const int width = client.width(), height = client.height();
  if (m_picture.isNull()) {
    painter.fillRect(client, Qt::red);
  } else {
    if (m_canvas.size() != client.size()) m_canvas = QImage(client.size(), QImage::Format_RGB32);
    // The picture enlarged over (1, 0) .. (W, H); the first column stays black.
    auto* pixels = reinterpret_cast<uint32_t*>(m_canvas.bits());
    const ptrdiff_t stride = m_canvas.bytesPerLine() / 4;
    for (int y = 0; y < height; ++y) pixels[y * stride] = 0xFF000000u;
    EnlargeTwice(reinterpret_cast<const uint32_t*>(m_picture.constBits()), m_picture.width(),
                 m_picture.height(), m_picture.bytesPerLine() / 4, pixels + 1, width - 1, height, stride);
    painter.translate(client.topLeft());
    painter.drawImage(0, 0, m_canvas);
    PaintZoomBands(painter, width, height, m_leftEdgeDistance, m_rightEdgeDistance, m_metresPerPixel);
    painter.resetTransform();
  }
  drawFrame(&painter);
}

void CZoomWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isVisible()) hide();
  QFrame::mouseReleaseEvent(event);
}
