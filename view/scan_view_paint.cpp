// The paint pipeline of CScanView: the Fit All image, the cached rows, the ruler band and the
// empty-state screen. Everything but the empty state is drawn in scroll-area coordinates.
#include <QPaintEvent>
#include <QPainter>

#include "base/units.h"
#include "geo/coordinate_format.h"
#include "render/gui/drawing_helpers.h"
#include "render/gui/ruler.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/empty_state.h"
#include "view/scan_view.h"

namespace {

const QColor kBandColor(30, 30, 50);

}  // namespace

void CScanView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const CScanSet* set = GetScanSet();
  if (!set) {
    // Nothing to show; the backing store would otherwise show whatever it held.
    painter.fillRect(event->rect(), Qt::black);
    return;
  }
  UpdateScrollExtents();
  const QPoint scroll = ScrollPosition();
  painter.translate(-scroll);
  if (m_fitMode == FIT_ALL) {
    PaintFitAll(painter, *set);
  } else {
    PaintRows(painter, event->region().translated(scroll), *set);
    if (event->region().intersects(BandRect())) PaintRulerBand(painter);
  }
  PaintOverlays(painter);
  if (set->FileChanged()) {
    painter.save();
    painter.resetTransform();
    PaintFileChangedNotice(painter);
    painter.restore();
  }
  if (set->LineCount() == 0) {
    painter.resetTransform();
    PaintEmptyState(painter, viewport()->rect(), WebAddress(), EmptyStateNotice());
  }
  DrawMeasureLabel(painter);
}

// The recording's file changed on disk: its samples are read no more, so say why rows stay black.
void CScanView::PaintFileChangedNotice(QPainter& painter) {
  const QString text =
      QStringLiteral("The file changed on disk; lines that could not be read again are black.");
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  const QRect client = viewport()->rect();
  const int height = QFontMetrics(font).height() + 6;
  const QRect box(client.left(), client.bottom() + 1 - height, client.width(), height);
  painter.fillRect(box, QColor(120, 20, 20));
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

void CScanView::PaintFitAll(QPainter& painter, const CScanSet& set) {
  const QSize client = viewport()->size();
  const CIndexedRaster& raster = m_fitAllImage.Image();
  if (m_fitAllImage.HasBitmap() && QSize(raster.Width(), raster.Height()) != client)
    m_fitAllImage.DestroyBitmap();
  if (!m_fitAllImage.HasBitmap()) m_fitAllImage.Build(set, client.width(), client.height());
  if (!m_fitAllImage.HasBitmap()) {
    painter.fillRect(QRect(QPoint(0, 0), client), Qt::black);
    return;
  }
  // The raster is wrapped, not copied; it has the client's size, so the copy is one to one.
  QImage image(raster.Bits(), raster.Width(), raster.Height(), raster.Stride(), QImage::Format_Indexed8);
  const ArgbTable& colors = raster.GetArgbColorTable();
  image.setColorTable(QList<QRgb>(colors.begin(), colors.end()));
  painter.drawImage(0, 0, image);
}

void CScanView::PaintRows(QPainter& painter, const QRegion& dirty, const CScanSet& set) {
  const QPoint scroll = ScrollPosition();
  // The top client rows belong to the ruler band, whatever the scroll position.
  const QRect rows(scroll.x(), scroll.y() + m_rulerHeight, viewport()->width(),
                   viewport()->height() - m_rulerHeight);
  const QRect clip = (dirty & rows).boundingRect();
  if (clip.isEmpty()) return;
  if (clip != m_cacheClip || m_cacheImage.isNull() || !IsCurrentPalette(m_cachePalette) ||
      m_cacheClientWidth != viewport()->width())
    BuildRowCache(clip, set);
  painter.drawImage(clip.topLeft(), m_cacheImage);
}

void CScanView::BuildRowCache(const QRect& clip, const CScanSet& set) {
  m_cacheClip = clip;
  if (m_cacheImage.size() != clip.size()) m_cacheImage = QImage(clip.size(), QImage::Format_RGB32);
  m_cachePalette = g_palette;
  m_cacheClientWidth = viewport()->width();
  m_cacheImage.fill(Qt::black);
  const PixelTable colors = PaletteToArgb(g_palette);
  const int count = set.LineCount();
  const int width = viewport()->width();
  for (int y = clip.top(); y <= clip.bottom(); ++y) {
    const int index = LineIndexAtRow(count, m_rulerHeight, y);
    const CScanLine* line = set.Line(index);
    if (!line || RowWidth(*line) <= 0) continue;  // rows without a line stay black
    const ScanSamples samples = set.Samples(index);
    if (!samples) continue;  // so do rows whose samples cannot be read
    RenderCacheRow(*line, samples, width, colors,
                   reinterpret_cast<uint32_t*>(m_cacheImage.scanLine(y - clip.top())));
  }
}

void CScanView::RenderCacheRow(const CScanLine& line, const ScanSamples& samples, int clientWidth,
                               const PixelTable& colors, uint32_t* out) {
  const int n = RowWidth(line);
  if (static_cast<int>(m_rowBytes.size()) < n) m_rowBytes.resize(n);
  RenderLineRow(line, samples, m_rowBytes.data());
  if (m_fitMode == FIT_WIDTH) {
    m_stretcher.Prepare(n, clientWidth);
    m_stretcher.Stretch(m_rowBytes.data(), colors, m_cacheClip.left(), m_cacheClip.width(), out);
  } else {
    CopyRowPixels(m_rowBytes.data(), n, colors, RowLeftEdge(n, clientWidth), m_cacheClip.left(),
                  m_cacheClip.width(), out);
  }
}

void CScanView::PaintRulerBand(QPainter& painter) {
  const QPoint scroll = ScrollPosition();
  const int width = viewport()->width();
  const QRect band(scroll.x(), scroll.y(), width, m_rulerHeight);
  QRect ruler = band;
  if (m_fitMode == FIT_ACTUAL_SIZE) {
    // Dark margins beside a narrow row; the ruler sits right above where the row is drawn.
    const int n = RowWidth(m_currentLine);
    painter.fillRect(band, kBandColor);
    ruler = QRect(RowLeftEdge(n, width), scroll.y(), n, m_rulerHeight);
  }
  const float spacing = m_currentLine.m_sampleSpacing;
  DrawAcrossTrackRuler(painter, ruler, -ChannelExtent(m_currentLine.m_port, spacing),
                       ChannelExtent(m_currentLine.m_starboard, spacing));
}

void CScanView::DrawAcrossTrackRuler(QPainter& painter, const QRect& rect, double from, double to) {
  if (g_lengthFormat == LENGTH_FEET) {
    from *= kFeetPerMetre;
    to *= kFeetPerMetre;
  }
  const int w = rect.width(), h = rect.height();
  if (w <= 0 || h <= 0) return;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(kBandColor);
  {
    QPainter imagePainter(&image);
    // The ruler runs along the bottom row with its ticks and labels above it.
    CRuler().DrawHorizontal(imagePainter, RulerEdges{0, h - 1, w - 1, h + 1}, true, from, to);
  }
  painter.drawImage(rect.topLeft(), image);
}
