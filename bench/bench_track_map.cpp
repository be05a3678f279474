// Drawing the Track Map dock: a survey of 500 meandering lines of 20,000 pings each with a receiver's
// jitter in every position, thinned to half a metre as a survey keeps them, drawn whole (fitted) and zoomed
// in, with and without the coverage, into an image of the dock's size; against a plain copy of that image's
// pixels in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/track_map_widget.h"
#include "base/units.h"
#include "bench_support.h"
#include "survey/track_thinning.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 720;
constexpr int kTracks = 500;
constexpr int kPings = 20000;
constexpr double kLineSpacing = 35.0;  // metres between neighbouring lines
constexpr double kPingStep = 0.25;     // metres along track between pings
constexpr double kOriginLatitude = 57.6932, kOriginLongitude = 11.7361;

struct Figures {
  Timing copy;
  Timing fitted;
  Timing zoomed;
  Timing coverage;
  size_t vertices = 0;
} g_figures;

// A small deterministic wobble, so that every line meanders its own way.
double Wobble(int track, int ping) {
  return 3.0 * std::sin(ping / 900.0 + track) + 1.2 * std::sin(ping / 170.0 + 2.7 * track);
}

// A receiver's jitter, up to 0.3 m either way, the same for every run.
double Jitter(uint64_t seed) {
  seed = (seed + 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  seed = (seed ^ (seed >> 31)) * 0x94D049BB133111EBull;
  return 0.6 * (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5);
}

// Metres east and north to degrees near the origin.
SurveyVertex Vertex(const PlanePoint& p, int line) {
  const double latitude = kOriginLatitude + p.y / kEarthRadiusSphere * kDegreesPerRadian;
  const double longitude =
      kOriginLongitude +
      p.x / (kEarthRadiusSphere * std::cos(kOriginLatitude * kRadiansPerDegree)) * kDegreesPerRadian;
  return {longitude, latitude, line};
}

// Lines run to and fro side by side, 35 degrees east of north, each thinned as a survey thins it,
// with a swath outline 60 m to either side.
std::vector<SurveyTrack> Survey() {
  std::vector<SurveyTrack> tracks;
  std::vector<PlanePoint> points(kPings);
  for (int k = 0; k < kTracks; ++k) {
    const double across = k * kLineSpacing, base = (k % 2 ? 215.0 : 35.0);
    PlanePoint p{across * std::cos(35.0 * kRadiansPerDegree), -across * std::sin(35.0 * kRadiansPerDegree)};
    if (k % 2) {
      p.x += kPings * kPingStep * std::sin(35.0 * kRadiansPerDegree);
      p.y += kPings * kPingStep * std::cos(35.0 * kRadiansPerDegree);
    }
    for (int i = 0; i < kPings; ++i) {
      const double heading = (base + Wobble(k, i)) * kRadiansPerDegree;
      p.x += kPingStep * std::sin(heading);
      p.y += kPingStep * std::cos(heading);
      const uint64_t n = static_cast<uint64_t>(k) * kPings + static_cast<uint64_t>(i);
      points[static_cast<size_t>(i)] = {p.x + Jitter(2 * n), p.y + Jitter(2 * n + 1)};
    }
    SurveyTrack t;
    t.path = "line" + std::to_string(k) + ".xtf";
    for (const int i : ThinPolyline(points, kSurveyThinningMetres))
      t.track.push_back(Vertex(points[static_cast<size_t>(i)], i));
    const double side = 60.0 / kPingStep;
    // Across the course over a few hundred pings, which the jitter does not turn.
    const auto edge = [&](size_t i, double sign) {
      const size_t j = std::min(i + 200, points.size() - 1), h = j == i ? i - 200 : i;
      const double dx = (points[j].x - points[h].x) / 200.0, dy = (points[j].y - points[h].y) / 200.0;
      return PlanePoint{points[i].x + sign * dy * side, points[i].y - sign * dx * side};
    };
    for (size_t i = 0; i < points.size(); i += 500) t.coverage.push_back(Vertex(edge(i, -1), 0));
    for (size_t i = points.size(); i-- > 0;)
      if (i % 500 == 0) t.coverage.push_back(Vertex(edge(i, 1), 0));
    t.coverage.push_back(t.coverage.front());
    g_figures.vertices += t.track.size();
    tracks.push_back(std::move(t));
  }
  return tracks;
}

CTrackMapWidget& Map() {
  static CTrackMapWidget* map = [] {
    auto* m = new CTrackMapWidget;
    m->resize(kWidth, kHeight);
    m->SetTracks(Survey());
    m->SetHighlighted({"line250.xtf"});
    m->SetPointerPing("line250.xtf", kPings / 2);
    return m;
  }();
  return *map;
}

void BM_PixelCopy(benchmark::State& state) {
  QImage source(kWidth, kHeight, QImage::Format_RGB32), target(source.size(), QImage::Format_RGB32);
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

// range(0): 0 every track fitted in the dock, 1 zoomed in 16 times about the middle, 2 fitted with
// the coverage drawn under the tracks.
void BM_DrawTrackMap(benchmark::State& state) {
  CTrackMapWidget& map = Map();
  map.FitAll();
  if (state.range(0) == 1) map.ZoomAbout(QPointF(kWidth / 2.0, kHeight / 2.0), 16.0);
  map.SetShowCoverage(state.range(0) == 2);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  Stopwatch watch;
  for (auto _ : state) {
    watch.Start();
    QPainter painter(&image);
    map.Render(painter, kWidth, kHeight);
    painter.end();
    watch.Stop();
  }
  Timing& figure = state.range(0) == 0   ? g_figures.fitted
                   : state.range(0) == 1 ? g_figures.zoomed
                                         : g_figures.coverage;
  figure = watch.PerIteration(state);
  state.counters["vertices"] = static_cast<double>(g_figures.vertices);
}

BENCHMARK(BM_PixelCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DrawTrackMap)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  if (f.copy.wall > 0 && f.fitted.wall > 0) {
    std::printf("\n%-52s %10s %10s\n", "per iteration (ms)", "wall", "cpu");
    const auto row = [](const char* what, const Timing& t) {
      if (t.wall > 0) std::printf("%-52s %10.3f %10.3f\n", what, t.wall * 1e3, t.cpu * 1e3);
    };
    row("pixel copy (480 x 720, baseline)", f.copy);
    row("track map, 500 tracks fitted", f.fitted);
    row("track map, zoomed in 16 times", f.zoomed);
    row("track map, fitted, with coverage", f.coverage);
    std::printf(
        "%zu kept vertices of %d pings; fitted map %.2f ms wall, %.0fx the pixel copy (target: under 16 "
        "ms)\n",
        f.vertices, kTracks * kPings, f.fitted.wall * 1e3, f.fitted.wall / f.copy.wall);
  }
  return 0;
}
