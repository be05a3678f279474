#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scan/scan_line.h"
#include "scan/scan_samples.h"

// An ordered set of scan lines (index 0 = first ping) with summary values. The set owns its lines.
class CScanSet {
 public:
  CScanSet() = default;
  CScanSet(const CScanSet&) = delete;
  CScanSet& operator=(const CScanSet&) = delete;

  int LineCount() const { return static_cast<int>(m_lines.size()); }
  // Line i, or nullptr for an index outside the set (readers skip missing lines).
  CScanLine* Line(int i) const;
  // The samples of line i, pinned while the handle lives; false for a missing line or samples that
  // could not be read. Safe to call from several threads at once.
  ScanSamples Samples(int index) const;

  void Append(std::unique_ptr<CScanLine> line);
  // Deletes every line in index order; the summary values stay as they are.
  void Clear();
  // Takes over every line of source in order; source ends up empty, nothing is deleted.
  void MoveLinesFrom(CScanSet& source);

  std::vector<std::unique_ptr<CScanLine>> m_lines;
  double m_maxSwathWidth = 0.0;  // metres: widest (port + starboard count) x spacing
  double m_trackLength = 0.0;    // metres, approximate
  int32_t m_maxSampleCount = 0;  // widest port + starboard count
};
