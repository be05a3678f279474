/*
 * Imports an EdgeTech JSF recording into two scan sets, low and high frequency, keeping for each
 * line only its navigation, gain and the file offsets of its messages, never its samples.
 * ReadJsfFile sizes a buffer and runs CJsfFileReading::Read, which calls NextMessage until the
 * end, a stop or a cancel. NextMessage takes a fix from NMEA text and passes each side-scan ping
 * to TakeSide, which pairs a port and a starboard side through a pending side per frequency. Flush
 * turns a lone side into a line, and AddLine may make ChooseFrequencyOnce drop one frequency. Each
 * non-empty set then gets a CJsfBlockReader, which reads the noted messages again, checks they
 * still match and decodes them with the same level table.
 */
#include "scan/io/jsf_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/units.h"
#include "scan/chunked_array.h"
#include "scan/io/byte_order.h"
#include "scan/io/file_block_reader.h"
#include "scan/io/file_reader.h"
#include "scan/io/jsf_format.h"
#include "scan/io/nmea_fix.h"
#include "scan/io/progress_pacer.h"
#include "scan/io/sample_file.h"
#include "scan/line_gain.h"
#include "scan/ping_time.h"

namespace {

// The largest buffer the import reader gets; ReadJsfFile uses the file size when that is smaller,
// and CFileReader raises anything under 4096.
constexpr size_t kFileBufferSize = size_t{1} << 20;
// Marks a side of a line that has no message in the file.
constexpr uint64_t kNoMessage = UINT64_MAX;
// The most bytes one ReadAt in ReadRun may span; a line whose messages would stretch the run
// further starts a new run.
constexpr size_t kRunBytes = size_t{1} << 20;
constexpr double kDefaultSoundSpeed = 1500.0;

// Degrees to radians; outside -limit..limit counts as no position.
double AngleOrZero(double degrees, double limit) {
  // For example 91 degrees against a limit of 90 gives 0, which ParsePing takes as no position.
  return (degrees >= -limit && degrees <= limit) ? degrees * kRadiansPerDegree : 0.0;
}

// What a sonar data message's ping header says, in the units the lines keep.
struct JsfPing {
  uint8_t subsystem = 0;
  uint8_t channel = 0;
  uint32_t pingNumber = 0;
  uint32_t count = 0;
  uint32_t width = 0;  // bytes per sample: 2 or 4; 0 for a data format we do not read
  int weighting = 0;
  float spacing = 0.0f;
  ScanNavigation nav;
  float altitude = 0.0f;
  int64_t time = kNoPingTime;
  bool ownPosition = false;  // the ping header gave the position (else it may come from NMEA text)
};

// m points at the message header; the message holds at least the ping header.
JsfPing ParsePing(const uint8_t* m) {
  JsfPing p;
  p.subsystem = m[kJsfSubsystemOffset];
  p.channel = m[kJsfChannelOffset];
  const uint8_t* h = m + kJsfMessageHeaderSize;
  p.pingNumber = ReadLE<uint32_t>(h + kJsfPingNumberOffset);
  // Whole seconds since 1970, the fraction from the milliseconds since midnight; a zero or negative
  // count is a sonar that kept no clock.
  const int32_t seconds = ReadLE<int32_t>(h + kJsfTimeOffset);
  const int32_t today = ReadLE<int32_t>(h + kJsfMillisecondsTodayOffset);
  // Time is in milliseconds: seconds 100 and 45296789 ms today give 100000 + 789 = 100789.
  if (seconds > 0) p.time = int64_t{seconds} * 1000 + (today > 0 ? today % 1000 : 0);
  p.count = ReadLE<uint16_t>(h + kJsfSampleCountOffset);
  const int16_t format = ReadLE<int16_t>(h + kJsfDataFormatOffset);
  // A width of 0 makes NextMessage skip the message rather than decode it.
  p.width = format == kJsfFormatEnvelope ? 2 : format == kJsfFormatAnalytic ? 4 : 0;
  p.weighting = ReadLE<int16_t>(h + kJsfWeightingOffset);
  const float speed = ReadLE<float>(h + kJsfSoundSpeedOffset);
  // Outside what sea water allows, the sound speed is taken as 1500 m/s.
  const double c = speed >= 1300.0f && speed <= 1800.0f ? speed : kDefaultSoundSpeed;
  // Halved for the two-way travel: an interval of 20000 ns at 1500 m/s gives 20000e-9 * 1500 / 2 =
  // 0.015 m per sample.
  p.spacing = static_cast<float>(ReadLE<uint32_t>(h + kJsfSampleIntervalOffset) * 1e-9 * c / 2.0);
  if (ReadLE<int16_t>(h + kJsfCoordinateUnitsOffset) == kJsfUnitsMinutes) {
    // 60 minutes of 10000 units each; a raw 36000000 is 60 degrees.
    constexpr double kPerDegree = 600000.0;  // 10000ths of a minute
    p.nav.latitude = AngleOrZero(ReadLE<int32_t>(h + kJsfYOffset) / kPerDegree, 90.0);
    p.nav.longitude = AngleOrZero(ReadLE<int32_t>(h + kJsfXOffset) / kPerDegree, 180.0);
    // A zero on either axis clears both, so a half-given position counts as none and ownPosition
    // stays false.
    if (p.nav.latitude == 0.0 || p.nav.longitude == 0.0) p.nav.latitude = p.nav.longitude = 0.0;
  }
  p.ownPosition = p.nav.latitude != 0.0 || p.nav.longitude != 0.0;
  // A raw heading of 9000 is 90 degrees, and a raw speed of 50 is 5 knots, both converted to SI
  // units.
  p.nav.heading = static_cast<float>(ReadLE<uint16_t>(h + kJsfHeadingOffset) / 100.0 * kRadiansPerDegree);
  p.nav.speed = static_cast<float>(ReadLE<int16_t>(h + kJsfSpeedOffset) / 10.0 * kMetresPerSecondPerKnot);
  const double altitude = ReadLE<int32_t>(h + kJsfAltitudeOffset) / 1000.0;
  // Altitudes outside 0 to 12000 m, exclusive, are kept as 0.
  p.altitude = altitude > 0.0 && altitude < 12000.0 ? static_cast<float>(altitude) : 0.0f;
  return p;
}

// The bytes a ping's message needs; 1000 samples of width 4 need 16 + 240 + 4000 = 4256.
uint64_t MessageBytes(const JsfPing& p) {
  return kJsfMessageHeaderSize + kJsfPingHeaderSize + uint64_t{p.count} * p.width;
}

// JsfSampleLevel of every 16-bit magnitude for one weighting factor, made again only when the factor
// changes (a recording keeps one for long runs of pings). A magnitude of a 16-bit real and imaginary
// pair is at most 46341, so one table serves both sample widths.
class CJsfLevels {
 public:
  const uint8_t* For(int weighting) {
    // The empty check builds the table on first use even when the first weighting is 0, the
    // default of m_weighting.
    if (weighting != m_weighting || m_levels.empty()) {
      // 65536 entries, so any 16-bit value indexes it directly.
      m_levels.resize(size_t{1} << 16);
      for (uint32_t m = 0; m < m_levels.size(); ++m) m_levels[m] = JsfSampleLevel(m, weighting);
      m_weighting = weighting;
    }
    return m_levels.data();
  }

 private:
  int m_weighting = 0;
  std::vector<uint8_t> m_levels;
};

void DecodeSamples(const uint8_t* data, const JsfPing& p, CJsfLevels& levels, uint8_t* out) {
  const uint8_t* level = levels.For(p.weighting);
  if (p.width == 2) {
    // With width 2 the recorded value itself is the table index.
    for (uint32_t i = 0; i < p.count; ++i) out[i] = level[ReadLE<uint16_t>(data + 2 * i)];
    return;
  }
  for (uint32_t i = 0; i < p.count; ++i) {
    const double re = ReadLE<int16_t>(data + 4 * i);
    const double im = ReadLE<int16_t>(data + 4 * i + 2);
    // The cast rounds the magnitude down: re 3 and im 4 give index 5. At most 32768 on each axis
    // keeps it within the table.
    out[i] = level[static_cast<uint32_t>(std::sqrt(re * re + im * im))];
  }
}

// File offsets of the headers of a line's port and starboard messages, one per line index.
struct JsfLinePlace {
  uint64_t port = kNoMessage;
  uint64_t starboard = kNoMessage;
};

// Reads lines' samples back from the messages the import noted, using per-line places and widths
// moved in from the import.
class CJsfBlockReader final : public CFileBlockReader {
 public:
  CJsfBlockReader(std::unique_ptr<CSampleFile> file, CChunkedArray<JsfLinePlace>&& places,
                  CChunkedArray<uint32_t>&& widths, const CChunkedArray<CScanLine>& lines,
                  uint64_t bytesPerLine)
      : CFileBlockReader(std::move(file), lines, bytesPerLine),
        m_places(std::move(places)),
        m_widths(std::move(widths)) {}

  bool ReadRun(int64_t first, int count, SampleBlock& block) override;

 private:
  void Span(int64_t i, uint64_t& begin, uint64_t& end) const;
  bool Side(const uint8_t* m, uint8_t channel, int32_t count, uint32_t width, const CScanLine* navOf,
            uint8_t* out);

  CChunkedArray<JsfLinePlace> m_places;
  CChunkedArray<uint32_t> m_widths;  // bytes per sample of each line's messages
};

// Gives [begin, end) covering both of line i's messages; sizes come from the stored counts and
// width, so they cover exactly what the import read.
void CJsfBlockReader::Span(int64_t i, uint64_t& begin, uint64_t& end) const {
  const JsfLinePlace& place = m_places[static_cast<size_t>(i)];
  const CScanLine& line = Record(i);
  const uint64_t width = m_widths[static_cast<size_t>(i)];
  begin = UINT64_MAX;
  end = 0;
  auto add = [&](uint64_t offset, int32_t count) {
    if (offset == kNoMessage) return;
    begin = std::min(begin, offset);
    end = std::max(
        end, offset + kJsfMessageHeaderSize + kJsfPingHeaderSize + width * static_cast<uint64_t>(count));
  };
  add(place.port, line.m_port.count);
  add(place.starboard, line.m_starboard.count);
}

// Whether the message at m is still the one the import read, decoding its samples into out if so.
bool CJsfBlockReader::Side(const uint8_t* m, uint8_t channel, int32_t count, uint32_t width,
                           const CScanLine* navOf, uint8_t* out) {
  // Marker and type are checked before parsing so bytes of a changed file are never read as a ping
  // header.
  if (ReadLE<uint16_t>(m + kJsfMarkerOffset) != kJsfMarker ||
      ReadLE<uint16_t>(m + kJsfTypeOffset) != kJsfSonarData)
    return false;
  JsfPing p = ParsePing(m);
  // Any difference in channel, sample count or width from the import means the file changed, and
  // the line is reported as not as imported.
  if (p.channel != channel || p.count != static_cast<uint32_t>(count) || p.width != width) return false;
  // Only the side whose ping gave the line's navigation gets navOf: the port side when there is
  // one, else the starboard.
  if (navOf != nullptr) {
    // A position taken from NMEA text lies in another message, which is not read again.
    if (!p.ownPosition) {
      // The line's own latitude and longitude are copied in, so only what the ping header itself
      // holds can differ.
      p.nav.latitude = navOf->m_nav.latitude;
      p.nav.longitude = navOf->m_nav.longitude;
    }
    if (!SameNavigation(p.nav, navOf->m_nav)) return false;
  }
  // Blocks are read on several threads at once; each keeps its own table.
  thread_local CJsfLevels levels;
  DecodeSamples(m + kJsfMessageHeaderSize + kJsfPingHeaderSize, p, levels, out);
  return true;
}

bool CJsfBlockReader::ReadRun(int64_t first, int count, SampleBlock& block) {
  size_t total = 0;
  for (int k = 0; k < count; ++k)
    total += static_cast<size_t>(Record(first + k).m_port.count) +
             static_cast<size_t>(Record(first + k).m_starboard.count);
  // Each line's port samples are followed by its starboard samples, lines one after another.
  uint8_t* out = block.Reserve(std::max<size_t>(total, 1));
  block.lines.resize(static_cast<size_t>(count));
  std::vector<uint8_t> bytes;
  uint32_t written = 0;
  // Consecutive lines are grouped into runs read with one ReadAt: a line joins while its messages
  // start no earlier than the run and the run stays within kRunBytes. Lines at [1000,5000) and
  // [5000,9000) form one 8000-byte run.
  for (int k = 0; k < count;) {
    uint64_t runStart = 0;
    uint64_t runEnd = 0;
    Span(first + k, runStart, runEnd);
    int end = k + 1;
    for (; end < count; ++end) {
      uint64_t begin = 0;
      uint64_t stop = 0;
      Span(first + end, begin, stop);
      // A line starting before runStart would give a negative offset into bytes, so it begins its
      // own run.
      if (begin < runStart || std::max(stop, runEnd) - runStart > kRunBytes) break;
      runEnd = std::max(stop, runEnd);
    }
    bytes.resize(static_cast<size_t>(runEnd - runStart));
    if (!File().ReadAt(runStart, bytes.data(), bytes.size())) return false;
    for (; k < end; ++k) {
      const JsfLinePlace& place = m_places[static_cast<size_t>(first + k)];
      const uint32_t width = m_widths[static_cast<size_t>(first + k)];
      const CScanLine& line = Record(first + k);
      const auto portCount = static_cast<uint32_t>(line.m_port.count);
      const auto starboardCount = static_cast<uint32_t>(line.m_starboard.count);
      uint8_t* port = out + written;
      if (place.port != kNoMessage &&
          !Side(bytes.data() + (place.port - runStart), 0, line.m_port.count, width, &line, port))
        return NotAsImported(first + k);
      // The starboard side is checked against the navigation only when the line has no port
      // message, matching which ping AddLine took navigation from.
      if (place.starboard != kNoMessage &&
          !Side(bytes.data() + (place.starboard - runStart), 1, line.m_starboard.count, width,
                place.port == kNoMessage ? &line : nullptr, port + portCount))
        return NotAsImported(first + k);
      // A line with 300 samples per side at written 0 records {0, 300, 300, 300}; the next line
      // starts at 600.
      block.lines[static_cast<size_t>(k)] = {written, written + portCount, portCount, starboardCount};
      written += portCount + starboardCount;
    }
  }
  return true;
}

// A side waiting for its partner.
struct PendingSide {
  // One per frequency; samples are copied because m_decoded is reused by the next message.
  bool present = false;
  uint64_t offset = 0;
  JsfPing ping;
  std::vector<uint8_t> samples;
};

// One import pass over one file; index 0 of every pair is the low frequency, 1 the high.
class CJsfFileReading {
 public:
  CJsfFileReading(CScanSet& low, CScanSet& high, const JsfReadOptions& options, size_t bufferSize)
      : m_sets{&low, &high}, m_options(options), m_file(bufferSize) {}
  JsfReadResult Read(const std::string& path);

 private:
  bool NextMessage();
  bool TakeNmea(uint64_t bodyBytes);
  bool KeepGoing();
  void Stop(const std::string& why) {
    if (m_result.problem.empty()) m_result.problem = why;
  }
  void TakeSide(int frequency, uint64_t offset, const JsfPing& ping);
  void Flush(int frequency);
  void AddLine(int frequency, const JsfPing& navPing, const JsfLinePlace& place, const uint8_t* port,
               int32_t portCount, const uint8_t* starboard, int32_t starboardCount);
  void ChooseFrequencyOnce();

  CScanSet* m_sets[2];
  const JsfReadOptions& m_options;
  CFileReader m_file;
  // The message header followed by the ping header, so ParsePing can read it as a message.
  uint8_t m_header[kJsfMessageHeaderSize + kJsfPingHeaderSize] = {};
  std::vector<uint8_t> m_data;     // the raw samples of the message being read
  std::vector<uint8_t> m_decoded;  // and as levels
  CJsfLevels m_levels;
  // Cleared for the frequency ChooseFrequencyOnce drops, after which its messages are stepped
  // over.
  bool m_keep[2] = {true, true};
  PendingSide m_pending[2];
  std::optional<NmeaFix> m_fix;  // the last position the NMEA text gave, in degrees
  CChunkedArray<JsfLinePlace> m_places[2];
  CChunkedArray<uint32_t> m_widths[2];
  std::unique_ptr<CSampleFile> m_sampleFiles[2];
  CProgressPacer m_progress;
  JsfReadResult m_result;
};

JsfReadResult CJsfFileReading::Read(const std::string& path) {
  if (m_options.failReadsAt != UINT64_MAX) m_file.InjectReadErrorAt(m_options.failReadsAt);
  // Each frequency gets its own CSampleFile on the same path, later handed to its block reader.
  for (auto& file : m_sampleFiles) {
    file = std::make_unique<CSampleFile>();
    file->Open(path);
  }
  if (m_file.Open(path)) {
    while (KeepGoing() && NextMessage()) {
    }
    // Sides still waiting become lines of their side alone, after a stop as well as at the end.
    for (int frequency = 0; frequency < 2; ++frequency) Flush(frequency);
  }
  m_result.error = m_file.Error();
  for (int frequency = 0; frequency < 2; ++frequency) {
    CScanSet& set = *m_sets[frequency];
    if (set.LineCount() == 0) continue;
    // Average bytes of file per line: a 100000000-byte file with 1000 lines gives 100000.
    const uint64_t perLine = m_file.Length() / static_cast<uint64_t>(set.LineCount());
    set.AttachSampleReader(
        std::make_unique<CJsfBlockReader>(std::move(m_sampleFiles[frequency]), std::move(m_places[frequency]),
                                          std::move(m_widths[frequency]), set.Records(), perLine));
  }
  return m_result;
}

bool CJsfFileReading::NextMessage() {
  const uint64_t start = m_file.Position();
  const size_t got = m_file.Read(m_header, kJsfMessageHeaderSize);
  // No bytes at a message boundary ends the reading without a problem; a read failure here is left
  // in m_file.Error().
  if (got == 0) return false;
  const std::string where = "the message at byte " + std::to_string(start);
  if (got != kJsfMessageHeaderSize) {
    Stop(where + " is cut short");
    return false;
  }
  if (ReadLE<uint16_t>(m_header + kJsfMarkerOffset) != kJsfMarker) {
    Stop(where + " does not start with the message marker");
    return false;
  }
  // Set by the first header with the marker, since a bad first header stops the reading before
  // this.
  m_result.validStart = true;
  const int32_t body = ReadLE<int32_t>(m_header + kJsfBodySizeOffset);
  if (body < 0) {
    Stop(where + " gives a negative size");
    return false;
  }
  const uint64_t next = start + kJsfMessageHeaderSize + static_cast<uint64_t>(body);
  // Checking next against the length means a cut message stops the reading rather than being
  // seeked past.
  if (next > m_file.Length()) {
    Stop(where + " is cut short");
    return false;
  }
  const uint8_t subsystem = m_header[kJsfSubsystemOffset];
  const bool sideScan = ReadLE<uint16_t>(m_header + kJsfTypeOffset) == kJsfSonarData &&
                        (subsystem == kJsfSubsystemLow || subsystem == kJsfSubsystemHigh);
  const int frequency = subsystem == kJsfSubsystemLow ? 0 : 1;
  // NMEA text is taken before the side-scan test; TakeNmea is false only when its read fell short.
  if (ReadLE<uint16_t>(m_header + kJsfTypeOffset) == kJsfNmeaString && !TakeNmea(static_cast<uint64_t>(body)))
    return false;
  if (!sideScan || !m_keep[frequency]) return m_file.Seek(next);
  // Counts the message, keeps only the first problem and moves on to the next message, so reading
  // continues.
  auto skip = [&](const std::string& why) {
    ++m_result.skippedMessages;
    Stop(where + why);
    return m_file.Seek(next);
  };
  if (static_cast<uint64_t>(body) < kJsfPingHeaderSize) return skip(" is too short for a ping header");
  // Body size and length were checked already, so a short read here comes from a read failure and
  // ends the reading.
  if (m_file.Read(m_header + kJsfMessageHeaderSize, kJsfPingHeaderSize) != kJsfPingHeaderSize) return false;
  JsfPing ping = ParsePing(m_header);
  // Pings without a position of their own are placed at the last fix of the NMEA text before them.
  if (!ping.ownPosition && m_fix) {
    ping.nav.latitude = m_fix->latitude * kRadiansPerDegree;
    ping.nav.longitude = m_fix->longitude * kRadiansPerDegree;
  }
  if (ping.channel > 1) return skip(" is of unknown channel " + std::to_string(ping.channel));
  if (ping.width == 0) return skip(" holds samples of a data format not read here");
  if (MessageBytes(ping) > kJsfMessageHeaderSize + static_cast<uint64_t>(body))
    return skip(" holds more samples than its size");
  m_data.resize(size_t{ping.count} * ping.width);  // at most 65535 x 4 bytes
  if (m_file.Read(m_data.data(), m_data.size()) != m_data.size()) return false;
  // A ping without samples gives no line.
  if (ping.count > 0) TakeSide(frequency, start, ping);
  return m_file.Seek(next);
}

// Reads the text of an NMEA message (the file is left inside it; the caller seeks past it) and keeps
// its position when it holds a fix. Sentences are short; longer text is read only so far.
bool CJsfFileReading::TakeNmea(uint64_t bodyBytes) {
  constexpr uint64_t kLongestText = 512;
  // A body no longer than its 12-byte prefix holds no sentence.
  if (bodyBytes <= kJsfNmeaTextOffset) return true;
  char text[kJsfNmeaTextOffset + kLongestText];
  // A body of 100 bytes is read whole; one of 2000 bytes is read to 524, giving 512 characters of
  // text.
  const size_t want = static_cast<size_t>(std::min(bodyBytes, kJsfNmeaTextOffset + kLongestText));
  if (m_file.Read(text, want) != want) return false;
  const std::string_view sentence(text + kJsfNmeaTextOffset, want - kJsfNmeaTextOffset);
  if (const std::optional<NmeaFix> fix = ParseNmeaFix(sentence)) m_fix = fix;
  return true;
}

// Pairs a side with the pending side of its frequency when that is the other channel with the same
// ping number and width; otherwise the pending side becomes a line alone and this one waits. Port
// 7 then starboard 7 make one line; port 7 then port 8 give port 7 alone while 8 waits.
void CJsfFileReading::TakeSide(int frequency, uint64_t offset, const JsfPing& ping) {
  m_decoded.resize(ping.count);
  DecodeSamples(m_data.data(), ping, m_levels, m_decoded.data());
  PendingSide& pending = m_pending[frequency];
  if (pending.present && pending.ping.channel != ping.channel && pending.ping.pingNumber == ping.pingNumber &&
      pending.ping.width == ping.width) {
    const bool pendingPort = pending.ping.channel == 0;
    const std::vector<uint8_t>& port = pendingPort ? pending.samples : m_decoded;
    const std::vector<uint8_t>& starboard = pendingPort ? m_decoded : pending.samples;
    const JsfLinePlace place{pendingPort ? pending.offset : offset, pendingPort ? offset : pending.offset};
    AddLine(frequency, pendingPort ? pending.ping : ping, place, port.data(),
            static_cast<int32_t>(port.size()), starboard.data(), static_cast<int32_t>(starboard.size()));
    pending.present = false;
    return;
  }
  Flush(frequency);
  pending.present = true;
  pending.offset = offset;
  pending.ping = ping;
  pending.samples.assign(m_decoded.begin(), m_decoded.end());
}

void CJsfFileReading::Flush(int frequency) {
  PendingSide& pending = m_pending[frequency];
  // Nothing is added for a dropped frequency.
  if (!pending.present || !m_keep[frequency]) return;
  pending.present = false;
  const auto n = static_cast<int32_t>(pending.samples.size());
  if (pending.ping.channel == 0)
    AddLine(frequency, pending.ping, {pending.offset, kNoMessage}, pending.samples.data(), n, nullptr, 0);
  else
    AddLine(frequency, pending.ping, {kNoMessage, pending.offset}, nullptr, 0, pending.samples.data(), n);
}

// Navigation, altitude, time, spacing and width all come from navPing, the port ping when a pair
// is joined.
void CJsfFileReading::AddLine(int frequency, const JsfPing& navPing, const JsfLinePlace& place,
                              const uint8_t* port, int32_t portCount, const uint8_t* starboard,
                              int32_t starboardCount) {
  CScanLine& line = m_sets[frequency]->AppendRecord();
  line.m_nav = navPing.nav;
  line.m_sensorAltitude = navPing.altitude;
  line.m_pingTime = navPing.time;
  line.m_sampleSpacing = navPing.spacing;
  line.m_port.count = portCount;
  line.m_starboard.count = starboardCount;
  if (portCount > 0) line.m_portGain = FitChannelGain({port, static_cast<size_t>(portCount)});
  if (starboardCount > 0)
    line.m_starboardGain = FitChannelGain({starboard, static_cast<size_t>(starboardCount)});
  // Places and widths are appended at the same index as the set's record; ChooseFrequencyOnce
  // clears all three together to keep them aligned.
  m_places[frequency].emplace_back() = place;
  m_widths[frequency].emplace_back() = navPing.width;
  ChooseFrequencyOnce();
}

// Acts on the first AddLine after both sets hold a line; the callback is asked at most once.
void CJsfFileReading::ChooseFrequencyOnce() {
  if (!m_options.chooseLowFrequency || m_result.frequencyChosen) return;
  if (m_sets[0]->LineCount() == 0 || m_sets[1]->LineCount() == 0) return;
  m_result.frequencyChosen = true;
  // True keeps the low frequency, so the high one, index 1, is dropped.
  const int dropped = m_options.chooseLowFrequency() ? 1 : 0;
  m_keep[dropped] = false;
  // A waiting side of the dropped frequency is discarded, not flushed.
  m_pending[dropped].present = false;
  m_sets[dropped]->Clear();
  m_places[dropped].clear();
  m_widths[dropped].clear();
}

bool CJsfFileReading::KeepGoing() {
  if (m_progress.KeepGoing(m_options.progress, m_file.Position(), m_file.Length())) return true;
  m_result.cancelled = true;
  return false;
}

}  // namespace

// Example: magnitude 1000 with weighting 2 gives 250; e is 7, and 16 * 4 + ((250 >> 3) & 15) = 64
// + 15 = 79. Level 32 gives 32, continuing the values below it; level 2^19 gives 256, held to 255.
uint8_t JsfSampleLevel(uint32_t magnitude, int weighting) {
  uint64_t level = magnitude;
  // A shift of 32 or more leaves nothing of a 32-bit magnitude, so it is taken as 0 directly; left
  // shifts are held to 32 bits, which still fits in 64.
  if (weighting >= 0)
    level = weighting >= 32 ? 0 : level >> weighting;
  else
    level <<= std::min(-weighting, 32);
  if (level < 32) return static_cast<uint8_t>(level);
  const int e = std::bit_width(level) - 1;
  const uint64_t code = 16 * static_cast<uint64_t>(e - 3) + ((level >> (e - 4)) & 15);
  return static_cast<uint8_t>(std::min<uint64_t>(code, 255));
}

JsfReadResult ReadJsfFile(const std::string& path, CScanSet& low, CScanSet& high,
                          const JsfReadOptions& options) {
  std::error_code unknown;
  const uint64_t size = std::filesystem::file_size(path, unknown);
  // An unknown size keeps the full buffer; otherwise the size is clamped to 64 bytes through 1
  // MiB.
  const size_t bufferSize =
      unknown ? kFileBufferSize : static_cast<size_t>(std::clamp<uint64_t>(size, 64, kFileBufferSize));
  return CJsfFileReading(low, high, options, bufferSize).Read(path);
}
