#include "mosaic/mosaic_tiles.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kBlockBytes = size_t{2} << 20;  // a huge page on x86-64

// A zeroed block of kBlockBytes; throws std::bad_alloc when there is none.
void* NewBlock() {
#if defined(__linux__)
  // Mapped at twice the size so that an aligned block lies inside (only an aligned one can be a huge
  // page); the rest goes back at once.
  void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t block = (start + kBlockBytes - 1) & ~(uintptr_t{kBlockBytes} - 1);
  if (block > start) munmap(mapped, block - start);
  munmap(reinterpret_cast<void*>(block + kBlockBytes), start + kBlockBytes - block);
  madvise(reinterpret_cast<void*>(block), kBlockBytes, MADV_HUGEPAGE);  // a hint: no matter if refused
  return reinterpret_cast<void*>(block);
#else
  void* block = std::calloc(1, kBlockBytes);
  if (!block) throw std::bad_alloc();
  return block;
#endif
}

}  // namespace

CMosaicTiles::CMosaicTiles(int width, int height) {
  const auto tiles = [](int pixels) {
    return (static_cast<size_t>(std::max(pixels, 0)) + MosaicTile::kSize - 1) >> MosaicTile::kShift;
  };
  m_across = tiles(width);
  m_table.resize(m_across * tiles(height));
}

void CMosaicTiles::BlockRelease::operator()(void* block) const {
#if defined(__linux__)
  munmap(block, kBlockBytes);
#else
  std::free(block);
#endif
}

MosaicTile* CMosaicTiles::NewTile() {
  static_assert(sizeof(MosaicTile) <= kBlockBytes);
  if (m_tilesLeft == 0) {
    m_blocks.reserve(m_blocks.size() + 1);  // so that the new block cannot be lost
    m_blocks.emplace_back(NewBlock());
    m_tilesLeft = kBlockBytes / sizeof(MosaicTile);
  }
  --m_tilesLeft;
  return static_cast<MosaicTile*>(m_blocks.back().get()) + m_tilesLeft;
}
