#pragma once

#include <cstdint>
#include <span>

// Slant-range correction: a side-scan sample lies at slant range r from the sonar, which stands
// `altitude` metres above a (taken to be flat) sea floor, so its distance across the floor is
// sqrt(r^2 - altitude^2); the water column (r < altitude) has no ground position at all.

// Metres across the sea floor of slant range `slant` (metres); 0 inside the water column.
double GroundRange(double slant, double altitude);

// Resamples one side's values v[0..n-1] (nearest the track first, sample j at slant range
// j x spacing metres) onto ground cells of `groundSpacing` metres: out[k] takes the value at ground
// range (k + 0.5) x groundSpacing, linearly interpolated between the two samples around its slant
// range. Fills cells while their slant range lies within the samples and returns how many (at most
// out.size()); 0 when the altitude is unknown (not above 0) or a spacing is not positive.
int SlantToGround(std::span<const uint8_t> values, double spacing, double altitude, double groundSpacing,
                  std::span<uint8_t> out);

// SlantToGround of a channel's display bytes (DisplayByte of samples[j] against levels[j] on floor
// `floor`, scan/line_gain.h) without working out the bytes no cell takes: the same cells to the last bit.
// `levels` holds one per sample.
int SlantToGroundDisplay(std::span<const uint8_t> samples, const double* levels, int floor, double spacing,
                         double altitude, double groundSpacing, std::span<uint8_t> out);
