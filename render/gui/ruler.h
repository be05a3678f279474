#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QRect;

// The edges of the rectangle a ruler is drawn along, as pixel boundaries: a horizontal ruler's values
// run from x = left to x = right, a vertical one's from y = bottom up to y = top.
struct RulerEdges {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A measuring scale along one edge of a rectangle: labels at round values, a solid triangle pointing
// at the edge for each, thin minor ticks between. It draws outside the rectangle, beyond the chosen
// edge, so the caller leaves room there. Every ruler in the viewer uses the default set-up.
class CRuler {
 public:
  virtual ~CRuler() = default;

  // "%.0f" of the value, of its absolute value with m_absoluteLabels.
  virtual QString FormatLabel(double value) const;

  // Along the top edge (ticks and labels above it) or the bottom edge (below it); startValue at
  // x = left, endValue at x = right. Labels stay between left and right.
  void DrawHorizontal(QPainter& painter, const RulerEdges& rect, bool top, double startValue,
                      double endValue) const;
  // Along the left edge (ticks and labels left of it) or the right edge; startValue at y = bottom,
  // endValue at y = top.
  void DrawVertical(QPainter& painter, const RulerEdges& rect, bool left, double startValue,
                    double endValue) const;

  QColor m_textColor{255, 255, 255};       // labels, major triangles, grid lines
  QColor m_minorTickColor{127, 127, 127};  // minor ticks
  bool m_absoluteLabels = true;            // distances to port and starboard both read positive
  bool m_uprightLabels = false;            // vertical rulers: labels horizontal instead of turned
  int m_fontHeight = 11;                   // label character height in pixels
  int m_tickLength = 5;                    // outwards from the edge, in pixels
  bool m_gridLines = false;                // a line across the rectangle at every major tick

 private:
  int LabelExtent(double startValue, double endValue) const;
};

// The dark background of the across-track ruler, in the view's ruler band and on the printed page.
extern const QColor kRulerBandColor;

// Rows of the scan view's ruler band, over the top of its window; the printed page needs it to know
// which lines a window of a given height shows.
inline constexpr int kRulerBandHeight = 20;

// Draws a horizontal across-track ruler for from .. to metres (port negative) into `rect`, converted
// to feet when the length format says so, on the ruler band's dark background.
void DrawAcrossTrackRuler(QPainter& painter, const QRect& rect, double from, double to);
