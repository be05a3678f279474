// synth: a synthetic but plausible side-scan recording, native or XTF.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/units.h"
#include "scan/scan_file_writer.h"
#include "scan/xtf_writer.h"
#include "tools/commands.h"
#include "tools/recording.h"
#include "tools/synth_recording.h"

namespace {

void ReportProgress(int i, int total) {
  if (ProgressWanted() && (i % 200 == 0 || i == total))
    std::fprintf(stderr, "\rwriting: %3d%%%s", total ? i * 100 / total : 100, i == total ? "\n" : "");
}

bool WriteNative(const std::string& path, const SynthOptions& options) {
  CScanFileWriter writer;
  if (!writer.Open(path, {60.0f / static_cast<float>(options.samples), 1.0f, options.samples, true, true}))
    return false;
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
    if (!writer.WriteLine(nav, port.data(), starboard.data())) return false;
    ReportProgress(i + 1, options.lines);
  }
  return writer.Close();
}

XtfTime PingTime(int i) {
  const int seconds = static_cast<int>(i * 0.15);  // ten minutes past eight in the morning, June 15th
  XtfTime t;
  t.hour = static_cast<uint8_t>(8 + seconds / 3600 % 16);
  t.minute = static_cast<uint8_t>(10 + seconds / 60 % 50);
  t.second = static_cast<uint8_t>(seconds % 60);
  return t;
}

bool WriteXtf(const std::string& path, const SynthOptions& options) {
  const XtfChannelInfo info{static_cast<uint16_t>(options.bits / 8), static_cast<uint32_t>(options.samples)};
  const XtfChannelInfo infos[4] = {info, info, info, info};
  CXtfWriter writer;
  if (!writer.Open(path, infos)) return false;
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
    header.time = PingTime(i);
    if (!writer.WritePing(header, blocks)) return false;
    ReportProgress(i + 1, options.lines);
  }
  return writer.Close();
}

}  // namespace

int RunSynth(const std::vector<std::string>& argv) {
  CArguments args(argv, {"--lines", "--samples", "--frequencies", "--bits", "--seed"}, {});
  args.ExpectPositionals(
      1,
      "qztool synth OUT.qsn|OUT.xtf [--lines N] [--samples N] [--frequencies 1|2] [--bits 8|16] [--seed S]");
  const std::string out = args.Text(0, "OUT");
  SynthOptions options;
  options.lines = static_cast<int>(args.IntOption("--lines", 2000, 1, 10'000'000));
  options.samples = static_cast<int>(args.IntOption("--samples", 1000, 8, 100'000));
  options.frequencies = static_cast<int>(args.IntOption("--frequencies", 1, 1, 2));
  options.bits = static_cast<int>(args.IntOption("--bits", 8, 8, 16));
  options.seed = static_cast<uint64_t>(args.IntOption("--seed", 1, 0, INT64_MAX));
  if (options.bits != 8 && options.bits != 16) throw UsageError("--bits must be 8 or 16");

  const std::string tail = out.size() >= 4 ? out.substr(out.size() - 4) : "";
  const bool xtf = tail == ".xtf" || tail == ".XTF";
  if (!xtf && tail != ".qsn" && tail != ".QSN")
    throw UsageError("the output must end in .qsn or .xtf: " + out);
  if (!xtf && (options.frequencies != 1 || options.bits != 8))
    throw UsageError("native scan files hold one frequency of 8-bit samples");

  const std::string partial = out + ".partial";
  const bool ok = xtf ? WriteXtf(partial, options) : WriteNative(partial, options);
  std::error_code ec;
  if (ok) std::filesystem::rename(partial, out, ec);
  if (!ok || ec) {
    std::filesystem::remove(partial, ec);
    throw InputError("cannot write " + out);
  }
  return 0;
}
