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
// every line must read, with the counts the import gave it and the same bytes CScanFile reads.
namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckLine(const CScanSet& set, CScanFile& file, int i, const ScanSamples& samples) {
  Check(static_cast<bool>(samples));
  const CScanLine& line = *set.Line(i);
  Check(samples.Port().size() == static_cast<size_t>(line.m_port.count));
  Check(samples.Starboard().size() == static_cast<size_t>(line.m_starboard.count));
  CScanLine direct;
  if (!file.ReadLine(direct, i)) return;
  Check(direct.m_port.count == line.m_port.count && direct.m_starboard.count == line.m_starboard.count);
  Check(samples.Port().empty() ||
        std::memcmp(samples.Port().data(), direct.m_port.begin(), samples.Port().size()) == 0);
  Check(samples.Starboard().empty() ||
        std::memcmp(samples.Starboard().data(), direct.m_starboard.begin(), samples.Starboard().size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput(data, size, ".qsn");
  if (path.empty()) return 0;
  CScanSet set;
  ImportScan(set, path, {});
  if (set.LineCount() == 0) return 0;
  CScanFile file;
  Check(file.Open(path));
  Check(file.LineCount() >= set.LineCount());
  for (int i = 0; i < set.LineCount(); ++i) CheckLine(set, file, i, set.Samples(i));
  if (CSampleCache* cache = set.SampleCache()) {
    cache->SetBound(0);
    for (int i = set.LineCount() - 1; i >= 0; --i) {
      const ScanSamples held = set.Samples(i);
      const ScanSamples other = set.Samples((i * 7) % set.LineCount());
      CheckLine(set, file, i, held);
      CheckLine(set, file, (i * 7) % set.LineCount(), other);
    }
    cache->Drop();
  }
  Check(!set.FileChanged());
  Check(!set.Samples(set.LineCount()));
  Check(!set.Samples(-1));
  return 0;
}
