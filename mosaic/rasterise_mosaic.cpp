#include "mosaic/rasterise_mosaic.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "geo/utm.h"
#include "mosaic/ground_range.h"
#include "scan/display_adjust.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"

namespace {

constexpr double kMinGapMetres = 10.0;  // pings further apart than this (or 10 pixels) leave a gap

// A line's place in pixel units of the grid: the ping and the pixel vector of one ground metre to
// starboard (x east, y south).
struct PixelFrame {
  double x = 0, y = 0, ux = 0, uy = 0;
};

PixelFrame ToPixels(const MosaicLineFrame& f, const MosaicGrid& grid) {
  return {(f.e - grid.west) / grid.resolution, (grid.north - f.n) / grid.resolution, f.ue / grid.resolution,
          -f.un / grid.resolution};
}

MosaicSide SideOf(const PixelFrame& here, const PixelFrame& next, double sign, double cellMetres) {
  return {here.x, here.y, here.ux, here.uy, next.x, next.y, next.ux, next.uy, sign, cellMetres};
}

// Rows reused from one line to the next.
struct LineBuffers {
  std::vector<uint8_t> row, side, cells;
};

// Line i's display row; samples that cannot be read show as no echo.
void RenderRow(CScanSet& set, int i, std::vector<uint8_t>& row, const CDisplayRendering* display) {
  const CScanLine& line = *set.Line(i);
  row.resize(static_cast<size_t>(RowWidth(line)));
  if (const ScanSamples samples = set.Samples(i))
    RenderDisplayRow(display, line, i, samples, row.data());
  else
    std::fill(row.begin(), row.end(), uint8_t{0});
}

// Draws both sides of a line from its display row in b.row: from its place `at` towards `to` (the
// next line's place, or `at` itself when there is nothing to bridge).
void DrawLine(const CScanLine& line, const BottomPick& pick, const PixelFrame& at, const PixelFrame& to,
              double cellMetres, LineBuffers& b, CMosaic& mosaic) {
  // Port samples run from the track leftwards, starboard samples from the track rightwards.
  uint8_t* track = b.row.data() + RowColumnOfStarboardSample(line, 0);
  for (int s = 0; s < 2; ++s) {
    const int n = s == 0 ? line.m_port.count : line.m_starboard.count;
    const float own = s == 0 ? pick.port : pick.starboard;
    const float altitude = own > 0.0f ? own : pick.Altitude();
    if (s == 0)
      b.side.assign(std::make_reverse_iterator(track), std::make_reverse_iterator(b.row.data()));
    else
      b.side.assign(track, track + n);
    const double reach = GroundRange(static_cast<double>(n) * line.m_sampleSpacing, altitude);
    b.cells.resize(static_cast<size_t>(reach / cellMetres) + 1);
    const int count = SlantToGround(b.side, line.m_sampleSpacing, altitude, cellMetres, b.cells);
    mosaic.PutSide(SideOf(at, to, s == 0 ? -1.0 : 1.0, cellMetres), b.cells.data(), count);
  }
}

}  // namespace

bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     CMosaic& mosaic, const std::function<bool(double)>& progress) {
  return RasteriseMosaic(set, bottom, options, {}, mosaic, progress);
}

bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     const std::vector<MosaicLineFrame>& frames, CMosaic& mosaic,
                     const std::function<bool(double)>& progress) {
  const MosaicGrid& grid = mosaic.Grid();
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  const MosaicLines lines = MosaicLinesOf(set, options);
  const int first = lines.first, last = lines.last;
  const bool planned = frames.size() == static_cast<size_t>(std::max(0, last - first + 1));
  const auto frameOf = [&](int i) {
    return planned ? frames[static_cast<size_t>(i - first)]
                   : MosaicFrameOf(*set.Line(i), MosaicPickOf(bottom, i), tm);
  };
  const double cellMetres = grid.resolution / 2;
  const double maxGap = std::max(kMinGapMetres, 10 * grid.resolution);
  LineBuffers buffers;

  int i = first;
  MosaicLineFrame here;
  while (i <= last && !(here = frameOf(i)).placed) ++i;
  while (i <= last) {
    if (progress && (i - first) % 256 == 0 && !progress(static_cast<double>(i - first) / (last - first + 1)))
      return false;
    int j = i + 1;
    MosaicLineFrame next;
    while (j <= last && !(next = frameOf(j)).placed) ++j;
    const bool bridged = j <= last && std::hypot(next.e - here.e, next.n - here.n) <= maxGap;
    RenderRow(set, i, buffers.row, options.display);
    const PixelFrame at = ToPixels(here, grid);
    DrawLine(*set.Line(i), MosaicPickOf(bottom, i), at, bridged ? ToPixels(next, grid) : at, cellMetres,
             buffers, mosaic);
    here = next;
    i = j;
  }
  if (progress) progress(1.0);
  return true;
}
