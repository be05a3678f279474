#include "scan/io/xtf_reader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/units.h"
#include "scan/chunked_array.h"
#include "scan/io/byte_order.h"
#include "scan/io/file_block_reader.h"
#include "scan/io/file_reader.h"
#include "scan/io/progress_pacer.h"
#include "scan/io/sample_file.h"
#include "scan/io/xtf_format.h"
#include "scan/io/xtf_log_scale.h"
#include "scan/line_gain.h"

namespace {

// Every record is read into this one buffer; a ping longer than it is stepped over.
constexpr size_t kRecordBufferSize = 1000000;
constexpr size_t kFileBufferSize = size_t{1} << 20;
// How far past the file header the first record is looked for when none starts right there.
constexpr size_t kSearchBytes = 10 * 16384;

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

// The date and time in a record header; unknown when any part is out of its range.
PingTime RecordTime(const uint8_t* r) {
  PingTime t;
  t.year = ReadLE<uint16_t>(r + kXtfYearOffset);
  t.month = r[kXtfMonthOffset];
  t.day = r[kXtfDayOffset];
  t.hour = r[kXtfHourOffset];
  t.minute = r[kXtfMinuteOffset];
  t.second = r[kXtfSecondOffset];
  t.hundredths = r[kXtfHundredthsOffset];
  const bool plausible = t.year >= 1900 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
                         t.day <= 31 && t.hour < 24 && t.minute < 60 && t.second < 60 && t.hundredths < 100;
  return plausible ? t : PingTime{};
}

// The samples of one channel of the ping being decoded, pointing into the record buffer
// (16-bit samples already converted to bytes in place).
struct ChannelSamples {
  const uint8_t* bytes = nullptr;
  uint32_t count = 0;
  float slantRange = 0.0f;
};

// One ping record, decoded: what its lines are built from.
struct DecodedPing {
  ScanNavigation nav;
  float altitude = 0.0f;
  PingTime time;
  ChannelSamples channels[4];
};

// The sample counts of the line a ping gives one frequency: both channels take the port count
// (the starboard count when there is no port channel); n == 0 when the ping gives no line.
struct LineCounts {
  int32_t n = 0;
  int32_t port = 0;
  int32_t starboard = 0;
};

LineCounts CountsOf(const DecodedPing& ping, int frequency) {
  const ChannelSamples& port = ping.channels[2 * frequency];
  const ChannelSamples& starboard = ping.channels[2 * frequency + 1];
  LineCounts counts;
  counts.n = static_cast<int32_t>(port.count > 0 ? port.count : starboard.count);
  counts.port = port.count > 0 ? counts.n : 0;
  counts.starboard = starboard.count > 0 ? counts.n : 0;
  return counts;
}

// Port samples are stored nearest-first after reversing the file's order; a starboard channel
// shorter than the port channel is padded with 0 (no echo), a longer one cut to the port count.
void WriteLineSamples(const DecodedPing& ping, int frequency, const LineCounts& counts, uint8_t* port,
                      uint8_t* starboard) {
  const ChannelSamples& p = ping.channels[2 * frequency];
  const ChannelSamples& s = ping.channels[2 * frequency + 1];
  std::reverse_copy(p.bytes, p.bytes + counts.port, port);
  if (counts.starboard == 0) return;
  const auto taken = static_cast<int32_t>(std::min(s.count, static_cast<uint32_t>(counts.n)));
  std::copy_n(s.bytes, taken, starboard);
  std::fill(starboard + taken, starboard + counts.n, uint8_t{0});
}

// Where a line's ping record lies in the file, and the log-scale extremes its frequency had just
// before the ping: decoding the record again from those extremes gives exactly the same bytes.
struct XtfPingPlace {
  uint64_t offset = 0;
  uint32_t length = 0;
  int16_t minimum = 1;  // minimum > maximum: no 16-bit sample of the frequency came before
  int16_t maximum = 0;
};

// Decodes ping records. The import and the later reading back share it, so both give the same bytes.
class CXtfPingDecoder {
 public:
  XtfChannelInfo* ChannelInfo() { return m_info; }
  CXtfLogScale& Scale(int frequency) { return m_scales[frequency]; }
  // Decodes the ping record r[0 .. length - 1], converting the 16-bit samples of the frequencies in
  // `keep` in place; false when the record is too short to hold a ping header.
  bool Decode(uint8_t* r, size_t length, const bool keep[2], DecodedPing& ping);

 private:
  bool WalkChannelBlock(uint8_t* r, size_t& offset, size_t length, const bool keep[2], DecodedPing& ping);

  XtfChannelInfo m_info[kXtfInfoChannels];
  CXtfLogScale m_scales[2];
};

bool CXtfPingDecoder::Decode(uint8_t* r, size_t length, const bool keep[2], DecodedPing& ping) {
  if (length < kXtfPingHeaderSize) return false;
  ping = DecodedPing{};
  ping.nav.speed = ReadLE<float>(r + kXtfSpeedOffset) * kMetresPerSecondPerKnotFloat;
  ping.nav.latitude = AngleOrZero(ReadLE<double>(r + kXtfLatitudeOffset), 90.0);
  ping.nav.longitude = AngleOrZero(ReadLE<double>(r + kXtfLongitudeOffset), 180.0);
  ping.nav.heading = ReadLE<float>(r + kXtfHeadingOffset) * kRadiansPerDegreeFloat;
  const int blocks = ReadLE<uint16_t>(r + kXtfChannelBlocksOffset);
  size_t offset = kXtfPingHeaderSize;
  for (int b = 0; b < blocks && WalkChannelBlock(r, offset, length, keep, ping); ++b) {
  }
  ping.altitude = SensorAltitude(r);
  ping.time = RecordTime(r);
  return true;
}

// Takes the channel block at `offset` and moves past it. False, leaving the walk, when the block
// does not fit in the record or belongs to a channel without an information record (its sample
// size is unknown, so nothing after it can be found).
bool CXtfPingDecoder::WalkChannelBlock(uint8_t* r, size_t& offset, size_t length, const bool keep[2],
                                       DecodedPing& ping) {
  if (offset + kXtfChannelHeaderSize > length) return false;
  uint8_t* block = r + offset;
  const int channel = ReadLE<uint16_t>(block + kXtfChannelNumberOffset);
  if (channel >= kXtfInfoChannels) return false;
  const uint16_t width = m_info[channel].bytesPerSample;
  uint32_t count = ReadLE<uint32_t>(block + kXtfSampleCountOffset);
  if (count == 0) count = m_info[channel].samplesPerChannel;
  const uint64_t dataSize = uint64_t{width} * count;
  const uint64_t used = width == 2 ? dataSize : count;  // other widths take one byte per sample
  if (offset + kXtfChannelHeaderSize + std::max(dataSize, used) > length) return false;
  if (channel < 4 && keep[channel / 2]) {
    const int frequency = channel / 2;
    uint8_t* data = block + kXtfChannelHeaderSize;
    if (width == 2) {
      m_scales[frequency].Include(data, count);
      m_scales[frequency].ConvertInPlace(data, count);
    }
    ping.channels[channel] = {data, count, ReadLE<float>(block + kXtfSlantRangeOffset)};
  }
  offset += kXtfChannelHeaderSize + static_cast<size_t>(dataSize);
  return true;
}

constexpr size_t kRunBytes = size_t{1} << 20;  // the most one read back fetches, unless one ping is more

// The file bytes a line takes on average, which sizes the blocks read back.
uint64_t BytesPerLine(const CChunkedArray<XtfPingPlace>& places) {
  const XtfPingPlace& first = places[0];
  const XtfPingPlace& last = places[places.size() - 1];
  return (last.offset + last.length - first.offset) / places.size();
}

// Reads the samples of one frequency back: the ping records of a block of lines, fetched with as few
// positioned reads as they allow and decoded again as the import decoded them.
class CXtfBlockReader final : public CFileBlockReader {
 public:
  CXtfBlockReader(std::unique_ptr<CSampleFile> file, const XtfChannelInfo* info, int frequency,
                  CChunkedArray<XtfPingPlace>&& places, const CChunkedArray<CScanLine>& lines)
      : CFileBlockReader(std::move(file), lines, BytesPerLine(places)),
        m_frequency(frequency),
        m_places(std::move(places)) {
    std::copy_n(info, kXtfInfoChannels, m_info);
  }

  bool ReadRun(int64_t first, int count, SampleBlock& block) override;

 private:
  XtfChannelInfo m_info[kXtfInfoChannels];
  int m_frequency;
  CChunkedArray<XtfPingPlace> m_places;
};

bool CXtfBlockReader::ReadRun(int64_t first, int count, SampleBlock& block) {
  auto at = [first](int k) { return static_cast<size_t>(first + k); };
  size_t total = 0;
  for (int k = 0; k < count; ++k)
    total += static_cast<size_t>(Record(first + k).m_port.count) +
             static_cast<size_t>(Record(first + k).m_starboard.count);
  uint8_t* out = block.Reserve(std::max<size_t>(total, 1));
  block.lines.resize(static_cast<size_t>(count));

  // Each thread keeps its decoder, so a log-scale table built for one block serves the next.
  thread_local CXtfPingDecoder decoder;
  std::copy_n(m_info, kXtfInfoChannels, decoder.ChannelInfo());
  const bool keep[2] = {m_frequency == 0, m_frequency == 1};
  std::vector<uint8_t> records;
  uint32_t written = 0;
  for (int k = 0; k < count;) {
    // One read for as many consecutive records as fit in kRunBytes, at least one.
    const uint64_t runStart = m_places[at(k)].offset;
    uint64_t runEnd = runStart + m_places[at(k)].length;
    int end = k + 1;
    for (; end < count; ++end) {
      const XtfPingPlace& place = m_places[at(end)];
      if (place.offset < runEnd || place.offset + place.length - runStart > kRunBytes) break;
      runEnd = place.offset + place.length;
    }
    records.resize(static_cast<size_t>(runEnd - runStart));
    if (!File().ReadAt(runStart, records.data(), records.size())) return false;
    for (; k < end; ++k) {
      const XtfPingPlace& place = m_places[at(k)];
      const CScanLine& line = Record(first + k);
      uint8_t* r = records.data() + (place.offset - runStart);
      if (ReadLE<uint16_t>(r + kXtfMagicOffset) != kXtfMagic || !IsPing(r[kXtfRecordTypeOffset]) ||
          ReadLE<int32_t>(r + kXtfRecordLengthOffset) != static_cast<int32_t>(place.length))
        return NotAsImported(first + k);
      decoder.Scale(m_frequency).Restore(place.minimum <= place.maximum, place.minimum, place.maximum);
      DecodedPing ping;
      if (!decoder.Decode(r, place.length, keep, ping)) return NotAsImported(first + k);
      const LineCounts counts = CountsOf(ping, m_frequency);
      if (!SameNavigation(ping.nav, line.m_nav) || counts.port != line.m_port.count ||
          counts.starboard != line.m_starboard.count)
        return NotAsImported(first + k);
      uint8_t* port = out + written;
      WriteLineSamples(ping, m_frequency, counts, port, port + counts.port);
      const auto portCount = static_cast<uint32_t>(counts.port);
      block.lines[static_cast<size_t>(k)] = {written, written + portCount, portCount,
                                             static_cast<uint32_t>(counts.starboard)};
      written += portCount + static_cast<uint32_t>(counts.starboard);
    }
  }
  return true;
}

constexpr char kEndsInRecord[] = "the file ends in the middle of a record";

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
  bool StopEarly(const char* why);
  bool KeepGoing();
  void DecodePing(size_t length);
  void BuildLine(int frequency, const DecodedPing& ping, const XtfPingPlace& place);
  void ChooseFrequencyOnce();
  void AttachReaders();

  CScanSet* m_sets[2];
  const XtfReadOptions& m_options;
  CFileReader m_file;
  std::unique_ptr<uint8_t[]> m_record;
  size_t m_recordCapacity = 0;
  uint64_t m_recordStart = 0;  // file offset of the record in m_record
  CXtfPingDecoder m_decoder;
  bool m_keep[2] = {true, true};
  // Where each line's ping is, the file to read the samples from again (opened before the pass, so a
  // change made while it runs is noticed too), and the line's bytes while its gains are fitted.
  CChunkedArray<XtfPingPlace> m_places[2];
  std::unique_ptr<CSampleFile> m_sampleFiles[2];
  std::vector<uint8_t> m_lineBytes;
  CProgressPacer m_progress;
  XtfReadResult m_result;
};

XtfReadResult CXtfFileReading::Read(const std::string& path) {
  if (m_options.failReadsAt != UINT64_MAX) m_file.InjectReadErrorAt(m_options.failReadsAt);
  for (auto& file : m_sampleFiles) {
    file = std::make_unique<CSampleFile>();
    file->Open(path);
  }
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
  AttachReaders();
  return m_result;
}

bool CXtfFileReading::ReadFileHeader() {
  uint8_t header[kXtfFileHeaderSize];
  if (m_file.Read(header, sizeof header) != sizeof header || header[kXtfFileFormatOffset] != kXtfFormatByte)
    return false;
  XtfChannelInfo* info = m_decoder.ChannelInfo();
  for (int k = 0; k < kXtfInfoChannels; ++k) {
    const uint8_t* record = header + kXtfChannelInfoOffset + kXtfChannelInfoSize * k;
    info[k].bytesPerSample = ReadLE<uint16_t>(record + kXtfInfoBytesPerSampleOffset);
    info[k].samplesPerChannel = ReadLE<uint32_t>(record + kXtfInfoSamplesPerChannelOffset);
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
    const size_t got = m_file.Read(m_record.get(), kXtfRecordHeaderSize);
    if (got != kXtfRecordHeaderSize) return StopEarly(got == 0 ? nullptr : kEndsInRecord);
    if (ReadLE<uint16_t>(m_record.get() + kXtfMagicOffset) != kXtfMagic)
      return StopEarly("what follows is not an XTF record");
    const uint8_t type = m_record[kXtfRecordTypeOffset];
    const int32_t total = ReadLE<int32_t>(m_record.get() + kXtfRecordLengthOffset);
    if (total <= 0) return StopEarly("a record has no length");
    length = static_cast<size_t>(total);
    m_recordStart = start;
    if (IsPing(type) && length <= m_recordCapacity) return ReadRestOfPing(start, length);
    if (!IsReadWhole(type) && length < kXtfRecordHeaderSize)
      return StopEarly("a record is shorter than its header");
    if (start + length > m_file.Length()) return StopEarly(kEndsInRecord);
    m_file.Seek(start + length);
  }
  return false;
}

// A ping shorter than its record header leaves the rest of those 64 bytes to the next record.
bool CXtfFileReading::ReadRestOfPing(uint64_t start, size_t length) {
  if (length < kXtfRecordHeaderSize) return m_file.Seek(start + length);
  const size_t rest = length - kXtfRecordHeaderSize;
  return m_file.Read(m_record.get() + kXtfRecordHeaderSize, rest) == rest || StopEarly(kEndsInRecord);
}

// Reading ends before the end of the file; `why` is empty for a clean end. An operating-system error
// is reported as such, not as a file cut short.
bool CXtfFileReading::StopEarly(const char* why) {
  if (why && m_file.Error().empty()) m_result.stoppedEarly = why;
  return false;
}

bool CXtfFileReading::KeepGoing() {
  if (m_progress.KeepGoing(m_options.progress, m_file.Position(), m_file.Length())) return true;
  m_result.cancelled = true;
  return false;
}

XtfPingPlace PlaceBefore(const CXtfLogScale& scale, uint64_t offset, size_t length) {
  XtfPingPlace place;
  place.offset = offset;
  place.length = static_cast<uint32_t>(length);
  if (scale.HasSamples()) {
    place.minimum = static_cast<int16_t>(scale.Minimum());
    place.maximum = static_cast<int16_t>(scale.Maximum());
  }
  return place;
}

void CXtfFileReading::DecodePing(size_t length) {
  // The extremes before the ping are what decoding it again needs.
  const XtfPingPlace before[2] = {PlaceBefore(m_decoder.Scale(0), m_recordStart, length),
                                  PlaceBefore(m_decoder.Scale(1), m_recordStart, length)};
  DecodedPing ping;
  if (!m_decoder.Decode(m_record.get(), length, m_keep, ping)) return;  // too short for a ping header
  for (int frequency = 0; frequency < 2; ++frequency) BuildLine(frequency, ping, before[frequency]);
  ChooseFrequencyOnce();
}

// The line keeps its counts and its gains, fitted from its bytes as PrepareLines would fit them.
void CXtfFileReading::BuildLine(int frequency, const DecodedPing& ping, const XtfPingPlace& place) {
  const LineCounts counts = CountsOf(ping, frequency);
  if (!m_keep[frequency] || counts.n == 0) return;
  CScanLine& line = m_sets[frequency]->AppendRecord();
  line.m_nav = ping.nav;
  line.m_sensorAltitude = ping.altitude;
  line.m_pingTime = PingTimeMilliseconds(ping.time);
  const ChannelSamples& slant = ping.channels[2 * frequency + (counts.port > 0 ? 0 : 1)];
  line.m_sampleSpacing = slant.slantRange / static_cast<float>(counts.n);
  line.m_port.count = counts.port;
  line.m_starboard.count = counts.starboard;
  const size_t bytes = static_cast<size_t>(counts.port) + static_cast<size_t>(counts.starboard);
  if (m_lineBytes.size() < bytes) m_lineBytes.resize(bytes);
  uint8_t* port = m_lineBytes.data();
  uint8_t* starboard = port + counts.port;
  WriteLineSamples(ping, frequency, counts, port, starboard);
  if (counts.port != 0) line.m_portGain = FitChannelGain({port, static_cast<size_t>(counts.port)});
  if (counts.starboard != 0)
    line.m_starboardGain = FitChannelGain({starboard, static_cast<size_t>(counts.starboard)});
  m_places[frequency].emplace_back() = place;
  if (m_sets[frequency]->LineCount() == 1) m_result.firstTime[frequency] = ping.time;
  m_result.lastTime[frequency] = ping.time;
}

void CXtfFileReading::ChooseFrequencyOnce() {
  if (!m_options.chooseLowFrequency || m_result.frequencyChosen) return;
  if (m_sets[0]->LineCount() == 0 || m_sets[1]->LineCount() == 0) return;
  m_result.frequencyChosen = true;
  const int dropped = m_options.chooseLowFrequency() ? 1 : 0;
  m_keep[dropped] = false;
  m_sets[dropped]->Clear();
  m_places[dropped].clear();
}

void CXtfFileReading::AttachReaders() {
  for (int frequency = 0; frequency < 2; ++frequency) {
    CScanSet& set = *m_sets[frequency];
    if (set.LineCount() == 0) continue;
    set.AttachSampleReader(std::make_unique<CXtfBlockReader>(std::move(m_sampleFiles[frequency]),
                                                             m_decoder.ChannelInfo(), frequency,
                                                             std::move(m_places[frequency]), set.Records()));
  }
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
