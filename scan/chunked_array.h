#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A growable array in fixed chunks of 4096 elements: appending never moves an element (addresses
// stay valid) and never copies the array, so a few million lines cost their own size and no more.
template <typename T>
class CChunkedArray {
 public:
  static constexpr size_t kChunkBits = 12;
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T& operator[](size_t i) { return m_chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }
  const T& operator[](size_t i) const { return m_chunks[i >> kChunkBits][i & (kChunkSize - 1)]; }

  // A default-constructed element at the end.
  T& emplace_back() {
    if (m_size == m_chunks.size() * kChunkSize) m_chunks.push_back(std::make_unique<T[]>(kChunkSize));
    return (*this)[m_size++];
  }
  // Room for n elements in all without further chunk-table growth.
  void reserve(size_t n) { m_chunks.reserve((n + kChunkSize - 1) / kChunkSize); }
  void clear() {
    std::vector<std::unique_ptr<T[]>>().swap(m_chunks);
    m_size = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> m_chunks;
  size_t m_size = 0;
};
