#pragma once

#include <cstddef>
#include <cstdint>

// Lowrance sonar logs (.sl2, .sl3): an 8-byte file header, then frames, each a header and the samples
// of one channel. Every field is little-endian. SL3 frames carry a longer header with the fields in
// other places; the frame layout below says where each one lies.

inline constexpr size_t kSlFileHeaderSize = 8;
inline constexpr size_t kSlFormatOffset = 0;  // uint16: 2 = SL2, 3 = SL3
inline constexpr size_t kSlVersionOffset = 2;
inline constexpr size_t kSlBlockSizeOffset = 4;  // uint16: the size the sonar sized its frames for
inline constexpr uint16_t kSlFormatSl2 = 2;
inline constexpr uint16_t kSlFormatSl3 = 3;

// The channels a frame may carry; 3, 4 and 5 are side-scan.
inline constexpr uint16_t kSlChannelLeft = 3;
inline constexpr uint16_t kSlChannelRight = 4;
inline constexpr uint16_t kSlChannelComposite = 5;

// Where the fields of a frame header lie. Sizes: blockSize and packetSize are uint16, channel uint16,
// frameIndex uint32, the limits, depth, speed, course and heading float, positions int32, flags uint16.
struct SlFrameLayout {
  size_t headerSize;
  size_t blockSize;  // bytes from this frame's start to the next one's
  size_t channel;
  size_t packetSize;  // sample bytes after the header
  size_t frameIndex;  // counts pings; frames of one ping on several channels share it
  size_t upperLimit;  // feet: the near and far end of what the samples cover
  size_t lowerLimit;
  size_t waterDepth;  // feet below the transducer
  size_t speedGps;    // knots
  size_t longitude;   // spherical-Mercator integers, see LowrancePosition
  size_t latitude;
  size_t course;   // radians over ground
  size_t heading;  // radians
  size_t flags;
};

inline constexpr SlFrameLayout kSl2Layout{144, 28, 32, 34, 36, 40, 44, 64, 100, 108, 112, 120, 128, 132};
inline constexpr SlFrameLayout kSl3Layout{168, 8, 12, 44, 16, 20, 24, 48, 84, 92, 96, 104, 112, 116};

inline constexpr uint16_t kSlFlagCourseValid = 0x0080;
inline constexpr uint16_t kSlFlagHeadingValid = 0x0100;

// The polar radius of WGS 84: Lowrance's Mercator integers are metres on a sphere of this radius.
inline constexpr double kSlMercatorRadius = 6356752.3142;
