#include "mosaic/vector_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>

namespace {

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

constexpr int kChunk = 128;  // cells whose runs are worked out before their points are drawn

// Where the runs of a chunk of cells start, their steps and their numbers of steps.
struct RunChunk {
  alignas(32) double x[kChunk], y[kChunk], sx[kChunk], sy[kChunk];
  alignas(32) int32_t steps[kChunk];
};

// The grid's size and tile rows in every lane.
struct GridLanes {
  __m256d width, height;
  __m128i across;
};

// The runs of cells c0 .. c1 - 1 (c1 - c0 a multiple of four, at most kChunk) into r, with the
// arithmetic of the plain loop's runs (RunOf in mosaic.cpp) four lanes at a time: the same IEEE
// operations, none fused.
__attribute__((target("avx2"), always_inline)) inline void ChunkRunsAvx2(const MosaicSide& d, int c0, int c1,
                                                                         RunChunk& r) {
  const __m256d x0 = _mm256_set1_pd(d.x), y0 = _mm256_set1_pd(d.y);
  const __m256d ux = _mm256_set1_pd(d.ux), uy = _mm256_set1_pd(d.uy);
  const __m256d x1 = _mm256_set1_pd(d.nextX), y1 = _mm256_set1_pd(d.nextY);
  const __m256d ux1 = _mm256_set1_pd(d.nextUx), uy1 = _mm256_set1_pd(d.nextUy);
  const __m256d sign = _mm256_set1_pd(d.sign), cell = _mm256_set1_pd(d.cellMetres);
  const __m256d half = _mm256_set1_pd(0.5), two = _mm256_set1_pd(2.0);
  const __m256d twoStepsLow = _mm256_set1_pd(0.25 * (1 + 1e-12)), twoStepsHigh = _mm256_set1_pd(1 - 1e-12);
  for (int k = c0; k < c1; k += 4) {
    const __m256d g = _mm256_mul_pd(
        _mm256_mul_pd(sign, _mm256_add_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(k, k + 1, k + 2, k + 3)), half)),
        cell);
    const __m256d x = _mm256_add_pd(x0, _mm256_mul_pd(ux, g)), y = _mm256_add_pd(y0, _mm256_mul_pd(uy, g));
    const __m256d dx = _mm256_sub_pd(_mm256_add_pd(x1, _mm256_mul_pd(ux1, g)), x);
    const __m256d dy = _mm256_sub_pd(_mm256_add_pd(y1, _mm256_mul_pd(uy1, g)), y);
    const __m256d squared = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
    const int i = k - c0;
    _mm256_store_pd(r.x + i, x);
    _mm256_store_pd(r.y + i, y);
    // Runs of two steps are the common case (a ping about a pixel on from the last, half-pixel steps):
    // where every squared length lies safely inside (1/4, 1), each rounded root lies inside (1/2, 1) and
    // is twice rounded up to 2, and halving by a product is the division's correctly rounded result.
    // The margins are far wider than the root's rounding; anything else takes the root and divides.
    if (_mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(squared, twoStepsLow, _CMP_GT_OQ),
                                         _mm256_cmp_pd(squared, twoStepsHigh, _CMP_LT_OQ))) == 15) {
      _mm256_store_pd(r.sx + i, _mm256_mul_pd(dx, half));
      _mm256_store_pd(r.sy + i, _mm256_mul_pd(dy, half));
      _mm_store_si128(reinterpret_cast<__m128i*>(r.steps + i), _mm_set1_epi32(2));
      continue;
    }
    const __m256d length = _mm256_sqrt_pd(squared);
    const __m256d up = _mm256_round_pd(_mm256_mul_pd(two, length), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    const __m128i steps = _mm_max_epi32(_mm256_cvttpd_epi32(up), _mm_set1_epi32(1));
    const __m256d stepsD = _mm256_cvtepi32_pd(steps);
    _mm256_store_pd(r.sx + i, _mm256_div_pd(dx, stepsD));
    _mm256_store_pd(r.sy + i, _mm256_div_pd(dy, stepsD));
    _mm_store_si128(reinterpret_cast<__m128i*>(r.steps + i), steps);
  }
}

// The pixels of points fx, fy as codes tile << 12 | offset (tiles g.across to a row). `checked`: -1,
// which no pixel's code equals, for points outside the grid or past the end of their run (steps).
__attribute__((target("avx2"), always_inline)) inline __m128i PixelCodesAvx2(__m256d fx, __m256d fy, int t,
                                                                             __m128i steps, bool checked,
                                                                             const GridLanes& g) {
  const __m128i ix = _mm256_cvttpd_epi32(fx), iy = _mm256_cvttpd_epi32(fy);
  const __m128i low6 = _mm_set1_epi32(63);
  const __m128i tile = _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(iy, 6), g.across), _mm_srai_epi32(ix, 6));
  const __m128i offset = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(iy, low6), 6), _mm_and_si128(ix, low6));
  const __m128i code = _mm_or_si128(_mm_slli_epi32(tile, 12), offset);
  if (!checked) return code;
  const __m256d zero = _mm256_setzero_pd();
  const __m256d in = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(fx, zero, _CMP_GE_OQ), _mm256_cmp_pd(fy, zero, _CMP_GE_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(fx, g.width, _CMP_LT_OQ), _mm256_cmp_pd(fy, g.height, _CMP_LT_OQ)));
  const __m128i valid =
      _mm_and_si128(_mm_cmpgt_epi32(steps, _mm_set1_epi32(t)),
                    _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                        _mm256_castpd_si256(in), _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0))));
  return _mm_or_si128(_mm_and_si128(valid, code), _mm_andnot_si128(valid, _mm_set1_epi32(-1)));
}

// The points of the runs of cells k .. k + 3 (at r's index i), step by step. offer(tile, offset, cell)
// takes each point that counts, except points that cannot change their pixel. `inside`: every point
// of the side lies inside the grid.
template <class Offer>
__attribute__((target("avx2"), always_inline)) inline void DrawFourRunsAvx2(const RunChunk& r, int i, int k,
                                                                            bool inside, const GridLanes& g,
                                                                            Offer& offer) {
  const __m128i none = _mm_set1_epi32(-1), noneInLane0 = _mm_setr_epi32(-1, 0, 0, 0);
  const __m256d x = _mm256_load_pd(r.x + i), y = _mm256_load_pd(r.y + i);
  const __m256d sx = _mm256_load_pd(r.sx + i), sy = _mm256_load_pd(r.sy + i);
  const __m128i steps = _mm_load_si128(reinterpret_cast<const __m128i*>(r.steps + i));
  const int32_t* n = r.steps + i;
  const int most = std::max(std::max(n[0], n[1]), std::max(n[2], n[3]));
  const bool checked = !inside || std::min(std::min(n[0], n[1]), std::min(n[2], n[3])) != most;
  __m128i last = none;  // the pixels of step t - 1; -1: none
  for (int t = 0; t < most; ++t) {
    __m256d fx = x, fy = y;
    // x + sx * t with t = 0 or 1 is x or x + sx to the bit, for the finite steps of an unchecked run.
    if (checked || t > 1) {
      const __m256d tt = _mm256_set1_pd(t);
      fx = _mm256_add_pd(x, _mm256_mul_pd(sx, tt));
      fy = _mm256_add_pd(y, _mm256_mul_pd(sy, tt));
    } else if (t == 1) {
      fx = _mm256_add_pd(x, sx);
      fy = _mm256_add_pd(y, sy);
    }
    const __m128i code = PixelCodesAvx2(fx, fy, t, steps, checked, g);
    // A point in the pixel its run's previous point took is offered again for nothing; one in the
    // pixel the previous (nearer) cell took at this step cannot win it.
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

// Cells 0 .. 4m - 1 (the most a multiple of four allows within `count`), four lanes at a time: first
// where the runs of a chunk of cells start, their steps and lengths, then their points, so that the
// square roots and divisions, whose latency is long, stay off the path that the offers wait on.
// offer(tile, offset, k) takes each point inside the grid as its tile's index (tiles `across` to a
// row) and its offset in the tile. Returns 4m. The caller makes sure that tile << 12 | offset fits 31
// bits.
template <class Offer>
__attribute__((target("avx2"))) int DrawCellsAvx2(const MosaicSide& d, int count, double width, double height,
                                                  int across, Offer&& offer) {
  static_assert(MosaicTile::kShift == 6, "a pixel's code is its tile << 12 | its offset");
  const GridLanes grid{_mm256_set1_pd(width), _mm256_set1_pd(height), _mm_set1_epi32(across)};
  const int end = count & ~3;
  const bool inside = SideInside(d, end, width, height);
  RunChunk runs;
  for (int c0 = 0; c0 < end; c0 += kChunk) {
    const int c1 = std::min(end, c0 + kChunk);
    ChunkRunsAvx2(d, c0, c1, runs);
    for (int k = c0; k < c1; k += 4) DrawFourRunsAvx2(runs, k - c0, k, inside, grid, offer);
  }
  return end;
}

// The values at four sample indices j and at their successors j1, as 32-bit lanes.
struct LanePair {
  __m128i a, b;
};

// Cells from 0 on while all four of a step lie within the samples (`last` the last sample's index);
// values(j, j1) gives the values at sample indices j and j1 = min(j + 1, last) as 32-bit lanes.
// The square roots and divisions of the plain loop are most of its time, and four share them here.
// A chunk of cells has its sample indices worked out before its values, so that the long latencies of
// the root and the divisions do not follow each other within one step.
template <class Values>
__attribute__((target("avx2"), always_inline)) inline int GroundCellsOfAvx2(int lastIndex, double spacing,
                                                                            double altitude2,
                                                                            double groundSpacing,
                                                                            std::span<uint8_t> out,
                                                                            Values values) {
  const __m256d last = _mm256_set1_pd(static_cast<double>(lastIndex));
  const __m256d a2 = _mm256_set1_pd(altitude2), gs = _mm256_set1_pd(groundSpacing);
  const __m256d sp = _mm256_set1_pd(spacing), half = _mm256_set1_pd(0.5);
  const __m128i one = _mm_set1_epi32(1), lastLane = _mm_set1_epi32(lastIndex);
  const int n = static_cast<int>(out.size()) & ~3;
  alignas(32) double t[kChunk];
  alignas(16) int32_t j[kChunk], j1[kChunk];
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int c1 = std::min(n, c0 + kChunk);
    int end = c1;
    for (int k = c0; k < c1; k += 4) {
      const __m256d ground =
          _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(k, k + 1, k + 2, k + 3)), half), gs);
      const __m256d x = _mm256_div_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ground, ground), a2)), sp);
      if (_mm256_movemask_pd(_mm256_cmp_pd(x, last, _CMP_GT_OQ)) != 0) {
        end = k;
        break;
      }
      const __m128i whole = _mm256_cvttpd_epi32(x);
      const int i = k - c0;
      _mm256_store_pd(t + i, _mm256_sub_pd(x, _mm256_cvtepi32_pd(whole)));
      _mm_store_si128(reinterpret_cast<__m128i*>(j + i), whole);
      _mm_store_si128(reinterpret_cast<__m128i*>(j1 + i), _mm_min_epi32(_mm_add_epi32(whole, one), lastLane));
    }
    for (int k = c0; k < end; k += 4) {
      const int i = k - c0;
      const auto [a, b] = values(j + i, j1 + i);
      const __m256d value =
          _mm256_add_pd(_mm256_cvtepi32_pd(a),
                        _mm256_mul_pd(_mm256_load_pd(t + i), _mm256_cvtepi32_pd(_mm_sub_epi32(b, a))));
      const __m128i rounded = _mm256_cvttpd_epi32(_mm256_add_pd(value, half));  // 0 .. 255
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded);
      const int four = _mm_cvtsi128_si32(bytes);
      __builtin_memcpy(out.data() + k, &four, 4);
    }
    if (end < c1) return end;
  }
  return n;
}

// DisplayByte of four samples s[i[lane]] against their levels x[i[lane]]: the same IEEE operations,
// with max and min taking the scalar selects' place (each hands back its second operand for a NaN or
// a tie, which the selects' results equal after the truncation).
__attribute__((target("avx2"), always_inline)) inline __m128i DisplayBytesAvx2(const uint8_t* s,
                                                                               const double* x,
                                                                               const int32_t* i, __m128i f,
                                                                               __m256d floor) {
  const __m128i raw = _mm_setr_epi32(s[i[0]], s[i[1]], s[i[2]], s[i[3]]);
  const __m256d level = _mm256_setr_pd(x[i[0]], x[i[1]], x[i[2]], x[i[3]]);
  const __m256d v =
      _mm256_div_pd(_mm256_cvtepi32_pd(_mm_mullo_epi32(_mm_sub_epi32(raw, f), _mm_set1_epi32(255))),
                    _mm256_sub_pd(level, floor));
  const __m256d clamped = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
  return _mm256_cvttpd_epi32(clamped);
}

// The values of plain samples, and the display bytes of samples against their levels.
struct PlainValues {
  const uint8_t* v;
  __attribute__((target("avx2"))) LanePair operator()(const int32_t* j, const int32_t* j1) const {
    return {_mm_setr_epi32(v[j[0]], v[j[1]], v[j[2]], v[j[3]]),
            _mm_setr_epi32(v[j1[0]], v[j1[1]], v[j1[2]], v[j1[3]])};
  }
};
struct DisplayValues {
  const uint8_t* s;
  const double* levels;
  int floor;
  __attribute__((target("avx2"))) LanePair operator()(const int32_t* j, const int32_t* j1) const {
    const __m128i f = _mm_set1_epi32(floor);
    const __m256d fd = _mm256_set1_pd(static_cast<double>(floor));
    return {DisplayBytesAvx2(s, levels, j, f, fd), DisplayBytesAvx2(s, levels, j1, f, fd)};
  }
};

}  // namespace

__attribute__((target("avx2"))) int GroundCellsAvx2(std::span<const uint8_t> values, double spacing,
                                                    double altitude2, double groundSpacing,
                                                    std::span<uint8_t> out) {
  return GroundCellsOfAvx2(static_cast<int>(values.size() - 1), spacing, altitude2, groundSpacing, out,
                           PlainValues{values.data()});
}

__attribute__((target("avx2"))) int GroundCellsDisplayAvx2(std::span<const uint8_t> samples,
                                                           const double* levels, int floor, double spacing,
                                                           double altitude2, double groundSpacing,
                                                           std::span<uint8_t> out) {
  return GroundCellsOfAvx2(static_cast<int>(samples.size() - 1), spacing, altitude2, groundSpacing, out,
                           DisplayValues{samples.data(), levels, floor});
}

int DrawSideCellsAvx2(const MosaicSide& side, const uint8_t* cells, int count, int width, int height,
                      CMosaicTiles& tiles) {
  MosaicTile** table = tiles.Table();
  return DrawCellsAvx2(side, count, width, height, static_cast<int>(tiles.Across()),
                       [table, &tiles, cells](uint32_t t, int o, int cell) {
                         MosaicTile*& tile = table[t];
                         if (!tile) tile = tiles.Make(t);
                         // Without branches: whether a nearer sample is already there is a coin toss.
                         const auto rank = static_cast<uint16_t>(65535 - cell);
                         const uint16_t old = tile->rank[o];
                         const auto take = static_cast<uint8_t>(-static_cast<int>(rank >= old));
                         tile->rank[o] = std::max(rank, old);
                         tile->value[o] ^= (tile->value[o] ^ cells[cell]) & take;
                       });
}

#endif
