// "Fit All" raster build of a long recording against rendering every line once with RenderLineRow.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "render/waterfall_image.h"
#include "scan/line_gain.h"
#include "scan/scan_set.h"

namespace {

constexpr int kLines = 100000;
constexpr int kChannelSamples = 1500;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The machine is shared: thread CPU time keeps other processes out of the ratio.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
  double baselineSeconds = 0;
  double buildTrackSeconds = 0;
  double buildSamplesSeconds = 0;
} g_figures;

void FillChannel(SampleBuffer& channel, uint32_t& noise) {
  channel.Resize(kChannelSamples);
  for (int j = 0; j < kChannelSamples; ++j) {
    noise = noise * 1664525u + 1013904223u;
    const double echo = j < 100 ? 4 : 200 * std::exp(-j / 700.0) + 10;
    channel.data[j] = static_cast<uint8_t>(std::min(255.0, echo + (noise >> 27)));
  }
}

// The set is built once; gains are fitted up front so that both sides measure rendering only.
CScanSet& BenchSet() {
  static CScanSet* set = [] {
    auto* s = new CScanSet;
    uint32_t noise = 12345;
    for (int i = 0; i < kLines; ++i) {
      auto line = std::make_unique<CScanLine>();
      FillChannel(line->m_port, noise);
      FillChannel(line->m_starboard, noise);
      line->m_sampleSpacing = 0.05f;
      EnsureLineGains(*line);
      s->Append(std::move(line));
    }
    s->m_maxSampleCount = 2 * kChannelSamples;
    s->m_maxSwathWidth = 2 * kChannelSamples * 0.05;
    return s;
  }();
  return *set;
}

void BM_RenderEveryLineOnce(benchmark::State& state) {
  CScanSet& set = BenchSet();
  std::vector<uint8_t> row(2 * kChannelSamples);
  double total = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    for (int i = 0; i < set.LineCount(); ++i) RenderLineRow(*set.Line(i), row.data());
    benchmark::DoNotOptimize(row.data());
    total += ThreadSeconds() - start;
  }
  g_figures.baselineSeconds = total / static_cast<double>(state.iterations());
}

// range(0): the track length in metres; 0 makes the strip width come from the sample count.
void BM_BuildFitAll(benchmark::State& state) {
  CScanSet& set = BenchSet();
  set.m_trackLength = static_cast<double>(state.range(0));
  double total = 0;
  size_t strips = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    CWaterfallImage image;
    image.Build(set, kWidth, kHeight);
    benchmark::DoNotOptimize(image.Image().Bits());
    total += ThreadSeconds() - start;
    strips = image.Ranges().size();
  }
  const double seconds = total / static_cast<double>(state.iterations());
  (state.range(0) > 0 ? g_figures.buildTrackSeconds : g_figures.buildSamplesSeconds) = seconds;
  state.counters["strips"] = static_cast<double>(strips);
}

BENCHMARK(BM_RenderEveryLineOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildFitAll)->Arg(20000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.baselineSeconds > 0) {
    std::printf(
        "\nCPU time of Build %dx%d of %d lines of 2 x %d samples / RenderLineRow of every line once:\n",
        kWidth, kHeight, kLines, kChannelSamples);
    if (f.buildTrackSeconds > 0)
      std::printf("  with a 20 km track: %.2fx (%.3f s vs %.3f s)\n", f.buildTrackSeconds / f.baselineSeconds,
                  f.buildTrackSeconds, f.baselineSeconds);
    if (f.buildSamplesSeconds > 0)
      std::printf("  without a track length: %.2fx (%.3f s vs %.3f s)\n",
                  f.buildSamplesSeconds / f.baselineSeconds, f.buildSamplesSeconds, f.baselineSeconds);
  }
  return 0;
}
