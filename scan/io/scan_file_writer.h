#pragma once

#include <cstdint>
#include <string>

#include "base/output_file.h"
#include "scan/scan_line.h"

// Streams a native scan file, which appears under its name complete at Close() or not at all (see
// COutputFile). The viewer never writes recordings; qztool's synthesiser, the benchmarks and the
// tests do.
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
  CScanFileWriter(const CScanFileWriter&) = delete;
  CScanFileWriter& operator=(const CScanFileWriter&) = delete;

  bool Open(const std::string& path, const Header& header);
  // Writes one record; each present channel takes exactly samplesPerChannel bytes from its pointer.
  bool WriteLine(const ScanNavigation& nav, const uint8_t* port, const uint8_t* starboard);
  // Puts the complete file in place; false when any step failed (see Error()). A writer that goes
  // without it leaves no file.
  bool Close();
  // "cannot write PATH: REASON" after a failure, else empty.
  const std::string& Error() const { return m_file.Error(); }

 private:
  COutputFile m_file;
  Header m_header;
};
