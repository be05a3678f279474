#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/indexed_raster.h"
#include "scan/display_adjust.h"
#include "scan/scan_line.h"
#include "scan/scan_set.h"

// A rectangle in raster pixels; left and top inclusive, right and bottom exclusive.
struct RasterRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// One strip drawn by the last Build: lines firstLine (bottom row) to lastLine (top row), each
// standing for sampleCount row columns across the strip's rect.
struct ScanRange {
  int32_t firstLine = 0;
  int32_t lastLine = 0;
  int32_t sampleCount = 0;
  RasterRect rect;
};

// Scratch storage that only grows: asking for more than the capacity replaces the storage without
// keeping its contents, asking for less reuses it (the rule of SampleBuffer).
template <typename T>
struct GrowableBuffer {
  int32_t capacity = 0;
  int32_t count = 0;
  std::unique_ptr<T[]> data;

  void Resize(int32_t n) {
    if (n < 0) n = 0;
    if (n > capacity) {
      data.reset();
      data = std::make_unique_for_overwrite<T[]>(static_cast<size_t>(n));
      capacity = n;
    }
    count = n;
  }
};

// A whole scan set fitted into one 8-bit indexed raster ("Fit All"), or a stretch of lines at one
// raster row per line (printing). Pixels are averaged intensities 0..255, so a new colour map only
// replaces the colour table. Rendering stores gain fits in lines that have none yet.
class CWaterfallImage {
 public:
  // Runs work(first, end, slot) over the rows 0 .. count - 1, on one thread or several (slot tells them
  // apart, 0 .. threads - 1), and returns once every row is done.
  using RowRunner =
      std::function<void(int count, const std::function<void(int first, int end, int slot)>& work)>;

  // Creates a width x height raster, fills it black and draws every line of the set into the area
  // inside a 10-pixel margin, in side-by-side columns when one strip would be too narrow. Returns
  // false when no raster could be created.
  bool Build(const CScanSet& set, int width, int height);

  // The same build in steps, for a caller that must stay responsive. BeginBuild creates and fills the
  // raster and lays out the strips, so Ranges() and LocatePoint answer at once, but draws nothing;
  // each ContinueBuild draws further raster rows until `deadline` has passed and is true once every
  // row is drawn. The finished raster is byte for byte Build's. A runner spreads the rows over
  // `threads` threads; the set must stay unchanged until the build is finished or dropped.
  bool BeginBuild(const CScanSet& set, int width, int height);
  bool ContinueBuild(const CScanSet& set, std::chrono::steady_clock::time_point deadline,
                     const RowRunner& runner = {}, int threads = 1);
  // Rows laid out by BeginBuild and not drawn yet.
  bool BuildPending() const { return m_nextRow < m_rowCount; }

  // The line and row column under raster point (x, y), from the first strip containing it; false,
  // with both left untouched, outside every strip.
  bool LocatePoint(int x, int y, int& line, int& column) const;

  // A raster of m_maxSampleCount x (last - first + 1) pixels, line last in the top row; each line at
  // full resolution centred in its row, everything else index 0. Returns false without a raster.
  bool BuildStrip(const CScanSet& set, int first, int last);

  // Draws the following builds through the display controls (nullptr, the default: the plain gain). The
  // object must outlive the builds.
  void SetDisplay(const CDisplayRendering* display) { m_display = display; }
  const CDisplayRendering* Display() const { return m_display; }

  // Takes the colour table from g_palette again; the pixels and strips stay as they are.
  void RefreshColorTable();

  bool HasBitmap() const { return !m_image.IsNull(); }
  // Drops the raster and any build in progress.
  void DestroyBitmap();
  const CIndexedRaster& Image() const { return m_image; }
  const std::vector<ScanRange>& Ranges() const { return m_ranges; }

  // The colour-table index that stands for black: the entry nearest to (0, 0, 0) by squared
  // distance in red, green and blue, the lowest index on a tie. It is 0 for every map whose entry 0
  // is black; 254 for "Inverted Gray" (black at 254 and 255); 0 for "Jet" (dark blue) and
  // "Depth 1" (whose nearest entries tie at 0, 127 and 245..255).
  static uint8_t BlackIndex(const ColorTable& table);

 private:
  struct StripJob {
    RasterRect area;
    int first = 0;
    int n = 0;
    int x0 = 0;
    int w = 0;
    int Rows() const { return area.bottom - area.top + 1; }
  };
  // What drawing one raster row needs for itself; one per thread.
  struct RowScratch {
    SampleBuffer bytes;            // one line as RenderLineRow draws it
    GrowableBuffer<int64_t> sums;  // per row column, the sum over the lines of one raster row
  };
  void LayOut(const CScanSet& set, const RasterRect& area, int first, int last);
  void ClearJobs();
  void DrawRows(const CScanSet& set, int first, int end, RowScratch& scratch);
  void DrawRow(const CScanSet& set, const StripJob& job, int k, RowScratch& scratch);
  void WriteRowPixels(const StripJob& job, int destinationRow, int passes, const RowScratch& scratch);

  SampleBuffer m_rowBytes;            // BuildStrip's one line
  std::vector<RowScratch> m_scratch;  // per slot of a runner
  std::vector<ScanRange> m_ranges;    // the strips of the last Build, in drawing order
  std::vector<StripJob> m_jobs;       // strips laid out and not yet drawn in full
  std::vector<int> m_jobRowStart;     // first row of each job in the numbering of all their rows
  int m_rowCount = 0;                 // rows of every job
  int m_nextRow = 0;                  // the first row not drawn yet
  CIndexedRaster m_image;
  const CDisplayRendering* m_display = nullptr;
};
