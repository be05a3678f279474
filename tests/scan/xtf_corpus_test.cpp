#include <gtest/gtest.h>

#include <filesystem>

#include "scan/import_scan.h"
#include "scan/io/xtf_reader.h"

// Every input the fuzzer kept (seeds and the findings that once broke the reader) must still read
// to a consistent set: equal channel counts where both channels exist and a summary that covers
// every line.
TEST(XtfFuzzCorpus, EveryInputReadsToAConsistentSet) {
  const std::filesystem::path corpus = QZ_XTF_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++inputs;
    CScanSet low, high;
    const XtfReadResult result = ReadXtfFile(entry.path().string(), low, high);
    EXPECT_TRUE(result.error.empty()) << result.error;
    for (CScanSet* set : {&low, &high}) {
      PrepareLines(*set);
      ComputeScanSummary(*set);
      for (int i = 0; i < set->LineCount(); ++i) {
        const CScanLine& line = *set->Line(i);
        const bool both = line.m_port.count > 0 && line.m_starboard.count > 0;
        ASSERT_TRUE(!both || line.m_port.count == line.m_starboard.count) << "line " << i;
        ASSERT_GT(line.m_port.count + line.m_starboard.count, 0) << "line " << i;
        ASSERT_GE(set->m_maxSampleCount, line.m_port.count + line.m_starboard.count) << "line " << i;
      }
    }
  }
  EXPECT_GE(inputs, 5);
}
