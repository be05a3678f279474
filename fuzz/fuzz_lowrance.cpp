#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "scan/import_scan.h"
#include "scan/io/lowrance_reader.h"

namespace {
volatile unsigned g_sink;  // keeps the sample reads from being optimised away
}  // namespace

// Reads the input as a Lowrance log, prepares and summarises the set as the import would, then reads
// every line's samples back through the set; each must come whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".sl2");
  if (path.empty()) return 0;
  CScanSet set;
  ReadLowranceFile(path, set);
  PrepareLines(set);
  ComputeScanSummary(set);
  unsigned sum = 0;
  for (int i = 0; i < set.LineCount(); ++i) {
    const ScanSamples samples = set.Samples(i);
    const CScanLine& line = *set.Line(i);
    if (!samples || samples.Port().size() != static_cast<size_t>(line.m_port.count) ||
        samples.Starboard().size() != static_cast<size_t>(line.m_starboard.count))
      __builtin_trap();
    for (uint8_t v : samples.Port()) sum += v;
    for (uint8_t v : samples.Starboard()) sum += v;
  }
  g_sink = sum;
  return 0;
}
