#include "scan/io/lowrance_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/units.h"
#include "scan/chunked_array.h"
#include "scan/io/byte_order.h"
#include "scan/io/file_block_reader.h"
#include "scan/io/file_reader.h"
#include "scan/io/lowrance_format.h"
#include "scan/io/progress_pacer.h"
#include "scan/io/sample_file.h"
#include "scan/line_gain.h"

namespace {

constexpr size_t kFileBufferSize = size_t{1} << 20;
constexpr double kMetresPerFoot = 0.3048;
constexpr uint64_t kNoFrame = UINT64_MAX;
constexpr size_t kRunBytes = size_t{1} << 20;  // the most one read back fetches, unless one line is more

const SlFrameLayout& LayoutOf(int format) { return format == kSlFormatSl3 ? kSl3Layout : kSl2Layout; }

// What a frame header says, in the units the lines keep.
struct SlFrame {
  uint16_t channel = 0;
  uint32_t blockSize = 0;
  uint32_t packetSize = 0;
  uint32_t frameIndex = 0;
  float spanMetres = 0.0f;  // across what the samples cover; 0 when the limits make no sense
  ScanNavigation nav;
  float altitude = 0.0f;
};

float FiniteOrZero(float value) { return std::isfinite(value) ? value : 0.0f; }

// Heading: the heading field where the log marks it valid and it is not exactly 0 (sonars without a
// compass write a valid 0), else the course over ground where that is marked valid, else 0.
float HeadingOf(const uint8_t* h, const SlFrameLayout& layout) {
  const uint16_t flags = ReadLE<uint16_t>(h + layout.flags);
  const float heading = ReadLE<float>(h + layout.heading);
  if ((flags & kSlFlagHeadingValid) != 0 && std::isfinite(heading) && heading != 0.0f) return heading;
  const float course = ReadLE<float>(h + layout.course);
  if ((flags & kSlFlagCourseValid) != 0 && std::isfinite(course)) return course;
  return 0.0f;
}

SlFrame ParseFrame(const uint8_t* h, const SlFrameLayout& layout) {
  SlFrame f;
  f.channel = ReadLE<uint16_t>(h + layout.channel);
  f.blockSize = ReadLE<uint16_t>(h + layout.blockSize);
  f.packetSize = ReadLE<uint16_t>(h + layout.packetSize);
  f.frameIndex = ReadLE<uint32_t>(h + layout.frameIndex);
  const double span =
      (static_cast<double>(ReadLE<float>(h + layout.lowerLimit)) - ReadLE<float>(h + layout.upperLimit)) *
      kMetresPerFoot;
  f.spanMetres = std::isfinite(span) && span > 0.0 && span < 1e5 ? static_cast<float>(span) : 0.0f;
  const GeoPosition p =
      LowrancePosition(ReadLE<int32_t>(h + layout.longitude), ReadLE<int32_t>(h + layout.latitude));
  f.nav.latitude = p.latitude;
  f.nav.longitude = p.longitude;
  f.nav.speed = FiniteOrZero(ReadLE<float>(h + layout.speedGps) * kMetresPerSecondPerKnotFloat);
  f.nav.heading = HeadingOf(h, layout);
  // The transducer rides at the surface, so the depth below it is the sonar's height above the floor.
  const double depth = ReadLE<float>(h + layout.waterDepth) * kMetresPerFoot;
  f.altitude = depth > 0.0 && depth < 12000.0 ? static_cast<float>(depth) : 0.0f;
  return f;
}

bool IsSideScan(uint16_t channel) { return channel >= kSlChannelLeft && channel <= kSlChannelComposite; }

// Where a line's frames lie: one composite frame (both offsets equal), or a left and a right frame,
// either of which may be missing (kNoFrame).
struct SlLinePlace {
  uint64_t port = kNoFrame;
  uint64_t starboard = kNoFrame;
};

// The sample counts a line takes from its frames.
struct SlCounts {
  int32_t port = 0;
  int32_t starboard = 0;
};

// A composite frame's halves: an odd last byte belongs to neither.
int32_t HalfOf(uint32_t packetSize) { return static_cast<int32_t>(packetSize / 2); }

// Writes a line's samples nearest-first: port reversed (the log has it farthest first).
// std::reverse_copy of bytes, eight at a time: the byte loop it compiles to was a tenth of an import.
void ReverseBytes(const uint8_t* source, size_t n, uint8_t* destination) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v = 0;
    std::memcpy(&v, source + n - i - 8, sizeof v);
    v = __builtin_bswap64(v);
    std::memcpy(destination + i, &v, sizeof v);
  }
  for (; i < n; ++i) destination[i] = source[n - 1 - i];
}

void CompositeSamples(const uint8_t* data, int32_t half, uint8_t* port, uint8_t* starboard) {
  ReverseBytes(data, static_cast<size_t>(half), port);
  std::copy_n(data + half, half, starboard);
}

uint64_t BytesPerLine(const CChunkedArray<SlLinePlace>& places, uint64_t fileSize) {
  return std::max<uint64_t>(fileSize / std::max<size_t>(places.size(), 1), 1);
}

// Reads the samples back: the frames of a block of lines in as few positioned reads as they allow,
// each frame header parsed again and compared with what the import made of it.
class CSlBlockReader final : public CFileBlockReader {
 public:
  CSlBlockReader(std::unique_ptr<CSampleFile> file, int format, CChunkedArray<SlLinePlace>&& places,
                 const CChunkedArray<CScanLine>& lines, uint64_t fileSize)
      : CFileBlockReader(std::move(file), lines, BytesPerLine(places, fileSize)),
        m_layout(LayoutOf(format)),
        m_places(std::move(places)) {}

  bool ReadRun(int64_t first, int count, SampleBlock& block) override;

 private:
  // The file bytes line i needs: from its first frame to the end of its last frame's samples.
  void Span(int64_t i, uint64_t& begin, uint64_t& end) const;
  bool Frame(const uint8_t* h, uint16_t channel, uint32_t dataBytes, const CScanLine* navOf, bool composite);

  const SlFrameLayout& m_layout;
  CChunkedArray<SlLinePlace> m_places;
};

void CSlBlockReader::Span(int64_t i, uint64_t& begin, uint64_t& end) const {
  const SlLinePlace& place = m_places[static_cast<size_t>(i)];
  const CScanLine& line = Record(i);
  begin = UINT64_MAX;
  end = 0;
  auto add = [&](uint64_t offset, uint64_t bytes) {
    if (offset == kNoFrame) return;
    begin = std::min(begin, offset);
    end = std::max(end, offset + m_layout.headerSize + bytes);
  };
  if (place.port == place.starboard) {
    add(place.port, uint64_t{2} * static_cast<uint64_t>(line.m_port.count));
  } else {
    add(place.port, static_cast<uint64_t>(line.m_port.count));
    add(place.starboard, static_cast<uint64_t>(line.m_starboard.count));
  }
}

bool CSlBlockReader::ReadRun(int64_t first, int count, SampleBlock& block) {
  size_t total = 0;
  for (int k = 0; k < count; ++k)
    total += static_cast<size_t>(Record(first + k).m_port.count) +
             static_cast<size_t>(Record(first + k).m_starboard.count);
  uint8_t* out = block.Reserve(std::max<size_t>(total, 1));
  block.lines.resize(static_cast<size_t>(count));
  std::vector<uint8_t> bytes;
  uint32_t written = 0;
  for (int k = 0; k < count;) {
    // One read for as many consecutive lines as fit in kRunBytes, at least one.
    uint64_t runStart = 0;
    uint64_t runEnd = 0;
    Span(first + k, runStart, runEnd);
    int end = k + 1;
    for (; end < count; ++end) {
      uint64_t begin = 0;
      uint64_t stop = 0;
      Span(first + end, begin, stop);
      if (begin < runStart || std::max(stop, runEnd) - runStart > kRunBytes) break;
      runEnd = std::max(stop, runEnd);
    }
    bytes.resize(static_cast<size_t>(runEnd - runStart));
    if (!File().ReadAt(runStart, bytes.data(), bytes.size())) return false;
    for (; k < end; ++k) {
      const SlLinePlace& place = m_places[static_cast<size_t>(first + k)];
      const CScanLine& line = Record(first + k);
      const auto portCount = static_cast<uint32_t>(line.m_port.count);
      const auto starboardCount = static_cast<uint32_t>(line.m_starboard.count);
      uint8_t* port = out + written;
      uint8_t* starboard = port + portCount;
      auto at = [&](uint64_t offset) { return bytes.data() + (offset - runStart); };
      if (place.port == place.starboard) {
        const uint8_t* h = at(place.port);
        if (!Frame(h, kSlChannelComposite, 2 * portCount, &line, true)) return NotAsImported(first + k);
        CompositeSamples(h + m_layout.headerSize, static_cast<int32_t>(portCount), port, starboard);
      } else {
        if (place.port != kNoFrame) {
          const uint8_t* h = at(place.port);
          if (!Frame(h, kSlChannelLeft, portCount, &line, false)) return NotAsImported(first + k);
          ReverseBytes(h + m_layout.headerSize, portCount, port);
        }
        if (place.starboard != kNoFrame) {
          const uint8_t* h = at(place.starboard);
          if (!Frame(h, kSlChannelRight, starboardCount, place.port == kNoFrame ? &line : nullptr, false))
            return NotAsImported(first + k);
          std::copy_n(h + m_layout.headerSize, starboardCount, starboard);
        }
      }
      block.lines[static_cast<size_t>(k)] = {written, written + portCount, portCount, starboardCount};
      written += portCount + starboardCount;
    }
  }
  return true;
}

// Whether the frame at h is still the one the import read: its channel, its sample count and, for the
// frame the line took its navigation from, that navigation bit for bit.
bool CSlBlockReader::Frame(const uint8_t* h, uint16_t channel, uint32_t dataBytes, const CScanLine* navOf,
                           bool composite) {
  const SlFrame f = ParseFrame(h, m_layout);
  const uint32_t samples = composite ? 2 * static_cast<uint32_t>(HalfOf(f.packetSize)) : f.packetSize;
  if (f.channel != channel || samples != dataBytes || f.blockSize < m_layout.headerSize) return false;
  return navOf == nullptr || SameNavigation(f.nav, navOf->m_nav);
}

// A side frame waiting for its partner: where it is, what it said, and its samples.
struct PendingSide {
  bool present = false;
  uint64_t offset = 0;
  SlFrame frame;
  std::vector<uint8_t> samples;
};

class CSlFileReading {
 public:
  CSlFileReading(CScanSet& set, const LowranceReadOptions& options, size_t bufferSize)
      : m_set(set), m_options(options), m_file(bufferSize) {}
  LowranceReadResult Read(const std::string& path);

 private:
  bool ReadFileHeader();
  bool NextFrame();
  bool KeepGoing();
  void Stop(const std::string& why) {
    if (m_result.problem.empty()) m_result.problem = why;
  }
  void Skip(const std::string& why) {
    ++m_result.skippedFrames;
    Stop(why);
  }
  void TakeSide(uint64_t offset, const SlFrame& frame, const uint8_t* data);
  void FlushPending();
  void AddLine(const SlFrame& navFrame, const SlLinePlace& place, const uint8_t* port, int32_t portCount,
               const uint8_t* starboard, int32_t starboardCount);

  CScanSet& m_set;
  const LowranceReadOptions& m_options;
  CFileReader m_file;
  SlFrameLayout m_layout = kSl2Layout;
  std::vector<uint8_t> m_header;
  std::vector<uint8_t> m_data;  // a frame's samples where the reader's buffer cannot hold them whole
  PendingSide m_pending;
  CChunkedArray<SlLinePlace> m_places;
  std::unique_ptr<CSampleFile> m_sampleFile;
  CProgressPacer m_progress;
  LowranceReadResult m_result;
};

LowranceReadResult CSlFileReading::Read(const std::string& path) {
  if (m_options.failReadsAt != UINT64_MAX) m_file.InjectReadErrorAt(m_options.failReadsAt);
  // Opened before the pass, so that a change made while it runs is noticed too.
  m_sampleFile = std::make_unique<CSampleFile>();
  m_sampleFile->Open(path);
  if (m_file.Open(path) && ReadFileHeader()) {
    m_header.resize(m_layout.headerSize);
    while (KeepGoing() && NextFrame()) {
    }
    FlushPending();
  }
  m_result.error = m_file.Error();
  if (m_set.LineCount() > 0)
    m_set.AttachSampleReader(std::make_unique<CSlBlockReader>(
        std::move(m_sampleFile), m_result.format, std::move(m_places), m_set.Records(), m_file.Length()));
  return m_result;
}

bool CSlFileReading::ReadFileHeader() {
  uint8_t header[kSlFileHeaderSize];
  if (m_file.Read(header, sizeof header) != sizeof header) return false;
  const uint16_t format = ReadLE<uint16_t>(header + kSlFormatOffset);
  if (format != kSlFormatSl2 && format != kSlFormatSl3) return false;
  m_result.format = format;
  m_layout = LayoutOf(format);
  return true;
}

std::string FrameAt(uint64_t start) {
  std::string where = "the frame at byte ";
  where += std::to_string(start);
  return where;
}

// The next n bytes of the file: looked at in the reader's buffer where they fit, else copied into
// `copy`; null when the file has fewer.
const uint8_t* Take(CFileReader& file, size_t n, std::vector<uint8_t>& copy) {
  if (const uint8_t* bytes = file.Peek(n)) {
    file.Seek(file.Position() + n);
    return bytes;
  }
  copy.resize(n);
  return file.Read(copy.data(), n) == n ? copy.data() : nullptr;
}

// Reads the frame at the current position and moves to the next one; false at the end of the frames.
// Its bytes are looked at where the reader holds them, sparing a copy of each.
bool CSlFileReading::NextFrame() {
  const uint64_t start = m_file.Position();
  const uint8_t* header = m_file.Peek(m_layout.headerSize);
  if (header) {
    m_file.Seek(start + m_layout.headerSize);
  } else {
    const size_t got = m_file.Read(m_header.data(), m_header.size());
    if (got == 0) return false;
    if (got != m_header.size()) {
      Stop(FrameAt(start) + " is cut short");
      return false;
    }
    header = m_header.data();
  }
  const SlFrame frame = ParseFrame(header, m_layout);  // the header's bytes may move from here on
  if (frame.blockSize < m_layout.headerSize) {
    Stop(FrameAt(start) + " gives a block size of " + std::to_string(frame.blockSize) +
         ", less than its header");
    return false;
  }
  const uint64_t next = start + frame.blockSize;
  if (!IsSideScan(frame.channel)) {
    if (frame.channel > kSlChannelComposite)
      Skip(FrameAt(start) + " is of unknown channel " + std::to_string(frame.channel));
    return m_file.Seek(next);
  }
  if (m_layout.headerSize + frame.packetSize > frame.blockSize) {
    Skip(FrameAt(start) + " holds more samples than its block");
    return m_file.Seek(next);
  }
  if (start + m_layout.headerSize + frame.packetSize > m_file.Length()) {
    Stop(FrameAt(start) + " is cut short");
    return false;
  }
  const uint8_t* data = Take(m_file, frame.packetSize, m_data);
  if (!data) return false;
  if (frame.channel == kSlChannelComposite) {
    FlushPending();
    const int32_t half = HalfOf(frame.packetSize);
    if (half > 0) AddLine(frame, {start, start}, data, half, data + half, half);
  } else if (frame.packetSize > 0) {
    TakeSide(start, frame, data);
  }
  return m_file.Seek(next);
}

// Pairs a left and a right frame of the same ping; any other order gives lines of one side.
void CSlFileReading::TakeSide(uint64_t offset, const SlFrame& frame, const uint8_t* data) {
  if (m_pending.present && m_pending.frame.channel != frame.channel &&
      m_pending.frame.frameIndex == frame.frameIndex) {
    const bool pendingLeft = m_pending.frame.channel == kSlChannelLeft;
    const uint8_t* pending = m_pending.samples.data();
    const auto pendingCount = static_cast<int32_t>(m_pending.samples.size());
    const auto count = static_cast<int32_t>(frame.packetSize);
    const SlFrame& leftFrame = pendingLeft ? m_pending.frame : frame;
    const SlLinePlace place{pendingLeft ? m_pending.offset : offset, pendingLeft ? offset : m_pending.offset};
    AddLine(leftFrame, place, pendingLeft ? pending : data, pendingLeft ? pendingCount : count,
            pendingLeft ? data : pending, pendingLeft ? count : pendingCount);
    m_pending.present = false;
    return;
  }
  FlushPending();
  m_pending.present = true;
  m_pending.offset = offset;
  m_pending.frame = frame;
  m_pending.samples.assign(data, data + frame.packetSize);
}

void CSlFileReading::FlushPending() {
  if (!m_pending.present) return;
  m_pending.present = false;
  const auto n = static_cast<int32_t>(m_pending.samples.size());
  if (m_pending.frame.channel == kSlChannelLeft)
    AddLine(m_pending.frame, {m_pending.offset, kNoFrame}, m_pending.samples.data(), n, nullptr, 0);
  else
    AddLine(m_pending.frame, {kNoFrame, m_pending.offset}, nullptr, 0, m_pending.samples.data(), n);
}

// The line takes its navigation and spacing from `navFrame`: the spacing spreads the frame's span over
// its samples (a composite frame's span covers both sides). Its gains are fitted from the bytes here,
// the port side's as the log holds it, farthest first.
void CSlFileReading::AddLine(const SlFrame& navFrame, const SlLinePlace& place, const uint8_t* port,
                             int32_t portCount, const uint8_t* starboard, int32_t starboardCount) {
  CScanLine& line = m_set.AppendRecord();
  line.m_nav = navFrame.nav;
  line.m_sensorAltitude = navFrame.altitude;
  const uint32_t frameSamples = navFrame.channel == kSlChannelComposite ? 2 * static_cast<uint32_t>(portCount)
                                : navFrame.channel == kSlChannelLeft    ? static_cast<uint32_t>(portCount)
                                                                     : static_cast<uint32_t>(starboardCount);
  line.m_sampleSpacing = frameSamples > 0 ? navFrame.spanMetres / static_cast<float>(frameSamples) : 0.0f;
  line.m_port.count = portCount;
  line.m_starboard.count = starboardCount;
  if (portCount > 0) line.m_portGain = FitChannelGainFarFirst({port, static_cast<size_t>(portCount)});
  if (starboardCount > 0)
    line.m_starboardGain = FitChannelGain({starboard, static_cast<size_t>(starboardCount)});
  m_places.emplace_back() = place;
}

bool CSlFileReading::KeepGoing() {
  if (m_progress.KeepGoing(m_options.progress, m_file.Position(), m_file.Length())) return true;
  m_result.cancelled = true;
  return false;
}

}  // namespace

GeoPosition LowrancePosition(int32_t mercatorX, int32_t mercatorY) {
  const double longitude = mercatorX / kSlMercatorRadius;
  const double latitude = 2.0 * std::atan(std::exp(mercatorY / kSlMercatorRadius)) - kPi / 2.0;
  if (!(std::abs(longitude) <= kPi) || !std::isfinite(latitude)) return {};
  return {latitude, longitude};
}

void LowranceMercator(double latitude, double longitude, int32_t& mercatorX, int32_t& mercatorY) {
  mercatorX = static_cast<int32_t>(std::lround(longitude * kSlMercatorRadius));
  mercatorY =
      static_cast<int32_t>(std::lround(kSlMercatorRadius * std::log(std::tan(kPi / 4.0 + latitude / 2.0))));
}

LowranceReadResult ReadLowranceFile(const std::string& path, CScanSet& set,
                                    const LowranceReadOptions& options) {
  std::error_code unknown;
  const uint64_t size = std::filesystem::file_size(path, unknown);
  const size_t bufferSize =
      unknown ? kFileBufferSize : static_cast<size_t>(std::clamp<uint64_t>(size, 64, kFileBufferSize));
  return CSlFileReading(set, options, bufferSize).Read(path);
}
