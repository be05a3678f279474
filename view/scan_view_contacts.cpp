// The contacts of the recording drawn over the waterfall: a box round a contact that has one, a small
// ring round one that is a point, and its name beside it.
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/contact_marks.h"
#include "view/scan_view.h"

namespace {

constexpr int kFlashRadius = 14;
constexpr int kFlashTicks = 8;  // four blinks
constexpr int kFlashTickMs = 200;

}  // namespace

void CScanView::SetContactMarks(std::vector<ContactMark> marks) {
  m_contactMarks = std::move(marks);
  // A repaint draws the marks on the lines in the window: found by their first line in this order,
  // looking back as far as the tallest box reaches, rather than by a look at every contact.
  m_markOrder.resize(m_contactMarks.size());
  m_markSpan = 0;
  for (size_t i = 0; i < m_contactMarks.size(); ++i) {
    const ContactMark& mark = m_contactMarks[i];
    m_markOrder[i] = static_cast<int>(i);
    m_markSpan = std::max(m_markSpan, std::abs(int64_t{mark.line2} - mark.line1));
  }
  std::sort(m_markOrder.begin(), m_markOrder.end(),
            [this](int a, int b) { return FirstLine(a) < FirstLine(b); });
  viewport()->update();
}

int CScanView::FirstLine(int mark) const {
  const ContactMark& m = m_contactMarks[static_cast<size_t>(mark)];
  return std::min(m.line1, m.line2);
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
  auto first = m_markOrder.cbegin(), last = m_markOrder.cend();
  if (m_fitMode != FIT_ALL) {
    const int count = set.LineCount();
    const int scrollY = ScrollPosition().y();
    const int newest = LineIndexAtRow(count, m_rulerHeight, scrollY + m_rulerHeight - kContactRingRadius);
    const int oldest =
        LineIndexAtRow(count, m_rulerHeight, scrollY + viewport()->height() + kContactRingRadius);
    first =
        std::partition_point(first, last, [&](int i) { return FirstLine(i) < int64_t{oldest} - m_markSpan; });
    last = std::partition_point(first, last, [&](int i) { return FirstLine(i) <= newest; });
    for (auto i = first; i != last; ++i) PaintContactMark(painter, set, *i, oldest);
  } else {
    for (auto i = first; i != last; ++i) PaintContactMark(painter, set, *i, -1);
  }
  painter.restore();
}

void CScanView::PaintContactMark(QPainter& painter, const CScanSet& set, int index, int oldest) const {
  const ContactMark& mark = m_contactMarks[static_cast<size_t>(index)];
  if (std::max(mark.line1, mark.line2) < oldest) return;
  const auto a = MarkPoint(set, mark.line1, mark.column1);
  const auto b = MarkPoint(set, mark.line2, mark.column2);
  if (a && b) DrawContactMark(painter, QRect(*a, *b), mark.name, kContactRingRadius);
}
