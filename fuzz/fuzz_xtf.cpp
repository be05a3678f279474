#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "scan/import_scan.h"
#include "scan/xtf_reader.h"

// Reads the input as an XTF file, both frequencies kept, then prepares and summarises each set as
// the import would.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".xtf");
  if (path.empty()) return 0;
  CScanSet low;
  CScanSet high;
  ReadXtfFile(path, low, high);
  for (CScanSet* set : {&low, &high}) {
    PrepareLines(*set);
    ComputeScanSummary(*set);
  }
  return 0;
}
