#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "survey/survey_recording.h"

// One recording to read into a survey: a file as it was named, or one found below a named folder.
struct SurveyInput {
  std::string path;
  std::string problem;  // set when there is nothing to read (a folder without recordings)
};

// Files as they are, folders by every recording below them (in name order). A folder without any is
// kept with its problem, to be reported like a file that failed.
std::vector<SurveyInput> ExpandSurveyInputs(const std::vector<std::string>& names);

struct SurveyReadOutcome {
  SurveyRecording recording;
  std::string error;  // empty when the recording was read
};

// Reads the inputs on `jobs` threads and hands each outcome to `take` in input order, on the calling
// thread, as soon as it and every one before it are done: the survey is written by one thread only.
// Once `stop` is set (it may be null) no further recording is started, and the outcomes not handed
// over yet are dropped.
void ReadSurveyRecordings(const std::vector<SurveyInput>& inputs, bool keepLow, int jobs,
                          const std::function<void(const SurveyInput&, SurveyReadOutcome&)>& take,
                          const std::atomic<bool>* stop = nullptr);
