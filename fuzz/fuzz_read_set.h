#pragma once

#include <cstddef>
#include <cstdint>

#include "scan/import_scan.h"
#include "scan/scan_set.h"

// What the import does to a set a reader filled (preparation, summary), then every line's samples read
// back through the set, as the views read them: each must come whole.
inline volatile unsigned g_sampleSink;  // keeps the sample reads from being optimised away

inline void PrepareAndReadBack(CScanSet& set) {
  PrepareLines(set);
  ComputeScanSummary(set);
  unsigned sum = 0;
  for (int i = 0; i < set.LineCount(); ++i) {
    const ScanSamples samples = set.Samples(i);
    const CScanLine& line = *set.Line(i);
    if (!samples || samples.Port().size() != static_cast<size_t>(line.m_port.count) ||
        samples.Starboard().size() != static_cast<size_t>(line.m_starboard.count))
      __builtin_trap();
    for (uint8_t v : samples.Port()) sum += v;
    for (uint8_t v : samples.Starboard()) sum += v;
  }
  g_sampleSink = sum;
}
