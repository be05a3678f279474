/*
 * Builds and paints the zoom magnifier. PlaceBeside sizes and moves it within the parent.
 * UpdateImage fills a sample grid around the chosen line and column, turns it into a picture with
 * one pixel per cell, maps the contact marks into enlarged picture pixels and then repaints at
 * once. paintEvent enlarges that picture onto a reused canvas shifted one pixel right, overlays
 * the marks and ruler bands, and draws the frame last.
 */
#include "view/zoom_wnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "render/gui/zoom_bands.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/contact_marks.h"
#include "view/scan_view.h"

CZoomWnd::CZoomWnd(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);  // a dialog frame
  setLineWidth(2);
  // Every paint covers the whole contents, either with the picture or with red, so Qt need not
  // clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setGeometry(0, 0, 200, 200);
  hide();
}

void CZoomWnd::PlaceBeside(const QRect& area, int x, int y) {
  const ZoomArea edges{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
  const ZoomPlacement p = PlaceZoomWindow(edges, x, y, m_windowWidth, m_windowHeight);
  // The size from this placement is kept and offered again at the next placement.
  m_windowWidth = p.width;
  m_windowHeight = p.height;
  setGeometry(p.x, p.y, std::max(p.width, 0), std::max(p.height, 0));
  raise();
}

void CZoomWnd::UpdateImage(const CScanSet& set, int line, int column, const CDisplayRendering* display,
                           const std::vector<ContactMark>* marks) {
  const QSize client = contentsRect().size();
  // Only whole cells fit. With a factor of 2, a client 199 pixels wide holds 99 columns.
  const int cols = client.width() / m_zoomFactor, rows = client.height() / m_zoomFactor;
  if (const auto edges = FillZoomGrid(set, line, column, cols, rows, m_grid, m_rowScratch, display)) {
    m_leftEdgeDistance = edges->left;
    m_rightEdgeDistance = edges->right;
  }
  // Each line spans m_zoomFactor pixel rows, so the line spacing is divided by it.
  m_metresPerPixel = AlongTrackSpacing(set, line) / m_zoomFactor;
  if (m_grid.HasStorage()) {
    // Colours, not indices: a later change of colour map shows at the next update.
    if (m_picture.size() != QSize(cols, rows)) m_picture = QImage(cols, rows, QImage::Format_RGB32);
    ZoomGridToPixels(m_grid, PaletteToArgb(g_palette), reinterpret_cast<uint32_t*>(m_picture.bits()),
                     m_picture.bytesPerLine() / 4);
  } else {
    // A null picture makes paintEvent fill the client red.
    m_picture = QImage();
  }
  m_marks.clear();
  if (marks) {
    // Grid row k shows line `line + rows / 2 - k`, grid column j row column `column - cols / 2 + j`.
    const int64_t topLine = int64_t{line} + rows / 2, leftColumn = int64_t{column} - cols / 2;
    const int64_t ring = int64_t{kContactRingRadius} * m_zoomFactor;
    const int64_t width = int64_t{cols} * m_zoomFactor + 1, height = int64_t{rows} * m_zoomFactor;
    for (const ContactMark& mark : *marks) {
      const int64_t left = 1 + (std::min(mark.column1, mark.column2) - leftColumn) * m_zoomFactor;
      const int64_t right = 1 + (std::max(mark.column1, mark.column2) - leftColumn + 1) * m_zoomFactor - 1;
      const int64_t top = (topLine - std::max(mark.line1, mark.line2)) * m_zoomFactor;
      const int64_t bottom = (topLine - std::min(mark.line1, mark.line2) + 1) * m_zoomFactor - 1;
      // Off the picture by more than a ring's reach: not drawn.
      if (right < -ring || left >= width + ring || bottom < -ring || top >= height + ring) continue;
      m_marks.push_back({QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                               QPoint(static_cast<int>(right), static_cast<int>(bottom))),
                         mark.name});
    }
  }
  // repaint is used rather than update, so the new picture shows before this returns.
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
    // EnlargeTwice writes from pixel 1 onwards, so column 0 is set to black here.
    for (int y = 0; y < height; ++y) pixels[y * stride] = 0xFF000000u;
    EnlargeTwice(reinterpret_cast<const uint32_t*>(m_picture.constBits()), m_picture.width(),
                 m_picture.height(), m_picture.bytesPerLine() / 4, pixels + 1, width - 1, height, stride);
    // Marks and bands are drawn relative to the contents rectangle. The transform is reset before
    // drawFrame.
    painter.translate(client.topLeft());
    painter.drawImage(0, 0, m_canvas);
    if (!m_marks.empty()) {
      painter.save();
      // The clip keeps rings that reach past the picture off the frame.
      painter.setClipRect(QRect(0, 0, width, height));
      painter.setRenderHint(QPainter::Antialiasing, false);
      for (const ShownMark& mark : m_marks)
        DrawContactMark(painter, mark.outline, mark.name, kContactRingRadius * m_zoomFactor);
      painter.restore();
    }
    PaintZoomBands(painter, width, height, m_leftEdgeDistance, m_rightEdgeDistance, m_metresPerPixel);
    painter.resetTransform();
  }
  drawFrame(&painter);
}

void CZoomWnd::mouseReleaseEvent(QMouseEvent* event) {
  // A left-button release inside the magnifier also hides it, and the event still reaches QFrame.
  if (event->button() == Qt::LeftButton && isVisible()) hide();
  QFrame::mouseReleaseEvent(event);
}
