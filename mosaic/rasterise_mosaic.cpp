#include "mosaic/rasterise_mosaic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "geo/utm.h"
#include "mosaic/ground_range.h"
#include "scan/display_adjust.h"
#include "scan/io/sample_cache.h"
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
  std::vector<double> levels;
};

// Whether the line's samples go to the ground cells without a display row in between. Without display
// controls a cell needs the display bytes of only the two samples it lies between: where the cells are
// at least two samples apart that is fewer bytes than the row, and each is worked out as the row would.
bool DrawnFromSamples(const CScanLine& line, const ScanSamples& samples, const CDisplayRendering* display,
                      double cellMetres) {
  return !display && samples && cellMetres >= 2.0 * line.m_sampleSpacing &&
         samples.Port().size() == static_cast<size_t>(std::max(line.m_port.count, 0)) &&
         samples.Starboard().size() == static_cast<size_t>(std::max(line.m_starboard.count, 0));
}

// Line i's display row; samples that cannot be read show as no echo.
void RenderRow(const CScanLine& line, int i, const ScanSamples& samples, std::vector<uint8_t>& row,
               const CDisplayRendering* display) {
  row.resize(static_cast<size_t>(RowWidth(line)));
  if (samples)
    RenderDisplayRow(display, line, i, samples, row.data());
  else
    std::fill(row.begin(), row.end(), uint8_t{0});
}

// Draws both sides of line i: from its place `at` towards `to` (the next line's place, or `at` itself
// when there is nothing to bridge).
void DrawLine(CScanSet& set, int i, const CDisplayRendering* display, const BottomPick& pick,
              const PixelFrame& at, const PixelFrame& to, double cellMetres, LineBuffers& b,
              CMosaic& mosaic) {
  const CScanLine& line = *set.Line(i);
  const ScanSamples samples = set.Samples(i);
  const bool direct = DrawnFromSamples(line, samples, display, cellMetres);
  if (!direct) RenderRow(line, i, samples, b.row, display);
  // Port samples run from the track leftwards, starboard samples from the track rightwards.
  uint8_t* track = direct ? nullptr : b.row.data() + RowColumnOfStarboardSample(line, 0);
  for (int s = 0; s < 2; ++s) {
    const int n = s == 0 ? line.m_port.count : line.m_starboard.count;
    const float own = s == 0 ? pick.port : pick.starboard;
    const float altitude = own > 0.0f ? own : pick.Altitude();
    const double reach = GroundRange(static_cast<double>(n) * line.m_sampleSpacing, altitude);
    b.cells.resize(static_cast<size_t>(reach / cellMetres) + 1);
    int count = 0;
    if (direct) {
      const std::span<const uint8_t> channel = s == 0 ? samples.Port() : samples.Starboard();
      const ChannelGain gain = RenderingGain(s == 0 ? line.m_portGain : line.m_starboardGain, channel);
      b.levels.resize(channel.size());
      ChannelReferenceLevels(gain, static_cast<int>(channel.size()), b.levels.data());
      count = SlantToGroundDisplay(channel, b.levels.data(), gain.floor, line.m_sampleSpacing, altitude,
                                   cellMetres, b.cells);
    } else {
      if (s == 0)
        b.side.assign(std::make_reverse_iterator(track), std::make_reverse_iterator(b.row.data()));
      else
        b.side.assign(track, track + n);
      count = SlantToGround(b.side, line.m_sampleSpacing, altitude, cellMetres, b.cells);
    }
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
    const PixelFrame at = ToPixels(here, grid);
    DrawLine(set, i, options.display, MosaicPickOf(bottom, i), at, bridged ? ToPixels(next, grid) : at,
             cellMetres, buffers, mosaic);
    mosaic.Settle();
    here = next;
    i = j;
  }
  if (progress) progress(1.0);
  return true;
}

bool RasteriseSurvey(const std::vector<MosaicSource>& sources, const MosaicOptions& options,
                     const MosaicPlan& plan, int jobs, CMosaic& mosaic,
                     const std::function<bool(double)>& progress) {
  const size_t count = sources.size();
  std::vector<std::unique_ptr<CMosaic>> layers(count);
  std::atomic<size_t> nextSource{0};
  // The progress counts lines, so that a long recording weighs as much as its lines.
  std::vector<int64_t> lineCounts(count);
  int64_t lines = 0;
  for (size_t k = 0; k < count; ++k) {
    MosaicOptions chosen;
    chosen.first = sources[k].first;
    chosen.last = sources[k].last;
    const MosaicLines range = MosaicLinesOf(*sources[k].set, chosen);
    lineCounts[k] = std::max(0, range.last - range.first + 1);
    lines += lineCounts[k];
  }
  std::vector<std::atomic<int64_t>> drawn(count);
  std::atomic<bool> stop{false};
  const size_t threads = std::min(count, static_cast<size_t>(std::max(1, jobs)));
  // Half the mosaic's tiles in memory for the layers being drawn, half for those drawn and waiting for
  // the join (beyond that a finished layer waits in its scratch file), and the join's own half.
  const size_t limit = mosaic.MemoryLimit();
  const size_t drawingLimit = limit > 0 ? std::max<size_t>(limit / (2 * threads), 1) : 0;
  std::atomic<size_t> waiting{0};  // tiles in memory of the finished layers
  std::exception_ptr failure;
  std::mutex failureLock;
  // Takes recordings until none is left; `report` (the calling thread's) passes progress on.
  const auto work = [&](const std::function<bool(double)>& report) {
    try {
      while (!stop) {
        const size_t k = nextSource++;
        if (k >= count) break;
        const MosaicSource& source = sources[k];
        MosaicOptions own = options;
        own.first = source.first;
        own.last = source.last;
        own.display = source.display;
        layers[k] = std::make_unique<CMosaic>(mosaic.Grid());
        layers[k]->KeepRows(mosaic.RowFirst(), mosaic.RowEnd());
        layers[k]->LimitMemory(drawingLimit, mosaic.ScratchFolder());
        const auto step = [&](double fraction) {
          if (stop) return false;
          drawn[k] = static_cast<int64_t>(std::llround(fraction * static_cast<double>(lineCounts[k])));
          if (!report) return true;
          int64_t sum = 0;
          for (const auto& d : drawn) sum += d;
          return report(lines > 0 ? static_cast<double>(sum) / static_cast<double>(lines) : 0.0);
        };
        const std::vector<MosaicLineFrame> none;
        if (!RasteriseMosaic(*source.set, *source.bottom, own,
                             k < plan.sourceFrames.size() ? plan.sourceFrames[k] : none, *layers[k], step))
          stop = true;
        drawn[k] = lineCounts[k];
        // Its samples are done with: of a survey, only the recordings being drawn hold theirs.
        if (count > 1)
          if (CSampleCache* cache = source.set->SampleCache()) cache->Drop();
        if (limit > 0) {
          const size_t own = layers[k]->TilesInMemory();
          if ((waiting += own) > limit / 2) {
            layers[k]->SpillAll();
            waiting -= own;
          }
        }
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work, std::function<bool(double)>());
  work(progress);
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  if (stop) return false;
  std::vector<const CMosaic*> joined;
  for (const auto& layer : layers) joined.push_back(layer.get());
  if (limit > 0) mosaic.LimitMemory(limit / 2, mosaic.ScratchFolder());
  mosaic.Join(joined, options.overlap, jobs);
  if (progress) progress(1.0);
  return true;
}
