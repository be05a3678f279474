#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "fuzz_read_set.h"
#include "scan/io/lowrance_reader.h"

// Reads the input as a Lowrance log, prepares and summarises the set as the import would, then reads
// every line's samples back through the set; each must come whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".sl2");
  if (path.empty()) return 0;
  CScanSet set;
  ReadLowranceFile(path, set);
  PrepareAndReadBack(set);
  return 0;
}
