#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_file.h"
#include "scan/io/jsf_format.h"

// Writes EdgeTech JSF files: sonar data messages with the fields our reader uses (the rest zero) and
// messages of any other type to step over. The viewer never writes JSF; qztool's synthesiser, the
// benchmarks, the fuzz corpus and the tests do.
struct JsfPingFields {
  uint8_t subsystem = kJsfSubsystemLow;
  uint8_t channel = 0;  // 0 port, 1 starboard
  uint32_t pingNumber = 0;
  int16_t weighting = 0;
  uint32_t sampleIntervalNs = 20000;
  float soundSpeed = 1500.0f;
  double latitude = 0.0;  // degrees; written in 10000ths of a minute
  double longitude = 0.0;
  float headingDegrees = 0.0f;
  float speedKnots = 0.0f;
  float altitudeMetres = 0.0f;
  int64_t timeMilliseconds = 0;  // since 1970-01-01; 0 writes no time
};

// A whole message: header (marker, type, subsystem, channel, size) and body.
std::vector<uint8_t> BuildJsfMessage(uint16_t type, uint8_t subsystem, uint8_t channel,
                                     std::span<const uint8_t> body);
// An NMEA text message holding `sentence`, received at `seconds` since 1970.
std::vector<uint8_t> BuildJsfNmea(int32_t seconds, std::string_view sentence);
// A sonar data message of 16-bit envelope samples (data format 0).
std::vector<uint8_t> BuildJsfPing16(const JsfPingFields& fields, std::span<const uint16_t> samples);
// A sonar data message of 32-bit samples: a 16-bit real and imaginary part each (data format 1).
std::vector<uint8_t> BuildJsfPing32(const JsfPingFields& fields, std::span<const int16_t> realImaginary);

class CJsfWriter {
 public:
  CJsfWriter() = default;
  CJsfWriter(const CJsfWriter&) = delete;
  CJsfWriter& operator=(const CJsfWriter&) = delete;

  bool Open(const std::string& path) { return m_file.Create(path); }
  bool Write(std::span<const uint8_t> message) { return m_file.Write(message); }
  // Puts the complete file in place; false when any step failed (see Error()). A writer that goes
  // without it leaves no file.
  bool Close() { return m_file.Commit(); }
  // "cannot write PATH: REASON" after a failure, else empty.
  const std::string& Error() const { return m_file.Error(); }

 private:
  COutputFile m_file;
};
