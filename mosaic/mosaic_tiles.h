#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// A square of a mosaic's pixels: for each the rank of the sample it holds (0 empty, else higher is
// nearer its track) and the sample's display value.
struct MosaicTile {
  static constexpr int kShift = 6;
  static constexpr int kSize = 1 << kShift;  // pixels along each edge
  static constexpr int kPixels = kSize * kSize;

  // Where pixel (x, y) of the grid lies inside its tile.
  static int Offset(int x, int y) { return ((y & (kSize - 1)) << kShift) | (x & (kSize - 1)); }

  uint16_t rank[kPixels];
  uint8_t value[kPixels];
};

// The tiles of a grid, row by row of tiles, each made on first touch: a survey's swath covers a small
// part of its north-up bounding box, so memory follows the swath, and the pixels one line draws lie in
// a few tiles rather than on a page per grid row.
//
// Tiles are carved from zeroed blocks that the system may hand out as huge pages: a page fault per
// block rather than three per tile, which in a virtual machine cost as much as drawing the tile.
class CMosaicTiles {
 public:
  CMosaicTiles() = default;
  // Room for the tiles of a grid of width x height pixels, none made yet. Throws std::bad_alloc when
  // the table does not fit into memory.
  CMosaicTiles(int width, int height);

  size_t Count() const { return m_table.size(); }
  size_t Across() const { return m_across; }  // tiles in a row of tiles
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y >> MosaicTile::kShift) * m_across +
           static_cast<size_t>(x >> MosaicTile::kShift);
  }
  // The tile of pixel (x, y) inside the grid; null while none of its pixels has been drawn.
  const MosaicTile* At(int x, int y) const { return m_table[Index(x, y)]; }
  // The same, made when it is still missing. Throws std::bad_alloc when there is no memory for it.
  MosaicTile& Touch(int x, int y) {
    MosaicTile*& tile = m_table[Index(x, y)];
    if (!tile) tile = NewTile();
    return *tile;
  }
  // Every entry of the table, null where the tile is not made.
  std::span<const MosaicTile* const> Entries() const { return {m_table.data(), m_table.size()}; }

  // The table itself, for drawing loops that hold it in a register: a null entry is a tile not made
  // yet, which the loop makes with NewTile.
  MosaicTile** Table() { return m_table.data(); }
  // A zeroed tile that lives as long as this table. Throws std::bad_alloc when there is no memory.
  MosaicTile* NewTile();

 private:
  struct BlockRelease {
    void operator()(void* block) const;
  };

  size_t m_across = 0;
  std::vector<MosaicTile*> m_table;  // null: no pixel of the tile drawn yet
  std::vector<std::unique_ptr<void, BlockRelease>> m_blocks;
  size_t m_tilesLeft = 0;  // in the last block
};
