/*
 * Include widens the running extremes with a lane-wise minimum and maximum scan. ConvertInPlace
 * maps samples through LogMapping, either directly or through a table of M - m + 1 bytes. Any
 * change of extremes invalidates the table and restarts the count of direct conversions.
 */
#include "scan/io/xtf_log_scale.h"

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
  // b keeps the lowest argument of the logarithm at least 1: m = -5 gives b = 6 and lo = ln 1 = 0,
  // while m = 3 gives b = 3 and lo = ln 6.
  LogMapping(int m, int M) : b(m > 0 ? m : 1 - m), lo(std::log(static_cast<double>(m + b))) {
    divisor = std::log(static_cast<double>(M + b)) - lo;
  }
  uint8_t operator()(int s) const {
    if (divisor == 0.0) return 0;
    const double value = (std::log(static_cast<double>(s + b)) - lo) / divisor * 255;
    // For m <= s <= M the value lies in 0..255, with s = M giving exactly 255; the cast truncates
    // rather than rounds.
    return static_cast<uint8_t>(static_cast<int>(value));
  }
  int b;
  double lo;
  double divisor;
};

}  // namespace

uint8_t CXtfLogScale::Value(int s, int m, int M) { return LogMapping(m, M)(s); }

// Fixed chunks with one minimum and maximum per lane let the compiler vectorise the scan.
void CXtfLogScale::Include(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  constexpr size_t kLanes = 32;
  const int16_t first = SampleAt(bytes, 0);
  int16_t lanesLow[kLanes];
  int16_t lanesHigh[kLanes];
  // Lanes start from the previous extremes, or from the first sample when there are none, so the
  // extremes only ever widen.
  std::fill_n(lanesLow, kLanes, m_hasSamples ? static_cast<int16_t>(m_min) : first);
  std::fill_n(lanesHigh, kLanes, m_hasSamples ? static_cast<int16_t>(m_max) : first);
  size_t j = 0;
  for (; j + kLanes <= count; j += kLanes) {
    int16_t chunk[kLanes];
    std::memcpy(chunk, bytes + 2 * j, sizeof chunk);
    for (size_t i = 0; i < kLanes; ++i) {
      lanesLow[i] = std::min(lanesLow[i], chunk[i]);
      lanesHigh[i] = std::max(lanesHigh[i], chunk[i]);
    }
  }
  int32_t low = *std::min_element(lanesLow, lanesLow + kLanes);
  int32_t high = *std::max_element(lanesHigh, lanesHigh + kLanes);
  // Samples past the last whole chunk of 32 are taken one by one: a count of 70 leaves 6.
  for (; j < count; ++j) {
    low = std::min<int32_t>(low, SampleAt(bytes, j));
    high = std::max<int32_t>(high, SampleAt(bytes, j));
  }
  if (!m_hasSamples || low != m_min || high != m_max) {
    m_tableValid = false;
    m_directSinceChange = 0;
  }
  m_hasSamples = true;
  m_min = low;
  m_max = high;
}

void CXtfLogScale::Restore(bool hasSamples, int minimum, int maximum) {
  // When the state already matches, the early return keeps a table built for these extremes valid.
  if (hasSamples == m_hasSamples && (!hasSamples || (minimum == m_min && maximum == m_max))) return;
  m_hasSamples = hasSamples;
  m_min = hasSamples ? minimum : 0;
  m_max = hasSamples ? maximum : 0;
  m_tableValid = false;
  m_directSinceChange = 0;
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
    // With extremes -100..100 the table needs 201 bytes. Calls convert directly while their
    // running total stays under 201, and the call that would reach that total builds the table.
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
  // Indexing by s - m relies on Include having seen every sample, which keeps each sample within
  // m..M.
  for (size_t j = 0; j < count; ++j) bytes[j] = table[SampleAt(bytes, j) - m_min];
}
