// Making a survey of 50 synthesised XTF recordings (read, bottom-tracked, thinned and written to the
// GeoPackage, one transaction each) with one and with two reading threads, against the sum of
// importing the same recordings one by one on one core, the work the viewer does to open each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "scan/import_scan.h"
#include "survey/survey_file.h"
#include "survey/survey_import.h"
#include "tools/synth_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecordings = 50;
constexpr int kLines = 2000;
constexpr int kSamples = 500;

struct Figures {
  double importSeconds = 0;
  double surveySeconds[3] = {0, 0, 0};  // by jobs, 1 and 2
} g_figures;

// Falls back to /tmp when QZ_BENCH_DIR is unset or empty.
fs::path BenchFolder() {
  const char* dir = std::getenv("QZ_BENCH_DIR");
  return fs::path(dir && *dir ? dir : "/tmp") / "qz_bench_survey";
}

// The recordings, written once and reused by later runs.
const std::vector<std::string>& Recordings() {
  // A recording is written only if its file is missing. Any existing file with the same name is
  // reused as it stands, even if the options here have changed.
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    fs::create_directories(BenchFolder());
    for (int k = 0; k < kRecordings; ++k) {
      char name[32];
      // The file names run from line01.xtf to line50.xtf.
      std::snprintf(name, sizeof name, "line%02d.xtf", k + 1);
      const fs::path path = BenchFolder() / name;
      if (!fs::exists(path)) {
        SynthOptions options;
        options.lines = kLines;
        options.samples = kSamples;
        options.seed = static_cast<uint64_t>(k + 1);
        options.track = TRACK_STRAIGHT;
        // The recordings are straight tracks 35 m apart, each with its own seed, so no two are
        // identical.
        options.acrossOffset = 35.0 * k;
        if (const std::string error = WriteSynthXtf(path.string(), options); !error.empty()) {
          std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), error.c_str());
          // Without every recording in place, none of the comparisons would mean anything, so the
          // process stops.
          std::exit(1);
        }
      }
      out.push_back(path.string());
    }
    return out;
  }();
  return paths;
}

// The serial baseline: each recording is imported into a fresh set on this thread, one after
// another.
void BM_ImportEachAlone(benchmark::State& state) {
  const std::vector<std::string>& paths = Recordings();
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
      CScanSet set;
      ImportScan(set, path, nullptr);
      benchmark::DoNotOptimize(set.LineCount());
    }
    total += SecondsSince(start);
  }
  g_figures.importSeconds = total / static_cast<double>(state.iterations());
}

// range(0): reading threads.
void BM_CreateSurvey(benchmark::State& state) {
  // The job count indexes surveySeconds[3], which is valid only for the registered arguments 1 and
  // 2.
  const int jobs = static_cast<int>(state.range(0));
  std::vector<SurveyInput> inputs;
  for (const std::string& path : Recordings()) inputs.push_back({path, {}});
  const std::string survey = (BenchFolder() / "bench.gpkg").string();
  double total = 0;
  for (auto _ : state) {
    // The previous survey is deleted before the timer starts, so Create always begins from an
    // empty file and the deletion is not timed.
    fs::remove(survey);
    const auto start = std::chrono::steady_clock::now();
    int added = 0;
    {
      std::string error;
      const auto file = CSurveyFile::Create(survey, error);
      // Returning here leaves surveySeconds unset, and main then skips this line.
      if (!file) {
        state.SkipWithError(error.c_str());
        return;
      }
      ReadSurveyRecordings(inputs, true, jobs, [&](const SurveyInput&, SurveyReadOutcome& out) {
        std::string reason;
        // Only recordings that both read without error and were accepted by Add are counted.
        if (out.error.empty() && file->Add(out.recording, reason)) ++added;
      });
    }  // closed, and so complete on disk, within the time
    total += SecondsSince(start);
    // The count is checked after the time is taken, so the check itself is not timed.
    if (added != kRecordings) state.SkipWithError("not every recording was added");
  }
  fs::remove(survey);
  g_figures.surveySeconds[jobs] = total / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ImportEachAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CreateSurvey)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Figures& f = g_figures;
  // Every ratio divides by the serial import time, so nothing is printed if that benchmark did not
  // run.
  if (f.importSeconds <= 0) return 0;
  std::printf("\nA survey of %d XTF recordings of %d lines x 2 x %d samples, against importing each alone:\n",
              kRecordings, kLines, kSamples);
  for (int jobs = 1; jobs <= 2; ++jobs)
    if (f.surveySeconds[jobs] > 0)
      std::printf("  %d job%s: %.2f s / %.2f s = %.2f\n", jobs, jobs == 1 ? " " : "s", f.surveySeconds[jobs],
                  f.importSeconds, f.surveySeconds[jobs] / f.importSeconds);
  return 0;
}
