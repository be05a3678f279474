// Painting the scan view offscreen at 1920 x 1080 on a 2000-sample-wide native recording whose samples
// are read back from its file: a full repaint of the rows in Fit Width with the row cache missed, and a
// one-line scroll (blit plus one new row), against copying the same number of pixels in the same run;
// and the cost of the contacts' marks: the same repaints with 200 marks in the window (of 10,000 in the
// view's list) against none.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "bench_recording.h"
#include "bench_support.h"
#include "scan/io/sample_cache.h"
#include "scan/scan_set.h"
#include "view/scan_view.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPortSamples = 1000;  // 2 x 1000 = 2000 row columns
constexpr int kLines = 20000;
constexpr int kContacts = 10000;
constexpr int kVisibleMarks = 200;

struct Figures {
  Timing copy;
  Timing repaint;
  Timing coldRepaint;
  Timing scroll;
  int scrollPaintRows = 0;
  Timing unmarked[2];  // [row cache kept, missed]
  Timing marked[2];
} g_figures;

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

TempRecording& Recording() {
  // Destroyed at exit, which deletes the temporary file.
  static const std::unique_ptr<TempRecording> recording = [] {
    auto r = std::make_unique<TempRecording>(kLines, kPortSamples);
    if (!r->Ok()) std::fprintf(stderr, "could not write and import %s\n", r->Path().c_str());
    return r;
  }();
  return *recording;
}

BenchView& View() {
  static BenchView* view = [] {
    auto* v = new BenchView(&Recording().Set());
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

// Drops the row cache and repaints the whole client synchronously. range(0) = 1 also drops the
// recording's sample cache first, so every row's samples are read back from the file (the page cache).
void BM_FullRepaintFitWidth(benchmark::State& state) {
  BenchView& view = View();
  CSampleCache* samples = Recording().Set().SampleCache();
  const bool cold = state.range(0) != 0;
  Stopwatch watch;
  for (auto _ : state) {
    if (cold && samples) samples->Drop();
    watch.Start();
    view.OnUpdate();
    view.viewport()->repaint();
    watch.Stop();
  }
  (cold ? g_figures.coldRepaint : g_figures.repaint) = watch.PerIteration(state);
  if (samples) state.counters["block_reads"] = static_cast<double>(samples->BlockReads());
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

// 10,000 contacts, `visible` of them on the lines in the window, spread down and across it, the rest on
// the other lines of the recording; a fifth of them boxes, the others points, as the store gives them.
std::vector<ContactMark> Marks(BenchView& view, int visible) {
  std::vector<ContactMark> marks;
  if (visible == 0) return marks;
  const auto top = view.HitTest(QPoint(kWidth / 2, view.RulerHeight()));
  const auto bottom = view.HitTest(QPoint(kWidth / 2, kHeight - 1));
  if (!top || !bottom) return marks;
  const int newest = top->line, oldest = bottom->line, columns = 2 * kPortSamples;
  for (int i = 0; i < kContacts; ++i) {
    int line = 0;
    if (i < visible) {
      line = oldest + static_cast<int>(static_cast<int64_t>(newest - oldest) * i / visible);
    } else {
      // Outside the window: below its oldest line or above its newest.
      const int other = i - visible, outside = kContacts - visible;
      line =
          other % 2 == 0
              ? static_cast<int>(static_cast<int64_t>(oldest - 20) * other / outside)
              : newest + 20 + static_cast<int>(static_cast<int64_t>(kLines - newest - 21) * other / outside);
    }
    const int column = static_cast<int>(static_cast<int64_t>(columns - 40) * ((i * 37) % 101) / 101);
    const int size = i % 5 == 0 ? 12 : 0;
    marks.push_back(ContactMark{line, line + size, column, column + 2 * size,
                                QStringLiteral("C%1").arg(i + 1, 4, 10, QLatin1Char('0'))});
  }
  return marks;
}

// A repaint of the whole client with range(0) marks in the window (of 10,000 contacts; none for 0),
// range(1) = 1 dropping the row cache first as a full repaint does, 0 drawing the rows from it so that
// the marks' share shows best.
void BM_RepaintMarks(benchmark::State& state) {
  BenchView& view = View();
  const int visible = static_cast<int>(state.range(0));
  const bool missed = state.range(1) != 0;
  view.SetContactMarks(Marks(view, visible));
  view.viewport()->repaint();
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    if (missed) view.OnUpdate();
    view.viewport()->repaint();
    watch.Stop();
  }
  (visible ? g_figures.marked : g_figures.unmarked)[missed] = watch.PerIteration(state);
  state.counters["marks"] = static_cast<double>(view.ContactMarks().size());
  view.SetContactMarks({});
}

BENCHMARK(BM_PixelCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FullRepaintFitWidth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OneLineScroll)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Without and with the marks, alternately, so that a change of the machine's load falls on both.
BENCHMARK(BM_RepaintMarks)
    ->Args({0, 0})
    ->Args({kVisibleMarks, 0})
    ->Args({0, 1})
    ->Args({kVisibleMarks, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.copy.wall > 0 && f.repaint.wall > 0 && f.scroll.wall > 0) {
    std::printf("\n%-46s %10s %10s %12s\n", "per iteration (ms)", "wall", "cpu", "process cpu");
    const auto row = [](const char* what, const Timing& t) {
      std::printf("%-46s %10.3f %10.3f %12.3f\n", what, t.wall * 1e3, t.cpu * 1e3, t.processCpu * 1e3);
    };
    row("pixel copy (1920 x 1060, baseline)", f.copy);
    row("full repaint, Fit Width, row cache missed", f.repaint);
    if (f.coldRepaint.wall > 0) row("  the same, sample cache dropped too", f.coldRepaint);
    row("one-line scroll", f.scroll);
    std::printf("full repaint: %.2f ms wall, %.1fx the pixel copy (targets: under 6 ms, within 25x)\n",
                f.repaint.wall * 1e3, f.repaint.wall / f.copy.wall);
    std::printf(
        "full repaint / one-line scroll: %.1fx wall, %.1fx cpu (target: at least 20x); %d row(s) painted\n",
        f.repaint.wall / f.scroll.wall, f.repaint.cpu / f.scroll.cpu, f.scrollPaintRows);
  }
  for (const int missed : {0, 1}) {
    const Timing& without = f.unmarked[missed];
    const Timing& with = f.marked[missed];
    if (without.wall <= 0 || with.wall <= 0) continue;
    std::printf(
        "%s repaint with %d marks in the window (%d contacts) vs none: %.3f vs %.3f ms wall, +%.3f ms "
        "(cpu +%.3f ms; target: under 1 ms)\n",
        missed ? "full" : "cached", kVisibleMarks, kContacts, with.wall * 1e3, without.wall * 1e3,
        (with.wall - without.wall) * 1e3, (with.cpu - without.cpu) * 1e3);
  }
  return 0;
}
