// Painting the scan view offscreen at 1920 x 1080 on a 2000-sample-wide recording: a full repaint of
// the rows in Fit Width with the row cache missed, and a one-line scroll (blit plus one new row), each
// against copying the same number of pixels in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "bench_support.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPortSamples = 1000;  // 2 x 1000 = 2000 row columns
constexpr int kLines = 20000;

// Wall time and this thread's CPU time of one iteration: the machine is shared, so both are quoted.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

struct Figures {
  Timing copy;
  Timing repaint;
  Timing scroll;
  int scrollPaintRows = 0;
} g_figures;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Accumulates the timing of the work between Start and Stop over a benchmark's iterations.
class Stopwatch {
 public:
  void Start() {
    m_wallStart = std::chrono::steady_clock::now();
    m_cpuStart = ThreadCpuSeconds();
  }
  void Stop() {
    m_total.wall += SecondsSince(m_wallStart);
    m_total.cpu += ThreadCpuSeconds() - m_cpuStart;
  }
  Timing PerIteration(const benchmark::State& state) const {
    const auto n = static_cast<double>(state.iterations());
    return {m_total.wall / n, m_total.cpu / n};
  }

 private:
  std::chrono::steady_clock::time_point m_wallStart;
  double m_cpuStart = 0;
  Timing m_total;
};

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
  return set;
}

class BenchView : public CScanView {
 public:
  explicit BenchView(const CScanSet* set) : m_set(set) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(kWidth, kHeight);
    viewport()->installEventFilter(this);
  }
  const CScanSet* GetScanSet() const override { return m_set; }
  int m_paintedRows = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) m_paintedRows += static_cast<QPaintEvent*>(event)->rect().height();
    return CScanView::eventFilter(watched, event);
  }

 private:
  const CScanSet* m_set;
};

CScanSet& Recording() {
  static const std::unique_ptr<CScanSet> set = MakeRecording();
  return *set;
}

BenchView& View() {
  static BenchView* view = [] {
    auto* v = new BenchView(&Recording());
    v->show();
    QCoreApplication::processEvents();
    v->OnScrollBy(0, kLines / 2);  // somewhere in the middle, so a line can come in from either end
    QCoreApplication::processEvents();
    return v;
  }();
  return *view;
}

// Copies the pixels a full repaint of the rows covers: the baseline.
void BM_PixelCopy(benchmark::State& state) {
  QImage source(kWidth, kHeight - 20, QImage::Format_RGB32), target(source.size(), QImage::Format_RGB32);
  source.fill(Qt::darkCyan);
  target.fill(Qt::black);
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    std::memcpy(target.bits(), source.constBits(), static_cast<size_t>(source.sizeInBytes()));
    benchmark::ClobberMemory();
    watch.Stop();
  }
  g_figures.copy = watch.PerIteration(state);
}

// Drops the row cache and repaints the whole client synchronously.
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
}

// Scrolls one line (alternately down and up) and lets the view paint what came into view.
void BM_OneLineScroll(benchmark::State& state) {
  BenchView& view = View();
  view.viewport()->repaint();
  QCoreApplication::processEvents();
  int direction = 1;
  Stopwatch watch;
  view.m_paintedRows = 0;
  for (auto _ : state) {
    watch.Start();
    view.OnScrollBy(0, direction);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    watch.Stop();
    direction = -direction;
  }
  g_figures.scroll = watch.PerIteration(state);
  g_figures.scrollPaintRows = view.m_paintedRows / static_cast<int>(state.iterations());
}

BENCHMARK(BM_PixelCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FullRepaintFitWidth)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OneLineScroll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.copy.wall > 0 && f.repaint.wall > 0 && f.scroll.wall > 0) {
    std::printf("\n%-38s %10s %10s\n", "per iteration (ms)", "wall", "cpu");
    std::printf("%-38s %10.3f %10.3f\n", "pixel copy (1920 x 1060, baseline)", f.copy.wall * 1e3,
                f.copy.cpu * 1e3);
    std::printf("%-38s %10.3f %10.3f\n", "full repaint, Fit Width, cache miss", f.repaint.wall * 1e3,
                f.repaint.cpu * 1e3);
    std::printf("%-38s %10.3f %10.3f\n", "one-line scroll", f.scroll.wall * 1e3, f.scroll.cpu * 1e3);
    std::printf("full repaint / pixel copy: %.1fx wall, %.1fx cpu (target: under 16 ms)\n",
                f.repaint.wall / f.copy.wall, f.repaint.cpu / f.copy.cpu);
    std::printf(
        "full repaint / one-line scroll: %.1fx wall, %.1fx cpu (target: at least 20x); %d row(s) painted\n",
        f.repaint.wall / f.scroll.wall, f.repaint.cpu / f.scroll.cpu, f.scrollPaintRows);
  }
  return 0;
}
