/*
 * Converts row columns of a line into ground geometry and measures spans of a set. On one line it
 * gives sample positions, across-track distances and shadow measurements; across lines it gives
 * along-track spacing, track length and channel extents. Every across-track figure is an integer
 * column offset times the line's single-precision spacing, so it agrees with rows and hit tests
 * built from the same columns.
 */
#include "scan/line_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/units.h"
#include "geo/great_circle.h"

// Moves the ping position d metres along the starboard beam on a sphere: dividing by the earth
// radius gives radians, and the longitude step is widened by 1/cos of the new latitude. Example:
// with heading 0 the beam points east, so 3 columns starboard at 0.5 m spacing gives d = 1.5 and
// changes only the longitude.
GeoPosition SamplePosition(const CScanLine& line, int c) {
  // The integer column offset times the single-precision spacing, as every row operation does.
  const double d = static_cast<float>(ColumnOffsetFromTrack(line, c)) * line.m_sampleSpacing;
  const double beam = line.m_nav.heading + kPi / 2;  // starboard beam direction
  GeoPosition p;
  p.latitude = line.m_nav.latitude + std::cos(beam) * d / kEarthRadiusSphere;
  p.longitude = line.m_nav.longitude + (std::sin(beam) * d / kEarthRadiusSphere) / std::cos(p.latitude);
  return p;
}

// A null line leaves previous unchanged, so the next present line is measured across the gap. A
// jump of kTrackJumpLimit or more adds nothing but still becomes the new previous position.
double TrackLength(const CScanSet& set, int first, int last, int step) {
  double track = 0.0;
  GeoPosition previous;  // starts missing
  for (int i = first; i <= last; i += step) {
    const CScanLine* line = set.Line(i);
    if (line) {
      const GeoPosition here = line->m_nav.Position();
      if (!previous.IsMissing()) {
        const double d = GreatCircleDistance(here, previous);
        if (d < kTrackJumpLimit) track += d;
      }
      previous = here;
    }
    if (i > last - step) break;  // keeps i + step from overflowing near INT_MAX
  }
  return track;
}

bool HasFiniteGeometry(const CScanLine& line) {
  return std::isfinite(line.m_sampleSpacing) && std::isfinite(line.m_nav.latitude) &&
         std::isfinite(line.m_nav.longitude);
}

double ChannelExtent(const SampleBuffer& channel, float spacing) {
  return channel.count ? static_cast<float>(channel.count) * spacing : 0.0;
}

double AcrossTrackDistance(const CScanLine& line, int a, int b) {
  // In 64 bits: columns from a pointer far beside the row must not overflow the difference.
  return static_cast<float>(std::abs(int64_t{a} - b)) * line.m_sampleSpacing;
}

ShadowDistances MeasureShadow(const CScanLine& line, int bottomColumn, int shadowStartColumn,
                              int shadowEndColumn) {
  return {AcrossTrackDistance(line, bottomColumn, RowColumnOfStarboardSample(line, 0)),
          AcrossTrackDistance(line, bottomColumn, shadowEndColumn),
          AcrossTrackDistance(line, shadowStartColumn, shadowEndColumn)};
}

double AlongTrackSpacing(const CScanSet& set, int i) {
  const int lo = std::max(i - 100, 0);
  const int hi = std::min(i + 100, set.LineCount() - 1);
  const CScanLine* first = set.Line(lo);
  const CScanLine* last = set.Line(hi);
  if (!first || !last || hi == lo) return 0.0;
  const GeoPosition a = first->m_nav.Position();
  const GeoPosition b = last->m_nav.Position();
  if (a.IsMissing() || b.IsMissing()) return 0.0;
  return GreatCircleDistance(a, b) / (hi - lo);
}

bool SummarizeSpan(const CScanSet& set, int first, int last, SpanSummary& summary) {
  // Counted in 64 bits so extreme indices cannot overflow; last before first gives 0 or less.
  const int64_t n = int64_t{last} - first + 1;
  if (n <= 0) return false;

  SpanSummary result;
  // Example: 1000 lines give a step of 50, while a span under 20 lines visits every line.
  result.trackLength = TrackLength(set, first, last, static_cast<int>(std::max<int64_t>(n / kTrackSteps, 1)));
  for (int i = std::max(first, 0); i <= last; ++i) {
    const CScanLine* line = set.Line(i);
    if (!line) {
      if (i >= set.LineCount()) break;
      continue;
    }
    const double port = ChannelExtent(line->m_port, line->m_sampleSpacing);
    const double starboard = ChannelExtent(line->m_starboard, line->m_sampleSpacing);
    result.maxPortExtent = std::max(result.maxPortExtent, port);
    result.maxStarboardExtent = std::max(result.maxStarboardExtent, starboard);
    result.maxPortCount = std::max(result.maxPortCount, line->m_port.count);
    result.maxStarboardCount = std::max(result.maxStarboardCount, line->m_starboard.count);
  }
  summary = result;
  return true;
}
