#pragma once

#include <cstdint>
#include <vector>

// A synthetic side-scan survey line: a water column of faint noise and drifting volume backscatter, a
// first sea-floor return that rises over a few samples, a sea floor falling off with the grazing angle,
// sediment texture, sand ripple fields, boulders, a wreck-like hull with a long acoustic shadow, a cable
// crossing the swath, and a gently meandering track.
// Deterministic for a given seed on every platform (no standard-library distributions).
enum SynthTrack {
  TRACK_MEANDER,   // a gently meandering course around 35 degrees
  TRACK_STRAIGHT,  // a constant heading of 35 degrees
  TRACK_TURN,      // a steady turn to starboard, 120 degrees over the whole recording
};

struct SynthOptions {
  int lines = 2000;
  int samples = 1000;   // per channel
  int frequencies = 1;  // 1: low only, 2: low and high
  int bits = 8;         // sample width in the output: 8 or 16
  uint64_t seed = 1;
  SynthTrack track = TRACK_MEANDER;
  double originLatitude = 57.6932;  // degrees, position of the first ping
  double originLongitude = 11.7361;
  // Metres the track runs to starboard of the line the targets were laid out for: parallel lines of a
  // survey pass over the same targets with their own offsets.
  double acrossOffset = 0;
  // An extra across-track fall-off of the sea-floor return: the level is multiplied by
  // 1 - falloff (g / G)^2 at ground range g of the farthest ground range G, which the line gain's
  // straight reference cannot follow, so it stays as banding in the picture. 0 leaves it out.
  double falloff = 0.0;
};

struct SynthPing {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  float speedKnots = 0;
  float headingDegrees = 0;
  float altitude = 0;  // metres above the sea floor, as the sensor reports it
  // Amplitudes on a 0..32767 linear scale (XTF stores signed 16-bit samples), nearest sample first; port and
  // starboard per frequency.
  std::vector<uint16_t> channels[4];
  float slantRange[4] = {};
};

class CSynthRecording {
 public:
  // A target on the sea floor: centred on ping `line`, its footprint spanning ground ranges
  // range .. range + width across track on one side.
  struct Target {
    int line;
    int side;       // 0 port, 1 starboard
    double range;   // metres across track on the ground, to the near edge
    double length;  // along track, metres
    double width;   // across track, metres
    double height;  // metres above the sea floor
  };

  // A cable lying straight across the swath: at ground range g (signed, starboard positive, in the
  // frame of the line with no offset) it lies `along + g * slope` metres along track.
  struct Cable {
    double along;
    double slope;
    double diameter;  // metres; also its height above the sea floor
  };

  explicit CSynthRecording(const SynthOptions& options);
  // Fills `ping` with ping number i (0-based); call with increasing i.
  void MakePing(int i, SynthPing& ping);

  static uint8_t ToByte(uint16_t amplitude);  // the 8-bit form of an amplitude (log-like)

  // The true height of the sonar above the (flat) sea floor at ping i, metres: a slow swell of the
  // tow depth with a shorter wobble on top, between about 6 and 12 m.
  static double Altitude(int i);
  // The true heading at ping i, degrees clockwise from north.
  double Heading(int i) const;
  // The footprints on the sea floor: the boulders, then the wreck (the last one, in the newest few hundred
  // lines so that a window opened on the newest lines shows it).
  const std::vector<Target>& Targets() const { return m_targets; }
  const Cable& CableAcross() const { return m_cable; }

 private:
  double Noise(uint64_t a, uint64_t b) const;
  double Smooth(double x, double y, uint64_t salt) const;
  double SeaFloorLevel(int i, int side, int frequency, int j, double r, double altitude, double spacing,
                       double slant) const;
  double WaterLevel(int i, int side, int j, double r) const;
  void FillChannel(int i, int side, int frequency, std::vector<uint16_t>& out, float& range) const;

  SynthOptions m_options;
  std::vector<Target> m_targets;
  Cable m_cable{};
  double m_latitude;
  double m_longitude;
};
