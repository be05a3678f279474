// The magnifier and playback, offscreen, on a 2000-sample-wide recording: one magnifier refresh
// (UpdateImage with its synchronous paint) for a 1920 x 1080 main window against rendering the same
// lines with RenderLineRow, and one playback tick at speed 5 in Fit Width against a full repaint, each
// pair measured in the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "scan/import_scan.h"
#include "scan/line_gain.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"
#include "view/zoom_wnd.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPortSamples = 1000;  // 2 x 1000 = 2000 row columns
constexpr int kLines = 20000;

struct Figures {
  Timing render, grid, refresh, repaint, tick;
  int cells = 0, rows = 0;
} g_figures;

std::unique_ptr<CScanSet> MakeRecording() {
  auto set = std::make_unique<CScanSet>();
  uint32_t noise = 12345;
  for (int i = 0; i < kLines; ++i) {
    auto line = std::make_unique<CScanLine>();
    line->m_port.Resize(kPortSamples);
    line->m_starboard.Resize(kPortSamples);
    for (int j = 0; j < kPortSamples; ++j) {
      noise = noise * 1664525u + 1013904223u;
      const int echo = j < 60 ? 4 : 40 + (200 * 300) / (j + 300);
      line->m_port.begin()[j] = static_cast<uint8_t>(std::min(255, echo + static_cast<int>(noise >> 27)));
      line->m_starboard.begin()[j] =
          static_cast<uint8_t>(std::min(255, echo + static_cast<int>((noise >> 22) & 31)));
    }
    line->m_nav = {0.5 + i * 1e-7, 0.2, 2.0f, 0.0f};
    line->m_sampleSpacing = 0.05f;
    set->Append(std::move(line));
  }
  set->m_maxSampleCount = 2 * kPortSamples;
  PrepareLines(*set);  // gains fitted and averaged, as the import leaves them
  return set;
}

CScanSet& Recording() {
  static const std::unique_ptr<CScanSet> set = MakeRecording();
  return *set;
}

// A main window of 1920 x 1080 with the magnifier placed as a press in the left half places it.
CZoomWnd& Magnifier() {
  static CZoomWnd* zoom = [] {
    auto* frame = new QWidget;
    frame->resize(kWidth, kHeight);
    frame->show();
    auto* z = new CZoomWnd(frame);
    z->PlaceBeside(QRect(0, 0, kWidth, kHeight), 200, kHeight / 2);
    z->show();
    QCoreApplication::processEvents();
    return z;
  }();
  return *zoom;
}

class BenchView : public CScanView {
 public:
  explicit BenchView(const CScanSet* set) : m_set(set) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(kWidth, kHeight);
  }
  const CScanSet* GetScanSet() const override { return m_set; }

 private:
  const CScanSet* m_set;
};

BenchView& View() {
  static BenchView* view = [] {
    auto* v = new BenchView(&Recording());
    v->show();
    QCoreApplication::processEvents();
    return v;
  }();
  return *view;
}

// Baseline: the lines one refresh shows, each rendered once.
void BM_RenderMagnifierLines(benchmark::State& state) {
  const int rows = Magnifier().contentsRect().height() / kZoomFactor;
  std::vector<uint8_t> row(2 * kPortSamples);
  Stopwatch watch;
  int first = kLines / 2;
  for (auto _ : state) {
    watch.Start();
    for (int k = 0; k < rows; ++k) RenderLineRow(*Recording().Line(first + k), row.data());
    benchmark::DoNotOptimize(row.data());
    watch.Stop();
    first = first == kLines / 2 ? kLines / 2 + 1 : kLines / 2;
  }
  g_figures.render = watch.PerIteration(state);
  g_figures.rows = rows;
}

// The grid alone, without colours or paint: the samples a refresh reads.
void BM_MagnifierGrid(benchmark::State& state) {
  const QSize client = Magnifier().contentsRect().size();
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  Stopwatch watch;
  int step = 0;
  for (auto _ : state) {
    watch.Start();
    FillZoomGrid(Recording(), kLines / 2 + (step & 1), 700 + 3 * (step & 7), client.width() / kZoomFactor,
                 client.height() / kZoomFactor, grid, scratch);
    benchmark::DoNotOptimize(grid.m_cells.get());
    watch.Stop();
    ++step;
  }
  g_figures.grid = watch.PerIteration(state);
}

// The pointer moves by one line and a few columns, as during a drag.
void BM_MagnifierRefresh(benchmark::State& state) {
  CZoomWnd& zoom = Magnifier();
  Stopwatch watch;
  int step = 0;
  for (auto _ : state) {
    watch.Start();
    zoom.UpdateImage(Recording(), kLines / 2 + (step & 1), 700 + 3 * (step & 7));
    watch.Stop();
    ++step;
  }
  g_figures.refresh = watch.PerIteration(state);
  g_figures.cells = zoom.Grid().m_width * zoom.Grid().m_height;
}

void BM_FullRepaintFitWidth(benchmark::State& state) {
  BenchView& view = View();
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    view.OnUpdate();
    view.viewport()->repaint();
    watch.Stop();
  }
  g_figures.repaint = watch.PerIteration(state);
  g_figures.repaint.cpu = g_figures.repaint.processCpu;  // its rows are spread over the pool's threads
}

// One tick at speed 5 and the paint of the rows it uncovers.
void BM_PlaybackTick(benchmark::State& state) {
  BenchView& view = View();
  view.SetPlaybackSpeed(5);
  view.verticalScrollBar()->setValue(kLines / 2);
  view.viewport()->repaint();
  if (!view.IsPlaying()) view.TogglePlayback();
  Stopwatch watch;
  for (auto _ : state) {
    if (view.verticalScrollBar()->value() < 100) {  // never time the wrap to the oldest lines
      state.PauseTiming();
      view.verticalScrollBar()->setValue(kLines / 2);
      view.viewport()->repaint();
      state.ResumeTiming();
    }
    watch.Start();
    view.OnPlaybackTick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    watch.Stop();
  }
  view.TogglePlayback();
  g_figures.tick = watch.PerIteration(state);
  g_figures.tick.cpu = g_figures.tick.processCpu;
}

BENCHMARK(BM_RenderMagnifierLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MagnifierGrid)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MagnifierRefresh)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FullRepaintFitWidth)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlaybackTick)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.render.wall > 0 && f.refresh.wall > 0 && f.repaint.wall > 0 && f.tick.wall > 0) {
    std::printf("\n%-44s %10s %10s\n", "per iteration (ms)", "wall", "cpu");
    std::printf("%-44s %10.3f %10.3f\n", "RenderLineRow of the magnifier's lines", f.render.wall * 1e3,
                f.render.cpu * 1e3);
    std::printf("%-44s %10.3f %10.3f\n", "  of which the grid of cells (FillZoomGrid)", f.grid.wall * 1e3,
                f.grid.cpu * 1e3);
    std::printf("%-44s %10.3f %10.3f\n", "magnifier refresh (UpdateImage + paint)", f.refresh.wall * 1e3,
                f.refresh.cpu * 1e3);
    std::printf("%-44s %10.3f %10.3f\n", "full repaint, Fit Width, cache miss (all)", f.repaint.wall * 1e3,
                f.repaint.cpu * 1e3);
    std::printf("%-44s %10.3f %10.3f\n", "playback tick, speed 5, Fit Width (all)", f.tick.wall * 1e3,
                f.tick.cpu * 1e3);
    std::printf(
        "magnifier: %d lines, %d cells; refresh / render of its lines: %.2fx wall, %.2fx cpu "
        "(target: within 2x and under 8 ms)\n",
        f.rows, f.cells, f.refresh.wall / f.render.wall, f.refresh.cpu / f.render.cpu);
    std::printf("full repaint / playback tick: %.1fx wall, %.1fx cpu (target: at least 10x)\n",
                f.repaint.wall / f.tick.wall, f.repaint.cpu / f.tick.cpu);
  }
  return 0;
}
