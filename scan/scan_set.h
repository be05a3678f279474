#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scan/chunked_array.h"
#include "scan/scan_line.h"
#include "scan/scan_samples.h"

class CLineBlockReader;
class CMemoryBlockReader;
class CSampleCache;

// An ordered set of scan lines (index 0 = first ping) with summary values. The set keeps one record
// per line (navigation, spacing, gains and sample counts; no sample storage: its buffers have
// data == nullptr) and hands the samples out through a cache in front of a block reader: the
// recording's file for an imported set, memory for a set built in memory.
class CScanSet {
 public:
  CScanSet();
  ~CScanSet();
  CScanSet(const CScanSet&) = delete;
  CScanSet& operator=(const CScanSet&) = delete;

  int LineCount() const;
  // Line i, or nullptr for an index outside the set (readers skip missing lines).
  CScanLine* Line(int i) const;
  // The samples of line i, pinned while the handle lives; false for a missing line or samples that
  // could not be read. Safe to call from several threads at once.
  ScanSamples Samples(int index) const;

  // Building a set in memory: the line's samples move into the set's own store, and the line joins
  // the records. Not for a set that reads its samples from a file.
  void Append(std::unique_ptr<CScanLine> line);

  // Building a set whose samples stay in a file (the readers): a record without samples, to be filled
  // by the caller with everything but the samples, its counts included.
  CScanLine& AppendRecord();
  void ReserveRecords(size_t count);
  // Hands the set the reader of its file; from then on Samples() reads through it. Records must only
  // be appended before.
  void AttachSampleReader(std::unique_ptr<CLineBlockReader> reader);
  // The file changed on disk (or came up short) since it was opened: no more samples are read from
  // it; lines already cached are still handed out.
  bool FileChanged() const;
  std::string FileProblem() const;
  // The cache in front of the set's samples, or none for a set without lines.
  CSampleCache* SampleCache() const;
  // The line records; they keep their place when the set moves, so a block reader may hold on to them.
  const CChunkedArray<CScanLine>& Records() const;
  // Drops every line and its samples; the summary values stay as they are.
  void Clear();
  // Takes over every line of source in order; source ends up empty.
  void MoveLinesFrom(CScanSet& source);

  double m_maxSwathWidth = 0.0;    // metres: widest (port + starboard count) x spacing
  double m_trackLength = 0.0;      // metres, approximate
  int32_t m_maxSampleCount = 0;    // widest port + starboard count
  int m_linesWithoutGeometry = 0;  // lines left out of the values above: spacing or position not finite

 private:
  struct Storage;
  Storage& Store();

  std::unique_ptr<Storage> m_storage;  // on the heap, so its records stay put when the set moves
};
