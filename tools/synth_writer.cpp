#include "tools/synth_writer.h"

#include <algorithm>
#include <vector>

#include "base/units.h"
#include "scan/scan_file_writer.h"
#include "scan/xtf_writer.h"

namespace {

void ReportProgress(const SynthProgress& progress, int i, int total) {
  if (progress && (i % 200 == 0 || i == total)) progress(i, total);
}

XtfTime PingTime(int i) {
  const int seconds = static_cast<int>(i * 0.15);  // ten minutes past eight in the morning, June 15th
  XtfTime t;
  t.hour = static_cast<uint8_t>(8 + seconds / 3600 % 16);
  t.minute = static_cast<uint8_t>(10 + seconds / 60 % 50);
  t.second = static_cast<uint8_t>(seconds % 60);
  return t;
}

}  // namespace

std::string WriteSynthNative(const std::string& path, const SynthOptions& options,
                             const SynthProgress& progress) {
  CScanFileWriter writer;
  if (!writer.Open(path, {60.0f / static_cast<float>(options.samples), 1.0f, options.samples, true, true}))
    return writer.Error();
  CSynthRecording synth(options);
  SynthPing ping;
  std::vector<uint8_t> port(static_cast<size_t>(options.samples)), starboard(port.size());
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    for (size_t j = 0; j < port.size(); ++j) {
      port[j] = CSynthRecording::ToByte(ping.channels[0][j]);
      starboard[j] = CSynthRecording::ToByte(ping.channels[1][j]);
    }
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
  const XtfChannelInfo info{static_cast<uint16_t>(options.bits / 8), static_cast<uint32_t>(options.samples)};
  const XtfChannelInfo infos[4] = {info, info, info, info};
  CXtfWriter writer;
  if (!writer.Open(path, infos)) return writer.Error();
  CSynthRecording synth(options);
  SynthPing ping;
  std::vector<int16_t> wide[4];
  std::vector<uint8_t> narrow[4];
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    std::vector<XtfChannelBlock> blocks;
    for (int c = 0; c < 2 * options.frequencies; ++c) {
      const auto& samples = ping.channels[c];
      const auto channel = static_cast<uint16_t>(c);
      const bool farFirst = c % 2 == 0;  // XTF stores the port channel from the far end in
      if (options.bits == 16) {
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
    header.pingNumber = i + 1;
    header.speedKnots = ping.speedKnots;
    header.latitude = ping.latitude;
    header.longitude = ping.longitude;
    header.heading = ping.headingDegrees;
    header.altitude = ping.altitude;
    header.time = PingTime(i);
    if (!writer.WritePing(header, blocks)) return writer.Error();
    ReportProgress(progress, i + 1, options.lines);
  }
  writer.Close();
  return writer.Error();
}
