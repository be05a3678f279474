#include "scan/scan_set.h"

#include "scan/chunked_array.h"
#include "scan/io/sample_cache.h"

struct FileBackedLines {
  CChunkedArray<CScanLine> lines;
  std::unique_ptr<CSampleCache> cache;
};

CScanSet::CScanSet() = default;

CScanSet::~CScanSet() = default;

int CScanSet::LineCount() const { return static_cast<int>(m_file ? m_file->lines.size() : m_lines.size()); }

CScanLine* CScanSet::Line(int i) const {
  if (i < 0 || i >= LineCount()) return nullptr;
  if (m_file) return &m_file->lines[static_cast<size_t>(i)];
  return m_lines[static_cast<size_t>(i)].get();
}

ScanSamples CScanSet::Samples(int index) const {
  const CScanLine* line = Line(index);
  if (!line) return {};
  if (m_file) return m_file->cache ? m_file->cache->Acquire(index) : ScanSamples();
  return ScanSamples({line->m_port.begin(), static_cast<size_t>(line->m_port.count)},
                     {line->m_starboard.begin(), static_cast<size_t>(line->m_starboard.count)});
}

void CScanSet::Append(std::unique_ptr<CScanLine> line) { m_lines.push_back(std::move(line)); }

CScanLine& CScanSet::AppendFileLine() {
  if (!m_file) m_file = std::make_unique<FileBackedLines>();
  return m_file->lines.emplace_back();
}

void CScanSet::ReserveFileLines(size_t count) {
  if (!m_file) m_file = std::make_unique<FileBackedLines>();
  m_file->lines.reserve(count);
}

void CScanSet::AttachSampleReader(std::unique_ptr<CLineBlockReader> reader) {
  if (!m_file) m_file = std::make_unique<FileBackedLines>();
  m_file->cache = std::make_unique<CSampleCache>(std::move(reader));
}

bool CScanSet::FileChanged() const { return m_file && m_file->cache && m_file->cache->Reader().Changed(); }

std::string CScanSet::FileProblem() const {
  return m_file && m_file->cache ? m_file->cache->Reader().Problem() : std::string();
}

CSampleCache* CScanSet::SampleCache() const { return m_file ? m_file->cache.get() : nullptr; }

const CChunkedArray<CScanLine>* CScanSet::FileLineArray() const { return m_file ? &m_file->lines : nullptr; }

void CScanSet::Clear() {
  for (auto& line : m_lines) line.reset();
  std::vector<std::unique_ptr<CScanLine>>().swap(m_lines);
  m_file.reset();
}

void CScanSet::MoveLinesFrom(CScanSet& source) {
  if (&source == this) return;
  Clear();
  m_lines = std::move(source.m_lines);
  std::vector<std::unique_ptr<CScanLine>>().swap(source.m_lines);
  m_file = std::move(source.m_file);
}
