#include "survey/survey_recording.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "base/units.h"
#include "geo/great_circle.h"
#include "mosaic/ground_range.h"
#include "scan/import_scan.h"
#include "scan/io/scan_file_kind.h"
#include "scan/line_geometry.h"
#include "survey/track_thinning.h"

namespace {

// A plane tangent to the ellipsoid at an origin near the recording: metres east and north, with the
// meridian and normal radii of curvature of that latitude. Over a recording's few kilometres its
// distortion stays far below the thinning tolerance.
class CLocalPlane {
 public:
  explicit CLocalPlane(const GeoPosition& origin) : m_origin(origin) {
    const double f = 1.0 / kWgs84InverseFlattening;
    const double e2 = f * (2.0 - f);
    const double s = std::sin(origin.latitude);
    const double w = 1.0 - e2 * s * s;
    m_meridian = kWgs84SemiMajorAxis * (1.0 - e2) / (w * std::sqrt(w));
    m_parallel = kWgs84SemiMajorAxis / std::sqrt(w) * std::cos(origin.latitude);
  }
  PlanePoint ToPlane(const GeoPosition& p) const {
    return {std::remainder(p.longitude - m_origin.longitude, 2 * kPi) * m_parallel,
            (p.latitude - m_origin.latitude) * m_meridian};
  }
  SurveyVertex ToVertex(const PlanePoint& p, int line) const {
    double longitude = m_origin.longitude + p.x / m_parallel;
    longitude = std::remainder(longitude, 2 * kPi);
    return {longitude * kDegreesPerRadian, (m_origin.latitude + p.y / m_meridian) * kDegreesPerRadian, line};
  }

 private:
  GeoPosition m_origin;
  double m_meridian = 0.0;
  double m_parallel = 0.0;
};

// A line with a usable position; one whose spacing or position is not finite (a damaged file) has none.
bool Navigated(const CScanLine* line) {
  return line && !line->m_nav.Position().IsMissing() && HasFiniteGeometry(*line);
}

// The first navigated line's position, or a missing one.
GeoPosition FirstPosition(const CScanSet& set) {
  for (int i = 0; i < set.LineCount(); ++i)
    if (Navigated(set.Line(i))) return set.Line(i)->m_nav.Position();
  return {};
}

// Keeps points[k] (from line lines[k]) as `tolerance` allows, appended to `out` as vertices.
void AppendThinned(const CLocalPlane& plane, const std::vector<PlanePoint>& points,
                   const std::vector<int>& lines, double tolerance, std::vector<SurveyVertex>& out) {
  for (const int k : ThinPolyline(points, tolerance))
    out.push_back(plane.ToVertex(points[static_cast<size_t>(k)], lines[static_cast<size_t>(k)]));
}

// Metres one side reaches across the floor: the ground range beyond the water column where the
// altitude is known (the side's own pick first, as the mosaic does), the slant range otherwise.
double SideReach(const SampleBuffer& channel, float spacing, float ownPick, float altitude, bool& ground) {
  const double slant = static_cast<double>(channel.count) * spacing;
  const float height = ownPick > 0.0f ? ownPick : altitude;
  ground = height > 0.0f;
  return ground ? GroundRange(slant, height) : slant;
}

}  // namespace

bool FileStamp(const std::string& path, uint64_t& bytes, int64_t& modifiedNs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes = static_cast<uint64_t>(st.st_size);
  modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

std::vector<SurveyVertex> ThinnedTrack(const CScanSet& set, double tolerance) {
  const GeoPosition origin = FirstPosition(set);
  if (origin.IsMissing()) return {};
  const CLocalPlane plane(origin);
  std::vector<PlanePoint> points;
  std::vector<int> lines;
  for (int i = 0; i < set.LineCount(); ++i) {
    const CScanLine* line = set.Line(i);
    if (!Navigated(line)) continue;
    points.push_back(plane.ToPlane(line->m_nav.Position()));
    lines.push_back(i);
  }
  std::vector<SurveyVertex> out;
  AppendThinned(plane, points, lines, tolerance, out);
  return out;
}

std::vector<SurveyVertex> CoverageOutline(const CScanSet& set, std::span<const BottomPick> bottom,
                                          double tolerance, int& groundLines) {
  groundLines = 0;
  const GeoPosition origin = FirstPosition(set);
  if (origin.IsMissing()) return {};
  const CLocalPlane plane(origin);
  std::vector<PlanePoint> port, starboard;
  std::vector<int> lines;
  for (int i = 0; i < set.LineCount(); ++i) {
    const CScanLine* line = set.Line(i);
    if (!Navigated(line)) continue;
    const BottomPick pick =
        static_cast<size_t>(i) < bottom.size() ? bottom[static_cast<size_t>(i)] : BottomPick{};
    bool portGround = false, starboardGround = false;
    const double portReach =
        SideReach(line->m_port, line->m_sampleSpacing, pick.port, pick.Altitude(), portGround);
    const double starboardReach =
        SideReach(line->m_starboard, line->m_sampleSpacing, pick.starboard, pick.Altitude(), starboardGround);
    if (!std::isfinite(portReach + starboardReach + line->m_nav.heading)) continue;  // an infinite altitude
    if (portGround || starboardGround) ++groundLines;
    const PlanePoint centre = plane.ToPlane(line->m_nav.Position());
    const double beam = line->m_nav.heading + kPi / 2;  // starboard, clockwise from north
    const double east = std::sin(beam), north = std::cos(beam);
    port.push_back({centre.x - east * portReach, centre.y - north * portReach});
    starboard.push_back({centre.x + east * starboardReach, centre.y + north * starboardReach});
    lines.push_back(i);
  }
  if (lines.size() < 2) {
    groundLines = 0;
    return {};
  }
  std::vector<SurveyVertex> out;
  AppendThinned(plane, port, lines, tolerance, out);
  std::vector<SurveyVertex> back;
  AppendThinned(plane, starboard, lines, tolerance, back);
  out.insert(out.end(), back.rbegin(), back.rend());
  out.push_back(out.front());
  return out;
}

double PolylineLength(std::span<const SurveyVertex> vertices) {
  double length = 0.0;
  for (size_t k = 1; k < vertices.size(); ++k) {
    const GeoPosition a{vertices[k - 1].latitude * kRadiansPerDegree,
                        vertices[k - 1].longitude * kRadiansPerDegree};
    const GeoPosition b{vertices[k].latitude * kRadiansPerDegree, vertices[k].longitude * kRadiansPerDegree};
    const double d = GreatCircleDistance(a, b);
    if (d < kTrackJumpLimit) length += d;
  }
  return length;
}

namespace {

// The kind of file at `path` and its stamp into `out`; false with the reason when it is no recording.
bool StampRecording(const std::string& path, SurveyRecording& out, std::string& error) {
  out = SurveyRecording{};
  out.path = path;
  const ScanFileKind kind = ScanFileKindOf(path);
  if (kind == SCAN_KIND_NONE) {
    error = "not a recording: its name must end in .qsn, .qsf or .xtf";
    return false;
  }
  out.format = kind == SCAN_KIND_XTF ? "xtf" : "native";
  if (!FileStamp(path, out.fileBytes, out.fileModifiedNs)) {
    std::error_code ec;
    error = std::filesystem::is_directory(path, ec) ? "it is a folder" : "no such file";
    return false;
  }
  return true;
}

// Everything but the path, the format and the stamp, from the lines read.
bool DescribeSet(const CScanSet& set, const ImportResult& import, const std::string& frequency,
                 std::span<const BottomPick> bottom, SurveyRecording& out, std::string& error) {
  if (set.LineCount() == 0) {
    error = "no scan lines could be read: " + import.noLinesReason;
    return false;
  }
  out.frequency = frequency;
  out.lineCount = set.LineCount();
  for (int i = 0; i < set.LineCount(); ++i) out.navigatedLines += Navigated(set.Line(i)) ? 1 : 0;
  out.firstPingTime = import.firstPingTime;
  out.lastPingTime = import.lastPingTime;
  out.maxSwathMetres = set.m_maxSwathWidth;
  out.track = ThinnedTrack(set, kSurveyThinningMetres);
  out.trackLengthMetres = PolylineLength(out.track);
  if (out.navigatedLines >= 2) {
    // Tracking the bottom reads every sample: only when the caller has not done it already.
    std::vector<BottomPick> tracked;
    if (bottom.size() != static_cast<size_t>(set.LineCount())) bottom = tracked = TrackBottom(set);
    out.coverage = CoverageOutline(set, bottom, kSurveyThinningMetres, out.groundRangeLines);
  }
  if (set.FileChanged()) {
    error = set.FileProblem();
    return false;
  }
  return true;
}

}  // namespace

bool ReadSurveyRecording(const std::string& path, bool keepLow, SurveyRecording& out, std::string& error) {
  if (!StampRecording(path, out, error)) return false;
  CScanSet set;
  const ImportResult result = ImportScan(set, path, [keepLow](const std::string&) { return keepLow; });
  if (!result.error.empty()) {
    error = "read error: " + result.error;
    return false;
  }
  return DescribeSet(set, result, result.askedFrequency ? (keepLow ? "low" : "high") : "", {}, out, error);
}

bool SurveyRecordingOfSet(const CScanSet& set, const std::string& path, const ImportResult& import,
                          const std::string& frequency, std::span<const BottomPick> bottom,
                          SurveyRecording& out, std::string& error) {
  return StampRecording(path, out, error) && DescribeSet(set, import, frequency, bottom, out, error);
}
