#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Little-endian field access for the file formats we read, from unaligned bytes.
template <typename T>
T ReadLE(const uint8_t* bytes) {
  static_assert(std::endian::native == std::endian::little, "big-endian hosts need a byte swap here");
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
