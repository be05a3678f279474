#include "scan/io/file_block_reader.h"

#include <algorithm>
#include <cstring>

CFileBlockReader::CFileBlockReader(std::unique_ptr<CSampleFile> file, const CChunkedArray<CScanLine>& lines,
                                   uint64_t bytesPerLine)
    : m_file(std::move(file)),
      m_lines(lines),
      m_linesPerBlock(static_cast<int>(
          std::clamp<uint64_t>(kBlockBytes / std::max<uint64_t>(bytesPerLine, 1), 1, kMaxLinesPerBlock))) {}

int CFileBlockReader::BlockLines(int b, int64_t& first) const {
  first = int64_t{b} * m_linesPerBlock;
  return static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(m_lines.size()) - first, 0, m_linesPerBlock));
}

bool CFileBlockReader::SameNavigation(const ScanNavigation& a, const ScanNavigation& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool CFileBlockReader::NotAsImported(int64_t line) {
  m_file->MarkChanged(m_file->Path() + " changed on disk: line " + std::to_string(line) +
                      " is not what was read when it was opened");
  return false;
}
