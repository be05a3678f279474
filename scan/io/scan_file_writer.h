#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "scan/scan_line.h"

// Streams a native scan file. The viewer never writes recordings; qztool's synthesiser, the
// benchmarks and the tests do.
class CScanFileWriter {
 public:
  struct Header {
    float sampleSpacing = 0.1f;
    float unused = 1.0f;
    int32_t samplesPerChannel = 0;
    bool portPresent = true;
    bool starboardPresent = true;
  };

  CScanFileWriter() = default;
  ~CScanFileWriter();
  CScanFileWriter(const CScanFileWriter&) = delete;
  CScanFileWriter& operator=(const CScanFileWriter&) = delete;

  bool Open(const std::string& path, const Header& header);
  // Writes one record; each present channel takes exactly samplesPerChannel bytes from its pointer.
  bool WriteLine(const ScanNavigation& nav, const uint8_t* port, const uint8_t* starboard);
  // Flushes and closes; false when any write failed.
  bool Close();

 private:
  std::FILE* m_file = nullptr;
  Header m_header;
  bool m_ok = true;
};
