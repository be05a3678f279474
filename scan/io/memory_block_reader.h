#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scan/chunked_array.h"
#include "scan/io/line_block_reader.h"
#include "scan/scan_line.h"

// The samples of a set built in memory (tests, synthesised recordings), handed to the set's cache as
// a file's would be. One line per block: there is no read to save, and a line appended later never
// finds a stale block of its neighbours in the cache.
class CMemoryBlockReader final : public CLineBlockReader {
 public:
  // Takes the samples out of the line's buffers; the line keeps its counts.
  void Add(CScanLine& line);

  int LinesPerBlock() const override { return 1; }
  bool ReadBlock(int b, SampleBlock& block) override;
  bool Changed() const override { return false; }
  std::string Problem() const override { return {}; }

 private:
  struct Samples {
    SampleBuffer port;
    SampleBuffer starboard;
  };
  CChunkedArray<Samples> m_samples;
};
