#pragma once

#include <span>
#include <vector>

// A point in a local plane, metres east and north of an origin near the track.
struct PlanePoint {
  double x = 0.0;
  double y = 0.0;
};

// The indices of the points a polyline keeps so that every dropped point lies within `tolerance`
// metres of the segment between the kept points around it (Douglas-Peucker, without recursion, so a
// track of millions of pings needs no deep stack). The first and the last point are always kept; an
// empty input gives an empty result.
std::vector<int> ThinPolyline(std::span<const PlanePoint> points, double tolerance);

// Distance in metres from p to the segment a-b (to a when the segment is a single point).
double DistanceToSegment(const PlanePoint& p, const PlanePoint& a, const PlanePoint& b);
