#include "render/waterfall_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "scan/line_gain.h"
#include "scan/line_geometry.h"

namespace {

constexpr int kMargin = 10;    // pixels left free around the strips
constexpr int kColumnGap = 5;  // half the gap between side-by-side columns

// Strip width in pixels for n of the set's N lines in an area Wa x Ha, at most Wa. With a track
// length one pixel covers as much ground across track as along it; without one, a row column is as
// wide as a line is high. 0 when nothing can be drawn.
int StripWidth(const CScanSet& set, int n, int N, int Wa, int Ha) {
  const double D = set.m_trackLength * n / N;
  double w;
  if (D > 0)
    w = std::trunc(Ha * set.m_maxSwathWidth / D);
  else
    w = static_cast<double>(static_cast<int64_t>(set.m_maxSampleCount) * Ha / n);
  if (!(w <= Wa)) w = Wa;  // also catches a NaN swath from a corrupt record
  return w >= 1 ? static_cast<int>(w) : 0;
}

int Middle(const RasterRect& area) { return static_cast<int>((int64_t{area.left} + area.right) / 2); }

}  // namespace

uint8_t CWaterfallImage::BlackIndex(const ColorTable& table) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int i = 0; i < 256; ++i) {
    const RgbQuad& q = table[static_cast<size_t>(i)];
    const int distance = q.red * q.red + q.green * q.green + q.blue * q.blue;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

bool CWaterfallImage::Build(const CScanSet& set, int width, int height) {
  if (!BeginBuild(set, width, height)) return false;
  ContinueBuild(set, std::chrono::steady_clock::time_point::max());
  return true;
}

bool CWaterfallImage::BeginBuild(const CScanSet& set, int width, int height) {
  m_ranges.clear();
  ClearJobs();
  if (!m_image.Create(width, height, g_palette)) return false;
  m_image.Fill(BlackIndex(m_image.GetColorTable()));
  const RasterRect area{kMargin, kMargin, m_image.Width() - kMargin - 1, m_image.Height() - kMargin - 1};
  LayOut(set, area, -1, -1);
  return true;
}

bool CWaterfallImage::ContinueBuild(const CScanSet& set, std::chrono::steady_clock::time_point deadline,
                                    const RowRunner& runner, int threads) {
  if (m_image.IsNull()) ClearJobs();
  if (m_scratch.size() < static_cast<size_t>(std::max(threads, 1))) m_scratch.resize(std::max(threads, 1));
  // Rows go out in batches between looks at the clock: each row averages many lines, so a batch is
  // a few milliseconds of work on a long recording.
  constexpr int kBatchRows = 32;
  while (m_nextRow < m_rowCount) {
    const int first = m_nextRow;
    const int count = std::min(m_rowCount - first, runner ? kBatchRows * std::max(threads, 1) : kBatchRows);
    if (runner)
      runner(count, [&](int a, int b, int slot) { DrawRows(set, first + a, first + b, m_scratch[slot]); });
    else
      DrawRows(set, first, first + count, m_scratch[0]);
    m_nextRow = first + count;
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  if (m_nextRow < m_rowCount) return false;
  ClearJobs();
  return true;
}

void CWaterfallImage::DestroyBitmap() {
  m_image.Destroy();
  ClearJobs();
}

void CWaterfallImage::ClearJobs() {
  m_jobs.clear();
  m_jobRowStart.clear();
  m_rowCount = 0;
  m_nextRow = 0;
}

void CWaterfallImage::LayOut(const CScanSet& set, const RasterRect& area, int first, int last) {
  const int N = set.LineCount();
  if (first == -1) first = 0;
  if (last == -1) last = N - 1;
  if (first < 0 || first >= N || !set.Line(first) || last < first) return;
  const int n =
      static_cast<int>(std::min<int64_t>(int64_t{last} - first + 1, std::numeric_limits<int>::max()));
  const int Wa = area.right - area.left;
  const int Ha = area.bottom - area.top;
  const int w = StripWidth(set, n, N, Wa, Ha);
  if (w <= 0) return;

  if (Wa / w >= 3) {
    // Too narrow for the area: later half in a left column, earlier half in a right one. Each
    // column is at least 10 pixels narrower than half the area, so the splitting ends.
    const int mid = first + (last - first) / 2;
    const int cx = Middle(area);
    LayOut(set, {area.left + kColumnGap, area.top, cx - kColumnGap, area.bottom}, mid, last);
    LayOut(set, {cx + kColumnGap, area.top, area.right - kColumnGap, area.bottom}, first, mid);
    return;
  }
  const int cx = Middle(area);
  const int h = w / 2;
  m_ranges.push_back({first, last, set.m_maxSampleCount, {cx - h, area.top, cx + h, area.bottom}});
  if (m_image.IsNull()) return;
  const StripJob job{area, first, n, cx - h, w};
  m_jobs.push_back(job);
  m_jobRowStart.push_back(m_rowCount);
  m_rowCount += job.Rows();
}

// Rows first .. end - 1 in the numbering of all laid-out rows; threads may draw disjoint rows at once,
// since each writes only its own raster row within its strip.
void CWaterfallImage::DrawRows(const CScanSet& set, int first, int end, RowScratch& scratch) {
  if (first >= end) return;
  size_t j = static_cast<size_t>(std::upper_bound(m_jobRowStart.begin(), m_jobRowStart.end(), first) -
                                 m_jobRowStart.begin() - 1);
  for (int r = first; r < end; ++r) {
    while (j + 1 < m_jobs.size() && r >= m_jobRowStart[j + 1]) ++j;
    DrawRow(set, m_jobs[j], r - m_jobRowStart[j], scratch);
  }
}

// Raster row k of the strip, counted from its bottom: the mean of lines a..b, neighbouring rows
// sharing lines. Lines of another width than line a, and indices past the set, count the last
// accepted line again.
void CWaterfallImage::DrawRow(const CScanSet& set, const StripJob& job, int k, RowScratch& scratch) {
  const int64_t rows = job.area.bottom - job.area.top + 1;
  const int a = job.first + static_cast<int>(k * int64_t{job.n} / rows);
  const int b = job.first + static_cast<int>((k + 1) * int64_t{job.n} / rows) + 1;
  const CScanLine* reference = set.Line(a);
  if (!reference) return;
  const int S = RowWidth(*reference);
  if (S <= 0) return;  // a line without samples has nothing to average
  scratch.bytes.Resize(S);
  scratch.sums.Resize(S);
  int64_t* sums = scratch.sums.data.get();
  std::fill_n(sums, S, int64_t{0});

  int current = a;
  int rendered = -1;
  for (int j = a; j <= b; ++j) {
    const CScanLine* line = set.Line(j);
    if (line && RowWidth(*line) == S) current = j;
    // A repeated line adds the bytes it rendered last time: the same result without the work.
    if (current != rendered) {
      const ScanSamples samples = set.Samples(current);
      if (!samples) return;  // samples that cannot be read leave the row as it was, never a guess
      RenderDisplayRow(m_display, *set.Line(current), current, samples, scratch.bytes.begin());
      rendered = current;
    }
    const uint8_t* bytes = scratch.bytes.begin();
    for (int s = 0; s < S; ++s) sums[s] += bytes[s];
  }
  WriteRowPixels(job, job.area.bottom - k, b - a + 1, scratch);
}

// Each pixel x of the strip is the mean of its own run of row columns s0..s1 over all passes.
void CWaterfallImage::WriteRowPixels(const StripJob& job, int destinationRow, int passes,
                                     const RowScratch& scratch) {
  if (destinationRow < 0 || destinationRow >= m_image.Height()) return;
  uint8_t* row = m_image.Row(destinationRow);
  const int S = scratch.sums.count;
  const int64_t* sums = scratch.sums.data.get();
  const double M = static_cast<double>(S) / job.w;
  const int xBegin = std::max(0, -job.x0);
  const int xEnd = std::min(job.w, m_image.Width() - job.x0);
  for (int x = xBegin; x < xEnd; ++x) {
    const int s0 = static_cast<int>(x * M);
    int s1 = std::min(static_cast<int>((x + 1) * M - 1.0), S - 1);
    if (s1 < s0) s1 = s0;
    int64_t sum = 0;
    for (int s = s0; s <= s1; ++s) sum += sums[s];
    row[job.x0 + x] = static_cast<uint8_t>(sum / ((s1 - s0 + 1) * int64_t{passes}));
  }
}

bool CWaterfallImage::LocatePoint(int x, int y, int& line, int& column) const {
  for (const ScanRange& r : m_ranges) {
    if (!r.rect.Contains(x, y)) continue;
    column =
        static_cast<int>(static_cast<double>(x - r.rect.left) / (r.rect.right - r.rect.left) * r.sampleCount);
    line = r.lastLine - static_cast<int>(static_cast<double>(y - r.rect.top) / (r.rect.bottom - r.rect.top) *
                                         (r.lastLine - r.firstLine));
    return true;
  }
  return false;
}

bool CWaterfallImage::BuildStrip(const CScanSet& set, int first, int last) {
  const int64_t rows = int64_t{last} - first + 1;
  if (rows <= 0 || rows > std::numeric_limits<int>::max()) return false;
  const int Wd = set.m_maxSampleCount;
  if (!m_image.Create(Wd, static_cast<int>(rows), g_palette)) return false;
  m_image.Fill(0);
  for (int i = first; i <= last; ++i) {
    const CScanLine* line = set.Line(i);
    const ScanSamples samples = set.Samples(i);
    if (!line || !samples) continue;  // a row whose samples cannot be read stays 0
    uint8_t* row = m_image.Row(last - i);
    const int width = RowWidth(*line);
    if (width <= Wd) {
      RenderDisplayRow(m_display, *line, i, samples, row + (Wd - width) / 2);
    } else {
      // Wider than the set's recorded maximum (a stale summary): keep the middle Wd columns.
      m_rowBytes.Resize(width);
      RenderDisplayRow(m_display, *line, i, samples, m_rowBytes.begin());
      std::memcpy(row, m_rowBytes.begin() + (width - Wd) / 2, static_cast<size_t>(Wd));
    }
    if (i == last) break;  // last may be INT_MAX
  }
  return true;
}

void CWaterfallImage::RefreshColorTable() {
  if (!m_image.IsNull()) m_image.SetColorTable(g_palette);
}
