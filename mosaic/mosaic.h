#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/bottom_track.h"
#include "scan/scan_set.h"

// A georeferenced mosaic: the slant-range corrected lines laid out at their positions and headings
// in a north-up grid of one UTM zone (WGS 84).
//
// Each line is placed at its ping position with its across-track axis perpendicular to the heading,
// port to the left, and the ground between one line and the next is filled with the earlier line.
// Where pings overlap (the inner side of a turn, a line crossing itself) the sample nearest its own
// track wins, being the sharpest and least distorted view of that patch of floor; of equally near
// samples the later line wins. Cells no line reaches stay empty.

// The grid: pixel (x, y) covers eastings west + x..x+1 resolutions and northings north - y..y+1.
struct MosaicGrid {
  int zone = 0;           // UTM zone 1..60
  char hemisphere = 'N';  // 'N' or 'S' (false northing 10,000,000 m)
  double west = 0.0;      // easting of the left edge of column 0, metres
  double north = 0.0;     // northing of the top edge of row 0, metres
  double resolution = 0;  // metres per pixel, both axes
  int width = 0;
  int height = 0;

  // The EPSG code of WGS 84 / UTM in this zone: 32600 + zone in the north, 32700 + zone in the south.
  int Epsg() const { return (hemisphere == 'S' ? 32700 : 32600) + zone; }
};

struct MosaicOptions {
  double resolution = 0.0;  // metres per pixel; 0 chooses one from the recording (MosaicPlan)
  int first = 0;            // lines first..last (inclusive); last -1 means the last line of the set
  int last = -1;
  int64_t maxPixels = int64_t{200} * 1000 * 1000;  // a larger grid is refused, not attempted
};

// Where a line lies in the grid's zone: its ping position (easting e, northing n, metres) and the
// grid vector of one ground metre towards starboard (perpendicular to the heading, with the zone's
// meridian convergence and scale factor). Not placed: no position, no altitude, or outside the zone's
// projection.
struct MosaicLineFrame {
  bool placed = false;
  double e = 0, n = 0;
  double ue = 0, un = 0;
};

// The grid a recording's lines need, and which lines can be placed at all.
struct MosaicPlan {
  MosaicGrid grid;
  int linesPlaced = 0;                  // lines with a position and a known altitude
  int linesWithoutNav = 0;              // left out: no position (latitude and longitude both 0)
  int linesWithoutBottom = 0;           // left out: no altitude could be found or read
  std::string error;                    // why no mosaic can be made; empty when one can
  std::vector<MosaicLineFrame> frames;  // of lines first..last once the zone is known, for RasteriseMosaic
};

// Chooses the zone (that of the mean position of the placed lines), the resolution (when the
// options leave it to the plan: about the along-track distance between pings, coarsened until the
// grid fits maxPixels) and the bounds of every placed line's swath. Uses the program-wide UTM
// conversion once, so like it this is for the user-interface thread only.
MosaicPlan PlanMosaic(const CScanSet& set, const std::vector<BottomPick>& bottom,
                      const MosaicOptions& options);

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
// The pixels live in square tiles made on first touch: a survey's swath covers a small part of its
// north-up bounding box, so memory follows the swath, and the pixels one line draws lie in a few
// tiles rather than on a page per grid row.
class CMosaic {
 public:
  static constexpr int kTileShift = 6;
  static constexpr int kTileSize = 1 << kTileShift;  // pixels along each edge of a tile

  CMosaic() = default;
  // Throws std::bad_alloc when the table of tiles does not fit into memory; drawing throws it when
  // a tile does not.
  explicit CMosaic(const MosaicGrid& grid);

  const MosaicGrid& Grid() const { return m_grid; }
  uint8_t Value(int x, int y) const;
  bool HasData(int x, int y) const;
  // Row y (0 <= y < height) into values[0 .. width - 1] and ranks[0 .. width - 1] (rank 0: empty).
  void ReadRow(int y, uint8_t* values, uint16_t* ranks) const;
  int64_t CellsWithData() const;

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

 private:
  static constexpr int kTilePixels = kTileSize * kTileSize;
  struct Tile {
    uint16_t rank[kTilePixels];  // 0 empty, else higher is nearer the track
    uint8_t value[kTilePixels];
  };
  // Tiles are carved from zeroed blocks that the system may hand out as huge pages: a page fault per
  // block rather than three per tile, which in a virtual machine cost as much as drawing the tile.
  struct BlockRelease {
    void operator()(void* block) const;
  };

  static uint16_t RankOf(int cell) { return static_cast<uint16_t>(65535 - std::min(cell, 65534)); }
  static int Offset(int x, int y) { return ((y & (kTileSize - 1)) << kTileShift) | (x & (kTileSize - 1)); }
  size_t TileIndex(int x, int y) const {
    return static_cast<size_t>(y >> kTileShift) * m_tilesAcross + static_cast<size_t>(x >> kTileShift);
  }
  const Tile* TileAt(int x, int y) const { return m_tiles[TileIndex(x, y)]; }
  Tile& TouchTile(int x, int y) {
    Tile*& tile = m_tiles[TileIndex(x, y)];
    if (!tile) tile = NewTile();
    return *tile;
  }
  Tile* NewTile();
  // The pixel (x, y) inside the grid takes (rank, v) unless it holds a nearer sample.
  void Offer(int x, int y, uint16_t rank, uint8_t v) {
    Tile& tile = TouchTile(x, y);
    const int o = Offset(x, y);
    if (rank < tile.rank[o]) return;
    tile.rank[o] = rank;
    tile.value[o] = v;
  }

  MosaicGrid m_grid;
  size_t m_tilesAcross = 0;
  std::vector<Tile*> m_tiles;  // row by row of tiles; null: no pixel of the tile drawn yet
  std::vector<std::unique_ptr<void, BlockRelease>> m_blocks;
  size_t m_tilesLeft = 0;  // in the last block
};

// Draws lines plan.first..last of the set into `mosaic` (made for plan.grid). Renders each line's
// display row (fitting unfitted gains, as the waterfall does). `progress` (0..1, false cancels) may be
// empty; returns false when cancelled.
bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     CMosaic& mosaic, const std::function<bool(double)>& progress = {});
// The same with the frames of lines first..last that the plan worked out (MosaicPlan::frames), which
// saves projecting every line a second time; other frames (of another count) are worked out afresh.
bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     const std::vector<MosaicLineFrame>& frames, CMosaic& mosaic,
                     const std::function<bool(double)>& progress = {});
