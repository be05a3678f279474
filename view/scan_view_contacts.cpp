// The contacts of the recording drawn over the waterfall: a box round a contact that has one, a small
// ring round one that is a point, and its name beside it.
#include <QPainter>
#include <algorithm>

#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

namespace {

constexpr int kRingRadius = 6;
constexpr int kFlashRadius = 14;
constexpr int kFlashTicks = 8;  // four blinks
constexpr int kFlashTickMs = 200;

}  // namespace

void CScanView::SetContactMarks(std::vector<ContactMark> marks) {
  m_contactMarks = std::move(marks);
  viewport()->update();
}

void CScanView::CenterOnLine(int line) {
  const CScanSet* set = GetScanSet();
  if (!set || m_fitMode == FIT_ALL) return;
  UpdateScrollExtents();
  const int row = RowOfLineIndex(set->LineCount(), m_rulerHeight, line);
  const int middle = m_rulerHeight + (viewport()->height() - m_rulerHeight) / 2;
  const QPoint scroll = ScrollPosition();
  OnScrollBy(0, row - middle - scroll.y());
}

void CScanView::FlashMark(int line, int column) {
  m_flashLine = line;
  m_flashColumn = column;
  m_flashTicks = kFlashTicks;
  if (!m_flashTimer.isActive()) {
    m_flashTimer.disconnect();
    connect(&m_flashTimer, &QTimer::timeout, this, [this] {
      if (--m_flashTicks <= 0) m_flashTimer.stop();
      viewport()->update();
    });
    m_flashTimer.start(kFlashTickMs);
  }
  viewport()->update();
}

std::optional<QPoint> CScanView::MarkPoint(const CScanSet& set, int line, int column) const {
  if (m_fitMode == FIT_ALL) {
    // The image has the client's size: its points are client points.
    if (!m_fitAllImage.HasBitmap()) return std::nullopt;
    for (const ScanRange& r : m_fitAllImage.Ranges()) {
      if (line < r.firstLine || line > r.lastLine || r.sampleCount <= 0) continue;
      const double down = r.lastLine == r.firstLine
                              ? 0.0
                              : static_cast<double>(r.lastLine - line) / (r.lastLine - r.firstLine);
      const double across = static_cast<double>(column) / r.sampleCount;
      return QPoint(r.rect.left + static_cast<int>(across * (r.rect.right - r.rect.left)),
                    r.rect.top + static_cast<int>(down * (r.rect.bottom - r.rect.top)));
    }
    return std::nullopt;
  }
  const CScanLine* row = set.Line(line);
  if (!row) return std::nullopt;
  const std::optional<int> x = ColumnClientX(*row, column);
  if (!x) return std::nullopt;
  return QPoint(*x, RowOfLineIndex(set.LineCount(), m_rulerHeight, line) - ScrollPosition().y());
}

void CScanView::PaintContactMarks(QPainter& painter, const CScanSet& set) {
  painter.save();
  painter.resetTransform();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  if (m_fitMode != FIT_ALL)
    painter.setClipRect(QRect(0, m_rulerHeight, viewport()->width(), viewport()->height()));
  if (m_flashTicks > 0 && m_flashTicks % 2 == 0)
    if (const auto centre = MarkPoint(set, m_flashLine, m_flashColumn)) {
      painter.setPen(QPen(QColor(255, 60, 40), 3));
      painter.drawEllipse(*centre, kFlashRadius, kFlashRadius);
    }
  // Rows modes: only the lines in the window, with a ring's height to spare above and below. Fit All
  // shows every line.
  const int count = set.LineCount();
  const int scrollY = ScrollPosition().y();
  int newest = count, oldest = -1;
  if (m_fitMode != FIT_ALL) {
    newest = LineIndexAtRow(count, m_rulerHeight, scrollY + m_rulerHeight - kRingRadius);
    oldest = LineIndexAtRow(count, m_rulerHeight, scrollY + viewport()->height() + kRingRadius);
  }
  painter.setPen(QPen(QColor(255, 220, 0), 1));
  const int ascent = painter.fontMetrics().ascent();
  for (const ContactMark& mark : m_contactMarks) {
    if (std::max(mark.line1, mark.line2) < oldest || std::min(mark.line1, mark.line2) > newest) continue;
    const auto a = MarkPoint(set, mark.line1, mark.column1);
    const auto b = MarkPoint(set, mark.line2, mark.column2);
    if (!a || !b) continue;
    QRect outline = QRect(*a, *b).normalized();
    if (outline.width() <= 2 * kRingRadius && outline.height() <= 2 * kRingRadius) {
      const QPoint centre = outline.center();
      outline = QRect(centre.x() - kRingRadius, centre.y() - kRingRadius, 2 * kRingRadius, 2 * kRingRadius);
      painter.drawEllipse(outline);
    } else {
      painter.drawRect(outline);
    }
    painter.drawText(outline.right() + 3, outline.top() + ascent, mark.name);
  }
  painter.restore();
}
