// The paint pipeline of CScanView: the Fit All image, the cached rows, the ruler band and the
// empty-state screen. Everything but the empty state is drawn in scroll-area coordinates.
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "render/gui/ruler.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"
#include "view/empty_state.h"
#include "view/parallel_rows.h"
#include "view/scan_view.h"

namespace {

// Rows handed to a thread at a time: enough to keep the sample cache's lock quiet, few enough that the
// threads finish together.
constexpr int kRowsPerPiece = 32;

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
    PaintBottomTrack(painter, event->region(), *set);
  }
  PaintContactMarks(painter, *set);
  PaintOverlays(painter);
  if (const QString notice = NoticeText(); !notice.isEmpty()) {
    painter.save();
    painter.resetTransform();
    PaintNotice(painter, notice, set->FileChanged() ? QColor(120, 20, 20) : QColor(110, 80, 10));
    painter.restore();
  }
  if (set->LineCount() == 0) {
    painter.resetTransform();
    PaintEmptyState(painter, viewport()->rect(), WebAddress(), EmptyStateNotice());
  }
  DrawMeasureLabel(painter);
}

QString CScanView::NoticeText() const {
  const CScanSet* set = GetScanSet();
  if (!set || set->LineCount() == 0) return {};
  // The file changed on disk: its samples are read no more, so say why rows stay black. That says
  // more than how the file ended when it was opened.
  if (set->FileChanged())
    return QStringLiteral("The file changed on disk; lines that could not be read again are black.");
  return RecordingNotice();
}

QFont CScanView::NoticeFont() const {
  QFont noticeFont = font();
  noticeFont.setPixelSize(12);
  return noticeFont;
}

QRect CScanView::NoticeRect() const {
  if (NoticeText().isEmpty()) return {};
  const QRect client = viewport()->rect();
  const int height = QFontMetrics(NoticeFont()).height() + 6;
  return {client.left(), client.bottom() + 1 - height, client.width(), height};
}

void CScanView::PaintNotice(QPainter& painter, const QString& text, const QColor& band) {
  const QRect box = NoticeRect();
  painter.setFont(NoticeFont());
  painter.fillRect(box, band);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

void CScanView::SetFitAllSlicing(std::chrono::milliseconds slice, int64_t atOnceSamples) {
  m_fitAllSlice = slice;
  m_fitAllAtOnceSamples = atOnceSamples;
}

void CScanView::PaintFitAll(QPainter& painter, const CScanSet& set) {
  const QSize client = viewport()->size();
  const CIndexedRaster& raster = m_fitAllImage.Image();
  if (m_fitAllImage.HasBitmap() && (QSize(raster.Width(), raster.Height()) != client || m_fitAllSet != &set))
    m_fitAllImage.DestroyBitmap();
  if (!m_fitAllImage.HasBitmap()) StartFitAll(set, client);
  if (!m_fitAllImage.HasBitmap()) {
    painter.fillRect(QRect(QPoint(0, 0), client), Qt::black);
    return;
  }
  // A build left off (the view showed another fit mode meanwhile) carries on.
  if (m_fitAllImage.BuildPending() && !m_fitAllTimer.isActive()) m_fitAllTimer.start();
  // The raster is wrapped, not copied; it has the client's size, so the copy is one to one. While it
  // is being drawn, the rows not drawn yet are still black.
  QImage image(raster.Bits(), raster.Width(), raster.Height(), raster.Stride(), QImage::Format_Indexed8);
  const ArgbTable& colors = raster.GetArgbColorTable();
  image.setColorTable(QList<QRgb>(colors.begin(), colors.end()));
  painter.drawImage(0, 0, image);
}

// A small recording is drawn at once; a long one gets a first slice here and the rest from the timer,
// so the window paints and answers the user meanwhile.
void CScanView::StartFitAll(const CScanSet& set, const QSize& client) {
  m_fitAllTimer.stop();
  m_fitAllSet = &set;
  m_fitAllImage.SetDisplay(DisplayRendering());
  if (!m_fitAllImage.BeginBuild(set, client.width(), client.height())) return;
  const bool atOnce = int64_t{set.LineCount()} * std::max(set.m_maxSampleCount, 1) <= m_fitAllAtOnceSamples;
  const auto now = std::chrono::steady_clock::now();
  if (!DrawFitAllSlice(set, atOnce ? std::chrono::steady_clock::time_point::max() : now + m_fitAllSlice))
    m_fitAllTimer.start();
}

bool CScanView::DrawFitAllSlice(const CScanSet& set, std::chrono::steady_clock::time_point deadline) {
  // One thread: spread over two cores, the rows of a slice fetched different lines of the same cache
  // blocks and the build took twice the CPU of one thread (measured by the Fit All benchmark).
  return m_fitAllImage.ContinueBuild(set, deadline);
}

void CScanView::ContinueFitAll() {
  const CScanSet* set = GetScanSet();
  const CIndexedRaster& raster = m_fitAllImage.Image();
  if (!m_fitAllImage.BuildPending() || m_fitMode != FIT_ALL) {
    m_fitAllTimer.stop();
    return;
  }
  if (set != m_fitAllSet || QSize(raster.Width(), raster.Height()) != viewport()->size() ||
      m_fitAllImage.Display() != DisplayRendering()) {
    // Another set, size or picture: this image is of no more use, and the next paint starts afresh.
    m_fitAllTimer.stop();
    m_fitAllImage.DestroyBitmap();
    viewport()->update();
    return;
  }
  if (DrawFitAllSlice(*set, std::chrono::steady_clock::now() + m_fitAllSlice)) m_fitAllTimer.stop();
  viewport()->update();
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
  const int count = set.LineCount();
  const int width = viewport()->width();
  // Prepared here, before the threads below share it. Its brightness, contrast and gamma go into the
  // colours, once for the whole cache, rather than into every sample of every row.
  const CDisplayRendering* display = DisplayRendering();
  const PixelTable palette = PaletteToArgb(g_palette);
  PixelTable colors = palette;
  if (display)
    for (size_t i = 0; i < colors.size(); ++i) colors[i] = palette[display->ColourIndexTable()[i]];
  // Detached once here; the threads below then write disjoint rows.
  uchar* bits = m_cacheImage.bits();
  const qsizetype stride = m_cacheImage.bytesPerLine();
  // A stretched row fills every pixel of a clip inside the client, so only other rows need black first.
  const bool covered = m_fitMode == FIT_WIDTH && clip.left() >= 0 && clip.right() < width;
  const uint32_t black = QColor(Qt::black).rgb();
  m_rowScratch.resize(static_cast<size_t>(ParallelRowSlots()));
  ParallelRows(clip.height(), kRowsPerPiece, [&](int first, int end, int slot) {
    RowScratch& scratch = m_rowScratch[static_cast<size_t>(slot)];
    for (int k = first; k < end; ++k) {
      auto* out = reinterpret_cast<uint32_t*>(bits + k * stride);
      const int index = LineIndexAtRow(count, m_rulerHeight, clip.top() + k);
      const CScanLine* line = set.Line(index);
      // Rows without a line stay black, and so do rows whose samples cannot be read.
      const ScanSamples samples = line && RowWidth(*line) > 0 ? set.Samples(index) : ScanSamples();
      if (!covered || !samples) std::fill_n(out, clip.width(), black);
      if (samples) RenderCacheRow(*line, index, samples, width, display, colors, scratch, out);
    }
  });
}

void CScanView::RenderCacheRow(const CScanLine& line, int index, const ScanSamples& samples, int clientWidth,
                               const CDisplayRendering* display, const PixelTable& colors,
                               RowScratch& scratch, uint32_t* out) const {
  const int n = RowWidth(line);
  if (static_cast<int>(scratch.bytes.size()) < n) scratch.bytes.resize(n);
  // `colors` hold the display's index table already (BuildRowCache).
  if (display)
    display->RenderColourIndices(line, index, samples, scratch.bytes.data());
  else
    RenderLineRow(line, samples, scratch.bytes.data());
  if (m_fitMode == FIT_WIDTH) {
    scratch.stretcher.Prepare(n, clientWidth);
    scratch.stretcher.Stretch(scratch.bytes.data(), colors, m_cacheClip.left(), m_cacheClip.width(), out);
  } else {
    CopyRowPixels(scratch.bytes.data(), n, colors, RowLeftEdge(n, clientWidth), m_cacheClip.left(),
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
    painter.fillRect(band, kRulerBandColor);
    ruler = QRect(RowLeftEdge(n, width), scroll.y(), n, m_rulerHeight);
  }
  const float spacing = m_currentLine.m_sampleSpacing;
  DrawAcrossTrackRuler(painter, ruler, -ChannelExtent(m_currentLine.m_port, spacing),
                       ChannelExtent(m_currentLine.m_starboard, spacing));
}
