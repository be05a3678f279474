#pragma once

#include <cstdint>

// The XTF layout as far as the reader and the writer use it: sizes, markers and the byte offset of
// every field, each named once here. All values are little-endian.

// File header: 1024 bytes, the format byte first, then the channel information records.
inline constexpr int kXtfFileHeaderSize = 1024;
inline constexpr uint8_t kXtfFormatByte = 123;
inline constexpr int kXtfFileFormatOffset = 0;           // uint8, kXtfFormatByte
inline constexpr int kXtfSonarChannelCountOffset = 166;  // uint16
inline constexpr int kXtfInfoChannels = 6;               // channel information records in the file header
inline constexpr int kXtfChannelInfoOffset = 256;        // the first record
inline constexpr int kXtfChannelInfoSize = 128;

// Fields of one channel information record, from its start.
inline constexpr int kXtfInfoTypeOffset = 0;               // uint8: 1 port, 2 starboard
inline constexpr int kXtfInfoBytesPerSampleOffset = 6;     // uint16
inline constexpr int kXtfInfoSamplesPerChannelOffset = 8;  // uint32

// Record header: the first 64 bytes of every record.
inline constexpr int kXtfRecordHeaderSize = 64;
inline constexpr uint16_t kXtfMagic = 0xFACE;
inline constexpr int kXtfMagicOffset = 0;          // uint16, kXtfMagic
inline constexpr int kXtfRecordTypeOffset = 2;     // uint8: 0 and 8 are sonar pings
inline constexpr int kXtfChannelBlocksOffset = 4;  // uint16: channel blocks after a ping header
inline constexpr int kXtfReservedOffset = 6;       // two bytes that are zero in every record header
inline constexpr int kXtfRecordLengthOffset = 10;  // int32: bytes of the whole record
inline constexpr int kXtfYearOffset = 14;          // uint16
inline constexpr int kXtfMonthOffset = 16;         // uint8, then day, hour, minute, second
inline constexpr int kXtfDayOffset = 17;
inline constexpr int kXtfHourOffset = 18;
inline constexpr int kXtfMinuteOffset = 19;
inline constexpr int kXtfSecondOffset = 20;
inline constexpr int kXtfHundredthsOffset = 21;  // uint8, hundredths of a second

// Ping header: 256 bytes from the start of a ping record, its record header included.
inline constexpr int kXtfPingHeaderSize = 256;
inline constexpr int kXtfPingNumberOffset = 28;     // int32
inline constexpr int kXtfSpeedOffset = 152;         // float, knots
inline constexpr int kXtfLatitudeOffset = 160;      // double, degrees north
inline constexpr int kXtfLongitudeOffset = 168;     // double, degrees east
inline constexpr int kXtfPingAltitudeOffset = 196;  // float, metres: sensor above the sea floor
inline constexpr int kXtfHeadingOffset = 212;       // float, degrees clockwise from north

// Channel header: 64 bytes before each channel's samples.
inline constexpr int kXtfChannelHeaderSize = 64;
inline constexpr int kXtfChannelNumberOffset = 0;  // uint16
inline constexpr int kXtfSlantRangeOffset = 4;     // float, metres
inline constexpr int kXtfSampleCountOffset = 42;   // uint32; 0 takes the channel information's count

// One channel information record of the file header.
struct XtfChannelInfo {
  uint16_t bytesPerSample = 1;
  uint32_t samplesPerChannel = 0;  // used by ping channels that give 0 as their own count
};
