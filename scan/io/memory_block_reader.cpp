#include "scan/io/memory_block_reader.h"

#include <algorithm>

namespace {

// A line made with a count and no storage (a test's navigation-only line) reads as zeros.
void CopyChannel(const SampleBuffer& channel, uint8_t* out) {
  const int32_t count = std::max(channel.count, 0);
  const int32_t held = channel.begin() ? std::min(count, channel.capacity) : 0;
  if (held > 0) std::copy_n(channel.begin(), held, out);
  std::fill(out + held, out + count, uint8_t{0});
}

}  // namespace

void CMemoryBlockReader::Add(CScanLine& line) {
  Samples& samples = m_samples.emplace_back();
  samples.port = std::move(line.m_port);
  samples.starboard = std::move(line.m_starboard);
  // The moved-from buffers keep no storage; the line keeps only what it says about its samples.
  line.m_port = SampleBuffer{0, samples.port.count, nullptr};
  line.m_starboard = SampleBuffer{0, samples.starboard.count, nullptr};
}

bool CMemoryBlockReader::ReadBlock(int b, SampleBlock& block) {
  if (b < 0 || static_cast<size_t>(b) >= m_samples.size()) return false;
  const Samples& samples = m_samples[static_cast<size_t>(b)];
  const auto port = static_cast<uint32_t>(std::max(samples.port.count, 0));
  const auto starboard = static_cast<uint32_t>(std::max(samples.starboard.count, 0));
  uint8_t* bytes = block.Reserve(std::max<size_t>(size_t{port} + starboard, 1));
  CopyChannel(samples.port, bytes);
  CopyChannel(samples.starboard, bytes + port);
  block.lines.assign(1, {0, port, port, starboard});
  return true;
}
