#include "scan/xtf_reader.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/units.h"
#include "scan/byte_order.h"
#include "scan/file_reader.h"
#include "scan/xtf_format.h"
#include "scan/xtf_log_scale.h"

namespace {

// Every record is read into this one buffer; a ping longer than it is stepped over.
constexpr size_t kRecordBufferSize = 1000000;
constexpr size_t kFileBufferSize = size_t{1} << 20;
// How far past the file header the first record is looked for when none starts right there.
constexpr size_t kSearchBytes = 10 * 16384;
constexpr uint64_t kProgressReports = 200;

bool IsPing(uint8_t type) { return type == 0 || type == 8; }

// Types the format stores as whole records; every other type is stepped over by its length alone.
bool IsReadWhole(uint8_t type) { return type <= 3 || (type >= 5 && type <= 8) || type == 12; }

// A record header with a plausible date and time, for finding the first record after the header.
bool LooksLikeRecordStart(const uint8_t* p) {
  return ReadLE<uint16_t>(p + kXtfMagicOffset) == kXtfMagic && p[kXtfReservedOffset] == 0 &&
         p[kXtfReservedOffset + 1] == 0 && p[kXtfMonthOffset] < 13 && p[kXtfDayOffset] < 33 &&
         p[kXtfHourOffset] < 24 && p[kXtfMinuteOffset] < 60 && p[kXtfSecondOffset] < 60;
}

// Degrees to radians; a value outside -limit..limit (or not a number) counts as no position.
double AngleOrZero(double degrees, double limit) {
  return (degrees >= -limit && degrees <= limit) ? degrees * kRadiansPerDegree : 0.0;
}

// The sensor's altitude from a ping header; anything but a plausible height above the sea floor
// (negative, not a number, beyond any sonar's reach) counts as not recorded.
float SensorAltitude(const uint8_t* pingHeader) {
  const float metres = ReadLE<float>(pingHeader + kXtfPingAltitudeOffset);
  return metres > 0.0f && metres < 12000.0f ? metres : 0.0f;
}

// The samples of one channel of the ping being decoded, pointing into the record buffer
// (16-bit samples already converted to bytes in place).
struct ChannelSamples {
  const uint8_t* bytes = nullptr;
  uint32_t count = 0;
  float slantRange = 0.0f;
};

class CXtfFileReading {
 public:
  CXtfFileReading(CScanSet& low, CScanSet& high, const XtfReadOptions& options, size_t fileBufferSize)
      : m_sets{&low, &high}, m_options(options), m_file(fileBufferSize) {}
  XtfReadResult Read(const std::string& path);

 private:
  bool ReadFileHeader();
  bool FindFirstRecord();
  bool NextPingRecord(size_t& length);
  bool ReadRestOfPing(uint64_t start, size_t length);
  bool KeepGoing();
  void DecodePing(size_t length);
  bool WalkChannelBlock(size_t& offset, size_t length);
  void TakeChannel(int channel, uint16_t width, uint8_t* block, uint32_t count);
  void BuildLine(int frequency, const ScanNavigation& nav, float altitude);
  void ChooseFrequencyOnce();

  CScanSet* m_sets[2];
  const XtfReadOptions& m_options;
  CFileReader m_file;
  std::unique_ptr<uint8_t[]> m_record;
  size_t m_recordCapacity = 0;
  XtfChannelInfo m_info[kXtfInfoChannels];
  CXtfLogScale m_scales[2];
  ChannelSamples m_channels[4];
  bool m_keep[2] = {true, true};
  uint64_t m_nextProgress = 0;
  XtfReadResult m_result;
};

XtfReadResult CXtfFileReading::Read(const std::string& path) {
  if (m_options.failReadsAt != UINT64_MAX) m_file.InjectReadErrorAt(m_options.failReadsAt);
  if (m_file.Open(path) && ReadFileHeader()) {
    m_result.validHeader = true;
    // No record can be longer than the file, so a small file needs no full-sized buffer.
    m_recordCapacity = static_cast<size_t>(std::clamp<uint64_t>(m_file.Length(), 4096, kRecordBufferSize));
    m_record = std::make_unique_for_overwrite<uint8_t[]>(m_recordCapacity);
    size_t length = 0;
    if (FindFirstRecord())
      while (NextPingRecord(length)) DecodePing(length);
  }
  m_result.error = m_file.Error();
  return m_result;
}

bool CXtfFileReading::ReadFileHeader() {
  uint8_t header[kXtfFileHeaderSize];
  if (m_file.Read(header, sizeof header) != sizeof header || header[kXtfFileFormatOffset] != kXtfFormatByte)
    return false;
  for (int k = 0; k < kXtfInfoChannels; ++k) {
    const uint8_t* info = header + kXtfChannelInfoOffset + kXtfChannelInfoSize * k;
    m_info[k].bytesPerSample = ReadLE<uint16_t>(info + kXtfInfoBytesPerSampleOffset);
    m_info[k].samplesPerChannel = ReadLE<uint32_t>(info + kXtfInfoSamplesPerChannelOffset);
  }
  return true;
}

// Reading starts at the record right after the file header; only when something else sits there
// (further channel information blocks, say) is the first plausible record header searched for.
bool CXtfFileReading::FindFirstRecord() {
  const uint8_t* bytes = m_record.get();
  const size_t got = m_file.Read(m_record.get(), std::min(kSearchBytes, m_recordCapacity));
  if (got >= 2 && ReadLE<uint16_t>(bytes + kXtfMagicOffset) == kXtfMagic)
    return m_file.Seek(kXtfFileHeaderSize);
  for (size_t j = 0; j + kXtfSecondOffset + 1 <= got; ++j)
    if (LooksLikeRecordStart(bytes + j)) return m_file.Seek(kXtfFileHeaderSize + j);
  return false;
}

// Steps over records until a ping has been read whole into the record buffer. False at the end of
// the records: a short read, a missing magic number, a length that would not move the reading
// forward, or a cancelled read.
bool CXtfFileReading::NextPingRecord(size_t& length) {
  while (KeepGoing()) {
    const uint64_t start = m_file.Position();
    if (m_file.Read(m_record.get(), kXtfRecordHeaderSize) != kXtfRecordHeaderSize) return false;
    if (ReadLE<uint16_t>(m_record.get() + kXtfMagicOffset) != kXtfMagic) return false;
    const uint8_t type = m_record[kXtfRecordTypeOffset];
    const int32_t total = ReadLE<int32_t>(m_record.get() + kXtfRecordLengthOffset);
    if (total <= 0) return false;
    length = static_cast<size_t>(total);
    if (IsPing(type) && length <= m_recordCapacity) return ReadRestOfPing(start, length);
    if (!IsReadWhole(type) && length < kXtfRecordHeaderSize) return false;
    m_file.Seek(start + length);
  }
  return false;
}

// A ping shorter than its record header leaves the rest of those 64 bytes to the next record.
bool CXtfFileReading::ReadRestOfPing(uint64_t start, size_t length) {
  if (length < kXtfRecordHeaderSize) return m_file.Seek(start + length);
  const size_t rest = length - kXtfRecordHeaderSize;
  return m_file.Read(m_record.get() + kXtfRecordHeaderSize, rest) == rest;
}

bool CXtfFileReading::KeepGoing() {
  if (!m_options.progress) return true;
  const uint64_t position = m_file.Position();
  if (position < m_nextProgress) return true;
  const uint64_t length = std::max<uint64_t>(m_file.Length(), 1);
  m_nextProgress = position + std::max<uint64_t>(length / kProgressReports, 1);
  if (m_options.progress(std::min(1.0, static_cast<double>(position) / static_cast<double>(length))))
    return true;
  m_result.cancelled = true;
  return false;
}

void CXtfFileReading::DecodePing(size_t length) {
  if (length < kXtfPingHeaderSize) return;  // too short to hold a ping header
  const uint8_t* r = m_record.get();
  ScanNavigation nav;
  nav.speed = ReadLE<float>(r + kXtfSpeedOffset) * kMetresPerSecondPerKnotFloat;
  nav.latitude = AngleOrZero(ReadLE<double>(r + kXtfLatitudeOffset), 90.0);
  nav.longitude = AngleOrZero(ReadLE<double>(r + kXtfLongitudeOffset), 180.0);
  nav.heading = ReadLE<float>(r + kXtfHeadingOffset) * kRadiansPerDegreeFloat;

  std::fill(std::begin(m_channels), std::end(m_channels), ChannelSamples{});
  const int blocks = ReadLE<uint16_t>(r + kXtfChannelBlocksOffset);
  size_t offset = kXtfPingHeaderSize;
  for (int b = 0; b < blocks && WalkChannelBlock(offset, length); ++b) {
  }
  const float altitude = SensorAltitude(r);
  BuildLine(0, nav, altitude);
  BuildLine(1, nav, altitude);
  ChooseFrequencyOnce();
}

// Takes the channel block at `offset` and moves past it. False, leaving the walk, when the block
// does not fit in the record or belongs to a channel without an information record (its sample
// size is unknown, so nothing after it can be found).
bool CXtfFileReading::WalkChannelBlock(size_t& offset, size_t length) {
  if (offset + kXtfChannelHeaderSize > length) return false;
  uint8_t* block = m_record.get() + offset;
  const int channel = ReadLE<uint16_t>(block + kXtfChannelNumberOffset);
  if (channel >= kXtfInfoChannels) return false;
  const uint16_t width = m_info[channel].bytesPerSample;
  uint32_t count = ReadLE<uint32_t>(block + kXtfSampleCountOffset);
  if (count == 0) count = m_info[channel].samplesPerChannel;
  const uint64_t dataSize = uint64_t{width} * count;
  const uint64_t used = width == 2 ? dataSize : count;  // other widths take one byte per sample
  if (offset + kXtfChannelHeaderSize + std::max(dataSize, used) > length) return false;
  if (channel < 4) TakeChannel(channel, width, block, count);
  offset += kXtfChannelHeaderSize + static_cast<size_t>(dataSize);
  return true;
}

void CXtfFileReading::TakeChannel(int channel, uint16_t width, uint8_t* block, uint32_t count) {
  const int frequency = channel / 2;
  if (!m_keep[frequency]) return;
  uint8_t* data = block + kXtfChannelHeaderSize;
  if (width == 2) {
    m_scales[frequency].Include(data, count);
    m_scales[frequency].ConvertInPlace(data, count);
  }
  m_channels[channel] = {data, count, ReadLE<float>(block + kXtfSlantRangeOffset)};
}

// Port samples are stored nearest-first after reversing the file's order; a starboard channel
// shorter than the port channel is padded with 0 (no echo), a longer one cut to the port count.
void CXtfFileReading::BuildLine(int frequency, const ScanNavigation& nav, float altitude) {
  const ChannelSamples& port = m_channels[2 * frequency];
  const ChannelSamples& starboard = m_channels[2 * frequency + 1];
  if (!m_keep[frequency] || (port.count == 0 && starboard.count == 0)) return;
  const bool hasPort = port.count > 0;
  const auto n = static_cast<int32_t>(hasPort ? port.count : starboard.count);
  auto line = std::make_unique<CScanLine>();
  line->m_nav = nav;
  line->m_sensorAltitude = altitude;
  line->m_sampleSpacing = (hasPort ? port.slantRange : starboard.slantRange) / static_cast<float>(n);
  line->m_port.Resize(hasPort ? n : 0);
  std::reverse_copy(port.bytes, port.bytes + line->m_port.count, line->m_port.begin());
  if (starboard.count > 0) {
    line->m_starboard.Resize(n);
    const auto taken = static_cast<int32_t>(std::min(starboard.count, static_cast<uint32_t>(n)));
    std::copy_n(starboard.bytes, taken, line->m_starboard.begin());
    std::fill(line->m_starboard.begin() + taken, line->m_starboard.begin() + n, uint8_t{0});
  }
  m_sets[frequency]->Append(std::move(line));
}

void CXtfFileReading::ChooseFrequencyOnce() {
  if (!m_options.chooseLowFrequency || m_result.frequencyChosen) return;
  if (m_sets[0]->LineCount() == 0 || m_sets[1]->LineCount() == 0) return;
  m_result.frequencyChosen = true;
  const int dropped = m_options.chooseLowFrequency() ? 1 : 0;
  m_keep[dropped] = false;
  m_sets[dropped]->Clear();
}

}  // namespace

XtfReadResult ReadXtfFile(const std::string& path, CScanSet& low, CScanSet& high,
                          const XtfReadOptions& options) {
  // The file reader's buffer need not be larger than the file either.
  std::error_code unknown;
  const uint64_t size = std::filesystem::file_size(path, unknown);
  const size_t bufferSize =
      unknown ? kFileBufferSize : static_cast<size_t>(std::min<uint64_t>(size, kFileBufferSize));
  return CXtfFileReading(low, high, options, bufferSize).Read(path);
}
