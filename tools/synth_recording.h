#pragma once

#include <cstdint>
#include <vector>

// A synthetic side-scan survey line: water column, sea-floor return falling off with range, sediment
// texture, sand ripple fields, a few targets with acoustic shadows, and a gently meandering track.
// Deterministic for a given seed on every platform (no standard-library distributions).
struct SynthOptions {
  int lines = 2000;
  int samples = 1000;   // per channel
  int frequencies = 1;  // 1: low only, 2: low and high
  int bits = 8;         // sample width in the output: 8 or 16
  uint64_t seed = 1;
};

struct SynthPing {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  float speedKnots = 0;
  float headingDegrees = 0;
  // Amplitudes on a 0..32767 linear scale (XTF stores signed 16-bit samples), nearest sample first; port and
  // starboard per frequency.
  std::vector<uint16_t> channels[4];
  float slantRange[4] = {};
};

class CSynthRecording {
 public:
  explicit CSynthRecording(const SynthOptions& options);
  // Fills `ping` with ping number i (0-based); call with increasing i.
  void MakePing(int i, SynthPing& ping);

  static uint8_t ToByte(uint16_t amplitude);  // the 8-bit form of an amplitude (log-like)

 private:
  struct Target {
    int line;
    int side;       // 0 port, 1 starboard
    double range;   // metres across track
    double length;  // along track, metres
    double width;   // across track, metres
    double height;  // metres above the sea floor
  };
  double Noise(uint64_t a, uint64_t b) const;
  double Smooth(double x, double y, uint64_t salt) const;
  double SeaFloorLevel(int i, int side, int frequency, int j, double r, double altitude) const;
  void FillChannel(int i, int side, int frequency, std::vector<uint16_t>& out, float& range) const;

  SynthOptions m_options;
  std::vector<Target> m_targets;
  double m_latitude;
  double m_longitude;
};
