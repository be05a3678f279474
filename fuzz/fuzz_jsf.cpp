#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "scan/import_scan.h"
#include "scan/io/jsf_reader.h"

namespace {
volatile unsigned g_sink;  // keeps the sample reads from being optimised away
}  // namespace

// Reads the input as a JSF file and prepares and summarises each set as the import would, then reads
// every line's samples back through the set; each must come whole. Inputs of odd length also go
// through the early frequency choice, which empties one set part-way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".jsf");
  if (path.empty()) return 0;
  CScanSet low;
  CScanSet high;
  JsfReadOptions options;
  if (size % 2 == 1) options.chooseLowFrequency = [size] { return size % 4 == 1; };
  ReadJsfFile(path, low, high, options);
  for (CScanSet* set : {&low, &high}) {
    PrepareLines(*set);
    ComputeScanSummary(*set);
    unsigned sum = 0;
    for (int i = 0; i < set->LineCount(); ++i) {
      const ScanSamples samples = set->Samples(i);
      const CScanLine& line = *set->Line(i);
      if (!samples || samples.Port().size() != static_cast<size_t>(line.m_port.count) ||
          samples.Starboard().size() != static_cast<size_t>(line.m_starboard.count))
        __builtin_trap();
      for (uint8_t v : samples.Port()) sum += v;
      for (uint8_t v : samples.Starboard()) sum += v;
    }
    g_sink = sum;
  }
  return 0;
}
