#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Turns the signed 16-bit echo amplitudes of one frequency into bytes on a logarithmic scale
// between the running extremes m and M of every 16-bit sample of that frequency seen so far:
// b = m when m > 0, else 1 - m; byte = trunc((ln(s + b) - ln(m + b)) / (ln(M + b) - ln(m + b)) x 255).
// While every sample so far had one value the divisor is 0; such samples become 0, the byte the
// minimum gets on any other scale.
class CXtfLogScale {
 public:
  // Widens the running extremes with `count` little-endian samples starting at `bytes` (any alignment).
  void Include(const uint8_t* bytes, size_t count);
  // Converts `count` samples in place: byte j receives the value of the sample at bytes 2j, 2j + 1.
  // Every sample must already have been passed to Include.
  void ConvertInPlace(uint8_t* bytes, size_t count);

  int Minimum() const { return m_min; }
  int Maximum() const { return m_max; }
  bool HasSamples() const { return m_hasSamples; }
  // Puts the scale back to extremes it had before (a ping decoded again later converts exactly as it
  // did the first time); a table built for the same extremes is kept.
  void Restore(bool hasSamples, int minimum, int maximum);

  // The byte value of sample s on the scale with extremes m <= s <= M, computed directly.
  static uint8_t Value(int s, int m, int M);

 private:
  void BuildTable();

  bool m_hasSamples = false;
  int32_t m_min = 0;
  int32_t m_max = 0;
  // Bytes of samples m..M, valid until the extremes change. It costs M - m + 1 logarithms, so it is
  // built only once that many samples have been converted directly on the current extremes: a file
  // whose extremes keep moving costs at most twice the direct conversion, a steady one almost nothing.
  std::vector<uint8_t> m_table;
  bool m_tableValid = false;
  uint64_t m_directSinceChange = 0;
};
