#pragma once

#include <cstdint>
#include <span>

class CSampleCache;

// The samples of one line as the set hands them out: port and starboard, sample 0 nearest the
// track, exactly as the line's own buffers would hold them. The handle pins what it points at, so the
// bytes stay valid and unchanged while it lives, even when other threads read other lines. It is
// false (with empty spans) when the line does not exist or its samples could not be read, for
// instance because the file changed on disk after it was opened.
class ScanSamples {
 public:
  ScanSamples() = default;
  // A handle on samples that live elsewhere for at least as long as it does (a line in memory).
  ScanSamples(std::span<const uint8_t> port, std::span<const uint8_t> starboard)
      : m_port(port), m_starboard(starboard), m_valid(true) {}
  ScanSamples(ScanSamples&& other) noexcept { *this = std::move(other); }
  ScanSamples& operator=(ScanSamples&& other) noexcept;
  ScanSamples(const ScanSamples&) = delete;
  ScanSamples& operator=(const ScanSamples&) = delete;
  ~ScanSamples() { Release(); }

  explicit operator bool() const { return m_valid; }
  std::span<const uint8_t> Port() const { return m_port; }
  std::span<const uint8_t> Starboard() const { return m_starboard; }

 private:
  friend class CSampleCache;
  void Release();

  std::span<const uint8_t> m_port;
  std::span<const uint8_t> m_starboard;
  CSampleCache* m_cache = nullptr;  // the cache holding the pin, or none for samples in memory
  int32_t m_slot = -1;
  bool m_valid = false;
};
