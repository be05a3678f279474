// Mosaicking a synthesised survey (bottom tracking, slant-range correction, rasterising in UTM)
// against rendering every line once with RenderLineRow, the work the waterfall does for the same lines.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <numbers>
#include <vector>

#include "bench_support.h"
#include "mosaic/mosaic.h"
#include "mosaic/mosaic_plan.h"
#include "mosaic/rasterise_mosaic.h"
#include "scan/bottom_track.h"
#include "scan/import_scan.h"
#include "scan/line_gain.h"
#include "tools/synth_recording.h"

namespace {

constexpr int kLines = 20000;
constexpr int kChannelSamples = 1000;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
  double baselineSeconds = 0;
  double mosaicSeconds[2] = {0, 0};  // automatic resolution, 0.25 m
  int width[2] = {0, 0}, height[2] = {0, 0};
  double resolution[2] = {0, 0};
} g_figures;

// The survey as the import leaves it: 8-bit samples, gains fitted and averaged.
CScanSet& BenchSet() {
  static CScanSet* set = [] {
    auto* s = new CScanSet;
    SynthOptions options;
    options.lines = kLines;
    options.samples = kChannelSamples;
    CSynthRecording synth(options);
    SynthPing ping;
    constexpr double kDeg = std::numbers::pi / 180;
    for (int i = 0; i < kLines; ++i) {
      synth.MakePing(i, ping);
      auto line = std::make_unique<CScanLine>();
      line->m_nav = {ping.latitude * kDeg, ping.longitude * kDeg, 1.0f,
                     static_cast<float>(ping.headingDegrees * kDeg)};
      line->m_sampleSpacing = ping.slantRange[0] / static_cast<float>(kChannelSamples);
      for (int side = 0; side < 2; ++side) {
        SampleBuffer& channel = side == 0 ? line->m_port : line->m_starboard;
        channel.Resize(kChannelSamples);
        for (int j = 0; j < kChannelSamples; ++j)
          channel.data[static_cast<size_t>(j)] =
              CSynthRecording::ToByte(ping.channels[side][static_cast<size_t>(j)]);
      }
      s->Append(std::move(line));
    }
    PrepareLines(*s);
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
    for (int i = 0; i < set.LineCount(); ++i) RenderLineRow(*set.Line(i), set.Samples(i), row.data());
    benchmark::DoNotOptimize(row.data());
    total += ThreadSeconds() - start;
  }
  g_figures.baselineSeconds = total / static_cast<double>(state.iterations());
}

// range(0): resolution in millimetres per pixel, 0 for the automatic choice.
void BM_Mosaic(benchmark::State& state) {
  CScanSet& set = BenchSet();
  MosaicOptions options;
  options.resolution = static_cast<double>(state.range(0)) / 1000;
  // 0.25 m needs about 277 million pixels for this survey's bounding box, beyond the default cap;
  // only the pixels the swath touches take memory.
  options.maxPixels = int64_t{400} * 1000 * 1000;
  const int k = state.range(0) == 0 ? 0 : 1;
  double total = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    const std::vector<BottomPick> bottom = TrackBottom(set);
    const MosaicPlan plan = PlanMosaic(set, bottom, options);
    CMosaic mosaic(plan.grid);
    RasteriseMosaic(set, bottom, options, plan.frames, mosaic);
    benchmark::DoNotOptimize(mosaic.HasData(0, 0));
    total += ThreadSeconds() - start;
    g_figures.width[k] = plan.grid.width;
    g_figures.height[k] = plan.grid.height;
    g_figures.resolution[k] = plan.grid.resolution;
  }
  g_figures.mosaicSeconds[k] = total / static_cast<double>(state.iterations());
  state.counters["peakRssMiB"] = static_cast<double>(PeakRssBytes()) / (1 << 20);
}

BENCHMARK(BM_RenderEveryLineOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mosaic)->Arg(0)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.baselineSeconds <= 0) return 0;
  std::printf("\nCPU time of a mosaic of %d lines of 2 x %d samples / RenderLineRow of every line once:\n",
              kLines, kChannelSamples);
  for (int k = 0; k < 2; ++k)
    if (f.mosaicSeconds[k] > 0)
      std::printf("  %g m per pixel (%d x %d): %.2fx (%.3f s vs %.3f s)\n", f.resolution[k], f.width[k],
                  f.height[k], f.mosaicSeconds[k] / f.baselineSeconds, f.mosaicSeconds[k], f.baselineSeconds);
  return 0;
}
