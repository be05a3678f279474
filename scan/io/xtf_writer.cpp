/*
 * Turns XTF structures into byte vectors in host byte order: a zeroed file header with up to
 * kXtfInfoChannels channel information records, ping records built from a record header, ping
 * fields and back-to-back channel blocks, and bare records of any type. Every field lands at an
 * offset taken from the format constants. CXtfWriter writes the file header in Open, writes each
 * ping through one reused buffer, and commits the file in Close.
 */
#include "scan/io/xtf_writer.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T>
void PutLE(std::vector<uint8_t>& bytes, size_t offset, T value) {
  // memcpy has no alignment needs; the caller must keep offset + sizeof(T) inside the vector.
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void PutRecordHeader(std::vector<uint8_t>& bytes, size_t offset, uint8_t type, int32_t totalLength,
                     const XtfTime& time) {
  PutLE<uint16_t>(bytes, offset + kXtfMagicOffset, kXtfMagic);
  bytes[offset + kXtfRecordTypeOffset] = type;
  PutLE<int32_t>(bytes, offset + kXtfRecordLengthOffset, totalLength);
  PutLE<uint16_t>(bytes, offset + kXtfYearOffset, 2024);
  bytes[offset + kXtfMonthOffset] = time.month;
  bytes[offset + kXtfDayOffset] = time.day;
  bytes[offset + kXtfHourOffset] = time.hour;
  bytes[offset + kXtfMinuteOffset] = time.minute;
  bytes[offset + kXtfSecondOffset] = time.second;
}

size_t PingSize(std::span<const XtfChannelBlock> blocks) {
  size_t size = kXtfPingHeaderSize;
  // For example, two blocks of 100 data bytes give kXtfPingHeaderSize + 2 x kXtfChannelHeaderSize
  // + 200.
  for (const XtfChannelBlock& block : blocks) size += kXtfChannelHeaderSize + block.data.size();
  return size;
}

// Fills `record` with one ping, reusing its storage.
void FillXtfPing(std::vector<uint8_t>& record, const XtfPingHeader& header,
                 std::span<const XtfChannelBlock> blocks) {
  const size_t size = PingSize(blocks);
  // Zero-filling the whole record leaves every field not written below at 0, and it keeps the
  // capacity the vector already had.
  record.assign(size, 0);
  PutRecordHeader(record, 0, header.recordType, static_cast<int32_t>(size), header.time);
  PutLE<uint16_t>(record, kXtfChannelBlocksOffset, static_cast<uint16_t>(blocks.size()));
  PutLE<int32_t>(record, kXtfPingNumberOffset, header.pingNumber);
  PutLE<float>(record, kXtfSpeedOffset, header.speedKnots);
  PutLE<double>(record, kXtfLatitudeOffset, header.latitude);
  PutLE<double>(record, kXtfLongitudeOffset, header.longitude);
  PutLE<float>(record, kXtfHeadingOffset, header.heading);
  PutLE<float>(record, kXtfPingAltitudeOffset, header.altitude);
  size_t offset = kXtfPingHeaderSize;
  for (const XtfChannelBlock& block : blocks) {
    PutLE<uint16_t>(record, offset + kXtfChannelNumberOffset, block.channel);
    PutLE<float>(record, offset + kXtfSlantRangeOffset, block.slantRange);
    PutLE<uint32_t>(record, offset + kXtfSampleCountOffset, block.sampleCount);
    // Sample bytes are copied as given, straight after the channel's own header.
    std::copy(block.data.begin(), block.data.end(),
              record.begin() + static_cast<ptrdiff_t>(offset + kXtfChannelHeaderSize));
    offset += kXtfChannelHeaderSize + block.data.size();
  }
}

}  // namespace

XtfChannelBlock XtfChannelBlock::Bytes(uint16_t channel, float slantRange, std::span<const uint8_t> samples) {
  // Here the count equals the byte count, so the block describes one byte per sample.
  return {channel, slantRange, static_cast<uint32_t>(samples.size()), samples};
}

XtfChannelBlock XtfChannelBlock::Samples16(uint16_t channel, float slantRange,
                                           std::span<const int16_t> samples) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  // The count is in 16-bit samples while the data spans twice as many bytes, e.g. 500 samples give
  // 1000 bytes.
  return {channel, slantRange, static_cast<uint32_t>(samples.size()), {bytes, samples.size_bytes()}};
}

std::vector<uint8_t> BuildXtfFileHeader(std::span<const XtfChannelInfo> channels) {
  std::vector<uint8_t> header(kXtfFileHeaderSize, 0);
  header[kXtfFileFormatOffset] = kXtfFormatByte;
  // Channels beyond kXtfInfoChannels are dropped, and the stored count says so.
  const size_t count = std::min<size_t>(channels.size(), kXtfInfoChannels);
  PutLE<uint16_t>(header, kXtfSonarChannelCountOffset, static_cast<uint16_t>(count));
  for (size_t k = 0; k < count; ++k) {
    const size_t offset = kXtfChannelInfoOffset + kXtfChannelInfoSize * k;
    header[offset + kXtfInfoTypeOffset] = static_cast<uint8_t>(k % 2 == 0 ? 1 : 2);  // port, starboard
    PutLE<uint16_t>(header, offset + kXtfInfoBytesPerSampleOffset, channels[k].bytesPerSample);
    PutLE<uint32_t>(header, offset + kXtfInfoSamplesPerChannelOffset, channels[k].samplesPerChannel);
  }
  return header;
}

std::vector<uint8_t> BuildXtfPing(const XtfPingHeader& header, std::span<const XtfChannelBlock> blocks) {
  std::vector<uint8_t> record;
  FillXtfPing(record, header, blocks);
  return record;
}

std::vector<uint8_t> BuildXtfRecord(uint8_t type, int32_t totalLength) {
  // The buffer is never shorter than a record header, so the header fits even when totalLength is
  // smaller or negative; the length field still holds totalLength unchanged.
  std::vector<uint8_t> record(static_cast<size_t>(std::max(totalLength, kXtfRecordHeaderSize)), 0);
  PutRecordHeader(record, 0, type, totalLength, XtfTime{});
  return record;
}

bool CXtfWriter::Open(const std::string& path, std::span<const XtfChannelInfo> channels) {
  // The header is written only after Create succeeds.
  return m_file.Create(path) && WriteBytes(BuildXtfFileHeader(channels));
}

bool CXtfWriter::WritePing(const XtfPingHeader& header, std::span<const XtfChannelBlock> blocks) {
  FillXtfPing(m_record, header, blocks);
  return WriteBytes(m_record);
}

bool CXtfWriter::WriteBytes(std::span<const uint8_t> bytes) { return m_file.Write(bytes); }

bool CXtfWriter::Close() { return m_file.Commit(); }

bool WriteXtfFile(const std::string& path, std::span<const uint8_t> bytes) {
  // WriteWholeFile reports failure as a non-empty message.
  return WriteWholeFile(path, bytes).empty();
}
