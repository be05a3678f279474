#include "tools/synth_recording.h"

#include <algorithm>
#include <cmath>

#include "base/units.h"

namespace {

uint64_t Mix(uint64_t x) {  // splitmix64 finaliser
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

double Unit(uint64_t x) { return static_cast<double>(Mix(x) >> 11) * (1.0 / 9007199254740992.0); }

constexpr double kPingSeconds = 0.15;
constexpr double kLowRange = 60.0;
constexpr double kHighRange = 30.0;

}  // namespace

CSynthRecording::CSynthRecording(const SynthOptions& options)
    : m_options(options), m_latitude(options.originLatitude), m_longitude(options.originLongitude) {
  // Roughly one target per 600 lines, never fewer than three, scattered over both sides.
  const int count = std::max(3, options.lines / 600);
  for (int k = 0; k < count; ++k) {
    const uint64_t s = options.seed * 1000003 + static_cast<uint64_t>(k);
    m_targets.push_back({static_cast<int>(Unit(s * 7 + 1) * options.lines),
                         static_cast<int>(Unit(s * 7 + 2) * 2), 15 + Unit(s * 7 + 3) * 30,
                         1.5 + Unit(s * 7 + 4) * 6, 1 + Unit(s * 7 + 5) * 3, 0.5 + Unit(s * 7 + 6) * 2.5});
  }
}

double CSynthRecording::Noise(uint64_t a, uint64_t b) const {
  return Unit(m_options.seed ^ (a * 0x100000001b3ull) ^ (b << 32) ^ b);
}

// Value noise in 0..1 over a lattice of unit cells, bilinearly interpolated.
double CSynthRecording::Smooth(double x, double y, uint64_t salt) const {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<uint64_t>(static_cast<int64_t>(fx) + (1 << 20));
  const auto iy = static_cast<uint64_t>(static_cast<int64_t>(fy) + (1 << 20)) + salt * 7919;
  const double tx = x - fx, ty = y - fy;
  const double a = Noise(ix, iy), b = Noise(ix + 1, iy), c = Noise(ix, iy + 1), d = Noise(ix + 1, iy + 1);
  return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

uint8_t CSynthRecording::ToByte(uint16_t amplitude) {
  return static_cast<uint8_t>(std::lround(std::log1p(amplitude) / std::log(32768.0) * 255));
}

double CSynthRecording::SeaFloorLevel(int i, int side, int frequency, int j, double r,
                                      double altitude) const {
  const double along = i * 2.0 * kPingSeconds;  // metres along track
  const double ground = std::sqrt(std::max(r * r - altitude * altitude, 0.0)) * (side == 0 ? -1 : 1);
  const double grazing = altitude / r;  // fall-off with range
  const double sediment = 0.6 + 0.5 * Smooth(along / 40.0, ground / 40.0, 1);
  const double ripples = Smooth(along / 120.0, ground / 90.0, 2) > 0.55
                             ? 1 + 0.35 * std::sin((along * 0.8 + ground * 0.6) * 2 * kPi / 1.2)
                             : 1.0;
  const double speckle =
      0.55 + 0.9 * Noise(static_cast<uint64_t>(i) * 4 + side + 2 * frequency, static_cast<uint64_t>(j) + 1);
  double level = (0.15 + 1.2 * grazing) * sediment * ripples * speckle;
  if (m_options.falloff > 0.0) {
    const double slant = frequency == 0 ? kLowRange : kHighRange;
    const double farthest = std::sqrt(std::max(slant * slant - altitude * altitude, 1e-9));
    const double x = std::min(std::abs(ground) / farthest, 1.0);
    level *= 1.0 - m_options.falloff * x * x;
  }
  if (r < altitude * 1.08) level *= 2.2;  // first bottom return
  for (const Target& t : m_targets) {
    const double dAlong = std::abs(along - t.line * 2.0 * kPingSeconds) / (t.length / 2);
    if (t.side != side || dAlong >= 1) continue;
    // An elliptical footprint, narrower towards its ends along track, so the shadow is rounded too.
    const double half = std::sqrt(1 - dAlong * dAlong);
    const double g = std::abs(ground);
    const double nearEdge = t.range + t.width / 2 * (1 - half);
    const double farEdge = t.range + t.width / 2 * (1 + half);
    // A target of height h casts a shadow of h x range / (altitude - h) on a flat floor.
    const double shadow = half * t.height * farEdge / std::max(altitude - t.height, 1.0);
    if (g >= nearEdge && g < farEdge)
      level = 1.3 + 0.6 * speckle * (1 - (g - nearEdge) / (farEdge - nearEdge + 1e-9));
    else if (g >= farEdge && g < farEdge + shadow)
      level *= 0.06;
  }
  return level;
}

void CSynthRecording::FillChannel(int i, int side, int frequency, std::vector<uint16_t>& out,
                                  float& range) const {
  const int n = m_options.samples;
  const double slant = frequency == 0 ? kLowRange : kHighRange;
  const double spacing = slant / n;
  const double altitude = Altitude(i);
  out.resize(static_cast<size_t>(n));
  range = static_cast<float>(slant);
  for (int j = 0; j < n; ++j) {
    const double r = (j + 0.5) * spacing;  // slant range of the sample
    const double level =
        r < altitude ? 0.02 + 0.02 * Noise(static_cast<uint64_t>(i) * 4 + side, static_cast<uint64_t>(j))
                     : SeaFloorLevel(i, side, frequency, j, r, altitude);
    // Display intensity 0..1, stored on a logarithmic amplitude scale as 16-bit sonars record it.
    const double intensity = std::clamp(level * 0.45, 0.0, 1.0);
    out[static_cast<size_t>(j)] =
        static_cast<uint16_t>(std::lround(std::expm1(intensity * std::log(32768.0))));
  }
}

double CSynthRecording::Altitude(int i) { return 9.0 + 2.0 * std::sin(i / 400.0) + 0.5 * std::sin(i / 37.0); }

double CSynthRecording::Heading(int i) const {
  switch (m_options.track) {
    case TRACK_STRAIGHT:
      return 35;
    case TRACK_TURN:
      return 35 + 120.0 * i / std::max(1, m_options.lines - 1);
    case TRACK_MEANDER:
      break;
  }
  return 35 + 4 * std::sin(i / 900.0) + 1.5 * (Smooth(i / 200.0, 0, 5) - 0.5);
}

void CSynthRecording::MakePing(int i, SynthPing& ping) {
  const double heading = Heading(i);
  const double speed = 2.0 + 0.1 * std::sin(i / 300.0);  // m/s
  if (i > 0) {
    const double step = speed * kPingSeconds / kEarthRadiusSphere;
    m_latitude += std::cos(heading * kRadiansPerDegree) * step / kRadiansPerDegree;
    m_longitude += std::sin(heading * kRadiansPerDegree) * step / kRadiansPerDegree /
                   std::cos(m_latitude * kRadiansPerDegree);
  }
  ping.latitude = m_latitude;
  ping.longitude = m_longitude;
  ping.speedKnots = static_cast<float>(speed / kMetresPerSecondPerKnot);
  ping.headingDegrees = static_cast<float>(heading);
  ping.altitude = static_cast<float>(Altitude(i));
  for (int f = 0; f < 4; ++f) {
    ping.channels[f].clear();
    ping.slantRange[f] = 0;
  }
  for (int f = 0; f < m_options.frequencies; ++f)
    for (int side = 0; side < 2; ++side)
      FillChannel(i, side, f, ping.channels[f * 2 + side], ping.slantRange[f * 2 + side]);
}
