// The display controls' cost. A screen of rows (1080 lines of 2 x 1000 samples) drawn with every control
// on (brightness, contrast, gamma, the across-track normalisation and the hidden water column) against
// the same rows with every control off, both as display bytes and as a repaint's pixels; and building
// the normalisation table (with the bottom track it bins by) against importing the same 20,000-line
// file. Both baselines are measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench_recording.h"
#include "bench_support.h"
#include "scan/display_adjust.h"
#include "scan/import_scan.h"
#include "scan/io/sample_cache.h"
#include "scan/line_geometry.h"
#include "view/row_painter.h"

namespace {

constexpr int kLines = 20000;
constexpr int kChannelSamples = 1000;
constexpr int kScreenRows = 1080;
constexpr int kScreenWidth = 1920;

struct Figures {
  Timing rows[3], pixels[3], import, table, bottom;  // rows and pixels by BM_Repaint's range(0)
} g_figures;

TempRecording& Recording() {
  static const std::unique_ptr<TempRecording> recording = [] {
    auto r = std::make_unique<TempRecording>(kLines, kChannelSamples);
    if (!r->Ok()) std::fprintf(stderr, "could not write and import %s\n", r->Path().c_str());
    return r;
  }();
  return *recording;
}

DisplaySettings AllOn() { return {25, 30, 1.6, true, true}; }
DisplaySettings AllButTable() { return {0, 0, 1.0, true, true}; }

// range(0): 0 every control off, 1 every control on, 2 the normalisation and the hidden water column
// without brightness, contrast and gamma. range(1): 0 the rows' display bytes, the table applied to each
// sample (what Fit All, the page and the mosaic average); 1 the rows as a repaint draws them, colour
// indices stretched over a screen's width as Fit Width does, the table composed into the colours. The
// samples come from the cache, as a repaint's do.
void BM_Repaint(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const bool pixels = state.range(1) == 1;
  const CScanSet& set = Recording().Set();
  const CDisplayRendering display(set, which == 1 ? AllOn() : which == 2 ? AllButTable() : DisplaySettings{});
  PixelTable grey{}, colors{};
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = 0xFF000000u | static_cast<uint32_t>(i) * 0x010101u;
  for (size_t i = 0; i < colors.size(); ++i) colors[i] = grey[display.ColourIndexTable()[i]];
  CRowStretcher stretcher;
  stretcher.Prepare(2 * kChannelSamples, kScreenWidth);
  std::vector<uint8_t> row(2 * kChannelSamples);
  std::vector<uint32_t> screenRow(kScreenWidth);
  const int first = kLines / 2;
  for (int i = first; i < first + kScreenRows; ++i) (void)set.Samples(i);  // warm the cache
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    for (int i = first; i < first + kScreenRows; ++i) {
      if (pixels) {
        display.RenderColourIndices(*set.Line(i), i, set.Samples(i), row.data());
        stretcher.Stretch(row.data(), colors, 0, kScreenWidth, screenRow.data());
        benchmark::DoNotOptimize(screenRow.data());
      } else {
        display.RenderRow(*set.Line(i), i, set.Samples(i), row.data());
        benchmark::DoNotOptimize(row.data());
      }
    }
    watch.Stop();
  }
  (pixels ? g_figures.pixels : g_figures.rows)[which] = watch.PerIteration(state);
}

void BM_Import(benchmark::State& state) {
  const std::string path = Recording().Path();
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    CScanSet set;
    ImportScan(set, path, nullptr);
    benchmark::DoNotOptimize(set.LineCount());
    watch.Stop();
  }
  g_figures.import = watch.PerIteration(state);
}

// range(0): 0 the normalisation table alone from picks already made, 1 the bottom track it needs first.
void BM_BuildNormalisation(benchmark::State& state) {
  CScanSet& set = Recording().Set();
  const std::vector<BottomPick> bottom = TrackBottom(set);
  Stopwatch watch;
  for (auto _ : state) {
    if (CSampleCache* cache = set.SampleCache()) cache->Drop();
    watch.Start();
    if (state.range(0) == 0) {
      const CAcrossTrackTable table = CAcrossTrackTable::Build(set, bottom);
      benchmark::DoNotOptimize(table.Overall());
    } else {
      const std::vector<BottomPick> picks = TrackBottom(set);
      benchmark::DoNotOptimize(picks.data());
    }
    watch.Stop();
  }
  (state.range(0) == 0 ? g_figures.table : g_figures.bottom) = watch.PerIteration(state);
}

BENCHMARK(BM_Repaint)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildNormalisation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.pixels[0].cpu > 0)
    std::printf(
        "\n%d rows of 2 x %d samples drawn into %d pixels, every control on / off (target: within 1.15x): "
        "%.2fx cpu (%.3f ms vs %.3f ms)\n",
        kScreenRows, kChannelSamples, kScreenWidth, f.pixels[1].cpu / f.pixels[0].cpu, f.pixels[1].cpu * 1e3,
        f.pixels[0].cpu * 1e3);
  if (f.rows[0].cpu > 0)
    std::printf(
        "the rows' display bytes alone, the table on each sample: %.2fx cpu (%.3f ms vs %.3f ms); without "
        "brightness, contrast and gamma %.2fx\n",
        f.rows[1].cpu / f.rows[0].cpu, f.rows[1].cpu * 1e3, f.rows[0].cpu * 1e3,
        f.rows[2].cpu / f.rows[0].cpu);
  if (f.import.cpu > 0) {
    std::printf(
        "normalisation table of %d lines / their import (target: within 0.3x): %.2fx cpu (%.3f s vs %.3f "
        "s)\n",
        kLines, f.table.cpu / f.import.cpu, f.table.cpu, f.import.cpu);
    std::printf("bottom track it bins by / the import: %.2fx cpu (%.3f s vs %.3f s)\n",
                f.bottom.cpu / f.import.cpu, f.bottom.cpu, f.import.cpu);
  }
  return 0;
}
