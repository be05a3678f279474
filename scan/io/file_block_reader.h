#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "scan/chunked_array.h"
#include "scan/io/line_block_reader.h"
#include "scan/io/sample_file.h"
#include "scan/scan_line.h"

// What every format's reader shares when it reads an imported recording's samples back: the file as
// the import found it, how many lines a block takes, and how a line that is no longer what the import
// saw stops all further reading.
class CFileBlockReader : public CLineBlockReader {
 public:
  static constexpr size_t kBlockBytes = size_t{256} << 10;  // what one block of lines should roughly take
  static constexpr int kMaxLinesPerBlock = 4096;

  // `lines` are the set's line records, which stay put when the set moves; `bytesPerLine` is what a
  // line takes in the file on average, which sizes the blocks.
  CFileBlockReader(std::unique_ptr<CSampleFile> file, const CChunkedArray<CScanLine>& lines,
                   uint64_t bytesPerLine);

  int LinesPerBlock() const override { return m_linesPerBlock; }
  // A block is its run of lines: each format reads runs of any length.
  bool ReadBlock(int b, SampleBlock& block) final;
  bool ReadLines(int64_t first, int count, SampleBlock& block) final;
  bool Changed() const override { return m_file->Changed(); }
  std::string Problem() const override { return m_file->Problem(); }

 protected:
  // Lines first .. first + count - 1, all in the set and count > 0, into `block`.
  virtual bool ReadRun(int64_t first, int count, SampleBlock& block) = 0;
  const CScanLine& Record(int64_t i) const { return m_lines[static_cast<size_t>(i)]; }
  CSampleFile& File() { return *m_file; }
  // Bit for bit: a NaN read twice from the same bytes is the same NaN.
  static bool SameNavigation(const ScanNavigation& a, const ScanNavigation& b);
  // Stops all further reading because line `line` is not what the import saw; false, for returning.
  bool NotAsImported(int64_t line);

 private:
  std::unique_ptr<CSampleFile> m_file;
  const CChunkedArray<CScanLine>& m_lines;
  int m_linesPerBlock;
};
