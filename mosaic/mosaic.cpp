#include "mosaic/mosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/cpu_features.h"
#include "base/units.h"
#include "geo/utm.h"
#include "mosaic/ground_range.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"

namespace {

constexpr double kWgs84F = 1 / kWgs84InverseFlattening;
constexpr double kProbeMetres = 50.0;   // how far across track the heading's grid direction is probed
constexpr double kMinGapMetres = 10.0;  // pings further apart than this (or 10 pixels) leave a gap

// The position `metres` across track to starboard of the ping, on the WGS 84 ellipsoid (exact
// enough over a swath: the offset is small beside the radii of curvature).
void OffsetAcross(const ScanNavigation& nav, double metres, double& latitude, double& longitude) {
  const double e2 = 2 * kWgs84F - kWgs84F * kWgs84F;
  const double s = std::sin(nav.latitude);
  const double w = 1 - e2 * s * s;
  const double meridian = kWgs84SemiMajorAxis * (1 - e2) / (w * std::sqrt(w));
  const double normal = kWgs84SemiMajorAxis / std::sqrt(w);
  const double beam = nav.heading + kPi / 2;
  latitude = nav.latitude + std::cos(beam) * metres / meridian;
  longitude = nav.longitude + std::sin(beam) * metres / (normal * std::cos(nav.latitude));
}

bool Placeable(const CScanLine& line, const BottomPick& pick) {
  return !line.m_nav.Position().IsMissing() && pick.Altitude() > 0.0f && line.m_sampleSpacing > 0.0f;
}

MosaicLineFrame FrameOf(const CScanLine& line, const BottomPick& pick, const TransverseMercatorState& tm) {
  MosaicLineFrame frame;
  if (!Placeable(line, pick)) return frame;
  double lat = 0, lon = 0, e = 0, n = 0;
  OffsetAcross(line.m_nav, kProbeMetres, lat, lon);
  const int bad = TmLatitudeError | TmLongitudeError;
  if ((ProjectTransverseMercator(tm, line.m_nav.latitude, line.m_nav.longitude, frame.e, frame.n) & bad) !=
          0 ||
      (ProjectTransverseMercator(tm, lat, lon, e, n) & bad) != 0)
    return frame;
  frame.ue = (e - frame.e) / kProbeMetres;
  frame.un = (n - frame.n) / kProbeMetres;
  frame.placed = std::isfinite(frame.ue) && std::isfinite(frame.un);
  return frame;
}

// Ground metres a side reaches beyond the water column.
double SideReach(const SampleBuffer& channel, float spacing, float altitude) {
  return GroundRange(static_cast<double>(channel.count) * spacing, altitude);
}

int LastLine(const CScanSet& set, const MosaicOptions& options) {
  return options.last < 0 ? set.LineCount() - 1 : std::min(options.last, set.LineCount() - 1);
}

const BottomPick& PickOf(const std::vector<BottomPick>& bottom, int i) {
  static const BottomPick kNone;
  return static_cast<size_t>(i) < bottom.size() ? bottom[static_cast<size_t>(i)] : kNone;
}

// 1, 2, 5 times a power of ten: the first at least `metres`.
double RoundResolution(double metres) {
  double decade = std::pow(10.0, std::floor(std::log10(metres)));
  for (;; decade *= 10)
    for (double step : {1.0, 2.0, 5.0})
      if (step * decade >= metres * (1 - 1e-9)) return step * decade;
}

std::string FormatMetres(double metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", metres);
  return text;
}

double NextResolution(double metres) { return RoundResolution(metres * 1.5); }

double Median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Bounds {
  double minE = INFINITY, maxE = -INFINITY, minN = INFINITY, maxN = -INFINITY;
  void Add(double e, double n) {
    minE = std::min(minE, e);
    maxE = std::max(maxE, e);
    minN = std::min(minN, n);
    maxN = std::max(maxN, n);
  }
};

bool FitGrid(const Bounds& b, double resolution, int64_t maxPixels, MosaicGrid& grid) {
  grid.resolution = resolution;
  grid.west = (std::floor(b.minE / resolution) - 1) * resolution;
  grid.north = (std::ceil(b.maxN / resolution) + 1) * resolution;
  const double width = std::ceil((b.maxE - grid.west) / resolution) + 1;
  const double height = std::ceil((grid.north - b.minN) / resolution) + 1;
  if (!(width * height <= static_cast<double>(maxPixels)) || width > INT32_MAX || height > INT32_MAX)
    return false;
  grid.width = static_cast<int>(width);
  grid.height = static_cast<int>(height);
  return true;
}

}  // namespace

MosaicPlan PlanMosaic(const CScanSet& set, const std::vector<BottomPick>& bottom,
                      const MosaicOptions& options) {
  MosaicPlan plan;
  const int first = std::max(0, options.first), last = LastLine(set, options);
  double sumLat = 0, sumLon = 0;
  std::vector<double> along, spacing;
  const CScanLine* previous = nullptr;
  for (int i = first; i <= last; ++i) {
    const CScanLine& line = *set.Line(i);
    if (line.m_nav.Position().IsMissing()) {
      ++plan.linesWithoutNav;
      continue;
    }
    if (!Placeable(line, PickOf(bottom, i))) {
      ++plan.linesWithoutBottom;
      continue;
    }
    ++plan.linesPlaced;
    sumLat += line.m_nav.latitude;
    sumLon += line.m_nav.longitude;
    spacing.push_back(line.m_sampleSpacing);
    if (previous) {
      const double dn = (line.m_nav.latitude - previous->m_nav.latitude) * kWgs84SemiMajorAxis;
      const double de = (line.m_nav.longitude - previous->m_nav.longitude) * kWgs84SemiMajorAxis *
                        std::cos(line.m_nav.latitude);
      along.push_back(std::hypot(dn, de));
    }
    previous = &line;
  }
  if (plan.linesPlaced == 0) {
    plan.error = "no line has both a position and an altitude above the sea floor";
    return plan;
  }
  double easting = 0, northing = 0;
  MosaicGrid& grid = plan.grid;
  if ((ConvertGeodeticToUTM(sumLat / plan.linesPlaced, sumLon / plan.linesPlaced, grid.zone, grid.hemisphere,
                            easting, northing) &
       (UtmLatitudeError | UtmLongitudeError)) != 0) {
    plan.error = "the recording lies outside the latitudes UTM covers";
    return plan;
  }
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  plan.frames.reserve(static_cast<size_t>(last - first + 1));
  Bounds bounds;
  for (int i = first; i <= last; ++i) {
    const CScanLine& line = *set.Line(i);
    const BottomPick& pick = PickOf(bottom, i);
    const MosaicLineFrame f = FrameOf(line, pick, tm);
    plan.frames.push_back(f);
    if (!f.placed) continue;
    const double port =
        SideReach(line.m_port, line.m_sampleSpacing, pick.port > 0 ? pick.port : pick.Altitude());
    const double starboard = SideReach(line.m_starboard, line.m_sampleSpacing,
                                       pick.starboard > 0 ? pick.starboard : pick.Altitude());
    bounds.Add(f.e, f.n);
    bounds.Add(f.e - f.ue * port, f.n - f.un * port);
    bounds.Add(f.e + f.ue * starboard, f.n + f.un * starboard);
  }
  if (!(bounds.maxE >= bounds.minE)) {
    plan.error = "no line could be projected into UTM zone " + std::to_string(grid.zone);
    return plan;
  }
  if (options.resolution > 0) {
    if (!FitGrid(bounds, options.resolution, options.maxPixels, grid))
      plan.error = "at " + FormatMetres(options.resolution) +
                   " m per pixel the mosaic would be too large; choose a coarser resolution";
    return plan;
  }
  double resolution = RoundResolution(std::max({Median(along), Median(spacing), 0.01}));
  while (!FitGrid(bounds, resolution, options.maxPixels, grid)) resolution = NextResolution(resolution);
  return plan;
}

CMosaic::CMosaic(const MosaicGrid& grid) : m_grid(grid) {
  const auto tiles = [](int pixels) {
    return (static_cast<size_t>(std::max(pixels, 0)) + kTileSize - 1) >> kTileShift;
  };
  m_tilesAcross = tiles(grid.width);
  m_tiles.resize(m_tilesAcross * tiles(grid.height));
}

namespace {

constexpr size_t kBlockBytes = size_t{2} << 20;  // a huge page on x86-64

// A zeroed block of kBlockBytes; throws std::bad_alloc when there is none.
void* NewBlock() {
#if defined(__linux__)
  // Mapped at twice the size so that an aligned block lies inside (only an aligned one can be a huge
  // page); the rest goes back at once.
  void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t block = (start + kBlockBytes - 1) & ~(uintptr_t{kBlockBytes} - 1);
  if (block > start) munmap(mapped, block - start);
  munmap(reinterpret_cast<void*>(block + kBlockBytes), start + kBlockBytes - block);
  madvise(reinterpret_cast<void*>(block), kBlockBytes, MADV_HUGEPAGE);  // a hint: no matter if refused
  return reinterpret_cast<void*>(block);
#else
  void* block = std::calloc(1, kBlockBytes);
  if (!block) throw std::bad_alloc();
  return block;
#endif
}

}  // namespace

void CMosaic::BlockRelease::operator()(void* block) const {
#if defined(__linux__)
  munmap(block, kBlockBytes);
#else
  std::free(block);
#endif
}

CMosaic::Tile* CMosaic::NewTile() {
  static_assert(sizeof(Tile) <= kBlockBytes);
  if (m_tilesLeft == 0) {
    m_blocks.reserve(m_blocks.size() + 1);  // so that the new block cannot be lost
    m_blocks.emplace_back(NewBlock());
    m_tilesLeft = kBlockBytes / sizeof(Tile);
  }
  --m_tilesLeft;
  return static_cast<Tile*>(m_blocks.back().get()) + m_tilesLeft;
}

uint8_t CMosaic::Value(int x, int y) const {
  const Tile* tile = TileAt(x, y);
  return tile ? tile->value[Offset(x, y)] : 0;
}

bool CMosaic::HasData(int x, int y) const {
  const Tile* tile = TileAt(x, y);
  return tile && tile->rank[Offset(x, y)] != 0;
}

void CMosaic::ReadRow(int y, uint8_t* values, uint16_t* ranks) const {
  for (int x0 = 0; x0 < m_grid.width; x0 += kTileSize) {
    const int n = std::min(kTileSize, m_grid.width - x0);
    if (const Tile* tile = TileAt(x0, y)) {
      std::copy_n(tile->value + Offset(x0, y), n, values + x0);
      std::copy_n(tile->rank + Offset(x0, y), n, ranks + x0);
    } else {
      std::fill_n(values + x0, n, uint8_t{0});
      std::fill_n(ranks + x0, n, uint16_t{0});
    }
  }
}

int64_t CMosaic::CellsWithData() const {
  int64_t count = 0;
  for (const Tile* tile : m_tiles)
    if (tile) count += kTilePixels - std::count(tile->rank, tile->rank + kTilePixels, uint16_t{0});
  return count;
}

void CMosaic::Put(double easting, double northing, int cell, uint8_t v) {
  const double fx = (easting - m_grid.west) / m_grid.resolution;
  const double fy = (m_grid.north - northing) / m_grid.resolution;
  if (!(fx >= 0 && fy >= 0 && fx < m_grid.width && fy < m_grid.height)) return;
  Offer(static_cast<int>(fx), static_cast<int>(fy), RankOf(cell), v);
}

namespace {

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

// Where ground cell k's run starts, its step and its number of steps.
struct CellRun {
  double x, y, sx, sy;
  int steps;
};

CellRun RunOf(const MosaicSide& d, int k) {
  const double g = d.sign * (k + 0.5) * d.cellMetres;
  const double x = d.x + d.ux * g, y = d.y + d.uy * g;
  const double dx = d.nextX + d.nextUx * g - x, dy = d.nextY + d.nextUy * g - y;
  // Half-pixel steps: twice the length in pixels, at least one.
  const int steps = std::max(1, static_cast<int>(std::ceil(2 * std::sqrt(dx * dx + dy * dy))));
  return {x, y, dx / steps, dy / steps, steps};
}

// Cells of rank 1 share it however far out they lie, and of those the later one drawn wins: they
// keep to the plain loop in order. Below, every cell has a rank of its own, so within one side the
// nearer cell wins wherever two meet, in whatever order they are drawn.
constexpr int kCellsOfTheirOwnRank = 65534;

#if defined(__x86_64__) || defined(__i386__)
// Whether every point of the side's runs lies at least a pixel inside the grid: they lie between the
// first and the last cell's places on this line and the next, give or take rounding.
bool SideInside(const MosaicSide& d, int count, double width, double height) {
  const double g[2] = {d.sign * 0.5 * d.cellMetres, d.sign * (count - 0.5) * d.cellMetres};
  for (double gk : g)
    for (const double px : {d.x + d.ux * gk, d.nextX + d.nextUx * gk})
      if (!(px >= 1 && px < width - 1)) return false;
  for (double gk : g)
    for (const double py : {d.y + d.uy * gk, d.nextY + d.nextUy * gk})
      if (!(py >= 1 && py < height - 1)) return false;
  return true;
}

// Cells 0 .. 4m - 1 (the most a multiple of four allows within `count`) with RunOf's arithmetic,
// four lanes at a time (the same IEEE operations, none fused): first where the runs of a chunk of
// cells start, their steps and lengths, then their points. offer(tile, offset, k) takes each point
// inside the grid as its tile's index (tiles `across` to a row) and its offset in the tile, except
// points that cannot change their pixel. Returns 4m. The two passes keep the square roots and
// divisions, whose latency is long, off the path that the offers wait on. The caller makes sure that
// tile << 12 | offset fits 31 bits.
template <class Offer>
__attribute__((target("avx2"))) int DrawCellsAvx2(const MosaicSide& d, int count, double width, double height,
                                                  int across, Offer&& offer) {
  static_assert(CMosaic::kTileShift == 6, "a pixel's code is its tile << 12 | its offset");
  const __m256d x0 = _mm256_set1_pd(d.x), y0 = _mm256_set1_pd(d.y);
  const __m256d ux = _mm256_set1_pd(d.ux), uy = _mm256_set1_pd(d.uy);
  const __m256d x1 = _mm256_set1_pd(d.nextX), y1 = _mm256_set1_pd(d.nextY);
  const __m256d ux1 = _mm256_set1_pd(d.nextUx), uy1 = _mm256_set1_pd(d.nextUy);
  const __m256d sign = _mm256_set1_pd(d.sign), cell = _mm256_set1_pd(d.cellMetres);
  const __m256d half = _mm256_set1_pd(0.5), two = _mm256_set1_pd(2.0), zero = _mm256_setzero_pd();
  const __m256d w = _mm256_set1_pd(width), h = _mm256_set1_pd(height);
  const __m128i none = _mm_set1_epi32(-1), noneInLane0 = _mm_setr_epi32(-1, 0, 0, 0);
  const __m128i acrossV = _mm_set1_epi32(across), low6 = _mm_set1_epi32(63);
  const int end = count & ~3;
  const bool inside = SideInside(d, end, width, height);
  constexpr int kChunk = 128;
  alignas(32) double rx[kChunk], ry[kChunk], rsx[kChunk], rsy[kChunk];
  alignas(32) int32_t rn[kChunk];
  for (int c0 = 0; c0 < end; c0 += kChunk) {
    const int c1 = std::min(end, c0 + kChunk);
    for (int k = c0; k < c1; k += 4) {
      const __m256d g = _mm256_mul_pd(
          _mm256_mul_pd(sign,
                        _mm256_add_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(k, k + 1, k + 2, k + 3)), half)),
          cell);
      const __m256d x = _mm256_add_pd(x0, _mm256_mul_pd(ux, g)), y = _mm256_add_pd(y0, _mm256_mul_pd(uy, g));
      const __m256d dx = _mm256_sub_pd(_mm256_add_pd(x1, _mm256_mul_pd(ux1, g)), x);
      const __m256d dy = _mm256_sub_pd(_mm256_add_pd(y1, _mm256_mul_pd(uy1, g)), y);
      const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
      const __m256d up =
          _mm256_round_pd(_mm256_mul_pd(two, length), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
      const __m128i steps = _mm_max_epi32(_mm256_cvttpd_epi32(up), _mm_set1_epi32(1));
      const __m256d stepsD = _mm256_cvtepi32_pd(steps);
      const int i = k - c0;
      _mm256_store_pd(rx + i, x);
      _mm256_store_pd(ry + i, y);
      _mm256_store_pd(rsx + i, _mm256_div_pd(dx, stepsD));
      _mm256_store_pd(rsy + i, _mm256_div_pd(dy, stepsD));
      _mm_store_si128(reinterpret_cast<__m128i*>(rn + i), steps);
    }
    for (int k = c0; k < c1; k += 4) {
      const int i = k - c0;
      const __m256d x = _mm256_load_pd(rx + i), y = _mm256_load_pd(ry + i);
      const __m256d sx = _mm256_load_pd(rsx + i), sy = _mm256_load_pd(rsy + i);
      const __m128i steps = _mm_load_si128(reinterpret_cast<const __m128i*>(rn + i));
      const int most = std::max(std::max(rn[i], rn[i + 1]), std::max(rn[i + 2], rn[i + 3]));
      const bool checked =
          !inside || std::min(std::min(rn[i], rn[i + 1]), std::min(rn[i + 2], rn[i + 3])) != most;
      __m128i last = none;  // the pixels of step t - 1; -1: none
      for (int t = 0; t < most; ++t) {
        const __m256d tt = _mm256_set1_pd(t);
        const __m256d fx = _mm256_add_pd(x, _mm256_mul_pd(sx, tt)),
                      fy = _mm256_add_pd(y, _mm256_mul_pd(sy, tt));
        const __m128i ix = _mm256_cvttpd_epi32(fx), iy = _mm256_cvttpd_epi32(fy);
        const __m128i tile =
            _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(iy, 6), acrossV), _mm_srai_epi32(ix, 6));
        const __m128i offset =
            _mm_or_si128(_mm_slli_epi32(_mm_and_si128(iy, low6), 6), _mm_and_si128(ix, low6));
        __m128i code = _mm_or_si128(_mm_slli_epi32(tile, 12), offset);
        if (checked) {
          // Pixels of the points that count; -1 elsewhere, which no pixel's code equals.
          const __m256d in = _mm256_and_pd(
              _mm256_and_pd(_mm256_cmp_pd(fx, zero, _CMP_GE_OQ), _mm256_cmp_pd(fy, zero, _CMP_GE_OQ)),
              _mm256_and_pd(_mm256_cmp_pd(fx, w, _CMP_LT_OQ), _mm256_cmp_pd(fy, h, _CMP_LT_OQ)));
          const __m128i valid =
              _mm_and_si128(_mm_cmpgt_epi32(steps, _mm_set1_epi32(t)),
                            _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                                _mm256_castpd_si256(in), _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0))));
          code = _mm_or_si128(_mm_and_si128(valid, code), _mm_andnot_si128(valid, none));
        }
        // A point in the pixel its run's previous point took is offered again for nothing; one in
        // the pixel the previous (nearer) cell took at this step cannot win it.
        const __m128i skip =
            _mm_or_si128(_mm_cmpeq_epi32(code, last),
                         _mm_cmpeq_epi32(code, _mm_or_si128(_mm_slli_si128(code, 4), noneInLane0)));
        int lanes = _mm_movemask_ps(
            _mm_castsi128_ps(_mm_andnot_si128(_mm_or_si128(skip, _mm_cmpeq_epi32(code, none)), none)));
        last = code;
        alignas(16) int32_t codes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(codes), code);
        for (; lanes != 0; lanes &= lanes - 1) {
          const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
          offer(static_cast<uint32_t>(codes[lane]) >> 12, codes[lane] & 4095, k + lane);
        }
      }
    }
  }
  return end;
}
#endif

}  // namespace

void CMosaic::PutRun(double x, double y, double sx, double sy, int steps, int cell, uint8_t v) {
  const auto width = static_cast<double>(m_grid.width), height = static_cast<double>(m_grid.height);
  const uint16_t rank = RankOf(cell);
  for (int t = 0; t < steps; ++t) {
    const double fx = x + sx * t, fy = y + sy * t;
    if (!(fx >= 0 && fy >= 0 && fx < width && fy < height)) continue;
    Offer(static_cast<int>(fx), static_cast<int>(fy), rank, v);
  }
}

void CMosaic::PutSide(const MosaicSide& side, const uint8_t* cells, int count, bool vectorised) {
  int k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (vectorised && HasAvx2() && m_tiles.size() <= (size_t{1} << 19)) {
    Tile** tiles = m_tiles.data();
    k = DrawCellsAvx2(side, std::min(count, kCellsOfTheirOwnRank), m_grid.width, m_grid.height,
                      static_cast<int>(m_tilesAcross), [this, tiles, cells](uint32_t t, int o, int cell) {
                        Tile*& tile = tiles[t];
                        if (!tile) tile = NewTile();
                        // Without branches: whether a nearer sample is already there is a coin toss.
                        const auto rank = static_cast<uint16_t>(65535 - cell);
                        const uint16_t old = tile->rank[o];
                        const auto take = static_cast<uint8_t>(-static_cast<int>(rank >= old));
                        tile->rank[o] = std::max(rank, old);
                        tile->value[o] ^= (tile->value[o] ^ cells[cell]) & take;
                      });
  }
#endif
  for (; k < count; ++k) {
    const CellRun run = RunOf(side, k);
    PutRun(run.x, run.y, run.sx, run.sy, run.steps, k, cells[k]);
  }
}

bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     CMosaic& mosaic, const std::function<bool(double)>& progress) {
  return RasteriseMosaic(set, bottom, options, {}, mosaic, progress);
}

bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     const std::vector<MosaicLineFrame>& frames, CMosaic& mosaic,
                     const std::function<bool(double)>& progress) {
  const MosaicGrid& grid = mosaic.Grid();
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  const int first = std::max(0, options.first), last = LastLine(set, options);
  const bool planned = frames.size() == static_cast<size_t>(std::max(0, last - first + 1));
  const auto frameOf = [&](int i) {
    return planned ? frames[static_cast<size_t>(i - first)] : FrameOf(*set.Line(i), PickOf(bottom, i), tm);
  };
  const double cellMetres = grid.resolution / 2;
  const double maxGap = std::max(kMinGapMetres, 10 * grid.resolution);
  std::vector<uint8_t> row, side, cells;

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

    const CScanLine& line = *set.Line(i);
    const BottomPick& pick = PickOf(bottom, i);
    row.resize(static_cast<size_t>(RowWidth(line)));
    if (const ScanSamples samples = set.Samples(i))
      RenderLineRow(line, samples, row.data());
    else
      std::fill(row.begin(), row.end(), uint8_t{0});  // samples that cannot be read show as no echo
    // Port samples run from the track leftwards, starboard samples from the track rightwards.
    uint8_t* track = row.data() + RowColumnOfStarboardSample(line, 0);
    for (int s = 0; s < 2; ++s) {
      const int n = s == 0 ? line.m_port.count : line.m_starboard.count;
      const float own = s == 0 ? pick.port : pick.starboard;
      const float altitude = own > 0.0f ? own : pick.Altitude();
      if (s == 0)
        side.assign(std::make_reverse_iterator(track), std::make_reverse_iterator(row.data()));
      else
        side.assign(track, track + n);
      const double reach = GroundRange(static_cast<double>(n) * line.m_sampleSpacing, altitude);
      cells.resize(static_cast<size_t>(reach / cellMetres) + 1);
      const int count = SlantToGround(side, line.m_sampleSpacing, altitude, cellMetres, cells);
      const PixelFrame at = ToPixels(here, grid);
      mosaic.PutSide(SideOf(at, bridged ? ToPixels(next, grid) : at, s == 0 ? -1.0 : 1.0, cellMetres),
                     cells.data(), count);
    }
    here = next;
    i = j;
  }
  if (progress) progress(1.0);
  return true;
}
