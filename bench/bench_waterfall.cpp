// "Fit All" raster build of a 100,000-line native recording, its samples fetched back from the file
// through the set's cache (dropped before each build), against rendering every line once with
// RenderLineRow from samples already in memory, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench_recording.h"
#include "bench_support.h"
#include "render/waterfall_image.h"
#include "scan/io/sample_cache.h"
#include "scan/line_gain.h"
#include "scan/scan_set.h"

namespace {

constexpr int kLines = 100000;
constexpr int kChannelSamples = 1000;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Figures {
  Timing baseline;
  Timing buildTrack;
  Timing buildSamples;
  Timing buildSlices;
  Timing buildThreads;
} g_figures;

// The view hands the build to a thread pool; here plain threads stand in for it, one per core.
int Cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

void RunOnCores(int count, const std::function<void(int, int, int)>& work) {
  std::vector<std::thread> threads;
  const int cores = Cores();
  for (int slot = 1; slot < cores; ++slot)
    threads.emplace_back([&, slot] { work(count * slot / cores, count * (slot + 1) / cores, slot); });
  work(0, count / cores, 0);
  for (std::thread& t : threads) t.join();
}

TempRecording& Recording() {
  // Destroyed at exit, which deletes the temporary file.
  static const std::unique_ptr<TempRecording> recording = [] {
    auto r = std::make_unique<TempRecording>(kLines, kChannelSamples);
    if (!r->Ok()) std::fprintf(stderr, "could not write and import %s\n", r->Path().c_str());
    return r;
  }();
  return *recording;
}

// Every line's samples copied out once, port then starboard, for the in-memory baseline.
const std::vector<uint8_t>& SamplesInMemory() {
  static const std::vector<uint8_t> bytes = [] {
    const CScanSet& set = Recording().Set();
    std::vector<uint8_t> all(static_cast<size_t>(set.LineCount()) * 2 * kChannelSamples);
    for (int i = 0; i < set.LineCount(); ++i) {
      const ScanSamples samples = set.Samples(i);
      uint8_t* out = all.data() + static_cast<size_t>(i) * 2 * kChannelSamples;
      std::memcpy(out, samples.Port().data(), samples.Port().size());
      std::memcpy(out + kChannelSamples, samples.Starboard().data(), samples.Starboard().size());
    }
    return all;
  }();
  return bytes;
}

void BM_RenderEveryLineOnce(benchmark::State& state) {
  const CScanSet& set = Recording().Set();
  const std::vector<uint8_t>& bytes = SamplesInMemory();
  std::vector<uint8_t> row(2 * kChannelSamples);
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    for (int i = 0; i < set.LineCount(); ++i) {
      const uint8_t* samples = bytes.data() + static_cast<size_t>(i) * 2 * kChannelSamples;
      RenderLineRow(*set.Line(i), {samples, kChannelSamples}, {samples + kChannelSamples, kChannelSamples},
                    row.data());
      benchmark::DoNotOptimize(row.data());
    }
    watch.Stop();
  }
  g_figures.baseline = watch.PerIteration(state);
}

// range(0): the track length in metres; 0 makes the strip width come from the sample count.
void BM_BuildFitAll(benchmark::State& state) {
  CScanSet& set = Recording().Set();
  set.m_trackLength = static_cast<double>(state.range(0));
  CSampleCache* cache = set.SampleCache();
  Stopwatch watch;
  size_t strips = 0;
  for (auto _ : state) {
    if (cache) cache->Drop();
    watch.Start();
    CWaterfallImage image;
    image.Build(set, kWidth, kHeight);
    benchmark::DoNotOptimize(image.Image().Bits());
    watch.Stop();
    strips = image.Ranges().size();
  }
  (state.range(0) > 0 ? g_figures.buildTrack : g_figures.buildSamples) = watch.PerIteration(state);
  state.counters["strips"] = static_cast<double>(strips);
}

// The same build in steps of 25 ms, as the view draws it: on this thread (0) or with the rows spread
// over the cores (1).
void BM_BuildFitAllInSlices(benchmark::State& state) {
  const bool onCores = state.range(0) != 0;
  CScanSet& set = Recording().Set();
  set.m_trackLength = 20000;
  CSampleCache* cache = set.SampleCache();
  Stopwatch watch;
  int slices = 0;
  for (auto _ : state) {
    if (cache) cache->Drop();
    watch.Start();
    CWaterfallImage image;
    image.BeginBuild(set, kWidth, kHeight);
    slices = 1;
    while (
        !image.ContinueBuild(set, std::chrono::steady_clock::now() + std::chrono::milliseconds(25),
                             onCores ? CWaterfallImage::RowRunner(RunOnCores) : CWaterfallImage::RowRunner(),
                             onCores ? Cores() : 1))
      ++slices;
    benchmark::DoNotOptimize(image.Image().Bits());
    watch.Stop();
  }
  (onCores ? g_figures.buildThreads : g_figures.buildSlices) = watch.PerIteration(state);
  state.counters["slices"] = slices;
  state.counters["cores"] = onCores ? Cores() : 1;
}

BENCHMARK(BM_RenderEveryLineOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildFitAll)->Arg(20000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildFitAllInSlices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.baseline.wall > 0) {
    std::printf(
        "\nBuild %dx%d of %d lines of 2 x %d samples fetched from the file / RenderLineRow of every "
        "line once from memory (target: within 2x):\n",
        kWidth, kHeight, kLines, kChannelSamples);
    const auto row = [&](const char* what, const Timing& t) {
      if (t.wall <= 0) return;
      std::printf("  %-24s %.2fx wall (%.3f s vs %.3f s), %.2fx process cpu (%.3f s vs %.3f s)\n", what,
                  t.wall / f.baseline.wall, t.wall, f.baseline.wall, t.processCpu / f.baseline.processCpu,
                  t.processCpu, f.baseline.processCpu);
    };
    row("with a 20 km track:", f.buildTrack);
    row("without a track length:", f.buildSamples);
    row("20 km, slices, one thread:", f.buildSlices);
    row("20 km, slices, all cores:", f.buildThreads);
  }
  return 0;
}
