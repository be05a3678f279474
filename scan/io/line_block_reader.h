#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The samples of a block of consecutive lines as read back from where a set keeps them.
struct SampleBlock {
  struct LineSpan {
    uint32_t port = 0;  // offsets into bytes
    uint32_t starboard = 0;
    uint32_t portCount = 0;
    uint32_t starboardCount = 0;
  };
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  std::vector<LineSpan> lines;

  // Room for n bytes; the contents are not kept when the storage grows.
  uint8_t* Reserve(size_t n);
};

// Where a set's samples come from, a block of consecutive lines at a time: the recording's file for an
// imported set (one positioned read per block: a system call costs as much as copying many kilobytes,
// so lines are never fetched one at a time), memory for a set built in memory.
class CLineBlockReader {
 public:
  virtual ~CLineBlockReader() = default;
  virtual int LinesPerBlock() const = 0;
  // Fills `block` with the lines of block b exactly as the import saw them; false when the file no
  // longer holds them.
  virtual bool ReadBlock(int b, SampleBlock& block) = 0;
  // Fills `block` with lines first .. first + count - 1 alone (block.lines[0] is line `first`), bytes
  // as ReadBlock gives them: for a pass that wants short runs of lines spread over a recording and
  // would otherwise read, and copy, the whole block around each. False when any of them cannot be read
  // or is not in the set. This one reads their blocks; a file's reader reads just the lines.
  virtual bool ReadLines(int64_t first, int count, SampleBlock& block);
  virtual bool Changed() const = 0;
  virtual std::string Problem() const = 0;
};
