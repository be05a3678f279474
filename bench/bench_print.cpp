// The printed page of a long, wide recording that fits the page whole (20,000 lines of 2 x 2,500
// samples: a 200 MB strip at full resolution), built in bands and averaged down, against building that
// strip in one piece in the same run. Both render every line once; the page holds one band at a time.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "bench_support.h"
#include "render/gui/print_page.h"
#include "render/waterfall_image.h"
#include "scan/line_gain.h"
#include "scan/scan_set.h"

namespace {

constexpr int kLines = 20000;
constexpr int kChannelSamples = 2500;
constexpr int kPageWidth = 2480, kPageHeight = 3508;  // A4 at 300 dpi

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
  double pageSeconds = 0, stripSeconds = 0;
} g_figures;

// Gains are fitted up front so that both sides measure rendering only. All lines at one position: no
// track length, so the page's scale makes it hold the whole set.
CScanSet& BenchSet() {
  static CScanSet* set = [] {
    auto* s = new CScanSet;
    uint32_t noise = 12345;
    for (int i = 0; i < kLines; ++i) {
      auto line = std::make_unique<CScanLine>();
      for (SampleBuffer* channel : {&line->m_port, &line->m_starboard}) {
        channel->Resize(kChannelSamples);
        for (int j = 0; j < kChannelSamples; ++j) {
          noise = noise * 1664525u + 1013904223u;
          channel->data[j] =
              static_cast<uint8_t>(std::min(255.0, 200 * std::exp(-j / 900.0) + (noise >> 27)));
        }
      }
      line->m_nav = {0.5, 0.2, 2.0f, 0.0f};
      line->m_sampleSpacing = 0.5f;
      EnsureLineGains(*line);
      s->Append(std::move(line));
    }
    s->m_maxSampleCount = 2 * kChannelSamples;
    return s;
  }();
  return *set;
}

double PeakMb() { return static_cast<double>(PeakRssBytes()) / (1 << 20); }

void BM_PrintPageInBands(benchmark::State& state) {
  CScanSet& set = BenchSet();
  QImage page(kPageWidth, kPageHeight, QImage::Format_RGB32);
  page.fill(Qt::white);
  double total = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    QPainter painter(&page);
    PrintPage(painter, set, kLines - 1);
    total += ThreadSeconds() - start;
  }
  g_figures.pageSeconds = total / static_cast<double>(state.iterations());
  state.counters["peakMB"] = PeakMb();
}

void BM_BuildWholeStrip(benchmark::State& state) {
  CScanSet& set = BenchSet();
  double total = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    CWaterfallImage strip;
    strip.BuildStrip(set, 0, kLines - 1);
    benchmark::DoNotOptimize(strip.Image().Bits());
    total += ThreadSeconds() - start;
  }
  g_figures.stripSeconds = total / static_cast<double>(state.iterations());
  state.counters["peakMB"] = PeakMb();
}

// peakMB is the process's peak resident memory after the benchmark: run one at a time
// (--benchmark_filter=Page, =Whole) to compare them; the set alone takes about 120 MB.
BENCHMARK(BM_PrintPageInBands)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildWholeStrip)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);  // fonts for the ruler labels
  BenchSet();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.pageSeconds > 0 && f.stripSeconds > 0)
    std::printf(
        "\nPage of %d lines of 2 x %d samples on %dx%d / BuildStrip of the same lines in one piece:\n"
        "  CPU time %.2fx (%.3f s vs %.3f s)\n",
        kLines, kChannelSamples, kPageWidth, kPageHeight, f.pageSeconds / f.stripSeconds, f.pageSeconds,
        f.stripSeconds);
  return 0;
}
