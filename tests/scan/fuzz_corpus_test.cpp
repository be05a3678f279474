// Every input the fuzzers kept (seeds and past findings) must still read without a fault.
// Under the sanitizer build this is where an old crash would show up again.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "scan/io/scan_file.h"
#include "scan/line_gain.h"

namespace fs = std::filesystem;

namespace {
std::vector<fs::path> CorpusFiles(const std::string& target) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(QZ_FUZZ_CORPUS_DIR) / target;
  if (fs::is_directory(dir))
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}
}  // namespace

TEST(FuzzCorpus, NativeScanFilesReadWithoutFault) {
  const auto files = CorpusFiles("scan_file");
  ASSERT_FALSE(files.empty());
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    CScanFile file;
    if (!file.Open(path.string())) continue;
    CScanLine line;
    std::vector<uint8_t> row;
    int read = 0;
    for (int i = 0; i < file.LineCount() && file.ReadLine(line, i); ++i, ++read) {
      row.assign(static_cast<size_t>(line.m_port.count + line.m_starboard.count), 0);
      RenderLineRow(line, row.data());
    }
    EXPECT_EQ(read, file.LineCount());  // every counted record is complete
  }
}
