#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scan/chunked_array.h"
#include "scan/scan_line.h"
#include "scan/scan_samples.h"

// An ordered set of scan lines (index 0 = first ping) with summary values. The set owns its lines.
class CLineBlockReader;
class CSampleCache;

// Lines whose samples stay in the recording's file: a line here holds its navigation, spacing, gains
// and sample counts, and no sample storage (its buffers have data == nullptr); the cache reads the
// samples back on demand.
struct FileBackedLines;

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

  void Append(std::unique_ptr<CScanLine> line);

  // Building a set whose samples stay in the file (the import): appends a line without samples, to
  // be filled by the caller with everything but the samples, its counts included.
  CScanLine& AppendFileLine();
  void ReserveFileLines(size_t count);
  // Hands the set the reader of its file; from then on Samples() reads through a cache of `bound`
  // bytes. Lines must only be appended before.
  void AttachSampleReader(std::unique_ptr<CLineBlockReader> reader);
  bool SamplesOnDemand() const { return m_file != nullptr; }
  // The file changed on disk (or came up short) since it was opened: no more samples are read from
  // it; lines already cached are still handed out.
  bool FileChanged() const;
  std::string FileProblem() const;
  // The cache of a set whose samples stay in the file, or none.
  CSampleCache* SampleCache() const;
  // The lines of a set whose samples stay in the file; they keep their place when the set moves.
  const CChunkedArray<CScanLine>* FileLineArray() const;
  // Deletes every line in index order; the summary values stay as they are.
  void Clear();
  // Takes over every line of source in order; source ends up empty, nothing is deleted.
  void MoveLinesFrom(CScanSet& source);

  std::vector<std::unique_ptr<CScanLine>> m_lines;  // lines held in memory with their samples
  double m_maxSwathWidth = 0.0;                     // metres: widest (port + starboard count) x spacing
  double m_trackLength = 0.0;                       // metres, approximate
  int32_t m_maxSampleCount = 0;                     // widest port + starboard count

 private:
  std::unique_ptr<FileBackedLines> m_file;  // set by the import instead of m_lines
};
