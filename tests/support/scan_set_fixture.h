#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "scan/scan_set.h"

// A set of `count` lines of `port` + `starboard` samples at 0.1 m, each line and column with its own
// value so that a shifted or stale row shows; line i lies 1e-6 rad north of line i - 1.
inline std::unique_ptr<CScanSet> MakeScanSet(int count, int port, int starboard, float spacing = 0.1f) {
  auto set = std::make_unique<CScanSet>();
  for (int i = 0; i < count; ++i) {
    auto line = std::make_unique<CScanLine>();
    line->m_port.Resize(port);
    line->m_starboard.Resize(starboard);
    for (int j = 0; j < port; ++j) line->m_port.begin()[j] = static_cast<uint8_t>(20 + (i * 7 + j * 3) % 200);
    for (int j = 0; j < starboard; ++j)
      line->m_starboard.begin()[j] = static_cast<uint8_t>(20 + (i * 11 + j * 5) % 200);
    line->m_nav = {0.5 + i * 1e-6, 0.2, 2.0f, 0.0f};
    line->m_sampleSpacing = spacing;
    set->m_maxSampleCount = std::max(set->m_maxSampleCount, port + starboard);
    set->Append(std::move(line));
  }
  return set;
}
