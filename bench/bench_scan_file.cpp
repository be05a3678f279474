// Opening a native scan file (the streaming import, then every line's samples read back) against one plain
// read of the file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "bench_support.h"
#include "scan/import_scan.h"
#include "scan/io/scan_file.h"
#include "scan/io/scan_file_writer.h"
#include "scan/scan_set.h"

namespace {

// Samples per channel in each line of the generated file.
constexpr int kSamples = 2000;
constexpr uint64_t kTargetBytes = uint64_t{1} << 30;
BenchFigures g_figures;

// Builds a file of about 1 GiB. It expects a 20-byte header and 4,024 bytes per line (24 + 2 x
// 2,000), giving (2^30 - 20) / 4,024 = 266,834 lines and 1,073,740,036 bytes in all.
std::string BenchFile() {
  const char* dir = std::getenv("QZ_BENCH_DIR");
  const std::string path = std::string(dir ? dir : "/tmp") + "/qz_bench_1gib.qsn";
  const uint64_t record = 24 + 2 * kSamples;
  const uint64_t lines = (kTargetBytes - 20) / record;
  // A file of exactly that size is reused across runs. Any other size, such as one left by an
  // interrupted write, leads to the file being written again.
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == 20 + lines * record) return path;

  CScanFileWriter writer;
  writer.Open(path, {0.05f, 1.0f, kSamples, true, true});
  std::vector<uint8_t> port(kSamples), starboard(kSamples);
  uint32_t noise = 12345;
  for (uint64_t i = 0; i < lines; ++i) {
    for (int j = 0; j < kSamples; ++j) {
      noise = noise * 1664525u + 1013904223u;
      // The first 150 samples stay near 4, and after them the echo decays with range; the top bits
      // of the noise add 0 to 31.
      const double echo = j < 150 ? 4 : 200 * std::exp(-j / 900.0) + 10;
      port[j] = static_cast<uint8_t>(std::min(255.0, echo + (noise >> 27)));
      starboard[j] = static_cast<uint8_t>(std::min(255.0, echo + ((noise >> 22) & 31)));
    }
    writer.WriteLine({0.5 + i * 1e-7, 0.2, 2.0f, 0.1f}, port.data(), starboard.data());
  }
  writer.Close();
  return path;
}

void BM_PlainRead(benchmark::State& state) { RunPlainReadBenchmark(state, BenchFile(), g_figures); }

// Times the import followed by a read of every line's samples, so data that the import fetches
// lazily is also counted.
void BM_OpenAndReadAll(benchmark::State& state) {
  const std::string path = BenchFile();
  double total = 0;
  uint64_t samples = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CScanSet set;
    ImportScan(set, path, nullptr);
    samples = 0;
    // Lines whose samples evaluate false are skipped and not counted in the payload.
    for (int i = 0; i < set.LineCount(); ++i)
      if (const ScanSamples line = set.Samples(i))
        samples += static_cast<uint64_t>(line.Port().size() + line.Starboard().size());
    total += SecondsSince(start);
    // The resident size is sampled while the set is still alive, and the maximum is kept across
    // iterations.
    g_figures.peakRssBytes = std::max(g_figures.peakRssBytes, CurrentRssBytes());
    benchmark::DoNotOptimize(set.LineCount());
  }
  g_figures.workSeconds = total / static_cast<double>(state.iterations());
  // Each sample is one byte, so the count of samples from the last iteration is the payload in
  // bytes.
  g_figures.payloadBytes = samples;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// What the import cannot avoid beyond reading: putting the samples into newly allocated memory.
void BM_FillFreshMemory(benchmark::State& state) {
  // Uses the same line count as BenchFile, so this fills as many sample bytes as the import keeps.
  const uint64_t lines = (kTargetBytes - 20) / (24 + 2 * kSamples);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    // Reserving space up front keeps reallocation of the pointer vector out of the time.
    blocks.reserve(2 * lines);
    for (uint64_t i = 0; i < 2 * lines; ++i) {
      // Two uninitialised blocks per line, standing for port and starboard, so the memset is the
      // only write to them.
      blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(kSamples));
      std::memset(blocks.back().get(), static_cast<int>(i), kSamples);
    }
    total += SecondsSince(start);
    benchmark::DoNotOptimize(blocks.back()[7]);
  }
  g_figures.freshMemorySeconds = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FillFreshMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenAndReadAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_figures.baselineSeconds > 0 && g_figures.workSeconds > 0) {
    const double mib = 1024.0 * 1024.0;
    std::printf("\nopen+read all / plain read: %.2fx (%.3f s vs %.3f s)\n",
                g_figures.workSeconds / g_figures.baselineSeconds, g_figures.workSeconds,
                g_figures.baselineSeconds);
    std::printf(
        "fresh memory for the samples alone: %.3f s; open+read all / (plain read + fresh memory): %.2fx\n",
        g_figures.freshMemorySeconds,
        g_figures.workSeconds / (g_figures.baselineSeconds + g_figures.freshMemorySeconds));
    // For the 1,067,336,000 bytes of samples (about 1,018 MiB), the limit works out to 1.2 x 1,018
    // + 64, about 1,285 MiB.
    std::printf("peak RSS after import: %.0f MiB for %.0f MiB of samples (limit 1.2x + 64 MiB = %.0f MiB)\n",
                g_figures.peakRssBytes / mib, g_figures.payloadBytes / mib,
                1.2 * g_figures.payloadBytes / mib + 64);
  }
  return 0;
}
