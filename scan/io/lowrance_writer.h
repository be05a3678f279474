#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "scan/io/lowrance_format.h"

// Writes Lowrance SL2 and SL3 logs: the fields our reader uses, the rest zero. The viewer never writes
// them; qztool's synthesiser, the benchmarks, the fuzz corpus and the tests do. BuildSlFrame gives the
// bytes of one frame so that tests can damage them on purpose.
struct SlFrameFields {
  uint16_t channel = kSlChannelComposite;
  uint32_t frameIndex = 0;
  float upperLimitFeet = 0.0f;
  float lowerLimitFeet = 0.0f;
  float waterDepthFeet = 0.0f;
  float speedKnots = 0.0f;
  double latitude = 0.0;   // degrees, north positive; written as Lowrance Mercator integers
  double longitude = 0.0;  // degrees, east positive
  float headingRadians = 0.0f;
  float courseRadians = 0.0f;
  uint16_t flags = kSlFlagHeadingValid | kSlFlagCourseValid;
};

// The 8-byte file header of format 2 (SL2) or 3 (SL3).
std::vector<uint8_t> BuildSlFileHeader(uint16_t format);
// One frame: header and samples, its block size the true size.
std::vector<uint8_t> BuildSlFrame(uint16_t format, const SlFrameFields& fields,
                                  std::span<const uint8_t> samples);

class CLowranceWriter {
 public:
  CLowranceWriter() = default;
  CLowranceWriter(const CLowranceWriter&) = delete;
  CLowranceWriter& operator=(const CLowranceWriter&) = delete;

  bool Open(const std::string& path, uint16_t format);
  bool WriteFrame(const SlFrameFields& fields, std::span<const uint8_t> samples);
  // Puts the complete file in place; false when any step failed (see Error()). A writer that goes
  // without it leaves no file.
  bool Close() { return m_file.Commit(); }
  // "cannot write PATH: REASON" after a failure, else empty.
  const std::string& Error() const { return m_file.Error(); }

 private:
  COutputFile m_file;
  uint16_t m_format = kSlFormatSl2;
  std::vector<uint8_t> m_frame;
};
