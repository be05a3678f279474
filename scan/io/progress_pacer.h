#pragma once

#include <algorithm>
#include <cstdint>

#include "scan/read_progress.h"

// Asks a reader's progress callback about 200 times over a file rather than at every record: a call
// costs a user interface a repaint. True while the read may go on.
class CProgressPacer {
 public:
  bool KeepGoing(const ReadProgress& progress, uint64_t position, uint64_t fileLength) {
    if (!progress || position < m_next) return true;
    const uint64_t length = std::max<uint64_t>(fileLength, 1);
    m_next = position + std::max<uint64_t>(length / kReports, 1);
    return progress(std::min(1.0, static_cast<double>(position) / static_cast<double>(length)));
  }

 private:
  static constexpr uint64_t kReports = 200;
  uint64_t m_next = 0;
};
