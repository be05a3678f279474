#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scan/import_scan.h"
#include "scan/io/scan_file_writer.h"
#include "scan/scan_set.h"

// A native recording written to a temporary file and imported the way the viewer opens one, so that
// every sample a benchmark draws is fetched back from the file through CScanSet::Samples. Echoes fall
// off with range over a little noise; the track runs north at about 0.1 m per line.
class TempRecording {
 public:
  TempRecording(int lines, int samplesPerChannel) {
    const char* base = std::getenv("TMPDIR");
    m_path = std::string(base && *base ? base : "/tmp") + "/qz_bench_" + std::to_string(getpid()) + "_" +
             std::to_string(lines) + ".qsn";
    CScanFileWriter writer;
    CScanFileWriter::Header header;
    header.sampleSpacing = 0.05f;
    header.samplesPerChannel = samplesPerChannel;
    if (!writer.Open(m_path, header)) return;
    std::vector<uint8_t> port(static_cast<size_t>(samplesPerChannel));
    std::vector<uint8_t> starboard(port.size());
    uint32_t noise = 12345;
    for (int i = 0; i < lines; ++i) {
      for (int j = 0; j < samplesPerChannel; ++j) {
        noise = noise * 1664525u + 1013904223u;
        const int echo = j < 60 ? 4 : 40 + (200 * 300) / (j + 300);
        port[j] = static_cast<uint8_t>(std::min(255, echo + static_cast<int>(noise >> 27)));
        starboard[j] = static_cast<uint8_t>(std::min(255, echo + static_cast<int>((noise >> 22) & 31)));
      }
      const ScanNavigation nav{0.5 + i * 1.6e-8, 0.2, 2.0f, 0.0f};
      if (!writer.WriteLine(nav, port.data(), starboard.data())) return;
    }
    if (!writer.Close()) return;
    m_ok = ImportScan(m_set, m_path, nullptr).error.empty() && m_set.LineCount() == lines;
  }
  ~TempRecording() {
    m_set.Clear();
    std::remove(m_path.c_str());
  }
  TempRecording(const TempRecording&) = delete;
  TempRecording& operator=(const TempRecording&) = delete;

  bool Ok() const { return m_ok; }
  CScanSet& Set() { return m_set; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  CScanSet m_set;
  bool m_ok = false;
};
