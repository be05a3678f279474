/*
 * Writes a CSynthRecording to a native scan file, XTF, an SL2/SL3 log or JSF. Each writer opens
 * its format's writer, asks the recording for pings in increasing order and converts their
 * 0..32767 amplitudes to the sample width and order the format takes. It reports progress every
 * 200 pings and at the end. Each returns the writer's error text, empty on success, and calls
 * Close before reading the error, so a failure while closing is reported too. The XTF and JSF
 * writers stamp pings from one clock counted from the ping index.
 */
#include "tools/synth_writer.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "base/units.h"
#include "scan/io/jsf_writer.h"
#include "scan/io/lowrance_writer.h"
#include "scan/io/scan_file_writer.h"
#include "scan/io/xtf_writer.h"
#include "scan/ping_time.h"

namespace {

// Does nothing when no callback was given.
void ReportProgress(const SynthProgress& progress, int i, int total) {
  if (progress && (i % 200 == 0 || i == total)) progress(i, total);
}

XtfTime SynthPingTime(int i) {
  // Whole seconds at 0.15 s per ping, truncated: ping 1000 gives 150 s, which reads 8:12:30.
  const int seconds = static_cast<int>(i * 0.15);  // ten minutes past eight in the morning, June 15th
  XtfTime t;
  t.hour = static_cast<uint8_t>(8 + seconds / 3600 % 16);
  t.minute = static_cast<uint8_t>(10 + seconds / 60 % 50);
  t.second = static_cast<uint8_t>(seconds % 60);
  return t;
}

// The same clock as the XTF recordings', the year those are written with included.
int64_t SynthPingMilliseconds(int i) {
  const XtfTime t = SynthPingTime(i);
  // Month and day come from XtfTime's defaults, with the year fixed and milliseconds zero, so JSF
  // times match the XTF files.
  return PingTimeMilliseconds(PingTime{2024, t.month, t.day, t.hour, t.minute, t.second, 0});
}

}  // namespace

std::string WriteSynthNative(const std::string& path, const SynthOptions& options,
                             const SynthProgress& progress) {
  CScanFileWriter writer;
  // 60 m spread over the samples: 1000 samples give 0.06 m each, the same as the low-frequency
  // channel.
  if (!writer.Open(path, {60.0f / static_cast<float>(options.samples), 1.0f, options.samples, true, true}))
    return writer.Error();
  CSynthRecording synth(options);
  SynthPing ping;
  std::vector<uint8_t> port(static_cast<size_t>(options.samples)), starboard(port.size());
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    // Only the low-frequency port and starboard channels go in, each squeezed to 8 bits on
    // ToByte's log-like scale.
    for (size_t j = 0; j < port.size(); ++j) {
      port[j] = CSynthRecording::ToByte(ping.channels[0][j]);
      starboard[j] = CSynthRecording::ToByte(ping.channels[1][j]);
    }
    // Degrees become radians and knots become m/s for the native navigation record.
    const ScanNavigation nav{ping.latitude * kRadiansPerDegree, ping.longitude * kRadiansPerDegree,
                             static_cast<float>(ping.speedKnots * kMetresPerSecondPerKnot),
                             static_cast<float>(ping.headingDegrees * kRadiansPerDegree)};
    if (!writer.WriteLine(nav, port.data(), starboard.data())) return writer.Error();
    ReportProgress(progress, i + 1, options.lines);
  }
  writer.Close();
  return writer.Error();
}

std::string WriteSynthXtf(const std::string& path, const SynthOptions& options,
                          const SynthProgress& progress) {
  // Bytes per sample are bits / 8, so 16 gives 2 and 8 gives 1. All four channels are declared
  // alike even when only two are written.
  const XtfChannelInfo info{static_cast<uint16_t>(options.bits / 8), static_cast<uint32_t>(options.samples)};
  const XtfChannelInfo infos[4] = {info, info, info, info};
  CXtfWriter writer;
  if (!writer.Open(path, infos)) return writer.Error();
  CSynthRecording synth(options);
  SynthPing ping;
  // One buffer per channel, reused from ping to ping.
  std::vector<int16_t> wide[4];
  std::vector<uint8_t> narrow[4];
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    std::vector<XtfChannelBlock> blocks;
    // Channel c is frequency c / 2 and side c % 2, matching MakePing's layout, so even channels
    // are port.
    for (int c = 0; c < 2 * options.frequencies; ++c) {
      const auto& samples = ping.channels[c];
      const auto channel = static_cast<uint16_t>(c);
      const bool farFirst = c % 2 == 0;  // XTF stores the port channel from the far end in
      if (options.bits == 16) {
        // Amplitudes never exceed 32767, so they fit int16 unchanged.
        wide[c].assign(samples.begin(), samples.end());
        if (farFirst) std::reverse(wide[c].begin(), wide[c].end());
        blocks.push_back(XtfChannelBlock::Samples16(channel, ping.slantRange[c], wide[c]));
      } else {
        narrow[c].resize(samples.size());
        for (size_t j = 0; j < samples.size(); ++j) narrow[c][j] = CSynthRecording::ToByte(samples[j]);
        if (farFirst) std::reverse(narrow[c].begin(), narrow[c].end());
        blocks.push_back(XtfChannelBlock::Bytes(channel, ping.slantRange[c], narrow[c]));
      }
    }
    XtfPingHeader header;
    // XTF ping numbers start at 1.
    header.pingNumber = i + 1;
    header.speedKnots = ping.speedKnots;
    header.latitude = ping.latitude;
    header.longitude = ping.longitude;
    header.heading = ping.headingDegrees;
    header.altitude = ping.altitude;
    header.time = SynthPingTime(i);
    if (!writer.WritePing(header, blocks)) return writer.Error();
    ReportProgress(progress, i + 1, options.lines);
  }
  writer.Close();
  return writer.Error();
}

std::string WriteSynthLowrance(const std::string& path, const SynthOptions& options, uint16_t format,
                               bool composite, const SynthProgress& progress) {
  CLowranceWriter writer;
  if (!writer.Open(path, format)) return writer.Error();
  CSynthRecording synth(options);
  SynthPing ping;
  const auto n = static_cast<size_t>(options.samples);
  // `both` holds both sides as one row of 2n bytes, and `down` holds n / 2 bytes.
  std::vector<uint8_t> both(2 * n), down(n / 2);
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    // Port goes in farthest first, starboard nearest first.
    for (size_t j = 0; j < n; ++j) {
      // Port is mirrored into the first half and starboard copied into the second, so the nearest
      // samples meet in the middle. With n = 1000, port sample 0 lands at index 999 and starboard
      // sample 0 at index 1000.
      both[n - 1 - j] = CSynthRecording::ToByte(ping.channels[0][j]);
      both[n + j] = CSynthRecording::ToByte(ping.channels[1][j]);
    }
    // Every other starboard sample: with n = 1000, `down` holds starboard samples 0, 2, …, 998.
    for (size_t j = 0; j < down.size(); ++j) down[j] = both[n + 2 * j];
    SlFrameFields f;
    f.frameIndex = static_cast<uint32_t>(i);
    // The sonar's height is written as the water depth, in feet.
    f.waterDepthFeet = static_cast<float>(ping.altitude * kFeetPerMetre);
    f.speedKnots = ping.speedKnots;
    f.latitude = ping.latitude;
    f.longitude = ping.longitude;
    f.headingRadians = static_cast<float>(ping.headingDegrees * kRadiansPerDegree);
    f.courseRadians = f.headingRadians;
    // The range comes from the low-frequency port channel, which has the same range as starboard.
    const auto rangeFeet = static_cast<float>(ping.slantRange[0] * kFeetPerMetre);
    // Written first for every ping, spanning 0 to the full range.
    f.channel = 2;
    f.upperLimitFeet = 0.0f;
    f.lowerLimitFeet = rangeFeet;
    if (!writer.WriteFrame(f, down)) return writer.Error();
    // A composite frame spans minus to plus the range, port side first. Split frames keep the
    // upper limit at 0 from the frame above.
    if (composite) {
      f.channel = kSlChannelComposite;
      f.upperLimitFeet = -rangeFeet;
      if (!writer.WriteFrame(f, both)) return writer.Error();
    } else {
      f.channel = kSlChannelLeft;
      // The first n bytes are port, farthest first; the last n are starboard, nearest first.
      if (!writer.WriteFrame(f, std::span<const uint8_t>(both).first(n))) return writer.Error();
      f.channel = kSlChannelRight;
      if (!writer.WriteFrame(f, std::span<const uint8_t>(both).last(n))) return writer.Error();
    }
    ReportProgress(progress, i + 1, options.lines);
  }
  writer.Close();
  return writer.Error();
}

std::string WriteSynthJsf(const std::string& path, const SynthOptions& options,
                          const SynthProgress& progress) {
  CJsfWriter writer;
  if (!writer.Open(path)) return writer.Error();
  CSynthRecording synth(options);
  SynthPing ping;
  std::vector<int16_t> pairs;
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    for (int c = 0; c < 2 * options.frequencies; ++c) {
      JsfPingFields f;
      // One message per channel: channels 0 and 1 go to the low subsystem and 2 and 3 to the high
      // one, with 0 for port and 1 for starboard.
      f.subsystem = c < 2 ? kJsfSubsystemLow : kJsfSubsystemHigh;
      f.channel = static_cast<uint8_t>(c % 2);
      f.pingNumber = static_cast<uint32_t>(i + 1);
      f.weighting = 1;
      // The sample interval that spreads the slant range over the samples at 1500 m/s.
      f.sampleIntervalNs =
          static_cast<uint32_t>(std::lround(2.0 * ping.slantRange[c] / options.samples / 1500.0 * 1e9));
      f.latitude = ping.latitude;
      f.longitude = ping.longitude;
      f.headingDegrees = ping.headingDegrees;
      f.speedKnots = ping.speedKnots;
      f.altitudeMetres = ping.altitude;
      f.timeMilliseconds = SynthPingMilliseconds(i);
      const std::vector<uint16_t>& samples = ping.channels[c];
      if (options.bits == 32) {
        pairs.resize(2 * samples.size());
        // With k = 3276 from amplitude 32767, the pair is (9828, 13104), which stays inside int16.
        for (size_t j = 0; j < samples.size(); ++j) {  // the magnitude of (3k, 4k) is 5k
          const int k = samples[j] / 10;
          pairs[2 * j] = static_cast<int16_t>(3 * k);
          pairs[2 * j + 1] = static_cast<int16_t>(4 * k);
        }
        if (!writer.Write(BuildJsfPing32(f, pairs))) return writer.Error();
      } else if (!writer.Write(BuildJsfPing16(f, samples))) {
        return writer.Error();
      }
    }
    ReportProgress(progress, i + 1, options.lines);
  }
  writer.Close();
  return writer.Error();
}
