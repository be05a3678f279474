#pragma once

#include <cstdint>

// The fixed sizes and markers of the XTF layout that the reader and the writer share.
inline constexpr int kXtfFileHeaderSize = 1024;
inline constexpr int kXtfRecordHeaderSize = 64;
inline constexpr int kXtfPingHeaderSize = 256;
inline constexpr int kXtfChannelHeaderSize = 64;
inline constexpr int kXtfInfoChannels = 6;  // channel information records in the file header
inline constexpr uint16_t kXtfMagic = 0xFACE;
inline constexpr uint8_t kXtfFormatByte = 123;
// Ping header: the sensor's primary altitude above the sea floor, 32-bit float, metres.
inline constexpr int kXtfPingAltitudeOffset = 196;

// One channel information record of the file header.
struct XtfChannelInfo {
  uint16_t bytesPerSample = 1;
  uint32_t samplesPerChannel = 0;  // used by ping channels that give 0 as their own count
};
