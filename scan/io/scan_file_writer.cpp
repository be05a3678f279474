#include "scan/io/scan_file_writer.h"

#include <cstring>

namespace {
template <typename T>
void PutLE(uint8_t* out, T value) {
  std::memcpy(out, &value, sizeof value);  // hosts are little-endian (see byte_order.h)
}
}  // namespace

CScanFileWriter::~CScanFileWriter() { Close(); }

bool CScanFileWriter::Open(const std::string& path, const Header& header) {
  Close();
  m_header = header;
  m_ok = true;
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) return false;
  uint8_t bytes[20] = {};
  PutLE<int32_t>(bytes, 1);
  PutLE<float>(bytes + 4, header.sampleSpacing);
  PutLE<float>(bytes + 8, header.unused);
  PutLE<int32_t>(bytes + 12, header.samplesPerChannel);
  bytes[16] = header.portPresent ? 1 : 0;
  bytes[17] = header.starboardPresent ? 1 : 0;
  m_ok = std::fwrite(bytes, 1, sizeof bytes, m_file) == sizeof bytes;
  return m_ok;
}

bool CScanFileWriter::WriteLine(const ScanNavigation& nav, const uint8_t* port, const uint8_t* starboard) {
  if (!m_file) return false;
  uint8_t bytes[24];
  PutLE<double>(bytes, nav.latitude);
  PutLE<double>(bytes + 8, nav.longitude);
  PutLE<float>(bytes + 16, nav.speed);
  PutLE<float>(bytes + 20, nav.heading);
  const auto n = static_cast<size_t>(m_header.samplesPerChannel);
  bool ok = std::fwrite(bytes, 1, sizeof bytes, m_file) == sizeof bytes;
  if (m_header.portPresent) ok = ok && std::fwrite(port, 1, n, m_file) == n;
  if (m_header.starboardPresent) ok = ok && std::fwrite(starboard, 1, n, m_file) == n;
  m_ok = m_ok && ok;
  return ok;
}

bool CScanFileWriter::Close() {
  if (!m_file) return m_ok;
  const bool closed = std::fclose(m_file) == 0;
  m_file = nullptr;
  return m_ok && closed;
}
