#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geo/utm.h"
#include "survey/survey_recording.h"
#include "survey/track_thinning.h"

// The track of one recording as a map shows it: where the recording is (its path, the key the viewer
// opens it by), its thinned ping positions with their line indices, and its swath outline.
struct SurveyTrack {
  std::string path;
  std::vector<SurveyVertex> track;     // in line order
  std::vector<SurveyVertex> coverage;  // closed outline, or empty
};

// A track projected to the map's plane: easting and northing in metres of the map's UTM zone.
struct MapTrack {
  std::string path;
  std::vector<PlanePoint> points;
  std::vector<int> lines;  // line index of each point
  std::vector<PlanePoint> coverage;
  PlanePoint low, high;  // bounding box of the points and the coverage
  // The points thinned further for drawing at smaller scales: levels[k] holds the indices of the
  // points kept within kMapLevelMetres[k] of the track.
  std::vector<std::vector<int>> levels;
  // The box of every kMapChunkPoints segments (points c * n .. (c + 1) * n), so that a zoomed-in map
  // skips what it does not show.
  std::vector<PlanePoint> chunkLow, chunkHigh;
};

inline constexpr size_t kMapChunkPoints = 64;

// The tolerances of the coarser levels of every track, in metres.
inline constexpr double kMapLevelMetres[] = {2.0, 8.0, 32.0, 128.0, 512.0};

// The coarsest level a map drawn at `metresPerPixel` may use without a visible difference, or -1 for
// every point. A level thins the one before it, so its points stay within 4/3 of its tolerance (plus
// the survey's half metre) of the track: under a pixel.
int MapLevel(double metresPerPixel);

// The map point nearest to a query: which track, the line index there and how far away it lies.
struct MapHit {
  int track = -1;
  int line = 0;
  double distance = 0.0;  // metres
  PlanePoint point;       // the nearest point on the track
  int firstLine = 0;      // the kept vertices around the hit: its line lies between their lines
  int lastLine = 0;
};

// Tracks of several recordings in one UTM zone: the zone of their mean position (longitudes averaged
// on the circle, so a survey across the antimeridian stays together), in which every vertex is
// projected, so that the map is north-up and in metres.
class CTrackMap {
 public:
  void SetTracks(const std::vector<SurveyTrack>& tracks);

  const std::vector<MapTrack>& Tracks() const { return m_tracks; }
  bool Empty() const { return m_tracks.empty(); }
  int Zone() const { return m_zone; }  // 0 without tracks
  char Hemisphere() const { return m_hemisphere; }
  // The box around every track; both corners at 0 without tracks.
  PlanePoint Low() const { return m_low; }
  PlanePoint High() const { return m_high; }
  // The index of the track of `path`, or -1.
  int Find(const std::string& path) const;

  // The nearest point on any track within `maxDistance` metres of `p`; its line index is interpolated
  // along the segment between the kept vertices around it, rounded to the nearest line.
  std::optional<MapHit> Nearest(const PlanePoint& p, double maxDistance) const;
  // Where line `line` of track `track` lies, interpolated between the kept vertices around it; the
  // nearer end for a line before the first or after the last vertex.
  std::optional<PlanePoint> PointOfLine(int track, int line) const;
  // A WGS 84 position (degrees) on the map's plane, as the tracks are projected; none without tracks,
  // for a position that is not a number or one the zone cannot reach.
  std::optional<PlanePoint> ProjectPosition(double latitude, double longitude) const;

 private:
  std::vector<MapTrack> m_tracks;
  int m_zone = 0;
  char m_hemisphere = 'N';
  PlanePoint m_low, m_high;
};

class CScanSet;

// The ping of `set` nearest to map point `p` among the lines between hit.firstLine and hit.lastLine
// (those the thinning dropped between the kept vertices around the hit), projected as `map` projects;
// hit.line when none of them has a position. Where the recording is at hand this replaces the line
// interpolated between the vertices, which assumes evenly spaced pings.
int NearestPing(const CScanSet& set, const CTrackMap& map, const MapHit& hit, const PlanePoint& p);

// The UTM zone and hemisphere of the mean of the vertices' positions, longitudes averaged on the
// circle. False without vertices.
bool MeanPositionZone(const std::vector<SurveyTrack>& tracks, int& zone, char& hemisphere);

// A north-up view of the map plane on a widget of width x height pixels: the map point at the centre
// and the metres one pixel covers. Screen y grows downward, northing upward.
struct MapViewTransform {
  double centreX = 0.0, centreY = 0.0;  // metres
  double metresPerPixel = 1.0;
  int width = 0, height = 0;  // pixels

  PlanePoint ToScreen(const PlanePoint& p) const;
  PlanePoint ToMap(const PlanePoint& screen) const;
  // Shows the box [low, high] whole, with `marginPixels` free on every side (at least 1 m across).
  void Fit(const PlanePoint& low, const PlanePoint& high, int marginPixels);
  // Multiplies the scale by `factor` (above 1 zooms in), keeping the map point under `screen` where it is.
  void ZoomAbout(const PlanePoint& screen, double factor);
  // Moves the picture by (dx, dy) pixels, as a drag does.
  void Pan(double dx, double dy);
};

// The longest 1, 2 or 5 times a power of ten metres that is at most `maxMetres` (0 for none).
double ScaleBarMetres(double maxMetres);
