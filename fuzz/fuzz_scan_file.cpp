#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "scan/io/scan_file.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".qsn");
  if (path.empty()) return 0;
  CScanFile file;
  if (!file.Open(path)) return 0;
  CScanLine line;
  std::vector<uint8_t> row;
  for (int i = 0; i < file.LineCount(); ++i) {
    if (!file.ReadLine(line, i)) break;
    row.resize(static_cast<size_t>(RowWidth(line)));
    RenderLineRow(line, row.data());
  }
  return 0;
}
