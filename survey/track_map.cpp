/*
 * Places the tracks of several recordings on one north-up plane in metres and answers what the map
 * view asks of it. SetTracks picks a UTM zone from the mean position of every track vertex and
 * projects each vertex into it. For each track it stores a bounding box, boxes for runs of
 * segments, and index lists for coarser drawing levels. Nearest, PointOfLine and ProjectPosition
 * read only what SetTracks stored. NearestPing refines a hit against the scan set in the same
 * zone, and MapViewTransform maps between that plane and widget pixels.
 */
#include "survey/track_map.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/units.h"
#include "scan/line_geometry.h"
#include "scan/scan_set.h"

namespace {

// The zone is asked for at most this far from the equator: beyond it UTM has no zone, and a survey
// there is still best drawn in the nearest one.
constexpr double kZoneLatitudeLimit = 80.0 * kRadiansPerDegree;

// Boxes start at {max, max} and {-max, -max}, so the first point widened in sets both corners.
void Widen(PlanePoint& low, PlanePoint& high, const PlanePoint& p) {
  low.x = std::min(low.x, p.x);
  low.y = std::min(low.y, p.y);
  high.x = std::max(high.x, p.x);
  high.y = std::max(high.y, p.y);
}

// Projects one vertex; false when the projection cannot reach it (too far from the zone).
bool Project(const TransverseMercatorState& projection, const SurveyVertex& v, PlanePoint& out) {
  // Only the latitude and longitude error bits decide the answer; any other bit of `error` is
  // ignored.
  const int error = ConvertGeodeticToTransverseMercator(projection, v.latitude * kRadiansPerDegree,
                                                        v.longitude * kRadiansPerDegree, out.x, out.y);
  return (error & (TmLatitudeError | TmLongitudeError)) == 0;
}

// Position of the foot of the perpendicular from p on segment a-b, 0 at a and 1 at b.
double SegmentParameter(const PlanePoint& p, const PlanePoint& a, const PlanePoint& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  if (length2 <= 0.0) return 0.0;
  // Clamping keeps the foot on the segment, not on its infinite line; a zero-length segment
  // answers 0, point a.
  return std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
}

}  // namespace

// Longitudes are averaged as unit vectors. For 179° and -179° the cosines cancel to a mean of
// 180°, where a plain average would give 0°.
bool MeanPositionZone(const std::vector<SurveyTrack>& tracks, int& zone, char& hemisphere) {
  double latitudes = 0.0, sines = 0.0, cosines = 0.0;
  long count = 0;
  for (const SurveyTrack& t : tracks) {
    for (const SurveyVertex& v : t.track) {
      latitudes += v.latitude;
      sines += std::sin(v.longitude * kRadiansPerDegree);
      cosines += std::cos(v.longitude * kRadiansPerDegree);
      ++count;
    }
  }
  if (count == 0) return false;
  // Only the latitude is clamped to ±80°; the longitude from atan2 is used as it is.
  const double latitude = std::clamp(latitudes / static_cast<double>(count) * kRadiansPerDegree,
                                     -kZoneLatitudeLimit, kZoneLatitudeLimit);
  const double longitude = std::atan2(sines, cosines);
  double easting = 0.0, northing = 0.0;
  const int error = ConvertGeodeticToUTM(latitude, longitude, zone, hemisphere, easting, northing);
  return (error & (UtmLatitudeError | UtmLongitudeError)) == 0;
}

void CTrackMap::SetTracks(const std::vector<SurveyTrack>& tracks) {
  m_tracks.clear();
  m_zone = 0;
  m_hemisphere = 'N';
  m_low = m_high = PlanePoint{};
  // MeanPositionZone may have written a zone before it failed, so the zone is reset to 0, which
  // marks an empty map.
  if (!MeanPositionZone(tracks, m_zone, m_hemisphere)) {
    m_zone = 0;
    return;
  }
  const TransverseMercatorState projection = UtmZoneProjection(m_zone, m_hemisphere);
  constexpr double kHuge = std::numeric_limits<double>::max();
  PlanePoint low{kHuge, kHuge}, high{-kHuge, -kHuge};
  for (const SurveyTrack& t : tracks) {
    MapTrack m;
    m.path = t.path;
    m.low = {kHuge, kHuge};
    m.high = {-kHuge, -kHuge};
    PlanePoint p;
    for (const SurveyVertex& v : t.track) {
      if (!Project(projection, v, p)) continue;
      m.points.push_back(p);
      m.lines.push_back(v.line);
      Widen(m.low, m.high, p);
    }
    // The coverage of such a track is skipped with it, so the map's box never grows for a track it
    // does not list.
    if (m.points.empty()) continue;  // a track the zone cannot reach has no place on the map
    for (const SurveyVertex& v : t.coverage) {
      if (!Project(projection, v, p)) continue;
      m.coverage.push_back(p);
      Widen(m.low, m.high, p);
    }
    // Widening with the track's two corners is enough, since they already hold its points and its
    // coverage.
    Widen(low, high, m.low);
    Widen(low, high, m.high);
    // Each chunk takes kMapChunkPoints + 1 points, sharing its end point with the next, so every
    // segment lies whole in one box. For 130 points the chunks cover 0..64, 64..128 and 128..129.
    // A one-point track gets no chunk.
    for (size_t first = 0; first + 1 < m.points.size(); first += kMapChunkPoints) {
      PlanePoint a{kHuge, kHuge}, b{-kHuge, -kHuge};
      for (size_t i = first; i < std::min(first + kMapChunkPoints + 1, m.points.size()); ++i)
        Widen(a, b, m.points[i]);
      m.chunkLow.push_back(a);
      m.chunkHigh.push_back(b);
    }
    // previousIndex maps each position in the current thinned list back to an index into m.points.
    // Each level therefore stores indices into the full points, though it thins only the level
    // before.
    std::vector<PlanePoint> previous = m.points;
    std::vector<int> previousIndex(m.points.size());
    for (size_t i = 0; i < previousIndex.size(); ++i) previousIndex[i] = static_cast<int>(i);
    // Each level thins the one before, so a long track is thinned mostly in short steps.
    for (const double tolerance : kMapLevelMetres) {
      std::vector<int> kept;
      std::vector<PlanePoint> next;
      // ThinPolyline returns indices into `previous`, not into m.points.
      for (const int k : ThinPolyline(previous, tolerance)) {
        kept.push_back(previousIndex[static_cast<size_t>(k)]);
        next.push_back(previous[static_cast<size_t>(k)]);
      }
      m.levels.push_back(kept);
      previous = std::move(next);
      previousIndex = std::move(kept);
    }
    m_tracks.push_back(std::move(m));
  }
  if (m_tracks.empty()) {
    m_zone = 0;
    return;
  }
  m_low = low;
  m_high = high;
}

int CTrackMap::Find(const std::string& path) const {
  for (size_t i = 0; i < m_tracks.size(); ++i)
    if (m_tracks[i].path == path) return static_cast<int>(i);
  return -1;
}

std::optional<MapHit> CTrackMap::Nearest(const PlanePoint& p, double maxDistance) const {
  std::optional<MapHit> best;
  // `bound` shrinks to the best distance found so far. Later tracks whose widened box misses `p`
  // are skipped, and a tie keeps the first hit.
  double bound = maxDistance;
  for (size_t k = 0; k < m_tracks.size(); ++k) {
    const MapTrack& t = m_tracks[k];
    if (p.x < t.low.x - bound || p.x > t.high.x + bound || p.y < t.low.y - bound || p.y > t.high.y + bound)
      continue;
    const size_t n = t.points.size();
    for (size_t i = 0; i < n; ++i) {
      // A single vertex is a segment of no length.
      const size_t j = i + 1 < n ? i + 1 : i;
      if (j == i && n > 1) break;
      const double s = SegmentParameter(p, t.points[i], t.points[j]);
      const PlanePoint foot{t.points[i].x + s * (t.points[j].x - t.points[i].x),
                            t.points[i].y + s * (t.points[j].y - t.points[i].y)};
      const double d = std::hypot(p.x - foot.x, p.y - foot.y);
      if (d > bound || (best && d >= best->distance)) continue;
      const double line = t.lines[i] + s * (t.lines[j] - t.lines[i]);
      best =
          MapHit{static_cast<int>(k), static_cast<int>(std::lround(line)), d, foot, t.lines[i], t.lines[j]};
      bound = d;
    }
  }
  return best;
}

std::optional<PlanePoint> CTrackMap::ProjectPosition(double latitude, double longitude) const {
  if (m_zone == 0 || !std::isfinite(latitude) || !std::isfinite(longitude)) return std::nullopt;
  PlanePoint p;
  if (!Project(UtmZoneProjection(m_zone, m_hemisphere), SurveyVertex{longitude, latitude, 0}, p))
    return std::nullopt;
  return p;
}

std::optional<PlanePoint> CTrackMap::PointOfLine(int track, int line) const {
  if (track < 0 || track >= static_cast<int>(m_tracks.size())) return std::nullopt;
  const MapTrack& t = m_tracks[static_cast<size_t>(track)];
  // Stored tracks always hold at least one point, so front and back exist. upper_bound needs the
  // lines in ascending order, as the tracks are in line order.
  if (line <= t.lines.front()) return t.points.front();
  if (line >= t.lines.back()) return t.points.back();
  // The first kept vertex past the line; the one before it is at or before the line.
  const auto after = std::upper_bound(t.lines.begin(), t.lines.end(), line);
  const size_t j = static_cast<size_t>(after - t.lines.begin());
  const size_t i = j - 1;
  // Here front < line < back, so `after` is neither begin nor end, and lines[j] > line >= lines[i]
  // keeps the divisor positive.
  const double s = static_cast<double>(line - t.lines[i]) / static_cast<double>(t.lines[j] - t.lines[i]);
  return PlanePoint{t.points[i].x + s * (t.points[j].x - t.points[i].x),
                    t.points[i].y + s * (t.points[j].y - t.points[i].y)};
}

// Takes the highest level whose tolerance is at most half a pixel. At 20 m per pixel, half is 10
// m, so levels 2 m and 8 m qualify and the answer is 1. At 3 m per pixel it is -1.
int MapLevel(double metresPerPixel) {
  int level = -1;
  for (int k = 0; k < static_cast<int>(std::size(kMapLevelMetres)); ++k)
    if (kMapLevelMetres[k] <= 0.5 * metresPerPixel) level = k;
  return level;
}

int NearestPing(const CScanSet& set, const CTrackMap& map, const MapHit& hit, const PlanePoint& p) {
  // Without tracks there is no zone to project in, so the interpolated line stands.
  if (map.Empty()) return hit.line;
  const TransverseMercatorState projection = UtmZoneProjection(map.Zone(), map.Hemisphere());
  int best = hit.line;
  double bestDistance = std::numeric_limits<double>::max();
  // Lines are clamped to the set's range. Lines without a position or finite geometry, or out of
  // the zone's reach, are skipped, and a tie keeps the earlier line.
  for (int i = std::max(hit.firstLine, 0); i <= hit.lastLine && i < set.LineCount(); ++i) {
    const CScanLine* line = set.Line(i);
    if (!line || line->m_nav.Position().IsMissing() || !HasFiniteGeometry(*line)) continue;
    PlanePoint q;
    const GeoPosition position = line->m_nav.Position();
    if (ConvertGeodeticToTransverseMercator(projection, position.latitude, position.longitude, q.x, q.y) &
        (TmLatitudeError | TmLongitudeError))
      continue;
    const double d = std::hypot(q.x - p.x, q.y - p.y);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

PlanePoint MapViewTransform::ToScreen(const PlanePoint& p) const {
  // Screen y is flipped, so northing grows upward on the widget.
  return {width / 2.0 + (p.x - centreX) / metresPerPixel, height / 2.0 - (p.y - centreY) / metresPerPixel};
}

PlanePoint MapViewTransform::ToMap(const PlanePoint& screen) const {
  return {centreX + (screen.x - width / 2.0) * metresPerPixel,
          centreY - (screen.y - height / 2.0) * metresPerPixel};
}

void MapViewTransform::Fit(const PlanePoint& low, const PlanePoint& high, int marginPixels) {
  centreX = (low.x + high.x) / 2.0;
  centreY = (low.y + high.y) / 2.0;
  // Spans of at least 1 m and pixel counts of at least 1 avoid a zero scale or a division by zero.
  const double spanX = std::max(high.x - low.x, 1.0), spanY = std::max(high.y - low.y, 1.0);
  const double room = 2.0 * marginPixels;
  const double pixelsX = std::max(width - room, 1.0), pixelsY = std::max(height - room, 1.0);
  // The larger ratio lets both axes fit. A 1000 × 500 m box on 520 × 520 pixels with a 10-pixel
  // margin gives max(2, 1) = 2 m per pixel.
  metresPerPixel = std::max(spanX / pixelsX, spanY / pixelsY);
}

void MapViewTransform::ZoomAbout(const PlanePoint& screen, double factor) {
  // Written as a negation so that NaN, zero and negative factors all leave the view unchanged.
  if (!(factor > 0.0)) return;
  const PlanePoint fixed = ToMap(screen);
  metresPerPixel /= factor;
  centreX = fixed.x - (screen.x - width / 2.0) * metresPerPixel;
  centreY = fixed.y + (screen.y - height / 2.0) * metresPerPixel;
}

void MapViewTransform::Pan(double dx, double dy) {
  // Dragging right by dx moves the centre west, so the picture follows the pointer; y has the
  // opposite sign because screen y points down.
  centreX -= dx * metresPerPixel;
  centreY += dy * metresPerPixel;
}

double ScaleBarMetres(double maxMetres) {
  if (!(maxMetres > 0.0) || !std::isfinite(maxMetres)) return 0.0;
  // For 730 m the power is 100, so the loop returns 5 × 100 = 500 m.
  double power = std::pow(10.0, std::floor(std::log10(maxMetres)));
  // log10 may land a hair off for exact powers of ten.
  if (power > maxMetres) power /= 10.0;
  // Corrects the other way, when log10 lands just under an exact power of ten.
  if (power * 10.0 <= maxMetres) power *= 10.0;
  for (const double step : {5.0, 2.0, 1.0})
    if (step * power <= maxMetres) return step * power;
  return power;
}
