// synth: a synthetic but plausible side-scan recording, native or XTF, or a small survey of them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/units.h"
#include "scan/io/lowrance_format.h"
#include "tools/commands.h"
#include "tools/recording.h"
#include "tools/synth_recording.h"
#include "tools/synth_writer.h"

namespace {

// Prints only on every 200th line and on the last, overwriting the same terminal line with \r and
// ending it only at the end. For example, i 400 of total 2000 shows 20%, and a total of 0 shows
// 100% instead of dividing by zero.
void PrintProgress(int i, int total) {
  if (i % 200 == 0 || i == total)
    std::fprintf(stderr, "\rwriting: %3d%%%s", total ? i * 100 / total : 100, i == total ? "\n" : "");
}

// Any other name, including a wrong case such as "Straight", is a usage error.
SynthTrack ParseTrack(const std::string& name) {
  if (name == "meander") return TRACK_MEANDER;
  if (name == "straight") return TRACK_STRAIGHT;
  if (name == "turn") return TRACK_TURN;
  throw UsageError("--track must be meander, straight or turn, not \"" + name + "\"");
}

// LAT,LON in decimal degrees, north and east positive.
void ParseOrigin(const std::string& text, SynthOptions& options) {
  double latitude = 0, longitude = 0;
  char comma = 0, rest = 0;
  // The trailing %c catches anything after the longitude. "57.7,11.7" converts 3 values, while
  // "57.7,11.7x" converts 4 and is refused. The negated comparisons also reject NaN. Keeping
  // latitude within 80 degrees keeps cos(latitude), which the longitude steps divide by, away from
  // zero.
  if (std::sscanf(text.c_str(), "%lf %c %lf %c", &latitude, &comma, &longitude, &rest) != 3 || comma != ',' ||
      !(std::abs(latitude) <= 80) || !(std::abs(longitude) <= 180))
    throw UsageError("--origin must be LAT,LON in degrees (latitude within 80 degrees), not \"" + text +
                     "\"");
  options.originLatitude = latitude;
  options.originLongitude = longitude;
}

// Parallel lines this far apart overlap by a good part of the low frequency's swath, so the wreck
// shows on more than one of them.
constexpr double kSurveyLineSpacing = 35.0;

// K lines run side by side to starboard over the same targets, each an XTF file, and the survey
// GeoPackage made from them as `qztool survey create` makes one.
int WriteSurvey(const std::string& dir, SynthOptions options, int recordings, const SynthProgress& progress) {
  namespace fs = std::filesystem;
  // The survey file lives inside DIR, and an existing one stops the run before anything is
  // written.
  const std::string survey = (fs::path(dir) / "survey.gpkg").string();
  std::error_code ec;
  if (fs::exists(survey, ec)) throw InputError(survey + " already exists");
  // create_directories reports no error for a folder that already exists, so only a real failure
  // is thrown.
  fs::create_directories(dir, ec);
  if (ec) throw InputError("cannot create " + dir + ": " + ec.message());
  // Each survey line runs straight. Heading(0) of a straight track is 35 degrees, so `across` is
  // 125 degrees, the starboard perpendicular, in radians.
  options.track = TRACK_STRAIGHT;
  const double across = (CSynthRecording(options).Heading(0) + 90) * kRadiansPerDegree;
  const double latitude = options.originLatitude, longitude = options.originLongitude;
  std::vector<std::string> create = {"create", survey};
  for (int k = 0; k < recordings; ++k) {
    char name[32];
    // Names run line01.xtf, line02.xtf and so on. The buffer still fits line100.xtf at the
    // 100-recording limit.
    std::snprintf(name, sizeof name, "line%02d.xtf", k + 1);
    const std::string path = (fs::path(dir) / name).string();
    // Line k lies k × 35 m to starboard: 0, 35 and 70 m for the default three. It also passes the
    // offset to the recording, so every line sees the same targets from its own track.
    options.acrossOffset = k * kSurveyLineSpacing;
    // The offset as an angle on the sphere. The east part is divided by cos(latitude) because
    // degrees of longitude shrink toward the poles. The first line's origin latitude is used for
    // every line.
    const double step = options.acrossOffset / kEarthRadiusSphere;
    options.originLatitude = latitude + std::cos(across) * step / kRadiansPerDegree;
    options.originLongitude =
        longitude + std::sin(across) * step / kRadiansPerDegree / std::cos(latitude * kRadiansPerDegree);
    if (const std::string error = WriteSynthXtf(path, options, progress); !error.empty())
      throw InputError(error);
    create.push_back(path);
  }
  // The same path as `qztool survey create survey.gpkg line01.xtf ...`, so its exit status is
  // returned as the synth command's.
  return RunSurvey(create);
}

}  // namespace

int RunSynth(const std::vector<std::string>& argv) {
  CArguments args(argv,
                  {"--lines", "--samples", "--frequencies", "--bits", "--seed", "--track", "--origin",
                   "--sides", "--survey", "--lines-per-recording", "--recordings", "--falloff"},
                  {});
  // A survey takes no positional argument; a single recording takes exactly one output path.
  const auto surveyDir = args.Value("--survey");
  args.ExpectPositionals(
      surveyDir ? 0 : 1,
      "qztool synth OUT.qsn|OUT.xtf|OUT.jsf|OUT.sl2|OUT.sl3 [--lines N] [--samples N] [--frequencies 1|2] "
      "[--bits 8|16|32] [--seed S] [--track meander|straight|turn] [--origin LAT,LON] [--sides "
      "composite|split] [--falloff PERCENT]  or  qztool synth --survey DIR [--lines-per-recording N] "
      "[--recordings K] "
      "[--samples N] [--frequencies 1|2] [--bits 8|16] [--seed S] [--origin LAT,LON]");
  // Each mode refuses the options that belong to the other.
  if (surveyDir ? args.Has("--lines") || args.Has("--track") || args.Has("--sides")
                : args.Has("--lines-per-recording") || args.Has("--recordings"))
    throw UsageError(surveyDir ? "a survey takes --lines-per-recording, runs straight lines and writes XTF"
                               : "--lines-per-recording and --recordings go with --survey DIR");
  // In survey mode this name is used only for the extension checks below, so a survey is held to
  // the XTF rules, such as no 32-bit samples.
  const std::string out = surveyDir ? *surveyDir + "/line.xtf" : args.Text(0, "OUT");
  SynthOptions options;
  options.lines = static_cast<int>(surveyDir ? args.IntOption("--lines-per-recording", 1500, 1, 10'000'000)
                                             : args.IntOption("--lines", 2000, 1, 10'000'000));
  options.samples = static_cast<int>(args.IntOption("--samples", 1000, 8, 100'000));
  options.frequencies = static_cast<int>(args.IntOption("--frequencies", 1, 1, 2));
  // Kept to tell whether --bits was given at all, which decides the JSF default further down.
  const auto bits = args.Value("--bits");
  // IntOption allows any width from 8 to 32; the check below narrows it to the three real ones.
  options.bits = static_cast<int>(args.IntOption("--bits", 8, 8, 32));
  options.seed = static_cast<uint64_t>(args.IntOption("--seed", 1, 0, INT64_MAX));
  if (options.bits != 8 && options.bits != 16 && options.bits != 32)
    throw UsageError("--bits must be 8, 16 or 32");
  options.track = ParseTrack(args.Value("--track").value_or("meander"));
  if (const auto origin = args.Value("--origin")) ParseOrigin(*origin, options);
  // A percentage becomes a fraction: --falloff 25 gives 0.25.
  options.falloff = static_cast<double>(args.IntOption("--falloff", 0, 0, 90)) / 100.0;

  // The last four characters, lowercased, pick the format: "OUT.XTF" gives ".xtf". A name shorter
  // than four characters gives an empty tail and is refused.
  std::string tail = out.size() >= 4 ? out.substr(out.size() - 4) : "";
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool xtf = tail == ".xtf";
  const bool jsf = tail == ".jsf";
  const bool lowrance = tail == ".sl2" || tail == ".sl3";
  if (!xtf && !jsf && !lowrance && tail != ".qsn")
    throw UsageError("the output must end in .qsn, .xtf, .jsf, .sl2 or .sl3: " + out);
  const std::string sides = args.Value("--sides").value_or("composite");
  if (sides != "composite" && sides != "split") throw UsageError("--sides must be composite or split");
  // Without --bits, JSF gets 16-bit samples. An explicit 8 is still refused on the next line.
  if (jsf && !bits) options.bits = 16;  // JSF pings hold 16- or 32-bit samples
  if (jsf && options.bits == 8) throw UsageError("JSF files hold 16- or 32-bit samples");
  if (xtf && options.bits == 32) throw UsageError("XTF files are written with 8- or 16-bit samples");
  // Native scan files and SL2/SL3 logs only take the defaults of one frequency and 8 bits.
  if ((tail == ".qsn" || lowrance) && (options.frequencies != 1 || options.bits != 8))
    throw UsageError((lowrance ? std::string("Lowrance logs") : std::string("native scan files")) +
                     " hold one frequency of 8-bit samples");

  // An empty SynthProgress makes the writers skip progress reporting.
  const SynthProgress progress = ProgressWanted() ? SynthProgress(PrintProgress) : SynthProgress();
  // Three recordings by default, between 1 and 100.
  if (surveyDir)
    return WriteSurvey(*surveyDir, options, static_cast<int>(args.IntOption("--recordings", 3, 1, 100)),
                       progress);
  std::string error;
  if (xtf)
    error = WriteSynthXtf(out, options, progress);
  else if (jsf)
    error = WriteSynthJsf(out, options, progress);
  else if (lowrance)
    error = WriteSynthLowrance(out, options, tail == ".sl3" ? kSlFormatSl3 : kSlFormatSl2,
                               sides == "composite", progress);
  else
    error = WriteSynthNative(out, options, progress);
  // A writer's error text becomes an input error; an empty one means success.
  if (!error.empty()) throw InputError(error);
  return 0;
}
