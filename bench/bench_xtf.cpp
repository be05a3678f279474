// Importing an XTF recording (two frequencies, 16-bit samples; reading, the frequency choice, gain
// fits, window means and summary) against one plain read of the same file.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "bench_support.h"
#include "scan/import_scan.h"
#include "scan/io/xtf_reader.h"
#include "scan/io/xtf_writer.h"

namespace {

constexpr int kSamples = 1500;  // per channel, both frequencies
constexpr uint64_t kTargetBytes = uint64_t{1} << 30;
constexpr uint64_t kPingBytes = kXtfPingHeaderSize + 4 * (kXtfChannelHeaderSize + 2 * kSamples);
constexpr uint64_t kPings = (kTargetBytes - kXtfFileHeaderSize) / kPingBytes;
BenchFigures g_figures;
double g_readOnlySeconds = 0;
double g_allocationSeconds = 0;
double g_coldImportSeconds = 0;  // the first import of the process, into memory never used before

// A falling echo with noise, on the scale a 16-bit side-scan sonar gives.
void FillEcho(std::vector<int16_t>& samples, uint32_t& noise, double peak) {
  for (int j = 0; j < kSamples; ++j) {
    noise = noise * 1664525u + 1013904223u;
    const double echo = j < 100 ? 20 : peak * std::exp(-j / 700.0) + 200;
    samples[static_cast<size_t>(j)] = static_cast<int16_t>(std::min(32767.0, echo + (noise >> 22)));
  }
}

std::string BenchFile() {
  const char* dir = std::getenv("QZ_BENCH_DIR");
  const std::string path = std::string(dir ? dir : "/tmp") + "/qz_bench_1gib.xtf";
  if (std::filesystem::exists(path) &&
      std::filesystem::file_size(path) == kXtfFileHeaderSize + kPings * kPingBytes)
    return path;

  const std::vector<XtfChannelInfo> channels(4, XtfChannelInfo{2, kSamples});
  CXtfWriter writer;
  writer.Open(path, channels);
  std::vector<int16_t> low(kSamples), lowStarboard(kSamples), high(kSamples), highStarboard(kSamples);
  uint32_t noise = 12345;
  for (uint64_t i = 0; i < kPings; ++i) {
    FillEcho(low, noise, 20000);
    FillEcho(lowStarboard, noise, 18000);
    FillEcho(high, noise, 9000);
    FillEcho(highStarboard, noise, 8000);
    XtfPingHeader header;
    header.pingNumber = static_cast<int32_t>(i);
    header.latitude = 48.4 + static_cast<double>(i) * 1e-6;
    header.longitude = -68.8;
    header.speedKnots = 4.0f;
    header.heading = 0.5f;
    const XtfChannelBlock blocks[] = {
        XtfChannelBlock::Samples16(0, 75.0f, low), XtfChannelBlock::Samples16(1, 75.0f, lowStarboard),
        XtfChannelBlock::Samples16(2, 30.0f, high), XtfChannelBlock::Samples16(3, 30.0f, highStarboard)};
    writer.WritePing(header, blocks);
  }
  writer.Close();
  return path;
}

void BM_PlainRead(benchmark::State& state) { RunPlainReadBenchmark(state, BenchFile(), g_figures); }

// Writing once to every page of fresh memory as large as the kept samples, with nothing read: the
// floor under any import that keeps its result in memory never used before. Page faults make it
// costly on some (virtual) machines.
void BM_FreshMemoryFloor(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(kPings) * 2 * kSamples;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    auto* page = static_cast<volatile uint8_t*>(memory);
    for (size_t offset = 0; offset < bytes; offset += 4096) page[offset] = 1;
    munmap(memory, bytes);
    total += SecondsSince(start);
  }
  g_allocationSeconds = total / static_cast<double>(state.iterations());
}

// The reader alone, both frequencies kept: shows what the preparation adds to the import.
void BM_ReadXtfBothFrequencies(benchmark::State& state) {
  const std::string path = BenchFile();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CScanSet low, high;
    ReadXtfFile(path, low, high);
    total += SecondsSince(start);
    benchmark::DoNotOptimize(low.LineCount() + high.LineCount());
  }
  g_readOnlySeconds = total / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void BM_ImportScan(benchmark::State& state) {
  const std::string path = BenchFile();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CScanSet set;
    ImportScan(set, path, [](const std::string&) { return true; });
    const double seconds = SecondsSince(start);
    if (g_coldImportSeconds == 0)
      g_coldImportSeconds = seconds;
    else
      total += seconds;
    uint64_t samples = 0;
    for (int i = 0; i < set.LineCount(); ++i)
      samples += static_cast<uint64_t>(set.Line(i)->m_port.count + set.Line(i)->m_starboard.count);
    g_figures.payloadBytes = samples;
    benchmark::DoNotOptimize(set.LineCount());
  }
  g_figures.workSeconds = total / static_cast<double>(state.iterations() - 1);
  g_figures.peakRssBytes = PeakRssBytes();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// The import runs first so that the peak resident size is its own, not the two-frequency reader's.
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportScan)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ReadXtfBothFrequencies)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FreshMemoryFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Keep freed memory in the process, so that every import after the first reuses pages already
  // mapped (as when the viewer opens a second file) and the two costs can be told apart.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_figures.baselineSeconds > 0 && g_figures.workSeconds > 0) {
    const double mib = 1024.0 * 1024.0;
    std::printf("\nplain read: %.3f s\n", g_figures.baselineSeconds);
    std::printf("ImportScan, first in the process / plain read: %.2fx (%.3f s; target <= 3x)\n",
                g_coldImportSeconds / g_figures.baselineSeconds, g_coldImportSeconds);
    std::printf("ImportScan, memory reused / plain read: %.2fx (%.3f s)\n",
                g_figures.workSeconds / g_figures.baselineSeconds, g_figures.workSeconds);
    if (g_readOnlySeconds > 0)
      std::printf("ReadXtfFile, both frequencies / plain read: %.2fx (%.3f s)\n",
                  g_readOnlySeconds / g_figures.baselineSeconds, g_readOnlySeconds);
    if (g_allocationSeconds > 0)
      std::printf("touching fresh memory of that size alone / plain read: %.2fx (%.3f s)\n",
                  g_allocationSeconds / g_figures.baselineSeconds, g_allocationSeconds);
    std::printf(
        "peak RSS during import: %.0f MiB for %.0f MiB of kept samples (limit 1.2x + 64 MiB = %.0f MiB)\n",
        g_figures.peakRssBytes / mib, g_figures.payloadBytes / mib, 1.2 * g_figures.payloadBytes / mib + 64);
  }
  return 0;
}
