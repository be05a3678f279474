#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "scan/scan_set.h"

// Finding the sea floor in every line: the first return after the water column, per side.
//
// A return is the first display value (the gain-normalised sample, 255 at the channel's fitted
// reference level) at or above a threshold whose following samples stay there on average, so that
// single echoes in the water column do not trigger it. The picks are then smoothed along the track
// by a running median, checked between the two sides, and where the data give no clear return the
// sensor's recorded altitude stands in.

struct BottomTrackOptions {
  double threshold = 0.35;      // fraction of the fitted reference level (display value 255)
  int holdSamples = 0;          // samples the return must hold; 0: 1% of the channel, at least 3
  int medianLines = 9;          // running median window along the track, lines (odd)
  double sideTolerance = 0.15;  // sides differing by more than this fraction of the altitude disagree
};

enum BottomSource : uint8_t {
  BOTTOM_NONE,      // no return found and no sensor altitude: the line has no known altitude
  BOTTOM_DETECTED,  // found in the samples
  BOTTOM_SENSOR,    // taken from the altitude the sensor recorded
};

// The sea floor under one line.
struct BottomPick {
  float port = 0.0f;       // metres of slant range to the first sea-floor return on the port side; 0 unknown
  float starboard = 0.0f;  // the same on the starboard side
  BottomSource source = BOTTOM_NONE;

  // The line's altitude above the sea floor in metres: the mean of the known sides, 0 when unknown.
  float Altitude() const;
};

// Index of the first sea-floor sample in display values v[0..n-1] of one channel, nearest the track
// first; -1 when no return holds. A bright run at the very start (the transmit pulse) is skipped.
int FindFirstReturn(std::span<const uint8_t> values, const BottomTrackOptions& options = {});

// Tracks the bottom of every line of the set (index i of the result is line i). Unfitted gains are
// fitted for the rendering only, as the waterfall does, so the set is left as it is. `progress` (0..1,
// false cancels) may be empty; a cancelled run returns an empty vector.
std::vector<BottomPick> TrackBottom(const CScanSet& set, const BottomTrackOptions& options = {},
                                    const std::function<bool(double)>& progress = {});

// The same for lines first..last alone (last -1: the set's last line), reading besides them only the
// lines the running median reaches; their picks are those TrackBottom gives, every other line's is
// unknown (BOTTOM_NONE). The result still holds a pick for every line of the set.
std::vector<BottomPick> TrackBottomLines(const CScanSet& set, int first, int last,
                                         const BottomTrackOptions& options = {},
                                         const std::function<bool(double)>& progress = {});
