#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mosaic/mosaic_grid.h"
#include "mosaic/mosaic_tiles.h"

// Which recording's sample a cell of a survey mosaic keeps where recordings overlap: the one nearest
// its own track (as within one recording), the one of the recording given last, or the rounded mean
// of every recording's sample there (each recording's own being the one nearest its track).
enum class MosaicOverlap { Nadir, Newest, Mean };

// One side of one line in pixel units of the grid (x east, y south from the north-west corner): the
// ping and the pixel vector of one ground metre to starboard, of this line and of the next one, which
// the side's ground cells are drawn towards (the next equal to this one: nothing to bridge).
struct MosaicSide {
  double x = 0, y = 0, ux = 0, uy = 0;
  double nextX = 0, nextY = 0, nextUx = 0, nextUy = 0;
  double sign = 1;        // -1 port, +1 starboard
  double cellMetres = 0;  // ground metres per cell
};

// The rasterised mosaic: one display value (0..255, the gain-normalised intensity the waterfall
// shows) per pixel, row 0 at the north edge, and whether the pixel holds data at all.
//
// Where samples meet in a pixel (the inner side of a turn, a line crossing itself) the sample nearest
// its own track wins, being the sharpest and least distorted view of that patch of floor; of equally
// near samples the later one drawn wins. The pixels live in tiles made on first touch (CMosaicTiles).
class CMosaic {
 public:
  CMosaic() = default;
  // Throws std::bad_alloc when the table of tiles does not fit into memory; drawing throws it when
  // a tile does not.
  explicit CMosaic(const MosaicGrid& grid);

  const MosaicGrid& Grid() const { return m_grid; }
  // Draws only rows first..end - 1 of the grid (a part of a survey's mosaic, MosaicPartRows), the
  // others left empty without memory spent on them. The points drawn are worked out on the whole grid,
  // so each row holds exactly what it holds in the whole mosaic.
  void KeepRows(int first, int end) {
    m_rowFirst = first;
    m_rowEnd = end;
  }
  int RowFirst() const { return m_rowFirst; }
  int RowEnd() const { return std::min(m_rowEnd, m_grid.height); }
  uint8_t Value(int x, int y) const;
  bool HasData(int x, int y) const;
  // Row y (0 <= y < height) into values[0 .. width - 1] and ranks[0 .. width - 1] (rank 0: empty).
  void ReadRow(int y, uint8_t* values, uint16_t* ranks) const;
  int64_t CellsWithData() const;
  // The tile holding pixel (x, y) inside the grid: the one in memory or a copy read into `buffer`;
  // null where nothing has been drawn. Threads may read at once while nothing is drawn.
  const MosaicTile* ReadTile(int x, int y, MosaicTile& buffer) const {
    return m_tiles.Read(m_tiles.Index(x, y), buffer);
  }

  // Keeps about `tiles` of the tiles in memory (0: all of them), the rest in a scratch file in `folder`
  // (empty: the system's temporary folder), so that memory stays the same however large the area.
  // Reading and drawing then throw MosaicScratchError when the file cannot be written or read.
  void LimitMemory(size_t tiles, std::string folder = {}) { m_tiles.LimitResident(tiles, std::move(folder)); }
  size_t TilesInMemory() const { return m_tiles.Resident(); }
  size_t MemoryLimit() const { return m_tiles.Limit(); }
  const std::string& ScratchFolder() const { return m_tiles.Folder(); }
  // Between lines: tiles the last line did not reach may go to the scratch file (see LimitMemory).
  void Settle() { m_tiles.Settle(); }
  // Every tile to the scratch file, its memory back to the system.
  void SpillAll() { m_tiles.SpillAll(); }

  // Offers value v for the pixel holding grid point (easting, northing), from ground cell `cell` of
  // its line (0 nearest the track). Points outside the grid are ignored.
  void Put(double easting, double northing, int cell, uint8_t v);
  // The same for `steps` points in pixel units of the grid (x east, y south from the north-west
  // corner): (x, y), (x + sx, y + sy), ...
  void PutRun(double x, double y, double sx, double sy, int steps, int cell, uint8_t v);
  // Draws ground cells cells[0 .. count - 1] of one side, cell k from its place on this line towards its
  // place on the next, in steps of at most half a pixel so that no pixel between the two is missed.
  // Uses the processor's vector unit where it has AVX2; `vectorised` false keeps to the plain loop,
  // which offers the very same points.
  void PutSide(const MosaicSide& side, const uint8_t* cells, int count, bool vectorised = true);

  // Joins `layers`, each one recording drawn on this mosaic's grid and given oldest first, into this
  // mosaic (made for the grid, nothing drawn yet) by `rule`. Of equally near samples (Nadir) the later
  // layer's wins. A cell keeps the highest rank of the samples it joined. Throws std::bad_alloc when a
  // tile does not fit into memory. `jobs` threads share the tiles; the result is the same for any number.
  void Join(const std::vector<const CMosaic*>& layers, MosaicOverlap rule, int jobs = 1);

 private:
  static uint16_t RankOf(int cell) { return static_cast<uint16_t>(65535 - std::min(cell, 65534)); }
  // The pixel (x, y) inside the grid takes (rank, v) unless it holds a nearer sample.
  void Offer(int x, int y, uint16_t rank, uint8_t v) {
    MosaicTile& tile = m_tiles.Touch(x, y);
    const int o = MosaicTile::Offset(x, y);
    if (rank < tile.rank[o]) return;
    tile.rank[o] = rank;
    tile.value[o] = v;
  }

  MosaicGrid m_grid;
  CMosaicTiles m_tiles;
  int m_rowFirst = 0, m_rowEnd = INT32_MAX;
};
