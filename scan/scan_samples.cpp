/*
 * Moves and releases sample handles so that a cache pin passes from handle to handle and is
 * unpinned exactly once, by whichever handle holds it last.
 */
#include "scan/scan_samples.h"

#include <utility>

#include "scan/io/sample_cache.h"

ScanSamples& ScanSamples::operator=(ScanSamples&& other) noexcept {
  if (this == &other) return *this;
  // In the move constructor this object is still default-built, so this unpins nothing.
  Release();
  m_port = std::exchange(other.m_port, {});
  m_starboard = std::exchange(other.m_starboard, {});
  m_cache = std::exchange(other.m_cache, nullptr);
  m_slot = std::exchange(other.m_slot, -1);
  m_valid = std::exchange(other.m_valid, false);
  return *this;
}

void ScanSamples::Release() {
  if (m_cache) m_cache->Unpin(m_slot);
  m_port = {};
  m_starboard = {};
  m_cache = nullptr;
  m_slot = -1;
  m_valid = false;
}
