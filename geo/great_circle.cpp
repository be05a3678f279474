#include "geo/great_circle.h"

#include <cmath>

#include "base/units.h"

double GreatCircleDistance(const GeoPosition& a, const GeoPosition& b) {
  const double dLat = std::sin((a.latitude - b.latitude) / 2);
  const double dLon = std::sin((a.longitude - b.longitude) / 2);
  // Each square is formed first: multiplying by the sine twice in turn rounds differently.
  const double h = dLat * dLat + std::cos(a.latitude) * std::cos(b.latitude) * (dLon * dLon);
  double s = std::sqrt(h);
  if (s > 1) s = 1;  // nearly antipodal points can push h a hair above 1
  return 2 * std::asin(s) * kEarthRadiusSphere;
}

double InitialBearing(const GeoPosition& from, const GeoPosition& to) {
  const double lat1 = from.latitude;
  const double lat2 = to.latitude;
  if (std::cos(lat1) < 1e-10) return lat1 > 0 ? -kPi : 0.0;
  const double dLon = from.longitude - to.longitude;
  const double y = std::sin(dLon) * std::cos(lat2);
  const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
  // Negating atan2 of the reversed difference makes a course due south come out as -pi.
  return -std::atan2(y, x);
}
