/*
 * Opens the input as a native recording's header and streams every record through the row
 * renderer. One CScanLine and one row buffer, sized by RowWidth, are reused for all records. Each
 * record is read as navigation, then the port samples, then the starboard samples. The callback
 * returns true, so streaming goes on to the last record.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_input_file.h"
#include "scan/io/scan_file.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".qsn");
  if (path.empty()) return 0;
  CScanFile file;
  if (!file.OpenHeader(path)) return 0;
  CScanLine line;
  // An absent channel gets a count of 0, so its span is empty and the starboard span starts right
  // after the navigation.
  line.m_port.count = file.PortPresent() ? file.SamplesPerChannel() : 0;
  line.m_starboard.count = file.StarboardPresent() ? file.SamplesPerChannel() : 0;
  std::vector<uint8_t> row(static_cast<size_t>(RowWidth(line)));
  file.StreamRecords([&](int, const uint8_t* record) {
    line.m_nav = CScanFile::RecordNavigation(record);
    const std::span<const uint8_t> port(record + CScanFile::kNavigationSize,
                                        static_cast<size_t>(line.m_port.count));
    const std::span<const uint8_t> starboard(port.data() + port.size(),
                                             static_cast<size_t>(line.m_starboard.count));
    RenderLineRow(line, port, starboard, row.data());
    return true;
  });
  return 0;
}
