#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "fuzz_read_set.h"
#include "scan/io/xtf_reader.h"

// Reads the input as an XTF file and prepares and summarises each set as the import would, then reads
// every line's samples through the set, as the views do; each must come whole. Inputs of odd length
// also go through the early frequency choice, which empties one set part-way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".xtf");
  if (path.empty()) return 0;
  CScanSet low;
  CScanSet high;
  XtfReadOptions options;
  if (size % 2 == 1) options.chooseLowFrequency = [size] { return size % 4 == 1; };
  ReadXtfFile(path, low, high, options);
  for (CScanSet* set : {&low, &high}) PrepareAndReadBack(*set);
  return 0;
}
