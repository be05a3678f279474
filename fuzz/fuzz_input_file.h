#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The readers take paths, so each fuzz input is written to one scratch file per process. It lives in
// memory (/dev/shm) where there is one: rewriting a file on a disk file system flushes it on every
// close, which made that the bulk of each run.
inline std::string WriteFuzzInput(const uint8_t* data, size_t size, const char* extension) {
  static const std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/qz_fuzz_" + std::to_string(::getpid()) + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}
