// The display controls' cost. A screen of rows (1080 lines of 2 x 1000 samples) drawn with every control
// on (brightness, contrast, gamma, the across-track normalisation and the hidden water column) against
// the same rows with every control off; and building the normalisation table (with the bottom track it
// bins by) against importing the same 20,000-line file. Both baselines are measured in the same run.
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

namespace {

constexpr int kLines = 20000;
constexpr int kChannelSamples = 1000;
constexpr int kScreenRows = 1080;

struct Figures {
  Timing repaintOff, repaintOn, repaintNoTable, import, table, bottom;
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
// without brightness, contrast and gamma (what the table's lookup costs). The samples come from the
// cache, as a repaint's do.
void BM_Repaint(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const CScanSet& set = Recording().Set();
  const CDisplayRendering display(set, which == 1 ? AllOn() : which == 2 ? AllButTable() : DisplaySettings{});
  std::vector<uint8_t> row(2 * kChannelSamples);
  const int first = kLines / 2;
  for (int i = first; i < first + kScreenRows; ++i) (void)set.Samples(i);  // warm the cache
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    for (int i = first; i < first + kScreenRows; ++i) {
      display.RenderRow(*set.Line(i), i, set.Samples(i), row.data());
      benchmark::DoNotOptimize(row.data());
    }
    watch.Stop();
  }
  (which == 1   ? g_figures.repaintOn
   : which == 2 ? g_figures.repaintNoTable
                : g_figures.repaintOff) = watch.PerIteration(state);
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

BENCHMARK(BM_Repaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildNormalisation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.repaintOff.cpu > 0)
    std::printf(
        "\n%d rows of 2 x %d samples, every control on / off (target: within 1.15x): %.2fx cpu (%.3f ms vs "
        "%.3f ms)\n",
        kScreenRows, kChannelSamples, f.repaintOn.cpu / f.repaintOff.cpu, f.repaintOn.cpu * 1e3,
        f.repaintOff.cpu * 1e3);
  if (f.repaintOff.cpu > 0)
    std::printf("the same without brightness, contrast and gamma: %.2fx cpu (%.3f ms)\n",
                f.repaintNoTable.cpu / f.repaintOff.cpu, f.repaintNoTable.cpu * 1e3);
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
