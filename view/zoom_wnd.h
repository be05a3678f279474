#pragma once

#include <QFrame>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "render/fe_grid.h"
#include "render/zoom_grid.h"

class CDisplayRendering;
class CScanSet;
struct ContactMark;

// The magnifier of the scan view's zoom mode: a framed child of the main window beside the pointer
// that shows the samples around it, each cell enlarged to 2 x 2 pixels and smoothed, framed by four
// translucent bands with rulers (across track on the top and bottom, along track on the sides).
class CZoomWnd : public QFrame {
  Q_OBJECT

 public:
  // Hidden until the view shows it.
  explicit CZoomWnd(QWidget* parent);

  // Sizes and moves the window beside the pointer (x, y); `area` is the view's client rectangle. Both
  // are in the parent's coordinates. Brings the window to the top of its siblings.
  void PlaceBeside(const QRect& area, int x, int y);

  // Shows row column `column` of line `line` in the centre cell and repaints at once.
  // The picture is drawn through `display` (the view's display controls) when there is one, with those
  // of `marks` (the view's contacts) that fall in it, outlined as on the waterfall and enlarged with it.
  void UpdateImage(const CScanSet& set, int line, int column, const CDisplayRendering* display = nullptr,
                   const std::vector<ContactMark>* marks = nullptr);

  const CFEGrid<unsigned char>& Grid() const { return m_grid; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int m_windowWidth = 300;  // size given at the last placement
  int m_windowHeight = 300;
  QImage m_picture;  // the grid in colours, one pixel per cell; null until the first UpdateImage
  CFEGrid<unsigned char> m_grid;
  const int m_zoomFactor = kZoomFactor;
  double m_leftEdgeDistance = 0.0;   // across-track metres of the grid's left edge (port negative)
  double m_rightEdgeDistance = 0.0;  // and of its right edge
  double m_metresPerPixel = 0.0;     // along-track metres per screen pixel

  // The marks in the picture: outlines in picture pixels (the picture's first column is black, so
  // cell (k, j) covers pixels 1 + 2j, 2k and the three beside and below).
  struct ShownMark {
    QRect outline;
    QString name;
  };
  std::vector<ShownMark> m_marks;

  std::vector<uint8_t> m_rowScratch;  // one rendered line
  QImage m_canvas;                    // the enlarged picture, reused while the size stays
};
