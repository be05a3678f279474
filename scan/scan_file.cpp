/*
 * Reads the native scan file: a fixed header followed by fixed-size records. Each record holds
 * navigation, then the port samples, then the starboard samples. Open validates the header,
 * derives the record size and line count, and at once reads every line through BuildScanFiltered.
 * That pass fits each line's gains and smooths them across the file. Later ReadLine calls return
 * the smoothed gains from m_filtered instead of fitting per line.
 */
#include "scan/scan_file.h"

#include <climits>
#include <cstring>

#include "scan/byte_order.h"
#include "scan/line_gain.h"

namespace {
// Largest sample count per channel we accept: keeps the record size inside 32 bits with room to spare.
constexpr int32_t kMaxSamplesPerChannel = 64 * 1024 * 1024;
}  // namespace

CScanFile::~CScanFile() { Close(); }

void CScanFile::Close() {
  m_file.Close();
  m_isOpen = false;
  m_path.clear();
}

bool CScanFile::Open(const std::string& path) {
  Close();
  m_error.clear();
  if (!m_file.Open(path)) {
    m_error = m_file.Error();
    return false;
  }

  uint8_t header[kHeaderSize];
  const size_t got = m_file.Read(header, sizeof header);
  // The version at offset 0 is read only once at least 4 bytes arrived. A wrong version leaves
  // m_error as the reader's own error, which is empty when the read itself succeeded.
  if (got < 4 || ReadLE<int32_t>(header) != 1 || got < sizeof header) {
    // A wrong version is not an error worth reporting; a failed read is.
    m_error = m_file.Error();
    m_file.Close();
    return false;
  }
  const int32_t n = ReadLE<int32_t>(header + 12);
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

  // Each present channel adds n bytes. Example: n = 500 with both channels gives kNavigationSize +
  // 1000; a line count clamped to INT_MAX keeps indices in int.
  m_recordSize = kNavigationSize + (m_portPresent ? n : 0) + (m_starboardPresent ? n : 0);
  const uint64_t lines = (m_file.Length() - kHeaderSize) / static_cast<uint64_t>(m_recordSize);
  m_lineCount = lines > INT_MAX ? INT_MAX : static_cast<int32_t>(lines);

  m_isOpen = true;
  m_path = path;
  BuildScanFiltered();
  return true;
}

bool CScanFile::ReadRecord(CScanLine& line, int i) {
  const int n = m_samplesPerChannel;
  // Computed in 64 bits, since i times the record size can pass 4 GB.
  const uint64_t offset = kHeaderSize + static_cast<uint64_t>(i) * static_cast<uint64_t>(m_recordSize);
  uint8_t nav[kNavigationSize];
  if (!m_file.Seek(offset) || m_file.Read(nav, sizeof nav) != sizeof nav) return false;
  line.m_nav.latitude = ReadLE<double>(nav);
  line.m_nav.longitude = ReadLE<double>(nav + 8);
  line.m_nav.speed = ReadLE<float>(nav + 16);
  line.m_nav.heading = ReadLE<float>(nav + 20);

  line.m_port.Resize(m_portPresent ? n : 0);
  if (m_portPresent && m_file.Read(line.m_port.data.get(), n) != static_cast<size_t>(n)) return false;
  line.m_starboard.Resize(m_starboardPresent ? n : 0);
  if (m_starboardPresent && m_file.Read(line.m_starboard.data.get(), n) != static_cast<size_t>(n))
    return false;
  return true;
}

bool CScanFile::ReadLine(CScanLine& line, int i) {
  if (!m_isOpen || i < 0 || i >= m_lineCount) return false;
  if (!ReadRecord(line, i)) {
    // Keeps the first error: a reader error when there is one, otherwise a premature end of file.
    if (m_error.empty())
      m_error = !m_file.Error().empty()
                    ? m_file.Error()
                    : m_path + ": the file ended before line " + std::to_string(i) + " was complete";
    return false;
  }
  line.m_portGain.level = 0.0;
  line.m_starboardGain.level = 0.0;
  line.m_sampleSpacing = m_sampleSpacing;
  // During the first pass m_filtered still holds zeroed gains, so the line comes back unfitted
  // (level 0) and EnsureLineGains fits it fresh.
  if (static_cast<size_t>(i) < m_filtered.size()) {
    line.m_portGain = m_filtered[static_cast<size_t>(i)].portGain;
    line.m_starboardGain = m_filtered[static_cast<size_t>(i)].starboardGain;
  }
  return true;
}

void CScanFile::BuildScanFiltered() {
  m_filtered.assign(static_cast<size_t>(m_lineCount), ScanFiltered{});
  if (m_lineCount == 0) return;

  // One temporary line for the whole pass: its buffers are allocated once.
  CScanLine line;
  double portFloorSum = 0.0;
  double starboardFloorSum = 0.0;
  for (int i = 0; i < m_lineCount; ++i) {
    line.m_portGain.level = 0.0;
    line.m_starboardGain.level = 0.0;
    // A failing read shortens m_lineCount and m_filtered to the lines already read.
    if (!ReadLine(line, i)) {
      // Keep the lines before the failure; the error stays for the caller to report.
      m_lineCount = i;
      m_filtered.resize(static_cast<size_t>(i));
      break;
    }
    EnsureLineGains(line);
    ScanFiltered& entry = m_filtered[static_cast<size_t>(i)];
    entry.latitude = line.m_nav.latitude;
    entry.longitude = line.m_nav.longitude;
    entry.portGain = line.m_portGain;
    entry.starboardGain = line.m_starboardGain;
    portFloorSum += line.m_portGain.floor;
    starboardFloorSum += line.m_starboardGain.floor;
  }
  const int count = m_lineCount;
  if (count == 0) return;

  const double portFloorMean = portFloorSum / count;
  const double starboardFloorMean = starboardFloorSum / count;
  const double w = 1 - 0.9;  // 0.09999999999999998, kept exactly as double arithmetic gives it
  ChannelGain previousPort = m_filtered[0].portGain;
  ChannelGain previousStarboard = m_filtered[0].starboardGain;
  auto smooth = [w](ChannelGain& raw, ChannelGain& previous, double floorMean) {
    raw.floor = static_cast<int32_t>(floorMean);
    raw.slope = w * raw.slope + 0.9 * previous.slope;
    raw.level = w * raw.level + 0.9 * previous.level;
    previous = raw;
  };
  for (ScanFiltered& entry : m_filtered) {
    smooth(entry.portGain, previousPort, portFloorMean);
    smooth(entry.starboardGain, previousStarboard, starboardFloorMean);
  }
}
