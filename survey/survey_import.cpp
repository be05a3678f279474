/*
 * Turns named files and folders into a list of recordings to read, then reads them on worker
 * threads. Workers take inputs by a shared counter and park each outcome in its own slot. The
 * calling thread waits on those slots in input order and hands each to `take`, so a slow early
 * file holds back later ones.
 */
#include "survey/survey_import.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "scan/io/scan_file_kind.h"

namespace fs = std::filesystem;

std::vector<SurveyInput> ExpandSurveyInputs(const std::vector<std::string>& names) {
  std::vector<SurveyInput> inputs;
  for (const std::string& name : names) {
    std::error_code ec;
    // A name that is not a folder, or cannot be checked, passes on as a file; reading it reports
    // the failure.
    if (!fs::is_directory(name, ec)) {
      inputs.push_back({name, {}});
      continue;
    }
    std::vector<std::string> found;
    // Any iteration error ends the walk, keeping what was found so far.
    for (auto it = fs::recursive_directory_iterator(name, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec) && ScanFileKindOf(it->path().string()) != SCAN_KIND_NONE)
        found.push_back(it->path().string());
    // Name order makes a folder's recordings land in the survey in a repeatable order.
    std::sort(found.begin(), found.end());
    if (found.empty()) inputs.push_back({name, "the folder holds no .qsn, .qsf or .xtf recording"});
    for (std::string& f : found) inputs.push_back({std::move(f), {}});
  }
  return inputs;
}

void ReadSurveyRecordings(const std::vector<SurveyInput>& inputs, bool keepLow, int jobs,
                          const std::function<void(const SurveyInput&, SurveyReadOutcome&)>& take,
                          const std::atomic<bool>* stop) {
  auto stopped = [stop] { return stop != nullptr && stop->load(); };
  std::vector<std::optional<SurveyReadOutcome>> done(inputs.size());
  std::mutex mutex;
  std::condition_variable ready;
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic post-increment gives each index to exactly one worker.
    for (size_t i = next++; i < inputs.size(); i = next++) {
      SurveyReadOutcome outcome;
      if (!inputs[i].problem.empty())
        outcome.error = inputs[i].problem;
      else if (!stopped())
        ReadSurveyRecording(inputs[i].path, keepLow, outcome.recording, outcome.error);
      const std::lock_guard lock(mutex);
      done[i] = std::move(outcome);
      ready.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  // Threads never outnumber inputs: jobs 8 with 3 inputs gives 3, jobs 0 gives 1, and an empty
  // list still starts one worker, which exits at once.
  const int threads = std::clamp(jobs, 1, static_cast<int>(std::max<size_t>(inputs.size(), 1)));
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  for (size_t i = 0; i < inputs.size(); ++i) {
    SurveyReadOutcome outcome;
    {
      std::unique_lock lock(mutex);
      // Waits for slot i itself, so a finished later input never goes out of order.
      ready.wait(lock, [&] { return done[i].has_value(); });
      outcome = std::move(*done[i]);
      done[i].reset();
    }
    if (stopped()) continue;  // the workers still run out the list, each without reading
    take(inputs[i], outcome);
  }
}
