#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "fuzz_read_set.h"
#include "scan/io/jsf_reader.h"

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
  for (CScanSet* set : {&low, &high}) PrepareAndReadBack(*set);
  return 0;
}
