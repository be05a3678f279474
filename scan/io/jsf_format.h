#pragma once

#include <cstddef>
#include <cstdint>

// EdgeTech JSF recordings: a stream of messages, each a 16-byte header and a body of the size it
// gives. Every field is little-endian.

inline constexpr size_t kJsfMessageHeaderSize = 16;
inline constexpr size_t kJsfMarkerOffset = 0;  // uint16, always kJsfMarker
inline constexpr size_t kJsfVersionOffset = 2;
inline constexpr size_t kJsfTypeOffset = 4;  // uint16
inline constexpr size_t kJsfSubsystemOffset = 7;
inline constexpr size_t kJsfChannelOffset = 8;    // 0 port, 1 starboard
inline constexpr size_t kJsfBodySizeOffset = 12;  // int32: bytes after the header
inline constexpr uint16_t kJsfMarker = 0x1601;
inline constexpr uint16_t kJsfSonarData = 80;
// NMEA text as the recorder received it: int32 seconds since 1970, int32 milliseconds, a source byte,
// three reserved bytes, then the sentence.
inline constexpr uint16_t kJsfNmeaString = 2002;
inline constexpr size_t kJsfNmeaTextOffset = 12;
// The side-scan subsystems: the low and the high frequency.
inline constexpr uint8_t kJsfSubsystemLow = 20;
inline constexpr uint8_t kJsfSubsystemHigh = 21;

// The sonar data message: a 240-byte ping header, then the samples.
inline constexpr size_t kJsfPingHeaderSize = 240;
inline constexpr size_t kJsfTimeOffset = 0;              // int32: seconds since 1970-01-01
inline constexpr size_t kJsfPingNumberOffset = 8;        // uint32
inline constexpr size_t kJsfDataFormatOffset = 34;       // int16: 0 one 16-bit envelope value per sample,
                                                         // 1 two 16-bit values (real, imaginary) per sample
inline constexpr size_t kJsfXOffset = 80;                // int32: longitude in units of kJsfCoordinateUnits
inline constexpr size_t kJsfYOffset = 84;                // int32: latitude
inline constexpr size_t kJsfCoordinateUnitsOffset = 88;  // int16: 2 = 1/10000 minute of arc
inline constexpr size_t kJsfSampleCountOffset = 114;     // uint16
inline constexpr size_t kJsfSampleIntervalOffset = 116;  // uint32, nanoseconds
inline constexpr size_t kJsfAltitudeOffset = 144;        // int32, millimetres
inline constexpr size_t kJsfSoundSpeedOffset = 148;      // float, metres per second
inline constexpr size_t kJsfWeightingOffset = 168;       // int16: samples are scaled by 2^-N
inline constexpr size_t kJsfHeadingOffset = 172;         // uint16, hundredths of a degree
inline constexpr size_t kJsfSpeedOffset = 194;           // int16, tenths of a knot
inline constexpr size_t kJsfMillisecondsTodayOffset = 200;  // int32: since midnight, for the fraction

inline constexpr int16_t kJsfFormatEnvelope = 0;
inline constexpr int16_t kJsfFormatAnalytic = 1;
inline constexpr int16_t kJsfUnitsMinutes = 2;
