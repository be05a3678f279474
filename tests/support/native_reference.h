#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scan/import_scan.h"
#include "scan/io/scan_file.h"
#include "scan/line_gain.h"
#include "scan/scan_set.h"

// The tests' oracle for the native import: the file read the plainest way there is (a stream, the
// header then every whole record), each channel fitted, one mean floor per channel and the slopes and
// levels smoothed along the track, into a set built in memory and prepared there. It shares nothing
// with the import but the gain fit and the along-track filter, whose own tests pin them.
inline bool ReadNativeIntoMemory(CScanSet& set, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[CScanFile::kHeaderSize];
  if (!in.read(header, sizeof header)) return false;
  int32_t version = 0, n = 0;
  float spacing = 0;
  std::memcpy(&version, header, 4);
  std::memcpy(&spacing, header + 4, 4);
  std::memcpy(&n, header + 12, 4);
  if (version != 1 || n < 0) return false;
  const int32_t portCount = header[16] ? n : 0, starboardCount = header[17] ? n : 0;
  std::vector<char> record(static_cast<size_t>(CScanFile::kNavigationSize + portCount + starboardCount));
  std::vector<std::unique_ptr<CScanLine>> lines;
  double portFloors = 0, starboardFloors = 0;
  while (in.read(record.data(), static_cast<std::streamsize>(record.size()))) {
    auto line = std::make_unique<CScanLine>();
    line->m_nav = CScanFile::RecordNavigation(reinterpret_cast<const uint8_t*>(record.data()));
    line->m_sampleSpacing = spacing;
    line->m_port.Resize(portCount);
    line->m_starboard.Resize(starboardCount);
    std::memcpy(line->m_port.begin(), record.data() + CScanFile::kNavigationSize,
                static_cast<size_t>(portCount));
    std::memcpy(line->m_starboard.begin(), record.data() + CScanFile::kNavigationSize + portCount,
                static_cast<size_t>(starboardCount));
    if (portCount != 0) line->m_portGain = FitChannelGain(line->m_port);
    if (starboardCount != 0) line->m_starboardGain = FitChannelGain(line->m_starboard);
    portFloors += line->m_portGain.floor;
    starboardFloors += line->m_starboardGain.floor;
    lines.push_back(std::move(line));
  }
  if (lines.empty()) return true;
  const auto portFloor = static_cast<int32_t>(portFloors / static_cast<double>(lines.size()));
  const auto starboardFloor = static_cast<int32_t>(starboardFloors / static_cast<double>(lines.size()));
  CAlongTrackGainFilter portFilter, starboardFilter;
  for (auto& line : lines) {
    line->m_portGain = portFilter.Next(line->m_portGain);
    line->m_starboardGain = starboardFilter.Next(line->m_starboardGain);
    line->m_portGain.floor = portFloor;
    line->m_starboardGain.floor = starboardFloor;
    set.Append(std::move(line));
  }
  PrepareLines(set);
  ComputeScanSummary(set);
  return true;
}
