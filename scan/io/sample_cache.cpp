/*
 * Implements a byte-bounded block cache. Acquire maps a line to its block and returns a pinned
 * handle when the block is present; otherwise it reads the block through the CLineBlockReader with
 * the mutex released. When the last handle on a block goes, Unpin puts its slot at the newest end
 * of a doubly linked list of unpinned slots. EvictDownTo frees slots from the oldest end until the
 * held bytes fit. m_slotOfBlock maps block numbers to slots, and freed slots are reused through
 * m_freeSlots.
 */
#include "scan/io/sample_cache.h"

#include <algorithm>
#include <cstdint>

// Only grows the buffer: a big enough one is kept, and its contents are never preserved. The old
// buffer is released before the new one is allocated so both are not held at once.
uint8_t* SampleBlock::Reserve(size_t n) {
  if (n > capacity) {
    bytes.reset();
    bytes = std::make_unique_for_overwrite<uint8_t[]>(n);
    capacity = n;
  }
  return bytes.get();
}

bool CLineBlockReader::ReadLines(int64_t first, int count, SampleBlock& block) {
  const int perBlock = LinesPerBlock();
  if (first < 0 || count <= 0 || perBlock <= 0) return false;
  SampleBlock source;
  std::vector<uint8_t> bytes;
  block.lines.clear();
  const int64_t end = first + count;
  for (int64_t line = first; line < end;) {
    const int64_t b = line / perBlock;
    if (b > INT32_MAX || !ReadBlock(static_cast<int>(b), source)) return false;
    for (; line < end && line / perBlock == b; ++line) {
      const auto index = static_cast<size_t>(line - b * perBlock);
      // A block holding fewer lines than asked, as at the end of a file, fails the whole run.
      if (index >= source.lines.size()) return false;
      const SampleBlock::LineSpan& span = source.lines[index];
      const auto at = static_cast<uint32_t>(bytes.size());
      block.lines.push_back({at, at + span.portCount, span.portCount, span.starboardCount});
      const uint8_t* from = source.bytes.get();
      bytes.insert(bytes.end(), from + span.port, from + span.port + span.portCount);
      bytes.insert(bytes.end(), from + span.starboard, from + span.starboard + span.starboardCount);
    }
  }
  // At least one byte is reserved so the block's pointer exists even when every line is empty and
  // the block had no buffer yet.
  std::copy(bytes.begin(), bytes.end(), block.Reserve(std::max<size_t>(bytes.size(), 1)));
  return true;
}

CSampleCache::CSampleCache(std::unique_ptr<CLineBlockReader> reader, size_t bound)
    : m_reader(std::move(reader)), m_bound(bound) {}

CSampleCache::~CSampleCache() = default;

ScanSamples CSampleCache::Acquire(int line) {
  const int perBlock = m_reader->LinesPerBlock();
  if (line < 0 || perBlock <= 0) return {};
  const int block = line / perBlock;
  const int indexInBlock = line % perBlock;
  std::unique_lock<std::mutex> lock(m_mutex);
  // Waiting releases the lock, so the map is searched again after each wake; a failed load removes
  // its entry and this thread then reads the block itself.
  for (;;) {
    const auto found = m_slotOfBlock.find(block);
    if (found == m_slotOfBlock.end()) break;
    Slot& slot = *m_slots[static_cast<size_t>(found->second)];
    if (!slot.loading) {
      // A block going from 0 to 1 pin is on the unpinned list and must leave it, or eviction could
      // free it while in use.
      if (slot.pins++ == 0) Unlink(found->second);
      return Handle(found->second, indexInBlock);
    }
    m_loaded.wait(lock);  // another thread is reading this block; take its result
  }
  // Once the file has changed, nothing new is read, though blocks already cached are still served
  // above.
  if (m_reader->Changed()) return {};

  // Room is made ahead of the read for a block as large as the largest seen. Example: a 256 MiB
  // bound and a 4 MiB largest block evict down to 252 MiB; a block larger than the bound evicts
  // every unpinned block.
  EvictDownTo(m_bound > m_largestBlock ? m_bound - m_largestBlock : 0);
  const int s = TakeSlot();
  Slot& slot = *m_slots[static_cast<size_t>(s)];
  slot.block = block;
  slot.pins = 1;
  slot.loading = true;
  // Registering the loading slot before unlocking makes other threads wait for this read instead
  // of reading the same block again.
  m_slotOfBlock[block] = s;
  // m_held grows only by what the read adds to this slot's buffer.
  const size_t before = slot.data.capacity;
  lock.unlock();
  const bool ok = m_reader->ReadBlock(block, slot.data);
  lock.lock();
  m_held += slot.data.capacity - before;
  m_largestBlock = std::max(m_largestBlock, slot.data.capacity);
  ++m_reads;
  slot.loading = false;
  // Waiters are woken whether the read succeeded or not.
  m_loaded.notify_all();
  if (!ok || indexInBlock >= static_cast<int>(slot.data.lines.size())) {
    m_slotOfBlock.erase(block);
    slot.pins = 0;
    Free(s);
    return {};
  }
  return Handle(s, indexInBlock);
}

bool CSampleCache::Holds(int line) const {
  const int perBlock = m_reader->LinesPerBlock();
  if (line < 0 || perBlock <= 0) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_slotOfBlock.find(line / perBlock);
  return found != m_slotOfBlock.end() && !m_slots[static_cast<size_t>(found->second)]->loading;
}

bool CSampleCache::ReadLines(int first, int count, SampleBlock& run) {
  // The reader may be read from several threads at once, so this needs no lock.
  return !m_reader->Changed() && m_reader->ReadLines(first, count, run);
}

// The spans point into the slot's buffer; they stay valid because the slot is pinned and m_slots
// holds each Slot by pointer, so growing the vector never moves it.
ScanSamples CSampleCache::Handle(int slot, int indexInBlock) {
  const SampleBlock& data = m_slots[static_cast<size_t>(slot)]->data;
  const SampleBlock::LineSpan& span = data.lines[static_cast<size_t>(indexInBlock)];
  ScanSamples samples({data.bytes.get() + span.port, span.portCount},
                      {data.bytes.get() + span.starboard, span.starboardCount});
  samples.m_cache = this;
  samples.m_slot = slot;
  return samples;
}

// Called when a ScanSamples is released. The last release makes the block the most recently used,
// so eviction against the bound takes older blocks first.
void CSampleCache::Unpin(int slot) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Slot& s = *m_slots[static_cast<size_t>(slot)];
  if (--s.pins == 0) {
    LinkFront(slot);
    EvictDownTo(m_bound);
  }
}

void CSampleCache::LinkFront(int slot) {
  Slot& s = *m_slots[static_cast<size_t>(slot)];
  s.newer = -1;
  s.older = m_newest;
  if (m_newest >= 0) m_slots[static_cast<size_t>(m_newest)]->newer = slot;
  m_newest = slot;
  if (m_oldest < 0) m_oldest = slot;
}

void CSampleCache::Unlink(int slot) {
  Slot& s = *m_slots[static_cast<size_t>(slot)];
  if (s.newer >= 0)
    m_slots[static_cast<size_t>(s.newer)]->older = s.older;
  else
    m_newest = s.older;
  if (s.older >= 0)
    m_slots[static_cast<size_t>(s.older)]->newer = s.newer;
  else
    m_oldest = s.newer;
  s.newer = s.older = -1;
}

// Only unpinned slots are on the list, so pinned blocks survive even when m_held stays above the
// target.
void CSampleCache::EvictDownTo(size_t bytes) {
  while (m_held > bytes && m_oldest >= 0) {
    const int victim = m_oldest;
    Unlink(victim);
    m_slotOfBlock.erase(m_slots[static_cast<size_t>(victim)]->block);
    Free(victim);
  }
}

// Callers remove the slot from the unpinned list first, or never put it there, as with the failed
// load in Acquire.
void CSampleCache::Free(int slot) {
  Slot& s = *m_slots[static_cast<size_t>(slot)];
  m_held -= s.data.capacity;
  s.data = SampleBlock{};
  s.block = -1;
  m_freeSlots.push_back(slot);
}

// Slot numbers stay stable for as long as the cache lives, which the map and the handles rely on.
int CSampleCache::TakeSlot() {
  if (!m_freeSlots.empty()) {
    const int slot = m_freeSlots.back();
    m_freeSlots.pop_back();
    return slot;
  }
  m_slots.push_back(std::make_unique<Slot>());
  return static_cast<int>(m_slots.size()) - 1;
}

void CSampleCache::Drop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EvictDownTo(0);
}

void CSampleCache::SetBound(size_t bound) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bound = bound;
  EvictDownTo(m_bound);
}

size_t CSampleCache::HeldBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_held;
}

uint64_t CSampleCache::BlockReads() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reads;
}
