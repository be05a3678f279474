#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan/io/file_reader.h"
#include "scan/scan_line.h"

// The along-track gain filter of the native format: each line's slope and level become 0.1 of their
// fitted value plus 0.9 of the previous line's filtered value, starting from the first line's fit.
// The floor passes through unchanged.
class CAlongTrackGainFilter {
 public:
  ChannelGain Next(const ChannelGain& raw);

 private:
  bool m_started = false;
  double m_slope = 0.0;
  double m_level = 0.0;
};

// Reader of the native scan format (.qsn / .qsf): a 20-byte header, then fixed-size line records,
// each the line's navigation followed by its port and starboard samples. The import streams the
// records once (ImportNativeFile); the samples are read back later by position.
class CScanFile {
 public:
  static constexpr int kHeaderSize = 20;
  static constexpr int kNavigationSize = 24;

  CScanFile() = default;
  virtual ~CScanFile();
  CScanFile(const CScanFile&) = delete;
  CScanFile& operator=(const CScanFile&) = delete;

  // Opens the file and reads its header, the record size and the line count. False for a file that
  // cannot be opened, a version other than 1, a header cut short or a negative or absurd sample count.
  bool OpenHeader(const std::string& path);
  // Hands every record in order to visit(i, bytes of one record), reading the file once through a
  // bounded buffer. Stops when visit returns false; a read error or a file cut short ends the pass
  // after the last whole record and sets Error(). Returns how many records visit accepted.
  int StreamRecords(const std::function<bool(int, const uint8_t*)>& visit);
  // The navigation at the start of a record.
  static ScanNavigation RecordNavigation(const uint8_t* record);

  int LineCount() const { return m_lineCount; }
  int RecordSize() const { return m_recordSize; }
  int SamplesPerChannel() const { return m_samplesPerChannel; }
  float SampleSpacing() const { return m_sampleSpacing; }
  bool PortPresent() const { return m_portPresent != 0; }
  bool StarboardPresent() const { return m_starboardPresent != 0; }
  const std::string& Path() const { return m_path; }
  // The first problem met while reading (operating-system error or a file cut short under us).
  const std::string& Error() const { return m_error; }

  // Test hook: forwards to the file reader's injected failure.
  void InjectReadErrorAt(uint64_t offset) { m_file.InjectReadErrorAt(offset); }

 private:
  void Close();

  CFileReader m_file;
  bool m_isOpen = false;
  int32_t m_recordSize = 0;
  int32_t m_lineCount = 0;
  float m_sampleSpacing = 0.1f;
  float m_headerUnused = 1.0f;
  int32_t m_samplesPerChannel = 1000;
  uint8_t m_portPresent = 1;
  uint8_t m_starboardPresent = 1;
  std::string m_path;
  std::string m_error;
};
