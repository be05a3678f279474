/*
 * Keeps the line records and the sample cache together in one heap store, created on first write
 * and dropped or handed over whole. A set built in memory gets a cache over a memory block reader
 * on its first Append, and each appended line's samples go into that reader. A set read from a
 * file appends bare records and then swaps in a cache over the file's reader. Without a store
 * every query answers as for an empty set.
 */
#include "scan/scan_set.h"

#include "scan/io/memory_block_reader.h"
#include "scan/io/sample_cache.h"

struct CScanSet::Storage {
  CChunkedArray<CScanLine> records;
  std::unique_ptr<CSampleCache> cache;
  CMemoryBlockReader* memory = nullptr;  // the cache's reader while the set is built in memory
};

CScanSet::CScanSet() = default;

CScanSet::~CScanSet() = default;

CScanSet::Storage& CScanSet::Store() {
  if (!m_storage) m_storage = std::make_unique<Storage>();
  return *m_storage;
}

int CScanSet::LineCount() const { return m_storage ? static_cast<int>(m_storage->records.size()) : 0; }

CScanLine* CScanSet::Line(int i) const {
  if (i < 0 || i >= LineCount()) return nullptr;
  return &m_storage->records[static_cast<size_t>(i)];
}

ScanSamples CScanSet::Samples(int index) const {
  // Without a cache no samples have a source yet, so an empty handle comes back, as for a missing
  // index.
  if (index < 0 || index >= LineCount() || !m_storage->cache) return {};
  return m_storage->cache->Acquire(index);
}

void CScanSet::Append(std::unique_ptr<CScanLine> line) {
  Storage& store = Store();
  if (!store.cache) {
    auto memory = std::make_unique<CMemoryBlockReader>();
    store.memory = memory.get();
    store.cache = std::make_unique<CSampleCache>(std::move(memory));
  }
  // After AttachSampleReader, memory is null and the line is dropped without joining the records.
  if (!store.memory) return;  // samples of this set come from a file
  store.memory->Add(*line);
  store.records.emplace_back() = std::move(*line);
}

CScanLine& CScanSet::AppendRecord() { return Store().records.emplace_back(); }

void CScanSet::ReserveRecords(size_t count) { Store().records.reserve(count); }

void CScanSet::AttachSampleReader(std::unique_ptr<CLineBlockReader> reader) {
  Storage& store = Store();
  store.memory = nullptr;
  store.cache = std::make_unique<CSampleCache>(std::move(reader));
}

bool CScanSet::FileChanged() const {
  return m_storage && m_storage->cache && m_storage->cache->Reader().Changed();
}

std::string CScanSet::FileProblem() const {
  return m_storage && m_storage->cache ? m_storage->cache->Reader().Problem() : std::string();
}

CSampleCache* CScanSet::SampleCache() const { return m_storage ? m_storage->cache.get() : nullptr; }

const CChunkedArray<CScanLine>& CScanSet::Records() const {
  static const CChunkedArray<CScanLine> kNone;
  return m_storage ? m_storage->records : kNone;
}

void CScanSet::Clear() { m_storage.reset(); }

void CScanSet::MoveLinesFrom(CScanSet& source) {
  if (&source == this) return;
  // The store, records and cache included, changes owner without copying; source's summary fields
  // stay as they are.
  m_storage = std::move(source.m_storage);
}
