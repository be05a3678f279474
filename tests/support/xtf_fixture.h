#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "scan/io/xtf_writer.h"
#include "scan/scan_set.h"

// Builds small XTF files piece by piece in memory, so that tests can also cut or damage them.
class XtfFixture {
 public:
  // Channels 0..5 one byte per sample unless a test says otherwise.
  explicit XtfFixture(std::vector<XtfChannelInfo> channels = std::vector<XtfChannelInfo>(6))
      : m_bytes(BuildXtfFileHeader(channels)) {}

  XtfFixture& Ping(const XtfPingHeader& header, std::initializer_list<XtfChannelBlock> blocks) {
    return Add(BuildXtfPing(header, std::vector<XtfChannelBlock>(blocks)));
  }
  XtfFixture& Record(uint8_t type, int32_t totalLength) { return Add(BuildXtfRecord(type, totalLength)); }
  XtfFixture& Add(const std::vector<uint8_t>& piece) {
    m_bytes.insert(m_bytes.end(), piece.begin(), piece.end());
    return *this;
  }

  size_t Size() const { return m_bytes.size(); }
  std::vector<uint8_t>& Bytes() { return m_bytes; }
  std::string Write(const std::string& path) const {
    EXPECT_TRUE(WriteXtfFile(path, m_bytes));
    return path;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

// A ping header with a given number and position (degrees); speed 2 knots, heading 90 degrees.
inline XtfPingHeader PingHeader(int32_t number, double latitude = 48.5, double longitude = -68.8) {
  XtfPingHeader header;
  header.pingNumber = number;
  header.latitude = latitude;
  header.longitude = longitude;
  header.speedKnots = 2.0f;
  header.heading = 90.0f;
  return header;
}

// n distinct bytes start, start + 1, ... (wrapping), so that order and origin of samples show.
inline std::vector<uint8_t> Ramp(int n, int start) {
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) bytes[static_cast<size_t>(j)] = static_cast<uint8_t>(start + j);
  return bytes;
}

// The port or starboard samples of line i as the set hands them out; empty for a line it cannot read.
inline std::vector<uint8_t> PortSamples(const CScanSet& set, int i) {
  const ScanSamples samples = set.Samples(i);
  return {samples.Port().begin(), samples.Port().end()};
}
inline std::vector<uint8_t> StarboardSamples(const CScanSet& set, int i) {
  const ScanSamples samples = set.Samples(i);
  return {samples.Starboard().begin(), samples.Starboard().end()};
}

inline std::vector<uint8_t> Reversed(std::vector<uint8_t> bytes) { return {bytes.rbegin(), bytes.rend()}; }

// Patches a little-endian value into a built file or record.
template <typename T>
void Patch(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}
