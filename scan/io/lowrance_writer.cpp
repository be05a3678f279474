/*
 * Writes Lowrance SL2 and SL3 logs: an 8-byte file header, then frames placed by the format's
 * SlFrameLayout. FillFrame zero-fills a frame and writes the fields and samples at the layout's
 * offsets, turning degrees into the Mercator integers that LowrancePosition reads back.
 * CLowranceWriter writes the header in Open and gives each frame its own file offset; Open must
 * come first, since WriteFrame uses the format it stores.
 */
#include "scan/io/lowrance_writer.h"

#include <cstring>

#include "base/units.h"
#include "scan/io/lowrance_reader.h"

namespace {

template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Any format other than 3 takes the SL2 layout.
const SlFrameLayout& LayoutOf(uint16_t format) { return format == kSlFormatSl3 ? kSl3Layout : kSl2Layout; }

void FillFrame(std::vector<uint8_t>& frame, uint16_t format, const SlFrameFields& f,
               std::span<const uint8_t> samples, uint64_t offset) {
  const SlFrameLayout& layout = LayoutOf(format);
  frame.assign(layout.headerSize + samples.size(), 0);
  // The frame's file offset goes in the first four bytes, cut to 32 bits; BuildSlFrame passes 0.
  Put(frame, 0, static_cast<uint32_t>(offset));
  // The block size is the header plus the samples, so the next frame starts right after this one's
  // samples. The reader steps from start to start plus blockSize. The value is cut to 16 bits.
  Put(frame, layout.blockSize, static_cast<uint16_t>(frame.size()));
  Put(frame, layout.channel, f.channel);
  Put(frame, layout.packetSize, static_cast<uint16_t>(samples.size()));
  Put(frame, layout.frameIndex, f.frameIndex);
  Put(frame, layout.upperLimit, f.upperLimitFeet);
  Put(frame, layout.lowerLimit, f.lowerLimitFeet);
  Put(frame, layout.waterDepth, f.waterDepthFeet);
  Put(frame, layout.speedGps, f.speedKnots);
  int32_t x = 0;
  int32_t y = 0;
  // Degrees become radians here, because LowranceMercator takes radians.
  LowranceMercator(f.latitude * kRadiansPerDegree, f.longitude * kRadiansPerDegree, x, y);
  Put(frame, layout.longitude, x);
  Put(frame, layout.latitude, y);
  Put(frame, layout.course, f.courseRadians);
  Put(frame, layout.heading, f.headingRadians);
  Put(frame, layout.flags, f.flags);
  if (!samples.empty()) std::memcpy(frame.data() + layout.headerSize, samples.data(), samples.size());
}

}  // namespace

std::vector<uint8_t> BuildSlFileHeader(uint16_t format) {
  std::vector<uint8_t> header(kSlFileHeaderSize, 0);
  Put(header, kSlFormatOffset, format);
  Put(header, kSlVersionOffset, uint16_t{1});
  // The reader checks only the format field, so this fixed value is never compared.
  Put(header, kSlBlockSizeOffset, uint16_t{3200});
  return header;
}

std::vector<uint8_t> BuildSlFrame(uint16_t format, const SlFrameFields& fields,
                                  std::span<const uint8_t> samples) {
  std::vector<uint8_t> frame;
  FillFrame(frame, format, fields, samples, 0);
  return frame;
}

bool CLowranceWriter::Open(const std::string& path, uint16_t format) {
  m_format = format;
  return m_file.Create(path) && m_file.Write(BuildSlFileHeader(format));
}

bool CLowranceWriter::WriteFrame(const SlFrameFields& fields, std::span<const uint8_t> samples) {
  // The position before the write is the offset where this frame begins.
  FillFrame(m_frame, m_format, fields, samples, m_file.Position());
  return m_file.Write(m_frame);
}
