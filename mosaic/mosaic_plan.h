#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geo/utm.h"
#include "mosaic/mosaic.h"
#include "mosaic/mosaic_grid.h"
#include "scan/bottom_track.h"
#include "scan/scan_set.h"

// The plan of a georeferenced mosaic: the UTM zone and the grid a recording's lines need, and where
// each line lies in that zone. Each line is placed at its ping position with its across-track axis
// perpendicular to the heading, port to the left.

class CDisplayRendering;

// The mosaic's tiles kept in memory while it is drawn and joined (about 256 MiB of 64 x 64 pixel tiles);
// the others wait in a scratch file, so memory does not grow with the area drawn.
inline constexpr size_t kMosaicTilesInMemory = (size_t{256} << 20) / sizeof(MosaicTile);

struct MosaicOptions {
  double resolution = 0.0;  // metres per pixel; 0 chooses one from the recording (PlanMosaic)
  int first = 0;            // lines first..last (inclusive); last -1 means the last line of the set
  int last = -1;
  // A grid whose touched tiles (those the swaths cross) hold more pixels is refused, not attempted.
  int64_t maxPixels = int64_t{200} * 1000 * 1000;
  const CDisplayRendering* display = nullptr;  // the display controls the lines are drawn with
  int epsg = 0;  // WGS 84 / UTM zone to draw in (32601..32660, 32701..32760); 0 chooses one
  MosaicOverlap overlap = MosaicOverlap::Nadir;  // which recording's sample a cell keeps
  size_t tilesInMemory = kMosaicTilesInMemory;   // 0: every tile stays in memory
  std::string scratchFolder;  // where the tiles beyond tilesInMemory wait (empty: the temporary folder)
};

// A vertex of a recording's coverage outline (the closed outline of its swath a survey keeps), degrees.
struct MosaicOutlinePoint {
  double longitude = 0, latitude = 0;
};
using MosaicOutline = std::vector<MosaicOutlinePoint>;

// How far beyond its coverage outline a recording's samples may land: the outline is thinned to half a
// metre and drawn in a plane about its first ping, the grid in UTM. The grid planned from outlines, and
// the choice of the recordings a part reads, reach this much farther.
inline constexpr double kMosaicOutlineSlackMetres = 2.0;

// One recording of a survey mosaic: its lines first..last (last -1: its last line), the bottom picks of
// every line of the set, and the display controls it is drawn with.
struct MosaicSource {
  CScanSet* set = nullptr;
  const std::vector<BottomPick>* bottom = nullptr;
  int first = 0, last = -1;
  const CDisplayRendering* display = nullptr;
};

// Whether `epsg` names a WGS 84 / UTM zone; sets its zone and hemisphere when it does.
bool UtmOfEpsg(int epsg, int& zone, char& hemisphere);

// Where a line lies in the grid's zone: its ping position (easting e, northing n, metres) and the
// grid vector of one ground metre towards starboard (perpendicular to the heading, with the zone's
// meridian convergence and scale factor). Not placed: no position, no altitude, a spacing, position or
// altitude that is not a finite number, or outside the zone's projection.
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
  int linesWithoutGeometry = 0;         // left out: spacing, position or altitude not a finite number
  std::string error;                    // why no mosaic can be made; empty when one can
  std::vector<MosaicLineFrame> frames;  // of lines first..last once the zone is known, for RasteriseMosaic
  // Of a survey (PlanSurveyMosaic): the frames of each source's lines, as `frames` is of one recording.
  std::vector<std::vector<MosaicLineFrame>> sourceFrames;
};

// Chooses the zone (options.epsg's, or that of the mean position of the placed lines, longitudes
// averaged on the circle so that lines either side of 180 degrees meet there), the resolution (when the
// options leave it to the plan: about the along-track distance between pings, coarsened until the
// grid fits maxPixels) and the bounds of every placed line's swath. Keeps nothing between calls, so
// plans may be made on any thread.
MosaicPlan PlanMosaic(const CScanSet& set, const std::vector<BottomPick>& bottom,
                      const MosaicOptions& options);
// The same for several recordings on one grid: the counts are summed over the sources, and
// sourceFrames holds each source's frames (options.first, last and display are not used).
MosaicPlan PlanSurveyMosaic(const std::vector<MosaicSource>& sources, const MosaicOptions& options);

// The same with the grid taken from coverage outlines instead of the lines: the zone from the mean of
// the outlines' vertices (with the placed lines of the sources that have none), the bounds from the
// outlines widened by kMosaicOutlineSlackMetres, the pixel limit from the tiles they cover.
// `outlines[k]` is source k's (empty: its lines count, as in PlanSurveyMosaic); `unread` are those of
// recordings not read at all. The grid so depends only on the outlines, the resolution asked for and
// the lines of the sources without one, so a process that reads a few of a survey's recordings plans
// the grid of the one that reads them all. Without a resolution asked for it is chosen from the lines
// read, which must then be every recording's.
MosaicPlan PlanSurveyMosaicByOutlines(const std::vector<MosaicSource>& sources,
                                      const std::vector<MosaicOutline>& outlines,
                                      const std::vector<MosaicOutline>& unread, const MosaicOptions& options);

// The lines a mosaic takes: options.first..options.last within the set (last -1: the set's last line).
struct MosaicLines {
  int first = 0, last = -1;
};
MosaicLines MosaicLinesOf(const CScanSet& set, const MosaicOptions& options);

// The bottom pick of line i; a line beyond the picks has none.
const BottomPick& MosaicPickOf(const std::vector<BottomPick>& bottom, int i);

// The frame of a line with bottom pick `pick` in `projection`, that of the grid's zone.
MosaicLineFrame MosaicFrameOf(const CScanLine& line, const BottomPick& pick,
                              const TransverseMercatorState& projection);

// Part `part` (1..parts) of `grid`, for making a large mosaic in separate processes: rows first..end - 1,
// a band of whole rows of tiles across the full width, the bands in order from north to south covering
// the grid once. Empty (first == end) when the grid has fewer rows of tiles than parts.
struct MosaicRows {
  int first = 0, end = 0;
};
MosaicRows MosaicPartRows(const MosaicGrid& grid, int part, int parts);

// Whether a recording with `outline` may draw into rows `rows` of `grid` (its outline's box, widened
// by kMosaicOutlineSlackMetres, reaches them). An outline that cannot be placed in the grid's zone
// may: only reading the recording tells.
bool MosaicOutlineTouchesRows(const MosaicGrid& grid, const MosaicOutline& outline, MosaicRows rows);
