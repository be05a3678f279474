#pragma once

#include <cstdint>
#include <memory>

#include "geo/geo_position.h"
#include "scan/ping_time.h"

// The samples of one channel of one line: unsigned 8-bit echo amplitudes, sample 0 nearest the track.
// Storage only grows: resizing below the capacity keeps the larger block. A line of a set whose
// samples stay in the file has a count and no storage (data == nullptr); CScanSet::Samples reads them.
struct SampleBuffer {
  int32_t capacity = 0;
  int32_t count = 0;  // 0 means the channel is absent from this line
  std::unique_ptr<uint8_t[]> data;

  // Sets count to n (negative counts as 0). A larger n replaces the storage without keeping its
  // contents; callers always write all n bytes afterwards.
  void Resize(int32_t n);
  uint8_t* begin() { return data.get(); }
  const uint8_t* begin() const { return data.get(); }
};

// Navigation at the ping; the same 24 bytes in memory and in the native file.
struct ScanNavigation {
  double latitude = 0.0;   // radians, north positive
  double longitude = 0.0;  // radians, east positive
  float speed = 0.0f;      // metres per second, carried only
  float heading = 0.0f;    // radians, clockwise from north

  GeoPosition Position() const { return {latitude, longitude}; }
};
static_assert(sizeof(ScanNavigation) == 24, "ScanNavigation must match its 24-byte file record");

// Gain parameters of one channel of one line. level == 0.0 marks a channel not fitted yet.
struct ChannelGain {
  int32_t floor = 0;   // lowest non-zero sample, 0..255
  double slope = 0.0;  // change of the reference level per sample (normally negative)
  double level = 0.0;  // reference level at the first sample
};

class CScanLine {
 public:
  CScanLine() = default;
  CScanLine(const CScanLine& other);
  // Copies samples, navigation, spacing and gains; the target's buffers keep any larger storage.
  CScanLine& operator=(const CScanLine& other);
  virtual ~CScanLine() = default;

  SampleBuffer m_port;
  SampleBuffer m_starboard;
  ScanNavigation m_nav;
  float m_sampleSpacing = 0.0f;  // across-track metres per sample, both channels
  // Metres above the sea floor as the sensor reported it (XTF ping header); 0 when not recorded.
  // Beside the spacing, so that the two floats share one 8-byte slot and the time fills the next.
  float m_sensorAltitude = 0.0f;
  // When the ping was recorded (PingTimeMilliseconds), kNoPingTime where the format records none.
  int64_t m_pingTime = kNoPingTime;
  ChannelGain m_portGain;
  ChannelGain m_starboardGain;
};
// The memory a recording needs is counted per line; a new member must find room or change the count.
static_assert(sizeof(void*) != 8 || sizeof(CScanLine) == 128, "a line takes 128 bytes");
