// qztool survey: making, growing and listing a survey GeoPackage.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "survey/survey_file.h"
#include "survey/survey_import.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/text_output.h"

namespace {

// Appended to the usage errors RunSurvey raises, so a wrong call shows both forms of the command.
constexpr char kUsage[] =
    "survey create|add SURVEY.gpkg FILE|FOLDER... [--jobs N] [--frequency low|high]  or  "
    "survey list SURVEY.gpkg [--json]";

// Expands the files and folders into inputs and hands them to ReadSurveyRecordings with `jobs` as
// its job count. The callback adds each reading to the survey. The result is 1 if any input failed
// to read or to store, and 0 otherwise, including when there were no inputs at all.
int AddRecordings(CSurveyFile& survey, const std::vector<std::string>& names, const CArguments& args) {
  const auto choice = args.Value("--frequency");
  // Checked before any file is read. When the option is absent, the low frequency is chosen,
  // because the `!choice` test below passes true.
  if (choice && *choice != "low" && *choice != "high")
    throw UsageError("--frequency must be low or high, not \"" + *choice + "\"");
  // hardware_concurrency may report 0 when it cannot tell, so the default job count is at least 1.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int jobs = static_cast<int>(args.IntOption("--jobs", cores, 1, 1024));
  int failed = 0;
  ReadSurveyRecordings(ExpandSurveyInputs(names), !choice || *choice == "low", jobs,
                       [&](const SurveyInput& in, SurveyReadOutcome& out) {
                         // A read error is kept as it is and only a clean reading is stored. A
                         // storing failure gets its own prefix, so the two cases read differently
                         // on stderr.
                         std::string error = out.error;
                         if (error.empty() && !survey.Add(out.recording, error))
                           error = "cannot write it to the survey: " + error;
                         if (!error.empty()) {
                           ++failed;
                           std::fprintf(stderr, "qztool survey: %s: %s\n", in.path.c_str(), error.c_str());
                           return;
                         }
                         std::printf("added %s: %d lines, %zu track vertices\n",
                                     survey.StoredPath(in.path).c_str(), out.recording.lineCount,
                                     out.recording.track.size());
                         // Flushed for each recording, so each "added" line appears at once even
                         // when stdout is a pipe or a file.
                         std::fflush(stdout);
                       });
  // One failure prints "1 recording not added"; three print "3 recordings not added".
  if (failed > 0)
    std::fprintf(stderr, "qztool survey: %d recording%s not added\n", failed, failed == 1 ? "" : "s");
  return failed > 0 ? 1 : 0;
}

// Empty text stands for an absent value and becomes the JSON literal null; anything else is quoted
// by JsonString.
std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// Prints a header and one aligned row per entry. With json it prints no header and one JSON object
// per line instead. Always returns 0.
int ListSurvey(const CSurveyFile& survey, bool json) {
  const std::vector<SurveyEntry> entries = survey.Entries();
  if (!json)
    std::printf("%-8s %9s  %-22s  %-22s  %12s  %s\n", "state", "lines", "first ping", "last ping",
                "track (m)", "path");
  for (const SurveyEntry& e : entries) {
    if (json) {
      std::printf(
          "{\"path\":%s,\"state\":\"%s\",\"format\":\"%s\",\"frequency\":%s,\"lines\":%d,\"first_ping_time\":"
          "%s,"
          "\"last_ping_time\":%s,\"track_length_m\":%s,\"track_vertices\":%d,\"file_size_bytes\":%llu}\n",
          JsonString(e.storedPath).c_str(), SurveyStateName(e.state), e.format.c_str(),
          OrNull(e.frequency).c_str(), e.lineCount, OrNull(e.firstPingTime).c_str(),
          OrNull(e.lastPingTime).c_str(), JsonNumber(e.trackLengthMetres).c_str(), e.trackVertices,
          static_cast<unsigned long long>(e.fileBytes));
    } else {
      std::printf("%-8s %9d  %-22s  %-22s  %12.1f  %s\n", SurveyStateName(e.state), e.lineCount,
                  e.firstPingTime.empty() ? "-" : e.firstPingTime.c_str(),
                  e.lastPingTime.empty() ? "-" : e.lastPingTime.c_str(), e.trackLengthMetres,
                  e.storedPath.c_str());
    }
  }
  return 0;
}

}  // namespace

// --jobs and --frequency take values and --json is a flag. Positional 0 is the action, 1 is the
// survey path and the rest are files or folders. list only prints; create and add make or open the
// survey and then add the files.
int RunSurvey(const std::vector<std::string>& raw) {
  const CArguments args(raw, {"--jobs", "--frequency"}, {"--json"});
  const std::string& action = args.Text(0, "action (create, add or list)");
  const std::string& path = args.Text(1, "SURVEY.gpkg");
  std::vector<std::string> names;
  for (size_t i = 2; i < args.PositionalCount(); ++i) names.push_back(args.Text(i, "FILE"));
  std::string error;
  if (action == "list") {
    if (!names.empty()) throw UsageError(std::string("list takes one survey; usage: ") + kUsage);
    const auto survey = CSurveyFile::Open(path, false, error);
    if (!survey) throw InputError(error);
    return ListSurvey(*survey, args.Has("--json"));
  }
  if (action != "create" && action != "add")
    throw UsageError("unknown action \"" + action + "\"; usage: " + kUsage);
  // create may be given no files and still passes through AddRecordings with an empty list; add
  // with none is refused here.
  if (action == "add" && names.empty()) throw UsageError(std::string("add needs a FILE; usage: ") + kUsage);
  const auto survey =
      action == "create" ? CSurveyFile::Create(path, error) : CSurveyFile::Open(path, true, error);
  if (!survey) throw InputError(error);
  return AddRecordings(*survey, names, args);
}
