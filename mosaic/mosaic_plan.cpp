#include "mosaic/mosaic_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/units.h"
#include "mosaic/ground_range.h"
#include "scan/line_geometry.h"

namespace {

constexpr double kWgs84F = 1 / kWgs84InverseFlattening;
constexpr double kProbeMetres = 50.0;  // how far across track the heading's grid direction is probed
// From 1 cm, 200 coarsenings of at least 1.5 times reach 10^33 m: a swath that still does not fit
// comes from a damaged file, and the search gives up instead of running on.
constexpr int kMaxCoarsenings = 200;

// The position `metres` across track to starboard of the ping, on the WGS 84 ellipsoid (exact
// enough over a swath: the offset is small beside the radii of curvature).
void OffsetAcross(const ScanNavigation& nav, double metres, double& latitude, double& longitude) {
  const double e2 = 2 * kWgs84F - kWgs84F * kWgs84F;
  const double s = std::sin(nav.latitude);
  const double w = 1 - e2 * s * s;
  const double meridian = kWgs84SemiMajorAxis * (1 - e2) / (w * std::sqrt(w));
  const double normal = kWgs84SemiMajorAxis / std::sqrt(w);
  const double beam = nav.heading + kPi / 2;
  latitude = nav.latitude + std::cos(beam) * metres / meridian;
  longitude = nav.longitude + std::sin(beam) * metres / (normal * std::cos(nav.latitude));
}

bool FiniteGeometry(const CScanLine& line, const BottomPick& pick) {
  return HasFiniteGeometry(line) && std::isfinite(pick.Altitude());
}

bool Placeable(const CScanLine& line, const BottomPick& pick) {
  return !line.m_nav.Position().IsMissing() && FiniteGeometry(line, pick) && pick.Altitude() > 0.0f &&
         line.m_sampleSpacing > 0.0f;
}

// Ground metres a side reaches beyond the water column.
double SideReach(const SampleBuffer& channel, float spacing, float altitude) {
  return GroundRange(static_cast<double>(channel.count) * spacing, altitude);
}

// 1, 2, 5 times a power of ten: the first at least `metres` (a positive, finite number).
double RoundResolution(double metres) {
  const double decade = std::pow(10.0, std::floor(std::log10(metres)));
  for (double step : {1.0, 2.0, 5.0})
    if (step * decade >= metres * (1 - 1e-9)) return step * decade;
  return 10 * decade;
}

std::string FormatMetres(double metres) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", metres);
  return text;
}

double NextResolution(double metres) { return RoundResolution(metres * 1.5); }

double Median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The swaths' extent, and each placed line's swath as the segment from its port to its starboard end.
struct Bounds {
  double minE = INFINITY, maxE = -INFINITY, minN = INFINITY, maxN = -INFINITY;
  struct Swath {
    double portE, portN, starboardE, starboardN;
  };
  std::vector<Swath> swaths;
  // Coverage outlines in the zone (easting, northing), whose inside is covered as well as their edges.
  std::vector<std::vector<std::pair<double, double>>> polygons;
  void Add(double e, double n) {
    minE = std::min(minE, e);
    maxE = std::max(maxE, e);
    minN = std::min(minN, n);
    maxN = std::max(maxN, n);
  }
};

// A grid's table of tiles holds a pointer for every 4096 pixels of its box whether drawn or not: a box
// this many times the pixel limit is refused however little of it the swaths cover.
constexpr double kMostBoxPerPixel = 64;

// The tiles of `grid` the swaths touch: each swath (and each outline's edge) walked from end to end in
// steps of half a tile, and the tiles inside the outlines. An
// estimate (the ground between pings further apart than half a tile is not walked) of what drawing
// will make, which is what the memory follows.
int64_t TouchedTiles(const Bounds& b, const MosaicGrid& grid) {
  const auto across = static_cast<size_t>((grid.width + MosaicTile::kSize - 1) / MosaicTile::kSize);
  const auto down = static_cast<size_t>((grid.height + MosaicTile::kSize - 1) / MosaicTile::kSize);
  std::vector<bool> touched(across * down, false);
  int64_t count = 0;
  const double tile = MosaicTile::kSize * grid.resolution;
  const auto touch = [&](size_t index) {
    if (!touched[index]) {
      touched[index] = true;
      ++count;
    }
  };
  // An outline covers the tiles between its edges: on each row of tiles, those between the crossings
  // of the row's middle, in pairs.
  std::vector<double> crossings;
  for (const auto& polygon : b.polygons) {
    for (size_t ty = 0; ty < down; ++ty) {
      const double n = grid.north - (static_cast<double>(ty) + 0.5) * tile;
      crossings.clear();
      for (size_t k = 1; k < polygon.size(); ++k) {
        const auto [e0, n0] = polygon[k - 1];
        const auto [e1, n1] = polygon[k];
        if ((n0 <= n) != (n1 <= n)) crossings.push_back(e0 + (e1 - e0) * (n - n0) / (n1 - n0));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double from = std::max(0.0, (crossings[k] - grid.west) / tile);
        const double to = std::min(static_cast<double>(across) - 1, (crossings[k + 1] - grid.west) / tile);
        for (double tx = std::floor(from); tx <= to; ++tx) touch(ty * across + static_cast<size_t>(tx));
      }
    }
  }
  for (const Bounds::Swath& s : b.swaths) {
    const double length = std::hypot(s.starboardE - s.portE, s.starboardN - s.portN);
    const int steps = static_cast<int>(std::ceil(2 * length / tile)) + 1;
    for (int k = 0; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      const double e = s.portE + (s.starboardE - s.portE) * t, n = s.portN + (s.starboardN - s.portN) * t;
      const double tx = (e - grid.west) / tile, ty = (grid.north - n) / tile;
      if (!(tx >= 0 && ty >= 0 && tx < static_cast<double>(across) && ty < static_cast<double>(down)))
        continue;
      touch(static_cast<size_t>(ty) * across + static_cast<size_t>(tx));
    }
  }
  return count;
}

// The grid around the bounds at `resolution`; false when the tiles the swaths touch hold more than
// maxPixels pixels (memory follows the swaths, not their box) or the box is beyond all reason.
bool FitGrid(const Bounds& b, double resolution, int64_t maxPixels, MosaicGrid& grid) {
  grid.resolution = resolution;
  grid.west = (std::floor(b.minE / resolution) - 1) * resolution;
  grid.north = (std::ceil(b.maxN / resolution) + 1) * resolution;
  const double width = std::ceil((b.maxE - grid.west) / resolution) + 1;
  const double height = std::ceil((grid.north - b.minN) / resolution) + 1;
  if (!(width * height <= kMostBoxPerPixel * static_cast<double>(maxPixels)) || width > INT32_MAX ||
      height > INT32_MAX)
    return false;
  grid.width = static_cast<int>(width);
  grid.height = static_cast<int>(height);
  if (width * height <= static_cast<double>(maxPixels)) return true;
  return TouchedTiles(b, grid) * MosaicTile::kPixels <= maxPixels;
}

// What the first pass over the lines learns before the zone is known.
struct LineSummary {
  double sumLatitude = 0;            // of the placeable lines, radians
  double sumEast = 0, sumNorth = 0;  // of their longitudes as unit vectors: a mean that wraps at 180
  std::vector<double> along;         // metres between consecutive placeable pings of one recording
  std::vector<double> spacing;       // sample spacings of the placeable lines, metres
};

// Counts the lines that can be placed and those left out into `plan`.
void SummarizeLines(const CScanSet& set, const std::vector<BottomPick>& bottom, MosaicLines lines,
                    MosaicPlan& plan, LineSummary& summary) {
  const CScanLine* previous = nullptr;
  for (int i = lines.first; i <= lines.last; ++i) {
    const CScanLine& line = *set.Line(i);
    if (line.m_nav.Position().IsMissing()) {
      ++plan.linesWithoutNav;
      continue;
    }
    if (!FiniteGeometry(line, MosaicPickOf(bottom, i))) {
      ++plan.linesWithoutGeometry;
      continue;
    }
    if (!Placeable(line, MosaicPickOf(bottom, i))) {
      ++plan.linesWithoutBottom;
      continue;
    }
    ++plan.linesPlaced;
    summary.sumLatitude += line.m_nav.latitude;
    summary.sumEast += std::cos(line.m_nav.longitude);
    summary.sumNorth += std::sin(line.m_nav.longitude);
    summary.spacing.push_back(line.m_sampleSpacing);
    if (previous) {
      const double dn = (line.m_nav.latitude - previous->m_nav.latitude) * kWgs84SemiMajorAxis;
      double dl = line.m_nav.longitude - previous->m_nav.longitude;
      if (dl > kPi) dl -= 2 * kPi;
      if (dl < -kPi) dl += 2 * kPi;
      const double de = dl * kWgs84SemiMajorAxis * std::cos(line.m_nav.latitude);
      summary.along.push_back(std::hypot(dn, de));
    }
    previous = &line;
  }
}

// The frames of lines first..last into `frames`; returns the bounds of the placed lines' swaths.
void ProjectLines(const CScanSet& set, const std::vector<BottomPick>& bottom, MosaicLines lines,
                  const TransverseMercatorState& tm, std::vector<MosaicLineFrame>& frames, Bounds& bounds) {
  frames.reserve(static_cast<size_t>(std::max(0, lines.last - lines.first + 1)));
  for (int i = lines.first; i <= lines.last; ++i) {
    const CScanLine& line = *set.Line(i);
    const BottomPick& pick = MosaicPickOf(bottom, i);
    const MosaicLineFrame f = MosaicFrameOf(line, pick, tm);
    frames.push_back(f);
    if (!f.placed) continue;
    const double port =
        SideReach(line.m_port, line.m_sampleSpacing, pick.port > 0 ? pick.port : pick.Altitude());
    const double starboard = SideReach(line.m_starboard, line.m_sampleSpacing,
                                       pick.starboard > 0 ? pick.starboard : pick.Altitude());
    bounds.Add(f.e, f.n);
    bounds.Add(f.e - f.ue * port, f.n - f.un * port);
    bounds.Add(f.e + f.ue * starboard, f.n + f.un * starboard);
    bounds.swaths.push_back(
        {f.e - f.ue * port, f.n - f.un * port, f.e + f.ue * starboard, f.n + f.un * starboard});
  }
}

// Fits the grid around the bounds at the resolution asked for or, when none is, at the automatic
// one; returns why it cannot, or nothing.
std::string FitResolution(const Bounds& bounds, LineSummary& summary, const MosaicOptions& options,
                          MosaicGrid& grid) {
  if (options.resolution > 0) {
    if (FitGrid(bounds, options.resolution, options.maxPixels, grid)) return {};
    return "at " + FormatMetres(options.resolution) +
           " m per pixel the mosaic would be too large; choose a coarser resolution";
  }
  double resolution = RoundResolution(std::max({Median(summary.along), Median(summary.spacing), 0.01}));
  // Each step coarsens by at least half as much again, so a grid of any bounds a finite swath can
  // reach fits long before the limit; the limit keeps the search from outliving a bound it cannot fit.
  for (int step = 0; step < kMaxCoarsenings; ++step) {
    if (FitGrid(bounds, resolution, options.maxPixels, grid)) return {};
    resolution = NextResolution(resolution);
  }
  return "the lines spread over too large an area for one mosaic";
}

}  // namespace

MosaicLines MosaicLinesOf(const CScanSet& set, const MosaicOptions& options) {
  const int last = options.last < 0 ? set.LineCount() - 1 : std::min(options.last, set.LineCount() - 1);
  return {std::max(0, options.first), last};
}

const BottomPick& MosaicPickOf(const std::vector<BottomPick>& bottom, int i) {
  static const BottomPick kNone;
  return static_cast<size_t>(i) < bottom.size() ? bottom[static_cast<size_t>(i)] : kNone;
}

MosaicLineFrame MosaicFrameOf(const CScanLine& line, const BottomPick& pick,
                              const TransverseMercatorState& tm) {
  MosaicLineFrame frame;
  if (!Placeable(line, pick)) return frame;
  double lat = 0, lon = 0, e = 0, n = 0;
  OffsetAcross(line.m_nav, kProbeMetres, lat, lon);
  const int bad = TmLatitudeError | TmLongitudeError;
  if ((ConvertGeodeticToTransverseMercator(tm, line.m_nav.latitude, line.m_nav.longitude, frame.e, frame.n) &
       bad) != 0 ||
      (ConvertGeodeticToTransverseMercator(tm, lat, lon, e, n) & bad) != 0)
    return frame;
  frame.ue = (e - frame.e) / kProbeMetres;
  frame.un = (n - frame.n) / kProbeMetres;
  frame.placed =
      std::isfinite(frame.e) && std::isfinite(frame.n) && std::isfinite(frame.ue) && std::isfinite(frame.un);
  return frame;
}

bool UtmOfEpsg(int epsg, int& zone, char& hemisphere) {
  const int z = epsg % 100;
  if ((epsg / 100 != 326 && epsg / 100 != 327) || z < 1 || z > 60) return false;
  zone = z;
  hemisphere = epsg / 100 == 327 ? 'S' : 'N';
  return true;
}

namespace {

// A recording as the plan reads it.
struct PlanInput {
  const CScanSet* set;
  const std::vector<BottomPick>* bottom;
  MosaicLines lines;
  const MosaicOutline* outline = nullptr;  // when the grid is planned from it instead of the lines
};

// The mean position the zone is chosen by, longitudes as unit vectors.
struct ZoneMean {
  double sumLatitude = 0, sumEast = 0, sumNorth = 0;  // radians, and the longitudes' vectors
  int64_t count = 0;
};

// Adds each outline to `bounds` (with kMosaicOutlineSlackMetres around their box) and its edges and
// inside to the tiles counted against the pixel limit. Vertices outside the zone's reach are left out.
void AddOutlines(const std::vector<const MosaicOutline*>& outlines, const TransverseMercatorState& tm,
                 Bounds& bounds) {
  Bounds box;
  for (const MosaicOutline* outline : outlines) {
    std::vector<std::pair<double, double>> polygon;
    for (const MosaicOutlinePoint& p : *outline) {
      double e = 0, n = 0;
      if ((ConvertGeodeticToTransverseMercator(tm, p.latitude * kRadiansPerDegree,
                                               p.longitude * kRadiansPerDegree, e, n) &
           (TmLatitudeError | TmLongitudeError)) != 0 ||
          !std::isfinite(e) || !std::isfinite(n))
        continue;
      box.Add(e, n);
      if (!polygon.empty()) bounds.swaths.push_back({polygon.back().first, polygon.back().second, e, n});
      polygon.emplace_back(e, n);
    }
    if (polygon.size() >= 3) bounds.polygons.push_back(std::move(polygon));
  }
  if (!(box.maxE >= box.minE)) return;
  bounds.Add(box.minE - kMosaicOutlineSlackMetres, box.minN - kMosaicOutlineSlackMetres);
  bounds.Add(box.maxE + kMosaicOutlineSlackMetres, box.maxN + kMosaicOutlineSlackMetres);
}

// Plans from the lines of every input, or, given `unread` (the outlines of the recordings not read),
// from the outlines of those inputs that carry one and of the unread recordings.
MosaicPlan Plan(const std::vector<PlanInput>& inputs, const MosaicOptions& options,
                const std::vector<MosaicOutline>* unread = nullptr) {
  MosaicPlan plan;
  LineSummary summary;
  ZoneMean mean;
  std::vector<const MosaicOutline*> outlines;
  for (const PlanInput& input : inputs) {
    LineSummary own;
    const int placed = plan.linesPlaced;
    SummarizeLines(*input.set, *input.bottom, input.lines, plan, own);
    summary.along.insert(summary.along.end(), own.along.begin(), own.along.end());
    summary.spacing.insert(summary.spacing.end(), own.spacing.begin(), own.spacing.end());
    if (input.outline) {
      outlines.push_back(input.outline);
      continue;
    }
    mean.sumLatitude += own.sumLatitude;
    mean.sumEast += own.sumEast;
    mean.sumNorth += own.sumNorth;
    mean.count += plan.linesPlaced - placed;
  }
  if (unread)
    for (const MosaicOutline& outline : *unread) outlines.push_back(&outline);
  for (const MosaicOutline* outline : outlines)
    for (const MosaicOutlinePoint& p : *outline) {
      mean.sumLatitude += p.latitude * kRadiansPerDegree;
      mean.sumEast += std::cos(p.longitude * kRadiansPerDegree);
      mean.sumNorth += std::sin(p.longitude * kRadiansPerDegree);
      ++mean.count;
    }
  MosaicGrid& grid = plan.grid;
  if (options.epsg != 0 && !UtmOfEpsg(options.epsg, grid.zone, grid.hemisphere)) {
    plan.error = "EPSG:" + std::to_string(options.epsg) + " is not a WGS 84 / UTM zone";
    return plan;
  }
  if (mean.count == 0) {
    plan.error = plan.linesWithoutGeometry > 0 && plan.linesWithoutNav + plan.linesWithoutBottom == 0
                     ? "no line has a finite sample spacing, position and altitude"
                     : "no line has both a position and an altitude above the sea floor";
    return plan;
  }
  double easting = 0, northing = 0;
  if (options.epsg == 0 && (ConvertGeodeticToUTM(mean.sumLatitude / static_cast<double>(mean.count),
                                                 std::atan2(mean.sumNorth, mean.sumEast), grid.zone,
                                                 grid.hemisphere, easting, northing) &
                            (UtmLatitudeError | UtmLongitudeError)) != 0) {
    plan.error = "the recording lies outside the latitudes UTM covers";
    return plan;
  }
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  Bounds bounds, ignored;
  plan.sourceFrames.resize(inputs.size());
  for (size_t k = 0; k < inputs.size(); ++k)
    ProjectLines(*inputs[k].set, *inputs[k].bottom, inputs[k].lines, tm, plan.sourceFrames[k],
                 inputs[k].outline ? ignored : bounds);
  AddOutlines(outlines, tm, bounds);
  if (!(bounds.maxE >= bounds.minE)) {
    plan.error = options.epsg != 0 ? "no line lies within reach of EPSG:" + std::to_string(options.epsg)
                                   : "no line could be projected into UTM zone " + std::to_string(grid.zone);
    return plan;
  }
  plan.error = FitResolution(bounds, summary, options, grid);
  return plan;
}

std::vector<PlanInput> PlanInputs(const std::vector<MosaicSource>& sources) {
  std::vector<PlanInput> inputs;
  for (const MosaicSource& source : sources) {
    MosaicOptions range;
    range.first = source.first;
    range.last = source.last;
    inputs.push_back({source.set, source.bottom, MosaicLinesOf(*source.set, range)});
  }
  return inputs;
}

}  // namespace

MosaicPlan PlanMosaic(const CScanSet& set, const std::vector<BottomPick>& bottom,
                      const MosaicOptions& options) {
  MosaicPlan plan = Plan({{&set, &bottom, MosaicLinesOf(set, options)}}, options);
  if (!plan.sourceFrames.empty()) plan.frames = std::move(plan.sourceFrames.front());
  plan.sourceFrames.clear();
  return plan;
}

MosaicPlan PlanSurveyMosaic(const std::vector<MosaicSource>& sources, const MosaicOptions& options) {
  return Plan(PlanInputs(sources), options);
}

MosaicPlan PlanSurveyMosaicByOutlines(const std::vector<MosaicSource>& sources,
                                      const std::vector<MosaicOutline>& outlines,
                                      const std::vector<MosaicOutline>& unread,
                                      const MosaicOptions& options) {
  std::vector<PlanInput> inputs = PlanInputs(sources);
  for (size_t k = 0; k < inputs.size() && k < outlines.size(); ++k)
    if (!outlines[k].empty()) inputs[k].outline = &outlines[k];
  return Plan(inputs, options, &unread);
}

bool MosaicOutlineTouchesRows(const MosaicGrid& grid, const MosaicOutline& outline, MosaicRows rows) {
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  double low = INFINITY, high = -INFINITY;
  for (const MosaicOutlinePoint& p : outline) {
    double e = 0, n = 0;
    if ((ConvertGeodeticToTransverseMercator(tm, p.latitude * kRadiansPerDegree,
                                             p.longitude * kRadiansPerDegree, e, n) &
         (TmLatitudeError | TmLongitudeError)) != 0 ||
        !std::isfinite(n))
      return true;
    low = std::min(low, n);
    high = std::max(high, n);
  }
  if (!(high >= low)) return true;
  const double top = grid.north - rows.first * grid.resolution;  // northing of row `first`'s top edge
  const double bottom = grid.north - rows.end * grid.resolution;
  return low - kMosaicOutlineSlackMetres < top && high + kMosaicOutlineSlackMetres > bottom;
}

MosaicRows MosaicPartRows(const MosaicGrid& grid, int part, int parts) {
  constexpr int kRows = MosaicTile::kSize;
  if (part < 1 || part > parts) return {};
  const int tileRows = (grid.height + kRows - 1) / kRows;
  const int perPart = (tileRows + parts - 1) / parts;
  return {std::min(grid.height, (part - 1) * perPart * kRows), std::min(grid.height, part * perPart * kRows)};
}
