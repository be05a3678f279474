#pragma once

#include "geo/geo_position.h"

// Both work on a sphere of radius 6367000 m; positions in radians.

// Distance in metres along the sphere between a and b (haversine). Symmetric.
double GreatCircleDistance(const GeoPosition& a, const GeoPosition& b);

// Initial course at `from` of the great circle to `to`: radians clockwise from north in -pi..pi
// (0 north, pi/2 east, -pi/2 west, -pi south). From a pole the course is -pi (north pole) or 0.
double InitialBearing(const GeoPosition& from, const GeoPosition& to);
