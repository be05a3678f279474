#include "mosaic/mosaic.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "base/cpu_features.h"
#include "mosaic/vector_kernels.h"

CMosaic::CMosaic(const MosaicGrid& grid) : m_grid(grid), m_tiles(grid.width, grid.height) {}

uint8_t CMosaic::Value(int x, int y) const {
  MosaicTile buffer;
  const MosaicTile* tile = ReadTile(x, y, buffer);
  return tile ? tile->value[MosaicTile::Offset(x, y)] : 0;
}

bool CMosaic::HasData(int x, int y) const {
  MosaicTile buffer;
  const MosaicTile* tile = ReadTile(x, y, buffer);
  return tile && tile->rank[MosaicTile::Offset(x, y)] != 0;
}

void CMosaic::ReadRow(int y, uint8_t* values, uint16_t* ranks) const {
  auto buffer = std::make_unique<MosaicTile>();
  for (int x0 = 0; x0 < m_grid.width; x0 += MosaicTile::kSize) {
    const int n = std::min(MosaicTile::kSize, m_grid.width - x0);
    if (const MosaicTile* tile = ReadTile(x0, y, *buffer)) {
      std::copy_n(tile->value + MosaicTile::Offset(x0, y), n, values + x0);
      std::copy_n(tile->rank + MosaicTile::Offset(x0, y), n, ranks + x0);
    } else {
      std::fill_n(values + x0, n, uint8_t{0});
      std::fill_n(ranks + x0, n, uint16_t{0});
    }
  }
}

int64_t CMosaic::CellsWithData() const {
  int64_t count = 0;
  auto buffer = std::make_unique<MosaicTile>();
  for (size_t t = 0; t < m_tiles.Count(); ++t)
    if (const MosaicTile* tile = m_tiles.Read(t, *buffer))
      count += MosaicTile::kPixels - std::count(tile->rank, tile->rank + MosaicTile::kPixels, uint16_t{0});
  return count;
}

namespace {

// What the layers' tiles at one place add up to, pixel by pixel.
struct JoinSums {
  uint16_t rank[MosaicTile::kPixels];
  uint8_t value[MosaicTile::kPixels];
  uint32_t sum[MosaicTile::kPixels];
  uint32_t count[MosaicTile::kPixels];
};

// The pixels of one tile from the layers' tiles there (in the layers' order), by `rule`; pixels no
// layer drew are left as they are. A layer at a time over all the pixels, so that the loops vectorise.
__attribute__((target_clones("avx2", "default"))) void JoinTile(const std::vector<const MosaicTile*>& present,
                                                                MosaicOverlap rule, JoinSums& j,
                                                                MosaicTile& out) {
  constexpr int n = MosaicTile::kPixels;
  std::fill_n(j.rank, n, uint16_t{0});
  std::fill_n(j.value, n, uint8_t{0});
  if (rule == MosaicOverlap::Mean) {
    std::fill_n(j.sum, n, 0u);
    std::fill_n(j.count, n, 0u);
  }
  for (const MosaicTile* tile : present) {
    const uint16_t* r = tile->rank;
    const uint8_t* v = tile->value;
    switch (rule) {
      case MosaicOverlap::Nadir:  // the nearer sample, the later one of equally near
        for (int o = 0; o < n; ++o) {
          const bool take = r[o] != 0 && r[o] >= j.rank[o];
          j.value[o] = take ? v[o] : j.value[o];
          j.rank[o] = std::max(j.rank[o], r[o]);
        }
        break;
      case MosaicOverlap::Newest:
        for (int o = 0; o < n; ++o) {
          j.value[o] = r[o] != 0 ? v[o] : j.value[o];
          j.rank[o] = std::max(j.rank[o], r[o]);
        }
        break;
      case MosaicOverlap::Mean:
        for (int o = 0; o < n; ++o) {
          j.sum[o] += r[o] != 0 ? v[o] : 0u;
          j.count[o] += r[o] != 0 ? 1u : 0u;
          j.rank[o] = std::max(j.rank[o], r[o]);
        }
        break;
    }
  }
  if (rule == MosaicOverlap::Mean)
    for (int o = 0; o < n; ++o)
      if (j.count[o] != 0) j.value[o] = static_cast<uint8_t>((j.sum[o] + j.count[o] / 2u) / j.count[o]);
  for (int o = 0; o < n; ++o) {
    const bool drawn = j.rank[o] != 0;
    out.rank[o] = drawn ? j.rank[o] : out.rank[o];
    out.value[o] = drawn ? j.value[o] : out.value[o];
  }
}

}  // namespace

void CMosaic::Put(double easting, double northing, int cell, uint8_t v) {
  const double fx = (easting - m_grid.west) / m_grid.resolution;
  const double fy = (m_grid.north - northing) / m_grid.resolution;
  if (!(fx >= 0 && fy >= m_rowFirst && fx < m_grid.width && fy < RowEnd())) return;
  Offer(static_cast<int>(fx), static_cast<int>(fy), RankOf(cell), v);
}

void CMosaic::PutRun(double x, double y, double sx, double sy, int steps, int cell, uint8_t v) {
  const auto width = static_cast<double>(m_grid.width), height = static_cast<double>(RowEnd());
  const auto top = static_cast<double>(m_rowFirst);
  const uint16_t rank = RankOf(cell);
  for (int t = 0; t < steps; ++t) {
    const double fx = x + sx * t, fy = y + sy * t;
    if (!(fx >= 0 && fy >= top && fx < width && fy < height)) continue;
    Offer(static_cast<int>(fx), static_cast<int>(fy), rank, v);
  }
}

namespace {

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

// The vectorised drawing codes a pixel as its tile << 12 | its offset in 31 bits.
constexpr size_t kMostTilesForVectors = size_t{1} << 19;

}  // namespace

void CMosaic::PutSide(const MosaicSide& side, const uint8_t* cells, int count, bool vectorised) {
  if (count <= 0) return;
  if (m_tiles.Limit() > 0) {
    // Every point drawn lies within the box of the side's corners (its places mix this line's and the
    // next's linearly), give or take a pixel of rounding: those tiles are in use.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const double g : {side.sign * 0.5 * side.cellMetres, side.sign * (count - 0.5) * side.cellMetres})
      for (const auto& [px, py] : {std::pair{side.x + side.ux * g, side.y + side.uy * g},
                                   std::pair{side.nextX + side.nextUx * g, side.nextY + side.nextUy * g}}) {
        x0 = std::min(x0, px);
        y0 = std::min(y0, py);
        x1 = std::max(x1, px);
        y1 = std::max(y1, py);
      }
    const auto clip = [](double v) { return static_cast<int>(std::clamp(v, -2.0, 2e9)); };
    if (std::isfinite(x0 + y0 + x1 + y1)) m_tiles.Use(clip(x0 - 1), clip(y0 - 1), clip(x1 + 1), clip(y1 + 1));
  }
  int k = 0;
#if defined(__x86_64__) || defined(__i386__)
  // The vectorised drawing knows the whole grid only, not a band of its rows.
  const bool whole = m_rowFirst == 0 && RowEnd() == m_grid.height;
  if (vectorised && whole && HasAvx2() && m_tiles.Count() <= kMostTilesForVectors)
    k = DrawSideCellsAvx2(side, cells, std::min(count, kCellsOfTheirOwnRank), m_grid.width, m_grid.height,
                          m_tiles);
#endif
  for (; k < count; ++k) {
    const CellRun run = RunOf(side, k);
    PutRun(run.x, run.y, run.sx, run.sy, run.steps, k, cells[k]);
  }
}

void CMosaic::Join(const std::vector<const CMosaic*>& layers, MosaicOverlap rule, int jobs) {
  std::vector<size_t> joined;
  for (size_t t = 0; t < m_tiles.Count(); ++t)
    for (const CMosaic* layer : layers)
      if (layer->m_tiles.Made(t)) {
        joined.push_back(t);
        break;
      }
  // With a limit on the tiles in memory, a batch at a time goes to the scratch file once joined.
  const size_t limit = m_tiles.Limit();
  const size_t batch = limit > 0 ? std::max<size_t>(limit / 4, 64) : std::max<size_t>(joined.size(), 1);
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto fill = [&](size_t from, size_t to) {
    try {
      std::vector<const MosaicTile*> present;
      const auto sums = std::make_unique_for_overwrite<JoinSums>();
      // Room for each layer's tile where it has to be read back from its scratch file.
      const auto buffers = std::make_unique_for_overwrite<MosaicTile[]>(layers.size());
      for (size_t j = from; j < to; ++j) {
        const size_t t = joined[j];
        present.clear();
        for (size_t k = 0; k < layers.size(); ++k) {
          if (!layers[k]->m_tiles.Made(t)) continue;
          present.push_back(layers[k]->m_tiles.Read(t, buffers[k]));
        }
        JoinTile(present, rule, *sums, *m_tiles.Table()[t]);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  for (size_t b0 = 0; b0 < joined.size(); b0 += batch) {
    const size_t b1 = std::min(joined.size(), b0 + batch);
    // The tiles are made here, in order; the threads only fill them, each its own share of the batch.
    for (size_t j = b0; j < b1; ++j)
      if (!m_tiles.Table()[joined[j]]) m_tiles.Make(joined[j]);
    const size_t n = b1 - b0;
    const size_t threads =
        std::clamp<size_t>(static_cast<size_t>(std::max(jobs, 1)), 1, std::max<size_t>(n / 16, 1));
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < threads; ++k)
      helpers.emplace_back(fill, b0 + n * k / threads, b0 + n * (k + 1) / threads);
    fill(b0, b0 + n / threads);
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
    m_tiles.Settle();
  }
}
