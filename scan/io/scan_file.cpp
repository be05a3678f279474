/*
 * Reads the native format's header and streams its fixed-size records. OpenHeader accepts only
 * version 1 with a bounded per-channel sample count, and derives the record size and line count
 * from the file's length. StreamRecords then reads whole records through a buffer of about 4 MiB
 * and passes each to a visitor in order. CAlongTrackGainFilter smooths fitted gains along the
 * track.
 */
#include "scan/io/scan_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "scan/io/byte_order.h"

namespace {
// Largest sample count per channel we accept: keeps the record size inside 32 bits with room to spare.
constexpr int32_t kMaxSamplesPerChannel = 64 * 1024 * 1024;
// Records are streamed through a buffer of about this size (at least one record).
constexpr size_t kStreamBytes = size_t{4} << 20;
}  // namespace

CScanFile::~CScanFile() { Close(); }

void CScanFile::Close() {
  m_file.Close();
  m_isOpen = false;
  m_path.clear();
}

// Exponential smoothing that weights the new value about 0.1 and the running value 0.9. The first
// call seeds the state with raw, so its output is about raw. Example: levels 10 then 20 give about
// 10, then 0.1 * 20 + 0.9 * 10 = 11.
ChannelGain CAlongTrackGainFilter::Next(const ChannelGain& raw) {
  const double w = 1 - 0.9;  // 0.09999999999999998, kept exactly as double arithmetic gives it
  if (!m_started) {
    m_slope = raw.slope;
    m_level = raw.level;
    m_started = true;
  }
  ChannelGain smoothed = raw;
  smoothed.slope = m_slope = w * raw.slope + 0.9 * m_slope;
  smoothed.level = m_level = w * raw.level + 0.9 * m_level;
  return smoothed;
}

// Little-endian layout: latitude and longitude as doubles at 0 and 8, speed and heading as floats
// at 16 and 20.
ScanNavigation CScanFile::RecordNavigation(const uint8_t* record) {
  ScanNavigation nav;
  nav.latitude = ReadLE<double>(record);
  nav.longitude = ReadLE<double>(record + 8);
  nav.speed = ReadLE<float>(record + 16);
  nav.heading = ReadLE<float>(record + 20);
  return nav;
}

bool CScanFile::OpenHeader(const std::string& path) {
  Close();
  m_error.clear();
  if (!m_file.Open(path)) {
    m_error = m_file.Error();
    return false;
  }

  uint8_t header[kHeaderSize];
  const size_t got = m_file.Read(header, sizeof header);
  if (got < 4 || ReadLE<int32_t>(header) != 1 || got < sizeof header) {
    // A wrong version is not an error worth reporting; a failed read is.
    m_error = m_file.Error();
    m_file.Close();
    return false;
  }
  const int32_t n = ReadLE<int32_t>(header + 12);
  // With both channels at the maximum, a record is 2 * 64 Mi bytes plus navigation, which stays
  // well inside 32 bits.
  if (n < 0 || n > kMaxSamplesPerChannel) {
    m_error = path + ": invalid sample count " + std::to_string(n) + " in the header";
    m_file.Close();
    return false;
  }
  m_sampleSpacing = ReadLE<float>(header + 4);
  m_headerUnused = ReadLE<float>(header + 8);
  m_samplesPerChannel = n;
  m_portPresent = header[16];
  m_starboardPresent = header[17];

  // Example: 1000 samples with both channels present gives kNavigationSize + 2000 bytes per
  // record.
  m_recordSize = kNavigationSize + (m_portPresent ? n : 0) + (m_starboardPresent ? n : 0);
  // A whole header was read, so the length is at least kHeaderSize. Integer division drops a
  // trailing partial record.
  const uint64_t lines = (m_file.Length() - kHeaderSize) / static_cast<uint64_t>(m_recordSize);
  m_lineCount = lines > INT_MAX ? INT_MAX : static_cast<int32_t>(lines);

  m_isOpen = true;
  m_path = path;
  return true;
}

int CScanFile::StreamRecords(const std::function<bool(int, const uint8_t*)>& visit) {
  if (!m_isOpen || m_lineCount == 0) return 0;
  const size_t R = static_cast<size_t>(m_recordSize);
  // Example: a 2024-byte record gives 4 MiB / 2024 = 2072 records per read; a record larger than 4
  // MiB is read one at a time.
  const int perRead = static_cast<int>(std::max<size_t>(kStreamBytes / R, 1));
  // The buffer is sized for no more records than the file holds.
  std::vector<uint8_t> buffer(R * static_cast<size_t>(std::min(perRead, m_lineCount)));
  if (!m_file.Seek(kHeaderSize)) return 0;
  int i = 0;
  while (i < m_lineCount) {
    const int wanted = std::min(perRead, m_lineCount - i);
    const size_t got = m_file.Read(buffer.data(), R * static_cast<size_t>(wanted));
    // Only whole records are visited. A short read ends the stream with the file's error or a
    // message naming the line left incomplete.
    const int whole = static_cast<int>(got / R);
    for (int k = 0; k < whole; ++k, ++i)
      if (!visit(i, buffer.data() + R * static_cast<size_t>(k))) return i;
    if (whole < wanted) {
      m_error = !m_file.Error().empty()
                    ? m_file.Error()
                    : m_path + ": the file ended before line " + std::to_string(i) + " was complete";
      break;
    }
  }
  return i;
}
