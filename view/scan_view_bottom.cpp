// The bottom-track overlay of CScanView: the first sea-floor return of each side of every line shown,
// as a thin line of inverted pixels, so it stands out on any colour map as the measuring marks do.
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

void CScanView::SetShowBottomTrack(bool show) {
  if (show == m_showBottomTrack) return;
  m_showBottomTrack = show;
  if (show) EnsureBottomTrack();
  viewport()->update();
  emit bottomTrackChanged(show);
}

bool CScanView::BottomTrackCurrent(const CScanSet& set) const {
  return m_bottomSet == &set && m_bottomLineCount == set.LineCount();
}

void CScanView::EnsureBottomTrack() {
  m_bottomTrackQueued = false;
  const CScanSet* set = GetScanSet();
  if (!m_showBottomTrack || !set || BottomTrackCurrent(*set)) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  m_bottomPicks = TrackBottom(*set);
  QGuiApplication::restoreOverrideCursor();
  m_bottomSet = set;
  m_bottomLineCount = set->LineCount();
}

// Row column of the first sea-floor sample of one side of line `index`; none without a line or a pick.
std::optional<int> CScanView::BottomTrackColumn(const CScanSet& set, int index, bool starboard) const {
  const CScanLine* line = set.Line(index);
  if (!line || static_cast<size_t>(index) >= m_bottomPicks.size() || !(line->m_sampleSpacing > 0.0f))
    return std::nullopt;
  const BottomPick& pick = m_bottomPicks[static_cast<size_t>(index)];
  const float metres = starboard ? pick.starboard : pick.port;
  if (!(metres > 0.0f)) return std::nullopt;
  const auto j = static_cast<int64_t>(std::lround(metres / line->m_sampleSpacing));
  const int count = starboard ? line->m_starboard.count : line->m_port.count;
  if (j >= count) return std::nullopt;
  return starboard ? RowColumnOfStarboardSample(*line, static_cast<int>(j))
                   : RowColumnOfPortSample(*line, static_cast<int>(j));
}

// Client x of the first pixel that shows row column `column` of a line; none without a window to draw in.
std::optional<int> CScanView::ColumnClientX(const CScanLine& line, int column) const {
  const int n = RowWidth(line);
  const int width = viewport()->width();
  if (width <= 0 || n <= 0) return std::nullopt;
  int x = 0;
  if (m_fitMode == FIT_WIDTH) {
    // The first pixel that shows the column: the stretch's own rule decides, the estimate only starts it.
    x = static_cast<int>(static_cast<double>(column) * width / n);
    while (x > 0 && FitWidthColumn(x - 1, width, n) >= column) --x;
    while (x < width && FitWidthColumn(x, width, n) < column) ++x;
  } else {
    x = RowLeftEdge(n, width) + column;
  }
  return x - ScrollPosition().x();
}

// Client x of the first sea-floor sample of one side of the line on scroll-area row `row`; none
// without a line, a pick or a window to draw in.
std::optional<int> CScanView::BottomTrackX(const CScanSet& set, int row, bool starboard) const {
  const int index = LineIndexAtRow(set.LineCount(), m_rulerHeight, row);
  const std::optional<int> column = BottomTrackColumn(set, index, starboard);
  if (!column) return std::nullopt;
  return ColumnClientX(*set.Line(index), *column);
}

std::optional<BottomTrackMark> CScanView::BottomTrackMarkAt(const QPoint& clientPoint) const {
  const CScanSet* set = GetScanSet();
  if (!m_showBottomTrack || m_fitMode == FIT_ALL || !set || !BottomTrackCurrent(*set)) return std::nullopt;
  const std::optional<ScanHit> hit = HitTest(clientPoint);
  if (!hit) return std::nullopt;
  const CScanLine* line = set->Line(hit->line);
  const bool starboard = hit->column >= line->m_port.count;
  const std::optional<int> column = BottomTrackColumn(*set, hit->line, starboard);
  if (!column) return std::nullopt;
  const std::optional<int> x = ColumnClientX(*line, *column);
  if (!x) return std::nullopt;
  return BottomTrackMark{{hit->line, *column}, QPoint(*x, clientPoint.y())};
}

void CScanView::PaintBottomTrack(QPainter& painter, const QRegion& dirty, const CScanSet& set) {
  if (!m_showBottomTrack || m_fitMode == FIT_ALL) return;
  if (!BottomTrackCurrent(set)) {
    // Tracking reads every line: never inside a paint. The overlay follows once the picks are there.
    if (!m_bottomTrackQueued) {
      m_bottomTrackQueued = true;
      QTimer::singleShot(0, this, [this] {
        EnsureBottomTrack();
        viewport()->update();
      });
    }
    return;
  }
  const QRect rows = dirty.boundingRect() &
                     QRect(0, m_rulerHeight, viewport()->width(), viewport()->height() - m_rulerHeight);
  if (rows.isEmpty()) return;
  painter.save();
  painter.resetTransform();
  painter.setClipRect(rows);
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);  // each drawn pixel inverts the one below
  const int scrollY = ScrollPosition().y();
  for (const bool starboard : {false, true}) {
    // Each row joins its pick to the row above, once per pixel, so the line is unbroken and no
    // pixel is inverted twice; the row above the dirty ones only gives where to join to.
    std::optional<int> above = BottomTrackX(set, rows.top() - 1 + scrollY, starboard);
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
      const std::optional<int> x = BottomTrackX(set, y + scrollY, starboard);
      if (x) {
        int from = *x, to = *x;
        if (above && *above < *x) from = *above + 1;
        if (above && *above > *x) to = *above - 1;
        painter.fillRect(QRect(from, y, to - from + 1, 1), Qt::white);
      }
      above = x;
    }
  }
  painter.restore();
}
