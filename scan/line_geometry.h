#pragma once

#include "geo/measure_label.h"
#include "scan/geo_position.h"
#include "scan/scan_set.h"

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
