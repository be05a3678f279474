#include "scan/scan_set.h"

CScanLine* CScanSet::Line(int i) const {
  if (i < 0 || i >= LineCount()) return nullptr;
  return m_lines[static_cast<size_t>(i)].get();
}

ScanSamples CScanSet::Samples(int index) const {
  const CScanLine* line = Line(index);
  if (!line) return {};
  return ScanSamples({line->m_port.begin(), static_cast<size_t>(line->m_port.count)},
                     {line->m_starboard.begin(), static_cast<size_t>(line->m_starboard.count)});
}

void CScanSet::Append(std::unique_ptr<CScanLine> line) { m_lines.push_back(std::move(line)); }

void CScanSet::Clear() {
  for (auto& line : m_lines) line.reset();
  std::vector<std::unique_ptr<CScanLine>>().swap(m_lines);
}

void CScanSet::MoveLinesFrom(CScanSet& source) {
  if (&source == this) return;
  Clear();
  m_lines = std::move(source.m_lines);
  std::vector<std::unique_ptr<CScanLine>>().swap(source.m_lines);
}
