#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "scan/io/line_block_reader.h"
#include "scan/scan_samples.h"

// Recently used blocks of a recording's samples, within a byte bound. A handed-out ScanSamples pins
// its block so it is never evicted or overwritten while in use; when every block is pinned the bound
// is exceeded rather than a caller refused. Thread-safe; a block is read by one thread while the
// others wanting it wait, and the file is read outside the lock.
class CSampleCache {
 public:
  static constexpr size_t kDefaultBound = size_t{256} << 20;

  explicit CSampleCache(std::unique_ptr<CLineBlockReader> reader, size_t bound = kDefaultBound);
  ~CSampleCache();

  ScanSamples Acquire(int line);
  // Whether line's block is held right now, so that Acquire would not read it.
  bool Holds(int line) const;
  // Lines first .. first + count - 1 read into `run` past the cache, which neither keeps nor evicts
  // anything for them (CLineBlockReader::ReadLines); false once the file has changed.
  bool ReadLines(int first, int count, SampleBlock& run);
  // Releases every block not pinned (a benchmark's cold start, a test's eviction).
  void Drop();
  void SetBound(size_t bound);
  // Bytes held by cached blocks right now.
  size_t HeldBytes() const;
  // Blocks read from the file so far.
  uint64_t BlockReads() const;
  const CLineBlockReader& Reader() const { return *m_reader; }

 private:
  friend class ScanSamples;
  struct Slot {
    int block = -1;
    int pins = 0;
    bool loading = false;
    int newer = -1;  // neighbours in the list of unpinned blocks, most recently used first
    int older = -1;
    SampleBlock data;
  };

  void Unpin(int slot);
  void LinkFront(int slot);
  void Unlink(int slot);
  int TakeSlot();
  void EvictDownTo(size_t bytes);
  void Free(int slot);
  ScanSamples Handle(int slot, int indexInBlock);

  std::unique_ptr<CLineBlockReader> m_reader;
  size_t m_bound;
  mutable std::mutex m_mutex;
  std::condition_variable m_loaded;
  std::vector<std::unique_ptr<Slot>> m_slots;  // a slot stays put while a reader fills it unlocked
  std::vector<int> m_freeSlots;
  std::unordered_map<int, int> m_slotOfBlock;
  int m_newest = -1;  // unpinned blocks: m_newest .. m_oldest
  int m_oldest = -1;
  size_t m_held = 0;
  size_t m_largestBlock = 0;  // what the next block is expected to need
  uint64_t m_reads = 0;
};
