#pragma once

#include <algorithm>
#include <memory>

// A rectangular grid of cells stored row by row: cell (row, column) is m_cells[row * m_width + column].
// A new grid has no storage and both sizes 0.
template <typename T>
class CFEGrid {
 public:
  CFEGrid() = default;
  CFEGrid(const CFEGrid&) = delete;
  CFEGrid& operator=(const CFEGrid&) = delete;
  virtual ~CFEGrid() = default;

  // Takes the size width x height and sets every cell to T{}. The storage is kept when the size is
  // unchanged; otherwise it is released and, when both sizes are positive, allocated anew.
  void Reset(int width, int height) {
    if (width != m_width || height != m_height || !m_cells) {
      m_cells.reset();
      m_width = width;
      m_height = height;
      if (width > 0 && height > 0) m_cells = std::make_unique<T[]>(static_cast<size_t>(width) * height);
    }
    if (m_cells) std::fill_n(m_cells.get(), static_cast<size_t>(m_width) * m_height, T{});
  }

  bool HasStorage() const { return m_cells != nullptr; }
  T* Row(int row) { return m_cells.get() + static_cast<size_t>(row) * m_width; }
  const T* Row(int row) const { return m_cells.get() + static_cast<size_t>(row) * m_width; }
  const T& At(int row, int column) const { return Row(row)[column]; }

  std::unique_ptr<T[]> m_cells;
  int m_width = 0;   // columns
  int m_height = 0;  // rows
};
