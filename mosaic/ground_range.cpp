#include "mosaic/ground_range.h"

#include <algorithm>
#include <cmath>

#include "base/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

double GroundRange(double slant, double altitude) {
  const double squared = slant * slant - altitude * altitude;
  return squared > 0.0 ? std::sqrt(squared) : 0.0;
}

namespace {

// Cell k from its fractional sample index x (the caller has checked x <= the last index).
uint8_t Interpolate(std::span<const uint8_t> values, double x) {
  const auto j = static_cast<size_t>(x);
  const double t = x - static_cast<double>(j);
  const double v = values[j] + t * (values[std::min(j + 1, values.size() - 1)] - values[j]);
  return static_cast<uint8_t>(v + 0.5);
}

#if defined(__x86_64__) || defined(__i386__)
// Cells from k on, four at a time with the plain loop's arithmetic lane by lane (the same IEEE
// operations, none fused), while all four lie within the samples; returns the first cell not done.
// The square roots and divisions of the plain loop are most of its time, and four share them here.
__attribute__((target("avx2"))) int GroundCellsAvx2(std::span<const uint8_t> values, double spacing,
                                                    double altitude2, double groundSpacing,
                                                    std::span<uint8_t> out) {
  const __m256d last = _mm256_set1_pd(static_cast<double>(values.size() - 1));
  const __m256d a2 = _mm256_set1_pd(altitude2), gs = _mm256_set1_pd(groundSpacing);
  const __m256d sp = _mm256_set1_pd(spacing), half = _mm256_set1_pd(0.5);
  const uint8_t* v = values.data();
  const int lastIndex = static_cast<int>(values.size() - 1);
  const int n = static_cast<int>(out.size());
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d ground =
        _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(k, k + 1, k + 2, k + 3)), half), gs);
    const __m256d x = _mm256_div_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ground, ground), a2)), sp);
    if (_mm256_movemask_pd(_mm256_cmp_pd(x, last, _CMP_GT_OQ)) != 0) break;
    const __m128i j = _mm256_cvttpd_epi32(x);
    const __m256d t = _mm256_sub_pd(x, _mm256_cvtepi32_pd(j));
    alignas(16) int32_t ji[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ji), j);
    const __m128i a = _mm_setr_epi32(v[ji[0]], v[ji[1]], v[ji[2]], v[ji[3]]);
    const __m128i b = _mm_setr_epi32(v[std::min(ji[0] + 1, lastIndex)], v[std::min(ji[1] + 1, lastIndex)],
                                     v[std::min(ji[2] + 1, lastIndex)], v[std::min(ji[3] + 1, lastIndex)]);
    const __m256d value =
        _mm256_add_pd(_mm256_cvtepi32_pd(a), _mm256_mul_pd(t, _mm256_cvtepi32_pd(_mm_sub_epi32(b, a))));
    const __m128i rounded = _mm256_cvttpd_epi32(_mm256_add_pd(value, half));  // 0 .. 255
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded);
    const int four = _mm_cvtsi128_si32(bytes);
    __builtin_memcpy(out.data() + k, &four, 4);
  }
  return k;
}
#endif

}  // namespace

int SlantToGround(std::span<const uint8_t> values, double spacing, double altitude, double groundSpacing,
                  std::span<uint8_t> out) {
  if (!(altitude > 0.0) || !(spacing > 0.0) || !(groundSpacing > 0.0) || values.size() < 2) return 0;
  const double last = static_cast<double>(values.size() - 1);
  const double altitude2 = altitude * altitude;
  int k = 0;
#if defined(__x86_64__) || defined(__i386__)
  // Sample indices must fit the vector lanes' 32 bits.
  if (HasAvx2() && values.size() < (size_t{1} << 31))
    k = GroundCellsAvx2(values, spacing, altitude2, groundSpacing, out);
#endif
  for (; k < static_cast<int>(out.size()); ++k) {
    const double ground = (k + 0.5) * groundSpacing;
    const double x = std::sqrt(ground * ground + altitude2) / spacing;  // fractional sample index
    if (x > last) break;
    out[static_cast<size_t>(k)] = Interpolate(values, x);
  }
  return k;
}
