/*
 * Plans and draws a sidescan mosaic in one UTM zone grid. PlanMosaic walks the chosen lines twice:
 * first to count what can be placed and to average their positions into a zone, then to project
 * each ping and both swath ends into that zone and fit a grid around them. CMosaic holds the grid
 * in tiles that are allocated zero-filled on first use, each pixel keeping a value and a rank.
 * RasteriseMosaic renders each placed line, turns each side from slant samples into ground cells,
 * and DrawSide sweeps every cell towards its place on the next placed line through PutRun and
 * Offer. The expected order is PlanMosaic, then a CMosaic built from plan.grid, then
 * RasteriseMosaic with the same set, picks and options.
 */
#include "render/mosaic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/units.h"
#include "geo/utm.h"
#include "scan/ground_range.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"

namespace {

constexpr double kWgs84F = 1 / kWgs84InverseFlattening;
constexpr double kProbeMetres = 50.0;   // how far across track the heading's grid direction is probed
constexpr double kMinGapMetres = 10.0;  // pings further apart than this (or 10 pixels) leave a gap

// Where a line lies in the grid: its ping position and the grid vector of one ground metre towards
// starboard (perpendicular to the heading, with the zone's meridian convergence and scale factor).
struct LineFrame {
  // Set only when the line is Placeable, both projections are free of latitude and longitude
  // errors, and the probe vector is finite; otherwise e, n, ue and un carry no meaning.
  bool placed = false;
  double e = 0, n = 0;
  double ue = 0, un = 0;
};

// The position `metres` across track to starboard of the ping, on the WGS 84 ellipsoid (exact
// enough over a swath: the offset is small beside the radii of curvature).
void OffsetAcross(const ScanNavigation& nav, double metres, double& latitude, double& longitude) {
  // e2 is the squared eccentricity, meridian and normal the radii of curvature at the ping's
  // latitude. Angles are radians, and the offset splits by the beam direction: with heading 0,
  // beam is π/2, cos is 0 and sin is 1, so the whole offset goes into longitude.
  const double e2 = 2 * kWgs84F - kWgs84F * kWgs84F;
  const double s = std::sin(nav.latitude);
  const double w = 1 - e2 * s * s;
  const double meridian = kWgs84SemiMajorAxis * (1 - e2) / (w * std::sqrt(w));
  const double normal = kWgs84SemiMajorAxis / std::sqrt(w);
  const double beam = nav.heading + kPi / 2;
  latitude = nav.latitude + std::cos(beam) * metres / meridian;
  longitude = nav.longitude + std::sin(beam) * metres / (normal * std::cos(nav.latitude));
}

// A NaN altitude also fails, since NaN > 0 is false.
bool Placeable(const CScanLine& line, const BottomPick& pick) {
  return !line.m_nav.Position().IsMissing() && pick.Altitude() > 0.0f && line.m_sampleSpacing > 0.0f;
}

LineFrame FrameOf(const CScanLine& line, const BottomPick& pick, const TransverseMercatorState& tm) {
  LineFrame frame;
  if (!Placeable(line, pick)) return frame;
  double lat = 0, lon = 0, e = 0, n = 0;
  OffsetAcross(line.m_nav, kProbeMetres, lat, lon);
  // Only latitude and longitude error flags reject the line; any other flag the projection returns
  // is accepted.
  const int bad = TmLatitudeError | TmLongitudeError;
  if ((ProjectTransverseMercator(tm, line.m_nav.latitude, line.m_nav.longitude, frame.e, frame.n) & bad) !=
          0 ||
      (ProjectTransverseMercator(tm, lat, lon, e, n) & bad) != 0)
    return frame;
  // A finite difference over the 50 m probe, so scale factor and convergence are included: a probe
  // landing 49.98 m east and 1.70 m north gives ue 0.9996 and un 0.034.
  frame.ue = (e - frame.e) / kProbeMetres;
  frame.un = (n - frame.n) / kProbeMetres;
  frame.placed = std::isfinite(frame.ue) && std::isfinite(frame.un);
  return frame;
}

// Ground metres a side reaches beyond the water column.
double SideReach(const SampleBuffer& channel, float spacing, float altitude) {
  // The slant extent is count × spacing, for example 1000 samples at 0.05 m give 50 m of slant
  // range.
  return GroundRange(static_cast<double>(channel.count) * spacing, altitude);
}

// A negative last means through the final line; a larger one is clamped to it.
int LastLine(const CScanSet& set, const MosaicOptions& options) {
  return options.last < 0 ? set.LineCount() - 1 : std::min(options.last, set.LineCount() - 1);
}

// A negative i turns into a huge size_t, so it also gets kNone.
const BottomPick& PickOf(const std::vector<BottomPick>& bottom, int i) {
  static const BottomPick kNone;
  return static_cast<size_t>(i) < bottom.size() ? bottom[static_cast<size_t>(i)] : kNone;
}

// 1, 2, 5 times a power of ten: the first at least `metres`.
double RoundResolution(double metres) {
  // metres 0.3 gives decade 0.1; 0.1 and 0.2 fall short and 0.5 is returned. If no step of a
  // decade fits, the next decade's step 1 does. The 1e-9 tolerance keeps a value a hair above a
  // step, from rounding, on that step.
  double decade = std::pow(10.0, std::floor(std::log10(metres)));
  for (;; decade *= 10)
    for (double step : {1.0, 2.0, 5.0})
      if (step * decade >= metres * (1 - 1e-9)) return step * decade;
}

std::string FormatMetres(double metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", metres);
  return text;
}

// Strictly coarser each call: 1 gives 1.5 and so 2, 2 gives 3 and so 5, 5 gives 7.5 and so 10.
double NextResolution(double metres) { return RoundResolution(metres * 1.5); }

// Reorders values in place; an even count takes the upper of the two middle values.
double Median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct Bounds {
  // Infinite starts let the first Add set every bound; with no Add, maxE stays below minE.
  double minE = INFINITY, maxE = -INFINITY, minN = INFINITY, maxN = -INFINITY;
  void Add(double e, double n) {
    minE = std::min(minE, e);
    maxE = std::max(maxE, e);
    minN = std::min(minN, n);
    maxN = std::max(maxN, n);
  }
};

// The grid reaches one whole pixel beyond the rounded extent: minE 1003, maxE 1047 at 10 m give
// west 990 and width ceil(5.7) + 1 = 7, covering 990 to 1060. The negated comparison also fails on
// NaN, and the INT32_MAX test comes before the int casts.
bool FitGrid(const Bounds& b, double resolution, int64_t maxPixels, MosaicGrid& grid) {
  grid.resolution = resolution;
  grid.west = (std::floor(b.minE / resolution) - 1) * resolution;
  grid.north = (std::ceil(b.maxN / resolution) + 1) * resolution;
  const double width = std::ceil((b.maxE - grid.west) / resolution) + 1;
  const double height = std::ceil((grid.north - b.minN) / resolution) + 1;
  if (!(width * height <= static_cast<double>(maxPixels)) || width > INT32_MAX || height > INT32_MAX)
    return false;
  grid.width = static_cast<int>(width);
  grid.height = static_cast<int>(height);
  return true;
}

}  // namespace

MosaicPlan PlanMosaic(const CScanSet& set, const std::vector<BottomPick>& bottom,
                      const MosaicOptions& options) {
  MosaicPlan plan;
  const int first = std::max(0, options.first), last = LastLine(set, options);
  double sumLat = 0, sumLon = 0;
  std::vector<double> along, spacing;
  const CScanLine* previous = nullptr;
  for (int i = first; i <= last; ++i) {
    const CScanLine& line = *set.Line(i);
    // A line with neither position nor pick counts only as without navigation.
    if (line.m_nav.Position().IsMissing()) {
      ++plan.linesWithoutNav;
      continue;
    }
    if (!Placeable(line, PickOf(bottom, i))) {
      ++plan.linesWithoutBottom;
      continue;
    }
    ++plan.linesPlaced;
    sumLat += line.m_nav.latitude;
    sumLon += line.m_nav.longitude;
    spacing.push_back(line.m_sampleSpacing);
    if (previous) {
      // A flat approximation on the semi-major axis with radian angles, used only to choose a
      // resolution.
      const double dn = (line.m_nav.latitude - previous->m_nav.latitude) * kWgs84SemiMajorAxis;
      const double de = (line.m_nav.longitude - previous->m_nav.longitude) * kWgs84SemiMajorAxis *
                        std::cos(line.m_nav.latitude);
      along.push_back(std::hypot(dn, de));
    }
    previous = &line;
  }
  if (plan.linesPlaced == 0) {
    plan.error = "no line has both a position and an altitude above the sea floor";
    return plan;
  }
  double easting = 0, northing = 0;
  MosaicGrid& grid = plan.grid;
  // The zone comes from the mean position of placed lines; every line is then projected into that
  // one zone.
  if ((ConvertGeodeticToUTM(sumLat / plan.linesPlaced, sumLon / plan.linesPlaced, grid.zone, grid.hemisphere,
                            easting, northing) &
       (UtmLatitudeError | UtmLongitudeError)) != 0) {
    plan.error = "the recording lies outside the latitudes UTM covers";
    return plan;
  }
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  Bounds bounds;
  for (int i = first; i <= last; ++i) {
    const CScanLine& line = *set.Line(i);
    const BottomPick& pick = PickOf(bottom, i);
    const LineFrame f = FrameOf(line, pick, tm);
    if (!f.placed) continue;
    // A side's own altitude when positive, else the pick's altitude: the same rule RasteriseMosaic
    // draws with, so the bounds match what is drawn.
    const double port =
        SideReach(line.m_port, line.m_sampleSpacing, pick.port > 0 ? pick.port : pick.Altitude());
    const double starboard = SideReach(line.m_starboard, line.m_sampleSpacing,
                                       pick.starboard > 0 ? pick.starboard : pick.Altitude());
    bounds.Add(f.e, f.n);
    bounds.Add(f.e - f.ue * port, f.n - f.un * port);
    bounds.Add(f.e + f.ue * starboard, f.n + f.un * starboard);
  }
  // Also true when no line was projected, since minE is then infinite and maxE negative infinite.
  if (!(bounds.maxE >= bounds.minE)) {
    plan.error = "no line could be projected into UTM zone " + std::to_string(grid.zone);
    return plan;
  }
  // A requested resolution is never coarsened: when it does not fit, plan.error is set and the
  // grid is left partly filled.
  if (options.resolution > 0) {
    if (!FitGrid(bounds, options.resolution, options.maxPixels, grid))
      plan.error = "at " + FormatMetres(options.resolution) +
                   " m per pixel the mosaic would be too large; choose a coarser resolution";
    return plan;
  }
  // The coarser of the median ping spacing and the median sample spacing, at least 1 cm, rounded
  // up to 1, 2 or 5; then coarsened until the pixel count fits within maxPixels.
  double resolution = RoundResolution(std::max({Median(along), Median(spacing), 0.01}));
  while (!FitGrid(bounds, resolution, options.maxPixels, grid)) resolution = NextResolution(resolution);
  return plan;
}

CMosaic::CMosaic(const MosaicGrid& grid) : m_grid(grid) {
  // Partial tiles round up and a negative size counts as zero; every tile starts null.
  const auto tiles = [](int pixels) {
    return (static_cast<size_t>(std::max(pixels, 0)) + kTileSize - 1) >> kTileShift;
  };
  m_tilesAcross = tiles(grid.width);
  m_tiles.resize(m_tilesAcross * tiles(grid.height));
}

CMosaic::TilePtr CMosaic::NewTile() {
  // calloc zero-fills, so a new tile reads as value 0 with rank 0, the same as an absent tile.
  void* tile = std::calloc(1, sizeof(Tile));
  if (!tile) throw std::bad_alloc();
  return TilePtr(static_cast<Tile*>(tile));
}

uint8_t CMosaic::Value(int x, int y) const {
  const Tile* tile = TileAt(x, y);
  // An absent tile reads as 0; HasData tells no data from a zero value by rank.
  return tile ? tile->value[Offset(x, y)] : 0;
}

bool CMosaic::HasData(int x, int y) const {
  const Tile* tile = TileAt(x, y);
  return tile && tile->rank[Offset(x, y)] != 0;
}

void CMosaic::ReadRow(int y, uint8_t* values, uint16_t* ranks) const {
  // values and ranks must hold grid.width entries; spans in absent tiles are written as zeros.
  for (int x0 = 0; x0 < m_grid.width; x0 += kTileSize) {
    const int n = std::min(kTileSize, m_grid.width - x0);
    if (const Tile* tile = TileAt(x0, y)) {
      std::copy_n(tile->value + Offset(x0, y), n, values + x0);
      std::copy_n(tile->rank + Offset(x0, y), n, ranks + x0);
    } else {
      std::fill_n(values + x0, n, uint8_t{0});
      std::fill_n(ranks + x0, n, uint16_t{0});
    }
  }
}

int64_t CMosaic::CellsWithData() const {
  int64_t count = 0;
  for (const TilePtr& tile : m_tiles)
    if (tile) count += kTilePixels - std::count(tile->rank, tile->rank + kTilePixels, uint16_t{0});
  return count;
}

void CMosaic::Put(double easting, double northing, int cell, uint8_t v) {
  // x grows east and y south from the grid's north-west corner. The tests come before the int
  // casts, so -0.5 is rejected instead of truncating into pixel 0.
  const double fx = (easting - m_grid.west) / m_grid.resolution;
  const double fy = (m_grid.north - northing) / m_grid.resolution;
  if (!(fx >= 0 && fy >= 0 && fx < m_grid.width && fy < m_grid.height)) return;
  Offer(static_cast<int>(fx), static_cast<int>(fy), RankOf(cell), v);
}

namespace {

// Draws one side of one line: ground cell k from its place on this line towards its place on the
// next, in steps of half a pixel so that no pixel between the two is missed.
struct SideDraw {
  const LineFrame& here;
  const LineFrame* next;  // nullptr: the last line, or a gap too wide to bridge
  double sign;            // -1 port, +1 starboard
  // Ground length of one cell.
  double cellMetres;
};

// A line's place in pixel units of the grid: the ping and the pixel vector of one ground metre to
// starboard (x east, y south).
struct PixelFrame {
  // y grows southward, so uy is the negated northing component.
  double x = 0, y = 0, ux = 0, uy = 0;
};

PixelFrame ToPixels(const LineFrame& f, const MosaicGrid& grid) {
  return {(f.e - grid.west) / grid.resolution, (grid.north - f.n) / grid.resolution, f.ue / grid.resolution,
          -f.un / grid.resolution};
}

}  // namespace

void CMosaic::PutRun(double x, double y, double sx, double sy, int steps, int cell, uint8_t v) {
  // Steps outside the grid are skipped one by one; the rest of the run is still offered.
  const auto width = static_cast<double>(m_grid.width), height = static_cast<double>(m_grid.height);
  const uint16_t rank = RankOf(cell);
  for (int t = 0; t < steps; ++t) {
    const double fx = x + sx * t, fy = y + sy * t;
    if (!(fx >= 0 && fy >= 0 && fx < width && fy < height)) continue;
    Offer(static_cast<int>(fx), static_cast<int>(fy), rank, v);
  }
}

namespace {

// The places are worked out in pixel units per ground cell, so that a step of the run costs two
// multiply-adds besides the bounds and nearer-to-nadir tests: the mosaic's time goes here.
void DrawSide(CMosaic& mosaic, const SideDraw& d, const uint8_t* cells, int count) {
  // Without a next line the two places coincide, dx and dy are 0 and each cell makes one step.
  const PixelFrame here = ToPixels(d.here, mosaic.Grid());
  const PixelFrame next = d.next ? ToPixels(*d.next, mosaic.Grid()) : here;
  for (int k = 0; k < count; ++k) {
    // Signed ground distance of cell k's centre: with 0.25 m cells, port cell 0 lies at -0.125 m.
    const double g = d.sign * (k + 0.5) * d.cellMetres;
    const double x = here.x + here.ux * g, y = here.y + here.uy * g;
    const double dx = next.x + next.ux * g - x, dy = next.y + next.uy * g - y;
    // Half-pixel steps: twice the length in pixels, at least one.
    const int steps = std::max(1, static_cast<int>(std::ceil(2 * std::sqrt(dx * dx + dy * dy))));
    mosaic.PutRun(x, y, dx / steps, dy / steps, steps, k, cells[k]);
  }
}

}  // namespace

bool RasteriseMosaic(CScanSet& set, const std::vector<BottomPick>& bottom, const MosaicOptions& options,
                     CMosaic& mosaic, const std::function<bool(double)>& progress) {
  const MosaicGrid& grid = mosaic.Grid();
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  const int first = std::max(0, options.first), last = LastLine(set, options);
  // Cells half a pixel long, so each pixel's width along the swath gets about two cells.
  const double cellMetres = grid.resolution / 2;
  // At 0.5 m per pixel the gap limit is 10 m; at 2 m it is 20 m.
  const double maxGap = std::max(kMinGapMetres, 10 * grid.resolution);
  std::vector<uint8_t> row, side, cells;

  int i = first;
  LineFrame here;
  while (i <= last && !(here = FrameOf(*set.Line(i), PickOf(bottom, i), tm)).placed) ++i;
  while (i <= last) {
    // Asked every 256 lines; a false answer stops at once and leaves the mosaic partly drawn.
    if (progress && (i - first) % 256 == 0 && !progress(static_cast<double>(i - first) / (last - first + 1)))
      return false;
    int j = i + 1;
    LineFrame next;
    while (j <= last && !(next = FrameOf(*set.Line(j), PickOf(bottom, j), tm)).placed) ++j;
    // Beyond the gap limit, or for the last placed line, each cell of line i lands on one pixel
    // only.
    const bool bridged = j <= last && std::hypot(next.e - here.e, next.n - here.n) <= maxGap;

    const CScanLine& line = *set.Line(i);
    const BottomPick& pick = PickOf(bottom, i);
    row.resize(static_cast<size_t>(RowWidth(line)));
    if (const ScanSamples samples = set.Samples(i))
      RenderLineRow(line, samples, row.data());
    else
      std::fill(row.begin(), row.end(), uint8_t{0});  // samples that cannot be read show as no echo
    // Port samples run from the track leftwards, starboard samples from the track rightwards.
    uint8_t* track = row.data() + RowColumnOfStarboardSample(line, 0);
    for (int s = 0; s < 2; ++s) {
      const int n = s == 0 ? line.m_port.count : line.m_starboard.count;
      const float own = s == 0 ? pick.port : pick.starboard;
      const float altitude = own > 0.0f ? own : pick.Altitude();
      if (s == 0)
        side.assign(std::make_reverse_iterator(track), std::make_reverse_iterator(row.data()));
      else
        side.assign(track, track + n);
      const double reach = GroundRange(static_cast<double>(n) * line.m_sampleSpacing, altitude);
      // Room for every ground cell the reach can hold; SlantToGround returns how many it filled.
      cells.resize(static_cast<size_t>(reach / cellMetres) + 1);
      const int count = SlantToGround(side, line.m_sampleSpacing, altitude, cellMetres, cells);
      DrawSide(mosaic, {here, bridged ? &next : nullptr, s == 0 ? -1.0 : 1.0, cellMetres}, cells.data(),
               count);
    }
    // When j passed last, next is unplaced and the loop ends with i beyond last.
    here = next;
    i = j;
  }
  // The final report cannot abort, since drawing is already done.
  if (progress) progress(1.0);
  return true;
}
