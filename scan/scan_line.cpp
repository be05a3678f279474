#include "scan/scan_line.h"

#include <algorithm>

void SampleBuffer::Resize(int32_t n) {
  if (n < 0) n = 0;
  if (n > capacity) {
    data.reset();  // release first so that old and new storage never coexist
    data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(n));
    capacity = n;
  }
  count = n;
}

namespace {
void CopySamples(SampleBuffer& target, const SampleBuffer& source) {
  if (!source.data && source.count > 0) {
    // A line whose samples stay in the file: the copy knows its counts and holds no samples either.
    target.data.reset();
    target.capacity = 0;
    target.count = source.count;
    return;
  }
  target.Resize(source.count);
  if (source.count > 0) std::copy_n(source.data.get(), source.count, target.data.get());
}
}  // namespace

CScanLine::CScanLine(const CScanLine& other) { *this = other; }

CScanLine& CScanLine::operator=(const CScanLine& other) {
  if (this == &other) return *this;
  CopySamples(m_port, other.m_port);
  CopySamples(m_starboard, other.m_starboard);
  m_nav = other.m_nav;
  m_sampleSpacing = other.m_sampleSpacing;
  m_portGain = other.m_portGain;
  m_starboardGain = other.m_starboardGain;
  m_sensorAltitude = other.m_sensorAltitude;
  m_pingTime = other.m_pingTime;
  return *this;
}
