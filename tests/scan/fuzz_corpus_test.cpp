// Every input the fuzzers kept (seeds and past findings) must still read without a fault.
// Under the sanitizer build this is where an old crash would show up again.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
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
    if (!file.OpenHeader(path.string())) continue;
    CScanLine line;
    line.m_port.count = file.PortPresent() ? file.SamplesPerChannel() : 0;
    line.m_starboard.count = file.StarboardPresent() ? file.SamplesPerChannel() : 0;
    std::vector<uint8_t> row(static_cast<size_t>(line.m_port.count + line.m_starboard.count));
    const int read = file.StreamRecords([&](int, const uint8_t* record) {
      const std::span<const uint8_t> port(record + CScanFile::kNavigationSize,
                                          static_cast<size_t>(line.m_port.count));
      const std::span<const uint8_t> starboard(port.data() + port.size(),
                                               static_cast<size_t>(line.m_starboard.count));
      RenderLineRow(line, port, starboard, row.data());
      return true;
    });
    EXPECT_EQ(read, file.LineCount());  // every counted record is complete
  }
}
