/*
 * Lays out XTF bytes: a file header with up to six channel information records, ping records made
 * of a ping header and channel blocks, and other records that hold only a header. The free
 * builders return byte vectors. CXtfWriter streams them to an open file, reusing one buffer for
 * pings. It keeps a sticky status, so after a failed write or close every later call reports false
 * until Open starts over.
 */
#include "scan/xtf_writer.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T>
void PutLE(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void PutRecordHeader(std::vector<uint8_t>& bytes, size_t offset, uint8_t type, int32_t totalLength,
                     const XtfTime& time) {
  PutLE<uint16_t>(bytes, offset, kXtfMagic);
  bytes[offset + 2] = type;
  PutLE<int32_t>(bytes, offset + 10, totalLength);
  PutLE<uint16_t>(bytes, offset + 14, 2024);  // year
  bytes[offset + 16] = time.month;
  bytes[offset + 17] = time.day;
  bytes[offset + 18] = time.hour;
  bytes[offset + 19] = time.minute;
  bytes[offset + 20] = time.second;
}

// The header plus each block's header and data bytes; 16-bit samples take two bytes each.
size_t PingSize(std::span<const XtfChannelBlock> blocks) {
  size_t size = kXtfPingHeaderSize;
  for (const XtfChannelBlock& block : blocks) size += kXtfChannelHeaderSize + block.data.size();
  return size;
}

// Fills `record` with one ping, reusing its storage.
void FillXtfPing(std::vector<uint8_t>& record, const XtfPingHeader& header,
                 std::span<const XtfChannelBlock> blocks) {
  const size_t size = PingSize(blocks);
  // assign resizes and zeroes together, so fields not written below read 0 and a reused buffer
  // keeps nothing from the previous ping.
  record.assign(size, 0);
  PutRecordHeader(record, 0, header.recordType, static_cast<int32_t>(size), header.time);
  PutLE<uint16_t>(record, 4, static_cast<uint16_t>(blocks.size()));
  PutLE<int32_t>(record, 28, header.pingNumber);
  PutLE<float>(record, 152, header.speedKnots);
  PutLE<double>(record, 160, header.latitude);
  PutLE<double>(record, 168, header.longitude);
  PutLE<float>(record, 212, header.heading);
  PutLE<float>(record, kXtfPingAltitudeOffset, header.altitude);
  size_t offset = kXtfPingHeaderSize;
  for (const XtfChannelBlock& block : blocks) {
    PutLE<uint16_t>(record, offset, block.channel);
    PutLE<float>(record, offset + 4, block.slantRange);
    // The count is written in samples while the data is copied in bytes, so a Samples16 block of n
    // samples carries count n and 2n bytes.
    PutLE<uint32_t>(record, offset + 42, block.sampleCount);
    std::copy(block.data.begin(), block.data.end(), record.begin() + static_cast<ptrdiff_t>(offset) + 64);
    offset += kXtfChannelHeaderSize + block.data.size();
  }
}

}  // namespace

XtfChannelBlock XtfChannelBlock::Bytes(uint16_t channel, float slantRange, std::span<const uint8_t> samples) {
  return {channel, slantRange, static_cast<uint32_t>(samples.size()), samples};
}

XtfChannelBlock XtfChannelBlock::Samples16(uint16_t channel, float slantRange,
                                           std::span<const int16_t> samples) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  // The span views the caller's samples, which must outlive the block.
  return {channel, slantRange, static_cast<uint32_t>(samples.size()), {bytes, samples.size_bytes()}};
}

std::vector<uint8_t> BuildXtfFileHeader(std::span<const XtfChannelInfo> channels) {
  std::vector<uint8_t> header(kXtfFileHeaderSize, 0);
  header[0] = kXtfFormatByte;
  // Channels past the sixth are left out, as the header has room for kXtfInfoChannels records.
  const size_t count = std::min<size_t>(channels.size(), 6);
  PutLE<uint16_t>(header, 166, static_cast<uint16_t>(count));  // sonar channels
  for (size_t k = 0; k < count; ++k) {
    const size_t offset = 256 + 128 * k;
    header[offset] = static_cast<uint8_t>(k % 2 == 0 ? 1 : 2);  // port, starboard
    PutLE<uint16_t>(header, offset + 6, channels[k].bytesPerSample);
    PutLE<uint32_t>(header, offset + 8, channels[k].samplesPerChannel);
  }
  return header;
}

std::vector<uint8_t> BuildXtfPing(const XtfPingHeader& header, std::span<const XtfChannelBlock> blocks) {
  std::vector<uint8_t> record;
  FillXtfPing(record, header, blocks);
  return record;
}

std::vector<uint8_t> BuildXtfRecord(uint8_t type, int32_t totalLength) {
  // The buffer is never shorter than a record header while the header keeps totalLength as given:
  // a totalLength of 10 writes 64 bytes that declare 10.
  std::vector<uint8_t> record(static_cast<size_t>(std::max(totalLength, 64)), 0);
  PutRecordHeader(record, 0, type, totalLength, XtfTime{});
  return record;
}

CXtfWriter::~CXtfWriter() { Close(); }

bool CXtfWriter::Open(const std::string& path, std::span<const XtfChannelInfo> channels) {
  // Closing first ends any previous file; its result is dropped and the status restarts true.
  Close();
  m_ok = true;
  m_file = std::fopen(path.c_str(), "wb");
  if (!m_file) return false;
  return WriteBytes(BuildXtfFileHeader(channels));
}

bool CXtfWriter::WritePing(const XtfPingHeader& header, std::span<const XtfChannelBlock> blocks) {
  FillXtfPing(m_record, header, blocks);
  return WriteBytes(m_record);
}

bool CXtfWriter::WriteRecord(uint8_t type, int32_t totalLength) {
  return WriteBytes(BuildXtfRecord(type, totalLength));
}

bool CXtfWriter::WriteBytes(std::span<const uint8_t> bytes) {
  if (!m_file) return false;
  // An empty span writes nothing and leaves the status as it is.
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) m_ok = false;
  return m_ok;
}

bool CXtfWriter::Close() {
  if (!m_file) return m_ok;
  // fclose can fail flushing buffered bytes, so that counts as a write failure.
  if (std::fclose(m_file) != 0) m_ok = false;
  m_file = nullptr;
  return m_ok;
}

bool WriteXtfFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) ok = false;
  return ok;
}
