#include "render/gui/print_page.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/color_map.h"
#include "render/gui/ruler.h"
#include "render/waterfall_image.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"

namespace {

constexpr int kRulerImageHeight = 20;
constexpr int kRulerScale = 4;

// Averages rows of a source raster, fed top to bottom, into `out`, which is no larger either way: each
// destination pixel is the mean of its own rectangle of source pixels (the runs never overlap).
class CAreaReducer {
 public:
  CAreaReducer(int sourceWidth, int64_t sourceHeight, CIndexedRaster& out)
      : m_sourceHeight(sourceHeight), m_out(out), m_columnStart(out.Width() + 1), m_sums(out.Width()) {
    for (int x = 0; x <= out.Width(); ++x)
      m_columnStart[x] = static_cast<int>(int64_t{x} * sourceWidth / out.Width());
    m_rowEnd = RowEnd(0);
  }

  void AddRow(const uint8_t* row) {
    const int width = m_out.Width();
    for (int x = 0; x < width; ++x) {
      uint64_t sum = 0;
      for (int s = m_columnStart[x]; s < m_columnStart[x + 1]; ++s) sum += row[s];
      m_sums[x] += sum;
    }
    ++m_rowsAdded;
    if (++m_sourceRow == m_rowEnd) EmitRow();
  }

 private:
  int64_t RowEnd(int destinationRow) const { return (destinationRow + 1) * m_sourceHeight / m_out.Height(); }

  void EmitRow() {
    uint8_t* out = m_out.Row(m_destinationRow);
    for (int x = 0; x < m_out.Width(); ++x) {
      const uint64_t pixels = static_cast<uint64_t>(m_columnStart[x + 1] - m_columnStart[x]) * m_rowsAdded;
      out[x] = static_cast<uint8_t>(m_sums[x] / pixels);
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
    m_rowsAdded = 0;
    if (++m_destinationRow < m_out.Height()) m_rowEnd = RowEnd(m_destinationRow);
  }

  int64_t m_sourceHeight;
  CIndexedRaster& m_out;
  std::vector<int> m_columnStart;  // source columns [start[x], start[x + 1]) make destination column x
  std::vector<uint64_t> m_sums;
  int64_t m_sourceRow = 0;
  int64_t m_rowEnd = 0;  // the source row that starts the next destination row
  int m_destinationRow = 0;
  uint64_t m_rowsAdded = 0;
};

void DrawStrip(QPainter& painter, const CScanSet& set, const PrintLayout& layout, size_t bandBytes,
               const CDisplayRendering* display) {
  CIndexedRaster strip;
  if (!BuildReducedStrip(set, layout.first, layout.last, layout.stripRect.size(), strip, bandBytes, display))
    return;
  QImage image(strip.Bits(), strip.Width(), strip.Height(), strip.Stride(), QImage::Format_Indexed8);
  const ArgbTable& colors = strip.GetArgbColorTable();
  image.setColorTable(QList<QRgb>(colors.begin(), colors.end()));
  painter.drawImage(layout.stripRect, image);
}

void DrawRuler(QPainter& painter, const PrintLayout& layout) {
  if (layout.rulerImageSize.isEmpty()) return;
  QImage ruler(layout.rulerImageSize, QImage::Format_RGB32);
  if (ruler.isNull()) return;
  {
    QPainter rulerPainter(&ruler);
    DrawAcrossTrackRuler(rulerPainter, ruler.rect(), -layout.portExtent, layout.starboardExtent);
  }
  painter.drawImage(layout.rulerRect, ruler);
}

// The track length the page's scale is taken from: a track without length counts as count / 5 metres.
double PageTrackLength(int count, double trackLength) {
  return trackLength != 0.0 ? trackLength : static_cast<double>(count / 5);
}

// Pixels the whole set takes along the track when the widest swath fills stripWidth; stripHeight when
// that is more or there is no scale.
int SetStripHeight(int stripWidth, int stripHeight, int count, double trackLength, double swathWidth) {
  const double track = PageTrackLength(count, trackLength);
  if (!(track > 0.0) || stripWidth <= 0) return stripHeight;
  const double pixels = track * stripWidth / swathWidth;
  // Also catches NaN and a swath of 0; the clamp comes before the conversion.
  if (!(pixels < stripHeight)) return stripHeight;
  return std::max(1, static_cast<int>(std::lround(pixels)));
}

}  // namespace

int PrintCentreLine(int count, int scrollY, int clientHeight, int rulerHeight) {
  // The line on the window's bottom row; below 0 the rows under the oldest line are empty.
  const int64_t bottom = int64_t{count} + rulerHeight - scrollY - clientHeight;
  if (bottom >= 0) return static_cast<int>((2 * (int64_t{count} - scrollY) - 1 - clientHeight) / 2);
  const int64_t top = std::clamp<int64_t>(int64_t{count} - 1 - scrollY, 0, std::max(count - 1, 0));
  return static_cast<int>(top / 2);
}

int LinesPerPage(int width, int height, int count, double trackLength, double swathWidth) {
  if (count <= 0) return 0;
  const int m = width / 20;
  const int stripWidth = width - 2 * m, stripHeight = height - 2 * m;
  const double track = PageTrackLength(count, trackLength);
  if (!(track > 0.0) || stripWidth <= 0) return count;  // no scale: the whole set
  const double n = static_cast<double>(stripHeight) * swathWidth / stripWidth / track * count;
  // Also catches NaN; the clamp comes before the conversion so that it cannot overflow.
  if (!(n >= 1.0)) return 1;
  if (n >= count) return count;
  return static_cast<int>(n);
}

std::optional<PrintLayout> ComputePrintLayout(const CScanSet& set, int width, int height, int centreLine) {
  const int count = set.LineCount();
  SpanSummary summary;
  if (count <= 0 || width <= 0 || !SummarizeSpan(set, 0, count - 1, summary)) return std::nullopt;
  PrintLayout layout;
  const int m = width / 20;
  layout.margin = m;
  if (height - 2 * m <= 0) return std::nullopt;
  layout.stripRect = QRect(m, m, width - 2 * m, height - 2 * m);
  layout.rulerImageSize = QSize((width - 2 * m) / kRulerScale, kRulerImageHeight);
  layout.rulerRect =
      QRect(m, m - kRulerScale * kRulerImageHeight, width - 2 * m, kRulerScale * kRulerImageHeight);
  layout.portExtent = summary.maxPortExtent;
  layout.starboardExtent = summary.maxStarboardExtent;

  const double swath = summary.maxPortExtent + summary.maxStarboardExtent;
  const int n = LinesPerPage(width, height, count, summary.trackLength, swath);
  layout.linesPerPage = n;
  if (n >= count) {
    layout.first = 0;
    layout.last = count - 1;
    // Stretched over the whole height, a short set would print longer along the track than across.
    layout.stripRect.setHeight(SetStripHeight(layout.stripRect.width(), layout.stripRect.height(), count,
                                              summary.trackLength, swath));
    return layout;
  }
  // 2 * (n / 2) + 1 <= count lines, so the shifts below always leave the page inside the set.
  int64_t first = int64_t{centreLine} - n / 2, last = int64_t{centreLine} + n / 2;
  if (last >= count) {
    first -= last - count + 1;
    last = count - 1;
  }
  if (first < 0) {
    last -= first;
    first = 0;
  }
  layout.first = static_cast<int>(first);
  layout.last = static_cast<int>(last);
  return layout;
}

bool BuildReducedStrip(const CScanSet& set, int first, int last, QSize maxSize, CIndexedRaster& out,
                       size_t bandBytes, const CDisplayRendering* display) {
  out.Destroy();
  const int sourceWidth = set.m_maxSampleCount;
  const int64_t rows = int64_t{last} - first + 1;
  if (sourceWidth <= 0 || rows <= 0 || maxSize.isEmpty()) return false;
  const int width = std::min(sourceWidth, maxSize.width());
  const int height = static_cast<int>(std::min<int64_t>(rows, maxSize.height()));
  if (!out.Create(width, height, g_palette)) return false;

  const int64_t bandLines =
      std::max<int64_t>(1, static_cast<int64_t>(bandBytes / static_cast<size_t>(sourceWidth)));
  CAreaReducer reducer(sourceWidth, rows, out);
  CWaterfallImage band;
  band.SetDisplay(display);
  for (int64_t top = last; top >= first; top -= bandLines) {
    const int64_t bottom = std::max<int64_t>(first, top - bandLines + 1);
    band.DestroyBitmap();  // the previous band goes before the next one is made
    if (!band.BuildStrip(set, static_cast<int>(bottom), static_cast<int>(top))) {
      out.Destroy();
      return false;
    }
    const CIndexedRaster& raster = band.Image();
    for (int y = 0; y < raster.Height(); ++y) reducer.AddRow(raster.Row(y));
  }
  return true;
}

bool PrintPage(QPainter& painter, const CScanSet& set, int centreLine, size_t bandBytes,
               const CDisplayRendering* display) {
  const QPaintDevice* device = painter.device();
  if (!device) return false;
  const std::optional<PrintLayout> layout =
      ComputePrintLayout(set, device->width(), device->height(), centreLine);
  if (!layout) return false;
  painter.save();
  // The page's counterpart of halftone stretching: the strip arrives averaged down to at most the
  // rectangle's size, and whatever enlarging is left is filtered rather than blocky.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  DrawStrip(painter, set, *layout, bandBytes, display);
  DrawRuler(painter, *layout);
  painter.restore();
  return true;
}
