// Mosaicking a synthesised survey (bottom tracking, slant-range correction, rasterising in UTM)
// against rendering every line once with RenderLineRow, the work the waterfall does for the same lines;
// a survey of many recordings on one grid against the sum of their single mosaics, on one thread and on
// two; and writing the Cloud-Optimized GeoTIFF against a plain one of the same mosaic.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "base/output_file.h"
#include "bench_support.h"
#include "mosaic/geotiff_writer.h"
#include "mosaic/mosaic.h"
#include "mosaic/mosaic_plan.h"
#include "mosaic/rasterise_mosaic.h"
#include "scan/bottom_track.h"
#include "scan/import_scan.h"
#include "scan/line_gain.h"
#include "tools/synth_recording.h"

namespace {

// The single-recording set BenchSet builds has 20,000 lines of 2 x 1,000 samples. Each row that
// BM_RenderEveryLineOnce renders is therefore 2,000 bytes, and main prints both figures in its
// summary.
constexpr int kLines = 20000;
constexpr int kChannelSamples = 1000;

// Returns the CPU time used by the calling thread alone, so BM_Mosaic and BM_RenderEveryLineOnce
// measure only the work done on this thread, whatever else the machine is running.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Per-iteration means left for main. Index 0 of each array is the automatic resolution (Arg 0) and
// index 1 is 0.25 m (Arg 250), matching k in BM_Mosaic. A zero time means that run did not happen,
// and main skips its line.
struct Figures {
  double baselineSeconds = 0;
  double mosaicSeconds[2] = {0, 0};  // automatic resolution, 0.25 m
  int width[2] = {0, 0}, height[2] = {0, 0};
  double resolution[2] = {0, 0};
} g_figures;

// A synthesised recording as the import leaves it: 8-bit samples, gains fitted and averaged.
CScanSet* MakeSet(const SynthOptions& options) {
  // The set is allocated on the heap and handed to the caller. BenchSet keeps it for the life of
  // the process, and Survey wraps it in a unique_ptr.
  auto* s = new CScanSet;
  CSynthRecording synth(options);
  SynthPing ping;
  // The synthesiser gives position and heading in degrees, while m_nav is filled in radians. For
  // example, a heading of 90 degrees is stored as about 1.5708.
  constexpr double kDeg = std::numbers::pi / 180;
  const int samples = options.samples;
  for (int i = 0; i < options.lines; ++i) {
    synth.MakePing(i, ping);
    auto line = std::make_unique<CScanLine>();
    line->m_nav = {ping.latitude * kDeg, ping.longitude * kDeg, 1.0f,
                   static_cast<float>(ping.headingDegrees * kDeg)};
    // The spacing spreads the port slant range over the samples, so a 50 m range over 1,000
    // samples gives 0.05 m per sample. Starboard uses the same spacing.
    line->m_sampleSpacing = ping.slantRange[0] / static_cast<float>(samples);
    for (int side = 0; side < 2; ++side) {
      SampleBuffer& channel = side == 0 ? line->m_port : line->m_starboard;
      channel.Resize(samples);
      for (int j = 0; j < samples; ++j)
        channel.data[static_cast<size_t>(j)] =
            CSynthRecording::ToByte(ping.channels[side][static_cast<size_t>(j)]);
    }
    s->Append(std::move(line));
  }
  // Called only after the last Append, so the gains are prepared over the whole recording.
  PrepareLines(*s);
  return s;
}

// The set is built on the first call and never freed. Each benchmark calls this before its timed
// loop, so the 20,000-line synthesis is never timed.
CScanSet& BenchSet() {
  static CScanSet* set = [] {
    SynthOptions options;
    options.lines = kLines;
    options.samples = kChannelSamples;
    return MakeSet(options);
  }();
  return *set;
}

// A survey of kRecordings straight, parallel recordings 60 m apart (their swaths overlap), each with
// its bottom tracked once: the benchmarks below time the plan and the drawing.
constexpr int kRecordings = 20;
// The three vectors correspond by index. Each source keeps raw pointers into sets and bottoms.
struct SurveyBench {
  std::vector<std::unique_ptr<CScanSet>> sets;
  std::vector<std::vector<BottomPick>> bottoms;
  std::vector<MosaicSource> sources;
};
SurveyBench& Survey() {
  static SurveyBench* survey = [] {
    auto* b = new SurveyBench;
    for (int k = 0; k < kRecordings; ++k) {
      SynthOptions options;
      options.lines = 1500;
      options.samples = 500;
      options.track = TRACK_STRAIGHT;
      options.acrossOffset = 60.0 * k;
      options.seed = static_cast<uint64_t>(k + 1);
      b->sets.emplace_back(MakeSet(options));
      // The bottom is tracked here, once per recording, so the survey benchmarks time only the
      // plan and the drawing.
      b->bottoms.push_back(TrackBottom(*b->sets.back()));
    }
    // The sources are filled in a second loop, after bottoms has stopped growing. Taking
    // &bottoms[k] inside the first loop would leave pointers that a later push_back could
    // invalidate by reallocating.
    for (int k = 0; k < kRecordings; ++k)
      b->sources.push_back(
          {b->sets[static_cast<size_t>(k)].get(), &b->bottoms[static_cast<size_t>(k)], 0, -1, nullptr});
    return b;
  }();
  return *survey;
}

// The survey array is indexed by the number of jobs, so slot 0 is never written. In the write
// array, index 0 is the plain GeoTIFF and index 1 the COG.
struct SurveyFigures {
  double singles = 0;     // the sum of single mosaics, one thread
  double survey[3] = {};  // the survey on 1 and 2 threads (index = jobs)
  double write[2] = {};   // plain GeoTIFF, COG
  int width = 0, height = 0;
} g_survey;

// Measures wall time, not CPU time. The survey benchmarks use it because their work can spread
// over several threads.
double WallSeconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr double kSurveyResolution = 0.25;

// This is the baseline for the survey. Each recording is planned and rasterised on its own grid,
// one after another, and all of them fall inside one timed span.
void BM_SingleMosaicsOfTheSurvey(benchmark::State& state) {
  SurveyBench& survey = Survey();
  MosaicOptions options;
  options.resolution = kSurveyResolution;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const MosaicSource& source : survey.sources) {
      const MosaicPlan plan = PlanMosaic(*source.set, *source.bottom, options);
      CMosaic mosaic(plan.grid);
      RasteriseMosaic(*source.set, *source.bottom, options, plan.frames, mosaic);
      // Reading a pixel keeps the finished mosaic observable, so the compiler cannot drop the
      // rasterising.
      benchmark::DoNotOptimize(mosaic.HasData(0, 0));
    }
    total += WallSeconds(start);
  }
  g_survey.singles = total / static_cast<double>(state.iterations());
}

// range(0): jobs.
void BM_SurveyMosaic(benchmark::State& state) {
  SurveyBench& survey = Survey();
  MosaicOptions options;
  options.resolution = kSurveyResolution;
  // The job count indexes survey[3] directly, which is valid only because just Arg(1) and Arg(2)
  // are registered.
  const int jobs = static_cast<int>(state.range(0));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // A single plan covers every source, so all 20 recordings draw into one shared grid. The plan
    // is timed along with the drawing.
    const MosaicPlan plan = PlanSurveyMosaic(survey.sources, options);
    CMosaic mosaic(plan.grid);
    RasteriseSurvey(survey.sources, options, plan, jobs, mosaic);
    benchmark::DoNotOptimize(mosaic.HasData(0, 0));
    total += WallSeconds(start);
    g_survey.width = plan.grid.width;
    g_survey.height = plan.grid.height;
  }
  g_survey.survey[jobs] = total / static_cast<double>(state.iterations());
  // The peak RSS is the highest value for the whole process so far. It includes the benchmarks
  // that ran before this one and never goes down.
  state.counters["peakRssMiB"] = static_cast<double>(PeakRssBytes()) / (1 << 20);
}

// range(0): 1 for the Cloud-Optimized GeoTIFF, 0 for plain strips; one thread compressing.
void BM_WriteSurveyGeoTiff(benchmark::State& state) {
  SurveyBench& survey = Survey();
  MosaicOptions options;
  options.resolution = kSurveyResolution;
  // The mosaic is planned and rasterised on one thread before the loop, so only the writing is
  // timed.
  const MosaicPlan plan = PlanSurveyMosaic(survey.sources, options);
  CMosaic mosaic(plan.grid);
  RasteriseSurvey(survey.sources, options, plan, 1, mosaic);
  const bool cog = state.range(0) == 1;
  // Both arguments write the same temporary file, which is recreated in every iteration and
  // removed once the loop ends.
  const std::string path = (std::filesystem::temp_directory_path() / "qz_bench_mosaic.tif").string();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    COutputFile file;
    file.Create(path);
    MosaicTiffInfo info;
    info.cloudOptimized = cog;
    const std::string error = WriteMosaicGeoTiff(mosaic, MosaicColors::Gray(), file, info);
    // Commit is timed with the write, so finishing the file counts toward the cost.
    if (!error.empty() || !file.Commit()) state.SkipWithError(error.c_str());
    total += WallSeconds(start);
  }
  std::filesystem::remove(path);
  g_survey.write[cog ? 1 : 0] = total / static_cast<double>(state.iterations());
}

void BM_RenderEveryLineOnce(benchmark::State& state) {
  CScanSet& set = BenchSet();
  // One buffer with room for both channels is reused for every line, so the baseline measures
  // rendering without per-line allocation.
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
  // The argument is in millimetres: 250 becomes 0.25 m, and 0 stays 0 for the automatic choice.
  options.resolution = static_cast<double>(state.range(0)) / 1000;
  // 0.25 m needs about 277 million pixels for this survey's bounding box, beyond the default cap;
  // only the pixels the swath touches take memory.
  options.maxPixels = int64_t{400} * 1000 * 1000;
  const int k = state.range(0) == 0 ? 0 : 1;
  double total = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    // Unlike the survey benchmarks, this one times bottom tracking together with the plan and the
    // drawing.
    const std::vector<BottomPick> bottom = TrackBottom(set);
    const MosaicPlan plan = PlanMosaic(set, bottom, options);
    CMosaic mosaic(plan.grid);
    RasteriseMosaic(set, bottom, options, plan.frames, mosaic);
    benchmark::DoNotOptimize(mosaic.HasData(0, 0));
    total += ThreadSeconds() - start;
    // The size is recorded on every iteration; because the inputs are the same each time, the last
    // values stand for them all.
    g_figures.width[k] = plan.grid.width;
    g_figures.height[k] = plan.grid.height;
    g_figures.resolution[k] = plan.grid.resolution;
  }
  g_figures.mosaicSeconds[k] = total / static_cast<double>(state.iterations());
  state.counters["peakRssMiB"] = static_cast<double>(PeakRssBytes()) / (1 << 20);
}

// The fixed iteration counts keep the one-off setup costs few. The survey benchmarks report real
// time because their work can span threads.
BENCHMARK(BM_RenderEveryLineOnce)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Mosaic)->Arg(0)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SingleMosaicsOfTheSurvey)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SurveyMosaic)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriteSurveyGeoTiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const SurveyFigures& sf = g_survey;
  // Each ratio is printed only when both of its benchmarks ran, for example under a filter. A
  // survey time of 1.2 s against 1.5 s of single mosaics prints 0.80x.
  if (sf.singles > 0 && sf.survey[1] > 0)
    std::printf(
        "\nSurvey of %d recordings at %g m (%d x %d), bottom tracked beforehand, wall time:\n"
        "  one thread / sum of single mosaics: %.2fx (%.3f s vs %.3f s)\n",
        kRecordings, kSurveyResolution, sf.width, sf.height, sf.survey[1] / sf.singles, sf.survey[1],
        sf.singles);
  if (sf.survey[1] > 0 && sf.survey[2] > 0)
    std::printf("  one thread / two threads: %.2fx (%.3f s vs %.3f s)\n", sf.survey[1] / sf.survey[2],
                sf.survey[1], sf.survey[2]);
  if (sf.write[0] > 0 && sf.write[1] > 0)
    std::printf("  writing the COG / a plain GeoTIFF: %.2fx (%.3f s vs %.3f s)\n", sf.write[1] / sf.write[0],
                sf.write[1], sf.write[0]);
  const Figures& f = g_figures;
  // Without the render baseline there is nothing to divide by, so the mosaic ratios are skipped.
  if (f.baselineSeconds <= 0) return 0;
  std::printf("\nCPU time of a mosaic of %d lines of 2 x %d samples / RenderLineRow of every line once:\n",
              kLines, kChannelSamples);
  for (int k = 0; k < 2; ++k)
    if (f.mosaicSeconds[k] > 0)
      std::printf("  %g m per pixel (%d x %d): %.2fx (%.3f s vs %.3f s)\n", f.resolution[k], f.width[k],
                  f.height[k], f.mosaicSeconds[k] / f.baselineSeconds, f.mosaicSeconds[k], f.baselineSeconds);
  return 0;
}
