/*
 * Sizes blocks of lines from the average bytes a line takes, and turns block numbers or line runs
 * into bounds-checked calls to the format's ReadRun.
 */
#include "scan/io/file_block_reader.h"

#include <algorithm>
#include <cstring>

CFileBlockReader::CFileBlockReader(std::unique_ptr<CSampleFile> file, const CChunkedArray<CScanLine>& lines,
                                   uint64_t bytesPerLine)
    : m_file(std::move(file)),
      m_lines(lines),
      m_linesPerBlock(static_cast<int>(
          std::clamp<uint64_t>(kBlockBytes / std::max<uint64_t>(bytesPerLine, 1), 1, kMaxLinesPerBlock))) {}

bool CFileBlockReader::ReadBlock(int b, SampleBlock& block) {
  const int64_t first = int64_t{b} * m_linesPerBlock;
  const auto count =
      static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(m_lines.size()) - first, 0, m_linesPerBlock));
  return b >= 0 && count > 0 && ReadRun(first, count, block);
}

bool CFileBlockReader::ReadLines(int64_t first, int count, SampleBlock& block) {
  const auto lines = static_cast<int64_t>(m_lines.size());
  // Tested as first <= lines - count so that first + count cannot overflow.
  return first >= 0 && count > 0 && first <= lines - count && ReadRun(first, count, block);
}

bool CFileBlockReader::SameNavigation(const ScanNavigation& a, const ScanNavigation& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool CFileBlockReader::NotAsImported(int64_t line) {
  m_file->MarkChanged(m_file->Path() + " changed on disk: line " + std::to_string(line) +
                      " is not what was read when it was opened");
  return false;
}
