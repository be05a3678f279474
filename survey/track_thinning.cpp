#include "survey/track_thinning.h"

#include <algorithm>
#include <cmath>
#include <utility>

double DistanceToSegment(const PlanePoint& p, const PlanePoint& a, const PlanePoint& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = 0.0;
  if (length2 > 0.0) t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

std::vector<int> ThinPolyline(std::span<const PlanePoint> points, double tolerance) {
  const int n = static_cast<int>(points.size());
  if (n == 0) return {};
  if (n <= 2) {
    std::vector<int> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i;
    return all;
  }
  std::vector<char> keep(static_cast<size_t>(n), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<int, int>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    // Distances to the whole segment, not to its infinite line: a track that doubles back on itself
    // must keep the turning point even when it lies on the line through the span's ends.
    double farthest = -1.0;
    int at = -1;
    for (int i = first + 1; i < last; ++i) {
      const double d = DistanceToSegment(points[static_cast<size_t>(i)], points[static_cast<size_t>(first)],
                                         points[static_cast<size_t>(last)]);
      if (d > farthest) {
        farthest = d;
        at = i;
      }
    }
    if (at < 0 || farthest <= tolerance) continue;
    keep[static_cast<size_t>(at)] = 1;
    spans.emplace_back(first, at);
    spans.emplace_back(at, last);
  }
  std::vector<int> kept;
  for (int i = 0; i < n; ++i)
    if (keep[static_cast<size_t>(i)]) kept.push_back(i);
  return kept;
}
