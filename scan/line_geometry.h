#pragma once

#include "geo/geo_position.h"
#include "geo/measure_label.h"
#include "scan/scan_set.h"

// Row columns: a line rendered as one row has P + S columns (P port, S starboard samples).
// Column c < P shows port sample P - 1 - c (farthest port sample at column 0); column P + j shows
// starboard sample j. Every row, hit test and position of the program goes through these.
inline int RowColumnOfPortSample(const CScanLine& line, int j) { return line.m_port.count - 1 - j; }
inline int RowColumnOfStarboardSample(const CScanLine& line, int j) { return line.m_port.count + j; }
inline int RowWidth(const CScanLine& line) { return line.m_port.count + line.m_starboard.count; }
// Samples from the track to row column c: negative to port, 0 at the nearest starboard sample.
inline int ColumnOffsetFromTrack(const CScanLine& line, int c) {
  return c - RowColumnOfStarboardSample(line, 0);
}

// A track length is summed over about this many steps, whatever the number of lines.
inline constexpr int kTrackSteps = 20;
// A step of this many metres or more between two sampled positions is a navigation jump, not travel,
// and adds nothing to a track length.
inline constexpr double kTrackJumpLimit = 1000.0;

// Track length in metres over lines first, first + step, ... up to last: the great-circle steps between
// consecutive sampled positions, leaving out jumps and steps from or to a missing position or line.
// step must be at least 1.
double TrackLength(const CScanSet& set, int first, int last, int step);

// Whether a line's sample spacing and position are finite numbers. A damaged or hostile file can hold
// an infinite slant range or position; such a line has no place on the ground and no width, so
// summaries and mosaics leave it out (and count it) instead of carrying the infinity into their sums.
bool HasFiniteGeometry(const CScanLine& line);

// Geographic position of row column c (any integer; columns beyond the row extrapolate across track).
GeoPosition SamplePosition(const CScanLine& line, int c);

// Across-track metres a channel covers: its sample count times the single-precision spacing, 0 when absent.
double ChannelExtent(const SampleBuffer& channel, float spacing);

// Across-track metres between row columns a and b of the line (never negative).
double AcrossTrackDistance(const CScanLine& line, int a, int b);

// The distances of a height measurement on one line, from the row columns of the bottom line, the
// shadow's start and the shadow's end: A from the line's centre (column P) to the bottom line, R1 from
// the bottom line to the shadow's end, R2 from the shadow's start to its end.
ShadowDistances MeasureShadow(const CScanLine& line, int bottomColumn, int shadowStartColumn,
                              int shadowEndColumn);

// Along-track metres per line around line i, measured over up to 100 lines each side.
// 0 when it cannot be measured: a missing end position, an index outside the set, or a one-line set.
double AlongTrackSpacing(const CScanSet& set, int i);

struct SpanSummary {
  int maxPortCount = 0;
  int maxStarboardCount = 0;
  double maxPortExtent = 0.0;       // metres
  double maxStarboardExtent = 0.0;  // metres
  double trackLength = 0.0;         // metres
};

// Track length and channel extents over lines first..last (inclusive). Returns false, leaving
// `summary` untouched, when the span is empty.
bool SummarizeSpan(const CScanSet& set, int first, int last, SpanSummary& summary);
