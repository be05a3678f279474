#pragma once

#include <numbers>

// Units and earth constants of the whole program. Internally angles are radians and lengths metres;
// degrees, feet and knots appear only where a file stores them or a text shows them.

inline constexpr double kPi = std::numbers::pi;

// Angles.
inline constexpr double kRadiansPerDegree = 0.017453292519943295;  // pi / 180
inline constexpr double kDegreesPerRadian = 57.29577951308232;     // 180 / pi
// Single precision, for values the files store as 32-bit floats (headings).
inline constexpr float kRadiansPerDegreeFloat = 0.017453292f;
// 2 pi rounded to single precision, which the bearing read-out adds to a negative course.
inline constexpr float kTwoPiFloat = static_cast<float>(2 * std::numbers::pi);
inline constexpr double kArcSecondsPerRadian = 206264.80624709636;

// Lengths and speeds.
inline constexpr double kFeetPerMetre = 3.2808398950131235;  // the international foot is 0.3048 m
inline constexpr double kMetresPerSecondPerKnot = 0.5144444;
inline constexpr float kMetresPerSecondPerKnotFloat = 0.5144444f;

// The sphere of the great-circle distance, bearing and sample positions (metres).
inline constexpr double kEarthRadiusSphere = 6367000.0;

// The WGS 84 ellipsoid of the UTM conversion.
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;  // metres
inline constexpr double kWgs84InverseFlattening = 298.257223563;

// The literals above are exactly the values their formulas give in double precision.
static_assert(kRadiansPerDegree == std::numbers::pi / 180);
static_assert(kDegreesPerRadian == 180 / std::numbers::pi);
static_assert(kRadiansPerDegreeFloat == static_cast<float>(kRadiansPerDegree));
static_assert(kArcSecondsPerRadian == 180 * 3600 / std::numbers::pi);
static_assert(kMetresPerSecondPerKnotFloat == static_cast<float>(kMetresPerSecondPerKnot));
static_assert(static_cast<double>(kTwoPiFloat) == 6.2831854820251465);
