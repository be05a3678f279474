/*
 * Writes the native scan format. Open stores the header settings and writes the 20-byte header,
 * each WriteLine appends one record, and Close commits the file. WriteLine reads the stored
 * header, so Open must come first.
 */
#include "scan/io/scan_file_writer.h"

#include <cstring>

namespace {
template <typename T>
void PutLE(uint8_t* out, T value) {
  std::memcpy(out, &value, sizeof value);  // hosts are little-endian (see byte_order.h)
}
}  // namespace

bool CScanFileWriter::Open(const std::string& path, const Header& header) {
  m_header = header;
  if (!m_file.Create(path)) return false;
  // Byte 0 gets version 1, and bytes 18 and 19 stay zero.
  uint8_t bytes[20] = {};
  PutLE<int32_t>(bytes, 1);
  PutLE<float>(bytes + 4, header.sampleSpacing);
  PutLE<float>(bytes + 8, header.unused);
  PutLE<int32_t>(bytes + 12, header.samplesPerChannel);
  bytes[16] = header.portPresent ? 1 : 0;
  bytes[17] = header.starboardPresent ? 1 : 0;
  return m_file.Write(bytes, sizeof bytes);
}

bool CScanFileWriter::WriteLine(const ScanNavigation& nav, const uint8_t* port, const uint8_t* starboard) {
  uint8_t bytes[24];
  PutLE<double>(bytes, nav.latitude);
  PutLE<double>(bytes + 8, nav.longitude);
  PutLE<float>(bytes + 16, nav.speed);
  PutLE<float>(bytes + 20, nav.heading);
  // A record is 24 navigation bytes plus samplesPerChannel bytes per present channel: 1000 samples
  // on both sides make 2024 bytes.
  const auto n = static_cast<size_t>(m_header.samplesPerChannel);
  bool ok = m_file.Write(bytes, sizeof bytes);
  // After a failed write, the && skips the remaining writes of the record.
  if (m_header.portPresent) ok = ok && m_file.Write(port, n);
  if (m_header.starboardPresent) ok = ok && m_file.Write(starboard, n);
  return ok;
}

bool CScanFileWriter::Close() { return m_file.Commit(); }
