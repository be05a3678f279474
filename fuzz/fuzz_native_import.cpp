#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input_file.h"
#include "scan/import_scan.h"
#include "scan/io/sample_cache.h"
#include "scan/io/scan_file.h"
#include "scan/scan_set.h"

// Imports the input as a native recording, whose samples stay in the file, and reads every line's
// samples back through the block cache: in order, then backwards with the cache bound at nothing and
// two handles pinned at once, so blocks are evicted and read again. The file does not change, so
// every line must read, with the counts the import gave it and the very bytes of its record.
namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The input is the file: record i starts right after the header, its samples after its navigation.
void CheckLine(const CScanSet& set, const uint8_t* data, size_t size, const CScanFile& file, int i,
               const ScanSamples& samples) {
  Check(static_cast<bool>(samples));
  const CScanLine& line = *set.Line(i);
  Check(samples.Port().size() == static_cast<size_t>(line.m_port.count));
  Check(samples.Starboard().size() == static_cast<size_t>(line.m_starboard.count));
  const size_t record =
      CScanFile::kHeaderSize + static_cast<size_t>(i) * static_cast<size_t>(file.RecordSize());
  Check(record + static_cast<size_t>(file.RecordSize()) <= size);
  const uint8_t* port = data + record + CScanFile::kNavigationSize;
  Check(samples.Port().empty() || std::memcmp(samples.Port().data(), port, samples.Port().size()) == 0);
  Check(samples.Starboard().empty() || std::memcmp(samples.Starboard().data(), port + samples.Port().size(),
                                                   samples.Starboard().size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".qsn");
  if (path.empty()) return 0;
  CScanSet set;
  ImportScan(set, path, {});
  if (set.LineCount() == 0) return 0;
  CScanFile file;
  Check(file.OpenHeader(path));
  Check(file.LineCount() >= set.LineCount());
  for (int i = 0; i < set.LineCount(); ++i) CheckLine(set, data, size, file, i, set.Samples(i));
  if (CSampleCache* cache = set.SampleCache()) {
    cache->SetBound(0);
    for (int i = set.LineCount() - 1; i >= 0; --i) {
      const ScanSamples held = set.Samples(i);
      const ScanSamples other = set.Samples((i * 7) % set.LineCount());
      CheckLine(set, data, size, file, i, held);
      CheckLine(set, data, size, file, (i * 7) % set.LineCount(), other);
    }
    cache->Drop();
  }
  Check(!set.FileChanged());
  Check(!set.Samples(set.LineCount()));
  Check(!set.Samples(-1));
  return 0;
}
