#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A mosaic's scratch file could not be made, written or read (a full disk, a folder without room).
class MosaicScratchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
//
// With a limit (LimitResident) the tiles kept in memory stay about that many however large the area:
// the drawing marks the tiles each line may reach (Use), and between lines (Settle) the tiles longest
// unused go to a scratch file, from which a tile is read back when a later line (a track crossing an
// earlier one) reaches it again, or when the finished mosaic is read (Read).
class CMosaicTiles {
 public:
  CMosaicTiles() = default;
  // Room for the tiles of a grid of width x height pixels, none made yet. Throws std::bad_alloc when
  // the table does not fit into memory.
  CMosaicTiles(int width, int height);
  ~CMosaicTiles();
  CMosaicTiles(CMosaicTiles&& other) noexcept;
  CMosaicTiles& operator=(CMosaicTiles&& other) noexcept;

  size_t Count() const { return m_table.size(); }
  size_t Across() const { return m_across; }  // tiles in a row of tiles
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y >> MosaicTile::kShift) * m_across +
           static_cast<size_t>(x >> MosaicTile::kShift);
  }
  // The tile of pixel (x, y) inside the grid, made (or read back) when it is not in memory. Throws
  // std::bad_alloc when there is no memory for it, MosaicScratchError when the scratch file cannot be read.
  MosaicTile& Touch(int x, int y) {
    MosaicTile*& tile = m_table[Index(x, y)];
    if (!tile) tile = Make(Index(x, y));
    return *tile;
  }
  // Tile t wherever it is: the one in memory, or a copy read from the scratch file into `buffer`; null
  // when none of its pixels has been drawn. Changes nothing, so threads may read at once. Throws
  // MosaicScratchError when the scratch file cannot be read.
  const MosaicTile* Read(size_t t, MosaicTile& buffer) const;
  // Whether tile t has been made (in memory or in the scratch file).
  bool Made(size_t t) const { return m_table[t] || (!m_slot.empty() && m_slot[t] != 0); }

  // The table itself, for drawing loops that hold it in a register: a null entry is a tile not in
  // memory, which the loop brings with Make.
  MosaicTile** Table() { return m_table.data(); }
  // Tile t, which is not in memory: read back from the scratch file, or else new and zeroed. Throws
  // std::bad_alloc or MosaicScratchError.
  MosaicTile* Make(size_t t);

  // Keeps about `tiles` tiles in memory (0: all), the others in a scratch file made in `folder` (empty:
  // the system's folder for temporary files) when the first goes there. Set before drawing.
  void LimitResident(size_t tiles, std::string folder);
  size_t Resident() const { return m_resident; }
  size_t Limit() const { return m_limit; }
  const std::string& Folder() const { return m_folder; }
  // The tiles of pixels x0..x1, y0..y1 (clipped to the grid) are in use by the line being drawn.
  void Use(int x0, int y0, int x1, int y1);
  // Between lines: over the limit, the tiles longest unused (not those of the line just drawn) go to the
  // scratch file until a quarter of the limit is free. Throws MosaicScratchError when it cannot be written.
  void Settle();
  // Every tile in memory goes to the scratch file and its memory back to the system (a finished layer
  // waiting to be joined). Throws MosaicScratchError when the file cannot be written.
  void SpillAll();

 private:
  struct BlockRelease {
    size_t bytes = 0;
    void operator()(void* block) const;
  };
  MosaicTile* NewTile();
  void Spill(size_t t);
  void OpenScratch();

  size_t m_across = 0;
  std::vector<MosaicTile*> m_table;  // null: not in memory (never drawn, or in the scratch file)
  std::vector<std::unique_ptr<void, BlockRelease>> m_blocks;
  size_t m_tilesLeft = 0;           // in the last block
  std::vector<MosaicTile*> m_free;  // memory of tiles gone to the scratch file, for the next ones
  size_t m_resident = 0;            // tiles in memory
  // Only with a limit:
  size_t m_limit = 0;
  std::string m_folder;
  int m_scratch = -1;             // the scratch file, unnamed
  std::vector<uint32_t> m_slot;   // of each tile: 1 + its place in the scratch file, 0 none yet
  std::vector<uint32_t> m_stamp;  // of each tile: the line that last used it (m_clock's value then)
  uint32_t m_clock = 1;
  uint32_t m_slots = 0;  // places taken in the scratch file
};
