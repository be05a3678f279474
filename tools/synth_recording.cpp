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
constexpr double kMetresPerLine = 2.0 * kPingSeconds;  // along track, at the mean speed

}  // namespace

CSynthRecording::CSynthRecording(const SynthOptions& options)
    : m_options(options), m_latitude(options.originLatitude), m_longitude(options.originLongitude) {
  // Boulders: roughly one per 600 lines, never fewer than three, scattered over both sides.
  const int count = std::max(3, options.lines / 600);
  for (int k = 0; k < count; ++k) {
    const uint64_t s = options.seed * 1000003 + static_cast<uint64_t>(k);
    m_targets.push_back({static_cast<int>(Unit(s * 7 + 1) * options.lines),
                         static_cast<int>(Unit(s * 7 + 2) * 2), 15 + Unit(s * 7 + 3) * 30,
                         1.5 + Unit(s * 7 + 4) * 6, 1 + Unit(s * 7 + 5) * 3, 0.5 + Unit(s * 7 + 6) * 2.5});
  }
  // The wreck: a hull lying along the track on the starboard side, high enough for a long shadow, a
  // couple of hundred lines before the end so that it shows in the newest screen of lines.
  const uint64_t w = options.seed * 1000003 + 999;
  m_targets.push_back({std::max(0, options.lines - std::min(220, options.lines / 2)), 1, 16 + Unit(w) * 6,
                       24 + Unit(w + 1) * 6, 6 + Unit(w + 2) * 1.5, 3.2 + Unit(w + 3) * 0.8});
  // The cable crosses where the footprints leave the longest stretch of clear floor between them.
  std::vector<int> at = {0, options.lines};
  for (const Target& t : m_targets) at.push_back(t.line);
  std::sort(at.begin(), at.end());
  int gapStart = 0, gap = -1;
  for (size_t k = 1; k < at.size(); ++k)
    if (at[k] - at[k - 1] > gap) {
      gap = at[k] - at[k - 1];
      gapStart = at[k - 1];
    }
  m_cable = {(gapStart + gap / 2.0) * kMetresPerLine, 0.3 + Unit(w + 4) * 0.25, 0.35};
  // The footprints as they lie from this line's track.
  for (Target& t : m_targets) {
    const double centre = (t.range + t.width / 2) * (t.side == 0 ? -1 : 1) - options.acrossOffset;
    t.side = centre < 0 ? 0 : 1;
    t.range = std::max(std::abs(centre) - t.width / 2, 0.5);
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

// Faint noise and drifting patches of volume backscatter (plankton, fish), well below the sea floor.
double CSynthRecording::WaterLevel(int i, int side, int j, double r) const {
  const double along = i * kMetresPerLine;
  const double patch = Smooth(along / 25.0, r / 1.5 + side * 50, 3);
  return 0.14 + 0.14 * Noise(static_cast<uint64_t>(i) * 4 + side, static_cast<uint64_t>(j)) +
         0.2 * patch * patch * patch * patch;
}

double CSynthRecording::SeaFloorLevel(int i, int side, int frequency, int j, double r, double altitude,
                                      double spacing, double slant) const {
  const double along = i * kMetresPerLine;
  const double ground = std::sqrt(std::max(r * r - altitude * altitude, 0.0)) * (side == 0 ? -1 : 1);
  const double grazing = altitude / r;  // fall-off with the grazing angle, faster toward the far range
  const double far = r / slant;
  const double sediment = 0.6 + 0.5 * Smooth(along / 40.0, ground / 40.0, 1);
  const double ripples = Smooth(along / 120.0, ground / 90.0, 2) > 0.55
                             ? 1 + 0.35 * std::sin((along * 0.8 + ground * 0.6) * 2 * kPi / 1.2)
                             : 1.0;
  const double speckle =
      0.55 + 0.9 * Noise(static_cast<uint64_t>(i) * 4 + side + 2 * frequency, static_cast<uint64_t>(j) + 1);
  double level = (0.15 + 1.2 * grazing) * (1 - 0.35 * far * far) * sediment * ripples * speckle;
  // The first return: a strong echo from under the sonar that builds up over a few samples, as the
  // pulse spreads over the floor, and fades within half a metre or so.
  const double past = r - altitude;
  level *=
      std::min(1.0, 0.7 + 0.3 * past / (2.5 * spacing)) * (1 + 0.45 * std::exp(-past / (0.05 * altitude)));
  if (m_options.falloff > 0.0) {
    const double slant = frequency == 0 ? kLowRange : kHighRange;
    const double farthest = std::sqrt(std::max(slant * slant - altitude * altitude, 1e-9));
    const double x = std::min(std::abs(ground) / farthest, 1.0);
    level *= 1.0 - m_options.falloff * x * x;
  }
  const double g = std::abs(ground);
  for (const Target& t : m_targets) {
    const double dAlong = std::abs(along - t.line * kMetresPerLine) / (t.length / 2);
    if (t.side != side || dAlong >= 1) continue;
    // An elliptical footprint, narrower towards its ends along track, so the shadow is rounded too.
    const double half = std::sqrt(1 - dAlong * dAlong);
    const double nearEdge = t.range + t.width / 2 * (1 - half);
    const double farEdge = t.range + t.width / 2 * (1 + half);
    // A target of height h casts a shadow of h x range / (altitude - h) on a flat floor.
    const double shadow = half * t.height * farEdge / std::max(altitude - t.height, 1.0);
    if (g >= nearEdge && g < farEdge)
      level = 1.3 + 0.6 * speckle * (1 - (g - nearEdge) / (farEdge - nearEdge + 1e-9));
    else if (g >= farEdge && g < farEdge + shadow)
      level *= 0.06;
  }
  // The cable: a thin bright line with a short shadow beyond it, buried in places.
  const Cable& c = m_cable;
  const double crossing = (along - c.along) / c.slope - m_options.acrossOffset;  // its ground range here
  if ((crossing < 0) == (side == 0) && Smooth(crossing / 8.0, 0, 4) > 0.3) {
    const double halfWidth = c.diameter / 2 * std::sqrt(1 + 1 / (c.slope * c.slope));
    const double from = g - std::abs(crossing);
    if (std::abs(from) < halfWidth)
      level = 1.1 + 0.5 * speckle;
    else if (from > 0 &&
             from - halfWidth < c.diameter * std::abs(crossing) / std::max(altitude - c.diameter, 1.0))
      level *= 0.1;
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
    const double level = r < altitude ? WaterLevel(i, side, j, r)
                                      : SeaFloorLevel(i, side, frequency, j, r, altitude, spacing, slant);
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
  // A track across 180 degrees goes on at -180: formats and readers take a longitude beyond it for no fix.
  ping.longitude = m_longitude >= 180   ? m_longitude - 360
                   : m_longitude < -180 ? m_longitude + 360
                                        : m_longitude;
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
