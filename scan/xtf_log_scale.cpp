/*
 * Maps signed 16-bit samples to bytes on a logarithmic scale spanning the lowest to highest sample
 * seen so far. Include widens those extremes and marks the lookup table stale when they move.
 * ConvertInPlace rewrites a block in place, taking logarithms directly until enough samples have
 * been converted since the change to outweigh building a table indexed by sample minus minimum.
 * Each block must pass through Include before ConvertInPlace, or a sample may fall outside the
 * table.
 */
#include "scan/xtf_log_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int16_t SampleAt(const uint8_t* bytes, size_t j) {
  int16_t s;
  std::memcpy(&s, bytes + 2 * j, sizeof s);
  return s;
}

// The scale for fixed extremes; one logarithm per sample.
struct LogMapping {
  // For m = -100 and M = 900: b = 101, lo = 0 and divisor = log 1001, so -100 maps to 0 and 900 to
  // 255.
  LogMapping(int m, int M) : b(m > 0 ? m : 1 - m), lo(std::log(static_cast<double>(m + b))) {
    divisor = std::log(static_cast<double>(M + b)) - lo;
  }
  uint8_t operator()(int s) const {
    if (divisor == 0.0) return 0;
    const double value = (std::log(static_cast<double>(s + b)) - lo) / divisor * 255;
    return static_cast<uint8_t>(static_cast<int>(value));
  }
  int b;
  double lo;
  double divisor;
};

}  // namespace

uint8_t CXtfLogScale::Value(int s, int m, int M) { return LogMapping(m, M)(s); }

void CXtfLogScale::Include(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  int32_t low = m_hasSamples ? m_min : SampleAt(bytes, 0);
  int32_t high = m_hasSamples ? m_max : low;
  for (size_t j = 0; j < count; ++j) {
    const int32_t s = SampleAt(bytes, j);
    low = std::min(low, s);
    high = std::max(high, s);
  }
  if (!m_hasSamples || low != m_min || high != m_max) {
    m_tableValid = false;
    m_directSinceChange = 0;
  }
  m_hasSamples = true;
  m_min = low;
  m_max = high;
}

void CXtfLogScale::BuildTable() {
  const LogMapping mapping(m_min, m_max);
  m_table.resize(static_cast<size_t>(m_max - m_min) + 1);
  for (int32_t s = m_min; s <= m_max; ++s) m_table[static_cast<size_t>(s - m_min)] = mapping(s);
  m_tableValid = true;
}

void CXtfLogScale::ConvertInPlace(uint8_t* bytes, size_t count) {
  if (!m_tableValid) {
    const uint64_t tableSize = static_cast<uint64_t>(m_max - m_min) + 1;
    // Extremes -100..900 need 1001 entries: two 500-sample blocks convert directly, and the third
    // builds the table.
    if (m_directSinceChange + count < tableSize) {
      m_directSinceChange += count;
      const LogMapping mapping(m_min, m_max);
      // Writing byte j after reading bytes 2j and 2j + 1 never overwrites a sample still to come.
      for (size_t j = 0; j < count; ++j) bytes[j] = mapping(SampleAt(bytes, j));
      return;
    }
    BuildTable();
  }
  const uint8_t* table = m_table.data();
  for (size_t j = 0; j < count; ++j) bytes[j] = table[SampleAt(bytes, j) - m_min];
}
