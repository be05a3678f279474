#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "scan/io/xtf_format.h"

// Writes XTF sonar files: the parts our reader uses, plus other record types to step over.
// The viewer never writes XTF; qztool's synthesiser, the benchmarks, the fuzz corpus and the tests do.
// The Build* functions give the bytes of one structure so that tests can damage them on purpose.

// Date and time of a record; the start search accepts month < 13, day < 33, hour < 24, minute and
// second < 60.
struct XtfTime {
  uint8_t month = 6;
  uint8_t day = 15;
  uint8_t hour = 12;
  uint8_t minute = 30;
  uint8_t second = 0;
};

struct XtfPingHeader {
  uint8_t recordType = 0;  // 0 (side-scan) or 8 are sonar pings
  int32_t pingNumber = 0;
  float speedKnots = 0.0f;
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive
  float heading = 0.0f;    // degrees clockwise from north
  float altitude = 0.0f;   // metres above the sea floor
  XtfTime time;
};

// One channel block: channel number, slant range and the raw sample bytes that follow its header.
struct XtfChannelBlock {
  uint16_t channel = 0;
  float slantRange = 0.0f;        // metres
  uint32_t sampleCount = 0;       // written as is; 0 lets the channel information record apply
  std::span<const uint8_t> data;  // bytes per sample x count, exactly as they go into the file

  static XtfChannelBlock Bytes(uint16_t channel, float slantRange, std::span<const uint8_t> samples);
  // 16-bit samples in host order; the format and every host we build for are little-endian.
  static XtfChannelBlock Samples16(uint16_t channel, float slantRange, std::span<const int16_t> samples);
};

// The 1024-byte file header; `channels` fills channel information records 0..5 (more are ignored).
std::vector<uint8_t> BuildXtfFileHeader(std::span<const XtfChannelInfo> channels);
// A complete ping record whose length field is its true size.
std::vector<uint8_t> BuildXtfPing(const XtfPingHeader& header, std::span<const XtfChannelBlock> blocks);
// A record of any type: a 64-byte record header with `totalLength` in its length field, then zero
// bytes up to `totalLength` (none when it is below 64).
std::vector<uint8_t> BuildXtfRecord(uint8_t type, int32_t totalLength);

// Streams an XTF file: the header first, then any number of pings and other records. The file appears
// under its name complete at Close() or not at all (see COutputFile).
class CXtfWriter {
 public:
  CXtfWriter() = default;
  CXtfWriter(const CXtfWriter&) = delete;
  CXtfWriter& operator=(const CXtfWriter&) = delete;

  // `channels` become channel information records 0..5; their bytes per sample must match the
  // blocks written later (2 for Samples16 blocks), since readers size each block by them.
  bool Open(const std::string& path, std::span<const XtfChannelInfo> channels);
  // Writes one ping; the record buffer is reused, so a long stream of pings allocates nothing per ping.
  bool WritePing(const XtfPingHeader& header, std::span<const XtfChannelBlock> blocks);
  bool WriteBytes(std::span<const uint8_t> bytes);
  // Puts the complete file in place; false when any step failed (see Error()). A writer that goes
  // without it leaves no file.
  bool Close();
  // "cannot write PATH: REASON" after a failure, else empty.
  const std::string& Error() const { return m_file.Error(); }

 private:
  COutputFile m_file;
  std::vector<uint8_t> m_record;
};

// Writes a whole file at once; the tests' usual way of making a fixture.
bool WriteXtfFile(const std::string& path, std::span<const uint8_t> bytes);
