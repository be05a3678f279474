// Runs one fuzz target on every input kept in its corpus. A target signals a broken invariant by
// trapping, so a fault shows up here as a crashed test, and under the sanitizer build as a report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int QzFuzzTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int QzFuzzInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

TEST(QZ_FUZZ_SUITE, EveryKeptInputRunsToTheEnd) {
  const fs::path dir = QZ_FUZZ_CORPUS;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty()) << "no corpus for " << QZ_FUZZ_TARGET;

  if (QzFuzzInitialize) {
    // Kept for the whole run: a QApplication made by the target holds on to them.
    static int argc = 1;
    static char name[] = "corpus_replay";
    static char* args[] = {name, nullptr};
    static char** argv = args;
    QzFuzzInitialize(&argc, &argv);
  }
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::ifstream in(input, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(QzFuzzTestOneInput(bytes.data(), bytes.size()), 0);
  }
}
