// Opening recordings, against one plain read of the same file in the same run: a native recording
// (2 x 2000 samples per line), a two-frequency 16-bit XTF recording, a two-subsystem 16-bit JSF
// recording and an SL2 log of composite frames (2 x 2000 bytes), each imported in a child
// process of its own so that its time is a first open into fresh memory and its peak resident size
// is the import's alone. Then closing a 200,000-line recording of either kind.
//
// The recordings are written once into QZ_BENCH_DIR (default: the temporary folder) and reused;
// QZ_BENCH_IMPORT_MIB sets their size (default 256 MiB, so that CI stays quick).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "scan/import_scan.h"
#include "scan/io/jsf_writer.h"
#include "scan/io/lowrance_writer.h"
#include "scan/io/sample_cache.h"
#include "scan/io/scan_file.h"
#include "scan/io/scan_file_writer.h"
#include "scan/io/xtf_writer.h"

namespace {

constexpr int kSamples = 2000;  // per channel
constexpr int kCloseLines = 200000;
constexpr int kCloseSamples = 100;  // per channel of the closing benchmark's recordings
constexpr int kPatterns = 64;       // distinct echoes cycled through, so writing stays quick

uint64_t TargetBytes() {
  const char* mib = std::getenv("QZ_BENCH_IMPORT_MIB");
  const uint64_t value = mib ? std::strtoull(mib, nullptr, 10) : 0;
  return (value > 0 ? value : 256) << 20;
}

std::string BenchDir() {
  const char* dir = std::getenv("QZ_BENCH_DIR");
  return dir ? dir : std::filesystem::temp_directory_path().string();
}

// A falling echo with noise: `scale` 255 gives bytes, larger scales 16-bit amplitudes.
std::vector<int> Echo(int n, int pattern, double scale) {
  std::vector<int> samples(static_cast<size_t>(n));
  uint32_t noise = 12345u + static_cast<uint32_t>(pattern) * 7919u;
  const double peak = scale * (0.6 + 0.3 * std::sin(pattern));
  for (int j = 0; j < n; ++j) {
    noise = noise * 1664525u + 1013904223u;
    const double echo = j < n / 20 ? 0.02 * scale : peak * std::exp(-j / (0.35 * n)) + 0.01 * scale;
    const double jitter = static_cast<double>(noise >> 16) / 65536.0 * 0.05 * scale;
    samples[static_cast<size_t>(j)] = static_cast<int>(std::min(scale, echo + jitter));
  }
  return samples;
}

ScanNavigation Navigation(uint64_t i) {
  ScanNavigation nav;
  nav.latitude = (48.4 + static_cast<double>(i) * 1e-6) * M_PI / 180;
  nav.longitude = -68.8 * M_PI / 180;
  nav.speed = 2.0f;
  nav.heading = 0.5f;
  return nav;
}

// A native recording of about `bytes`, written once and then reused.
std::string NativeFile(const std::string& name, uint64_t bytes, int samples) {
  const std::string path = BenchDir() + "/" + name;
  const uint64_t record = CScanFile::kNavigationSize + 2 * static_cast<uint64_t>(samples);
  const uint64_t lines = (bytes - CScanFile::kHeaderSize) / record;
  const uint64_t size = CScanFile::kHeaderSize + lines * record;
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == size) return path;
  std::vector<std::vector<uint8_t>> patterns;
  for (int k = 0; k < kPatterns; ++k) {
    const std::vector<int> echo = Echo(samples, k, 255);
    patterns.emplace_back(echo.begin(), echo.end());
  }
  CScanFileWriter writer;
  CScanFileWriter::Header header;
  header.samplesPerChannel = samples;
  writer.Open(path, header);
  for (uint64_t i = 0; i < lines; ++i)
    writer.WriteLine(Navigation(i), patterns[i % kPatterns].data(), patterns[(i + 7) % kPatterns].data());
  writer.Close();  // the file appears whole or not at all
  return path;
}

// A two-frequency XTF recording with 16-bit samples in every channel.
std::string XtfFile(const std::string& name, uint64_t bytes, int samples) {
  const std::string path = BenchDir() + "/" + name;
  const uint64_t ping = kXtfPingHeaderSize + 4 * (kXtfChannelHeaderSize + 2 * static_cast<uint64_t>(samples));
  const uint64_t pings = (bytes - kXtfFileHeaderSize) / ping;
  const uint64_t size = kXtfFileHeaderSize + pings * ping;
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == size) return path;
  std::vector<std::vector<int16_t>> patterns;
  for (int k = 0; k < kPatterns; ++k) {
    const std::vector<int> echo = Echo(samples, k, 30000);
    patterns.emplace_back(echo.begin(), echo.end());
  }
  const std::vector<XtfChannelInfo> channels(4, XtfChannelInfo{2, static_cast<uint32_t>(samples)});
  CXtfWriter writer;
  writer.Open(path, channels);
  for (uint64_t i = 0; i < pings; ++i) {
    XtfPingHeader header;
    header.pingNumber = static_cast<int32_t>(i);
    header.latitude = 48.4 + static_cast<double>(i) * 1e-6;
    header.longitude = -68.8;
    header.speedKnots = 4.0f;
    header.heading = 30.0f;
    header.altitude = 12.0f;
    const XtfChannelBlock blocks[] = {XtfChannelBlock::Samples16(0, 75.0f, patterns[i % kPatterns]),
                                      XtfChannelBlock::Samples16(1, 75.0f, patterns[(i + 3) % kPatterns]),
                                      XtfChannelBlock::Samples16(2, 30.0f, patterns[(i + 5) % kPatterns]),
                                      XtfChannelBlock::Samples16(3, 30.0f, patterns[(i + 9) % kPatterns])};
    writer.WritePing(header, blocks);
  }
  writer.Close();  // the file appears whole or not at all
  return path;
}

// A JSF recording of two side-scan subsystems, a port and a starboard message of 16-bit samples each
// per ping, written until it reaches `bytes`.
std::string JsfFile(const std::string& name, uint64_t bytes, int samples) {
  const std::string path = BenchDir() + "/" + name;
  std::vector<std::vector<uint16_t>> patterns;
  for (int k = 0; k < kPatterns; ++k) {
    const std::vector<int> echo = Echo(samples, k, 30000);
    patterns.emplace_back(echo.begin(), echo.end());
  }
  JsfPingFields f;
  f.weighting = 1;
  const uint64_t message = BuildJsfPing16(f, patterns[0]).size();
  const uint64_t pings = bytes / (4 * message);
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == pings * 4 * message) return path;
  CJsfWriter writer;
  writer.Open(path);
  for (uint64_t i = 0; i < pings; ++i) {
    f.pingNumber = static_cast<uint32_t>(i + 1);
    f.latitude = 48.4 + static_cast<double>(i) * 1e-6;
    f.longitude = -68.8;
    f.speedKnots = 4.0f;
    f.headingDegrees = 30.0f;
    f.altitudeMetres = 12.0f;
    for (int c = 0; c < 4; ++c) {
      f.subsystem = c < 2 ? kJsfSubsystemLow : kJsfSubsystemHigh;
      f.channel = static_cast<uint8_t>(c % 2);
      writer.Write(BuildJsfPing16(f, patterns[(i + 3 * static_cast<uint64_t>(c)) % kPatterns]));
    }
  }
  writer.Close();  // the file appears whole or not at all
  return path;
}

// An SL2 log of one composite side-scan frame per ping, 2 x `samples` bytes.
std::string Sl2File(const std::string& name, uint64_t bytes, int samples) {
  const std::string path = BenchDir() + "/" + name;
  std::vector<std::vector<uint8_t>> patterns;
  for (int k = 0; k < kPatterns; ++k) {
    const std::vector<int> echo = Echo(2 * samples, k, 255);
    patterns.emplace_back(echo.begin(), echo.end());
  }
  SlFrameFields f;
  const uint64_t header = BuildSlFileHeader(kSlFormatSl2).size();
  const uint64_t frame = BuildSlFrame(kSlFormatSl2, f, patterns[0]).size();
  const uint64_t frames = (bytes - header) / frame;
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == header + frames * frame)
    return path;
  CLowranceWriter writer;
  writer.Open(path, kSlFormatSl2);
  for (uint64_t i = 0; i < frames; ++i) {
    f.frameIndex = static_cast<uint32_t>(i);
    f.latitude = 59.12 + static_cast<double>(i) * 1e-6;
    f.longitude = 12.37;
    f.speedKnots = 4.0f;
    f.waterDepthFeet = 40.0f;
    f.upperLimitFeet = -150.0f;
    f.lowerLimitFeet = 150.0f;
    writer.WriteFrame(f, patterns[i % kPatterns]);
  }
  writer.Close();
  return path;
}

const std::string& NativeImportFile() {
  static const std::string path = NativeFile("qz_bench_import.qsn", TargetBytes(), kSamples);
  return path;
}

const std::string& XtfImportFile() {
  static const std::string path = XtfFile("qz_bench_import.xtf", TargetBytes(), kSamples);
  return path;
}

const std::string& JsfImportFile() {
  static const std::string path = JsfFile("qz_bench_import.jsf", TargetBytes(), kSamples);
  return path;
}

const std::string& Sl2ImportFile() {
  static const std::string path = Sl2File("qz_bench_import.sl2", TargetBytes(), kSamples);
  return path;
}

// Peak resident size of this process since the last reset, in bytes (Linux's VmHWM).
uint64_t HighWaterMark() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  return 0;
}

void ResetHighWaterMark() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

struct ChildImport {
  double seconds = 0;
  uint64_t peakBytes = 0;   // the child's peak resident size during the import
  uint64_t startBytes = 0;  // its resident size before the import began
  int64_t lines = 0;
  bool ok = false;
};

// Imports `path` in a forked child: its own fresh memory, its own peak.
ChildImport ImportInChild(const std::string& path) {
  int fds[2];
  ChildImport result;
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildImport child;
    ResetHighWaterMark();
    child.startBytes = CurrentRssBytes();
    const auto start = std::chrono::steady_clock::now();
    {
      CScanSet set;
      ImportScan(set, path, [](const std::string&) { return true; });
      child.seconds = SecondsSince(start);
      child.lines = set.LineCount();
      child.peakBytes = HighWaterMark();
      child.ok = true;
    }
    const ssize_t written = write(fds[1], &child, sizeof child);
    _exit(written == static_cast<ssize_t>(sizeof child) ? 0 : 1);
  }
  close(fds[1]);
  if (pid > 0) {
    if (read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result.ok = false;
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return result;
}

std::map<std::string, double> g_seconds;  // mean seconds of each benchmark, for the ratios

void PlainRead(benchmark::State& state, const std::string& path, const std::string& name) {
  PlainSequentialRead(path);  // the page cache warmed as for every other reader
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainSequentialRead(path));
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  g_seconds[name] = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void Import(benchmark::State& state, const std::string& path, const std::string& name) {
  PlainSequentialRead(path);
  double total = 0;
  ChildImport last;
  for (auto _ : state) {
    last = ImportInChild(path);
    if (!last.ok || last.lines == 0) {
      state.SkipWithError("the import failed");
      return;
    }
    state.SetIterationTime(last.seconds);
    total += last.seconds;
  }
  g_seconds[name] = total / static_cast<double>(state.iterations());
  const double mib = 1024.0 * 1024.0;
  const double allowed = 64 * mib + 128.0 * static_cast<double>(last.lines) + CSampleCache::kDefaultBound;
  state.counters["lines"] = static_cast<double>(last.lines);
  state.counters["peak_MiB"] = static_cast<double>(last.peakBytes) / mib;
  state.counters["start_MiB"] = static_cast<double>(last.startBytes) / mib;
  state.counters["allowed_MiB"] = allowed / mib;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void BM_PlainReadNative(benchmark::State& state) { PlainRead(state, NativeImportFile(), "native read"); }
void BM_ImportNative(benchmark::State& state) { Import(state, NativeImportFile(), "native import"); }
void BM_PlainReadXtf(benchmark::State& state) { PlainRead(state, XtfImportFile(), "xtf read"); }
void BM_ImportXtf(benchmark::State& state) { Import(state, XtfImportFile(), "xtf import"); }
void BM_PlainReadJsf(benchmark::State& state) { PlainRead(state, JsfImportFile(), "jsf read"); }
void BM_ImportJsf(benchmark::State& state) { Import(state, JsfImportFile(), "jsf import"); }
void BM_PlainReadSl2(benchmark::State& state) { PlainRead(state, Sl2ImportFile(), "sl2 read"); }
void BM_ImportSl2(benchmark::State& state) { Import(state, Sl2ImportFile(), "sl2 import"); }

// Destroying an opened recording of 200,000 lines, the import itself not timed.
void Close(benchmark::State& state, const std::string& path, const std::string& name) {
  double total = 0;
  for (auto _ : state) {
    auto set = std::make_unique<CScanSet>();
    ImportScan(*set, path, [](const std::string&) { return true; });
    if (set->LineCount() != kCloseLines) {
      state.SkipWithError("unexpected line count");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    set.reset();
    const double seconds = SecondsSince(start);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  g_seconds[name] = total / static_cast<double>(state.iterations());
}

void BM_CloseNative(benchmark::State& state) {
  const uint64_t record = CScanFile::kNavigationSize + 2 * kCloseSamples;
  static const std::string path = NativeFile(
      "qz_bench_close.qsn", CScanFile::kHeaderSize + uint64_t{kCloseLines} * record, kCloseSamples);
  Close(state, path, "native close");
}

void BM_CloseXtf(benchmark::State& state) {
  const uint64_t ping = kXtfPingHeaderSize + 4 * (kXtfChannelHeaderSize + 2 * kCloseSamples);
  static const std::string path =
      XtfFile("qz_bench_close.xtf", kXtfFileHeaderSize + uint64_t{kCloseLines} * ping, kCloseSamples);
  Close(state, path, "xtf close");
}

BENCHMARK(BM_PlainReadNative)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ImportNative)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlainReadXtf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ImportXtf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlainReadJsf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ImportJsf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PlainReadSl2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ImportSl2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CloseNative)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_CloseXtf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void Ratio(const char* what, const std::string& work, const std::string& baseline, double target) {
  if (!g_seconds.count(work) || !g_seconds.count(baseline)) return;
  const double ratio = g_seconds[work] / g_seconds[baseline];
  std::printf("%s: %.3f s = %.2fx a plain read (%.3f s; target <= %.1fx)\n", what, g_seconds[work], ratio,
              g_seconds[baseline], target);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  Ratio("native import", "native import", "native read", 3.5);
  Ratio("XTF import", "xtf import", "xtf read", 4.0);
  Ratio("JSF import", "jsf import", "jsf read", 4.0);
  Ratio("SL2 import", "sl2 import", "sl2 read", 4.0);
  for (const char* name : {"native close", "xtf close"})
    if (g_seconds.count(name))
      std::printf("%s of %d lines: %.1f ms (target < 100 ms)\n", name, kCloseLines, g_seconds[name] * 1000);
  return 0;
}
