// mosaic: the recording as a georeferenced GeoTIFF (and a KML ground overlay).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "mosaic/geotiff_writer.h"
#include "mosaic/mosaic_export.h"
#include "render/color_map.h"
#include "survey/survey_file.h"
#include "survey/survey_import.h"
#include "survey/survey_mosaic.h"
#include "tools/commands.h"
#include "tools/display_options.h"
#include "tools/recording.h"

namespace {

// A decimal number from lo to hi, else a usage error: `rule` and the text given.
double ParseDecimal(const std::string& text, double lo, double hi, const std::string& rule) {
  // errno is cleared first so that only an overflow or underflow from this strtod call can leave
  // it set.
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // Rejects empty text, anything left after the number (for "1.5m", end stops at 'm'), a range
  // error, and NaN, because a comparison with NaN is false and so fails the negated range test.
  if (text.empty() || *end != '\0' || errno != 0 || !(value >= lo && value <= hi))
    throw UsageError(rule + ", not \"" + text + "\"");
  return value;
}

double ParseResolution(const std::string& text) {
  return ParseDecimal(text, 0.001, 10000, "--resolution must be metres per pixel from 0.001 to 10000");
}

// --tile-memory: MiB of the mosaic's tiles kept in memory (a fraction allowed), as a count of tiles.
size_t ParseTileMemory(const std::optional<std::string>& text) {
  if (!text) return kMosaicTilesInMemory;
  const double mib = ParseDecimal(*text, 0.01, 1048576, "--tile-memory must be MiB from 0.01 to 1048576");
  // MiB become bytes (0.5 MiB is 524288), and those bytes are divided by the size of one tile;
  // when the budget is smaller than a tile, the quotient is 0 and is raised to 1 so at least one
  // tile stays in memory.
  return std::max<size_t>(1, static_cast<size_t>(mib * (1 << 20) / sizeof(MosaicTile)));
}

bool EndsWithTiff(const std::string& path) {
  // The extension runs from the last dot and is compared lower-cased, so "OUT.TIF" passes, while
  // "a.tif/out" yields ".tif/out" and is refused.
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tif" || ext == ".tiff";
}

MosaicOverlap ParseOverlap(const std::optional<std::string>& text) {
  // A missing --overlap means nadir.
  if (!text || *text == "nadir") return MosaicOverlap::Nadir;
  if (*text == "newest") return MosaicOverlap::Newest;
  if (*text == "mean") return MosaicOverlap::Mean;
  throw UsageError("--overlap must be nadir, newest or mean, not \"" + *text + "\"");
}

int ParseEpsg(const CArguments& args) {
  // 0 is both the default and the value for no --epsg given, and it skips the zone check;
  // UtmOfEpsg is used only to reject other codes, and the zone and hemisphere it fills are not
  // kept.
  const int epsg = static_cast<int>(args.IntOption("--epsg", 0, 0, 99999));
  int zone = 0;
  char hemisphere = 'N';
  if (epsg != 0 && !UtmOfEpsg(epsg, zone, hemisphere))
    throw UsageError("--epsg takes a WGS 84 / UTM zone: 32601 to 32660 (north) or 32701 to 32760 (south)");
  return epsg;
}

// "--part I/N": part I of N, 1 <= I <= N <= 10000.
std::pair<int, int> ParsePart(const std::string& text) {
  const size_t slash = text.find('/');
  // Without a slash both halves stay empty and fail below; "3/8" gives part 3 of 8, while "0/8",
  // "9/8" and "3" are refused.
  const auto part = slash == std::string::npos ? std::nullopt : ParseInteger(text.substr(0, slash));
  const auto parts = slash == std::string::npos ? std::nullopt : ParseInteger(text.substr(slash + 1));
  if (!part || !parts || *parts < 1 || *parts > 10000 || *part < 1 || *part > *parts)
    throw UsageError("--part must be I/N with 1 <= I <= N <= 10000, not \"" + text + "\"");
  return {static_cast<int>(*part), static_cast<int>(*parts)};
}

// The recordings of the survey file and the outlines it keeps of them.
struct SurveyContents {
  std::vector<std::string> paths;
  std::map<std::string, MosaicOutline> outlines;
};
SurveyContents ReadSurvey(const std::string& path) {
  std::string error;
  const auto survey = CSurveyFile::Open(path, false, error);
  if (!survey) throw InputError("cannot read the survey " + path + ": " + error);
  // Only the entries' paths and the stored outlines are kept; a survey whose entries are empty is
  // an input error, not an empty mosaic.
  SurveyMosaicContents read = SurveyMosaicContentsOf(*survey);
  SurveyContents contents;
  for (const SurveyEntry& entry : read.entries) contents.paths.push_back(entry.path);
  if (contents.paths.empty()) throw InputError("the survey " + path + " holds no recording");
  contents.outlines = std::move(read.outlines);
  return contents;
}

// Which of the inputs part `options.part` must read: those whose outline reaches its rows. All of them
// when one has no outline, or when the resolution is left to the plan (chosen from every line).
std::vector<bool> InputsOfPart(const std::vector<SurveyInput>& inputs,
                               const std::map<std::string, MosaicOutline>& outlines,
                               const MosaicExportOptions& options) {
  // Every input is read unless it is proven outside the part, so each early return below keeps all
  // of them.
  std::vector<bool> read(inputs.size(), true);
  // With no --part there is nothing to leave out, and without a fixed --resolution the grid
  // depends on the lines themselves, which only reading gives.
  if (options.parts == 0 || options.mosaic.resolution <= 0) return read;
  std::vector<MosaicOutline> all;
  for (const SurveyInput& input : inputs) {
    const auto found = outlines.find(input.path);
    // One recording that the survey holds no outline for is enough to give up the selection, since
    // the grid planned without it could differ from the one the export plans.
    if (found == outlines.end()) return read;
    all.push_back(found->second);
  }
  // The grid is planned from the outlines alone, the same grid every part of the survey plans, so
  // parts made separately line up when merged.
  const MosaicPlan plan = PlanSurveyMosaicByOutlines({}, {}, all, options.mosaic);
  if (!plan.error.empty()) return read;  // the export says why
  const MosaicRows rows = MosaicPartRows(plan.grid, options.part, options.parts);
  for (size_t k = 0; k < inputs.size(); ++k)
    read[k] = rows.end > rows.first && MosaicOutlineTouchesRows(plan.grid, all[k], rows);
  return read;
}

int MergeParts(const CArguments& args, const std::string& out, int jobs) {
  std::vector<std::string> parts;
  // Every positional argument is a part file, taken in the order given.
  for (size_t i = 0; i < args.PositionalCount(); ++i) parts.push_back(args.Text(i, "PART"));
  if (parts.empty())
    throw UsageError("--merge needs the parts: qztool mosaic --merge PART.tif... -o OUT.tif");
  COutputFile file;
  // The merge runs only when the output could be created; otherwise the creation error is the one
  // reported.
  std::string error = file.Create(out) ? MergeMosaicParts(parts, file, jobs) : file.Error();
  // The output is committed only after a successful merge, so a failed merge leaves no output in
  // place.
  if (error.empty() && !file.Commit()) error = file.Error();
  if (!error.empty()) throw InputError(error);
  std::printf("%s: %zu parts joined\n", out.c_str(), parts.size());
  return 0;
}

std::function<bool(double)> PrintProgress() {
  // An empty function is passed when standard error is not a terminal, so no progress is printed.
  if (!ProgressWanted()) return {};
  return [last = -1](double fraction) mutable {
    const int percent = static_cast<int>(fraction * 100);
    // A line is printed only when the whole percentage changes, so at most 101 updates appear; the
    // carriage return redraws it in place, and 100% ends it with a newline.
    if (percent != last) {
      last = percent;
      std::fprintf(stderr, "\rmosaic: %3d%%%s", percent, percent >= 100 ? "\n" : "");
    }
    // Always true, so the export is never stopped from here.
    return true;
  };
}

void PrintSummary(const std::string& out, const MosaicExportOptions& options,
                  const MosaicExportResult& result) {
  const MosaicGrid& grid = result.plan.grid;
  std::printf("%s: %d x %d pixels of %g m, WGS 84 / UTM zone %d%c (EPSG:%d)\n", out.c_str(), grid.width,
              grid.height, grid.resolution, grid.zone, grid.hemisphere, grid.Epsg());
  std::printf("lines: %d placed, %d without navigation, %d without a known altitude", result.plan.linesPlaced,
              result.plan.linesWithoutNav, result.plan.linesWithoutBottom);
  // The count of lines left out for geometry appears only when it is nonzero.
  if (result.plan.linesWithoutGeometry > 0)
    std::printf(", %d with an infinite or undefined range or position", result.plan.linesWithoutGeometry);
  std::printf(" (left out)\n");
  // A KMZ path, when the export produced one, is reported instead of the KML and PNG pair.
  if (!result.kmzPath.empty())
    std::printf("Google Earth: %s (tiles at several levels)\n", result.kmzPath.c_str());
  else if (options.kml)
    std::printf("Google Earth: %s (image %s)\n", result.kmlPath.c_str(), result.pngPath.c_str());
}

}  // namespace

int RunMosaic(const std::vector<std::string>& argv) {
  CArguments args(
      argv,
      WithDisplayOptions({"--frequency", "-o", "--resolution", "--colormap", "--first", "--last", "--epsg",
                          "--overlap", "--jobs", "--part", "--survey", "--tile-memory"}),
      WithDisplayFlags({"--gray", "--kml", "--merge"}));
  // Inputs come from positional files or folders, from --survey, or from both; --merge also takes
  // its parts as positionals.
  if (args.PositionalCount() == 0 && !args.Value("--survey"))
    throw UsageError(
        "usage: qztool mosaic FILE|FOLDER...|--survey SURVEY.gpkg -o OUT.tif [--resolution M] [--epsg N] "
        "[--overlap nadir|newest|mean] [--jobs N] [--part I/N] [--tile-memory MIB] [--colormap NAME|--gray] "
        "[--first A] [--last B] [--kml]  or  qztool mosaic --merge PART.tif... -o OUT.tif");
  const auto out = args.Value("-o");
  if (!out) throw UsageError("mosaic needs -o OUT.tif");
  if (!EndsWithTiff(*out)) throw UsageError("the mosaic is a GeoTIFF: its name must end in .tif or .tiff");
  if (args.Has("--gray") && args.Value("--colormap"))
    throw UsageError("--gray and --colormap exclude each other");
  MosaicExportOptions options;
  if (const auto resolution = args.Value("--resolution"))
    options.mosaic.resolution = ParseResolution(*resolution);
  options.mosaic.epsg = ParseEpsg(args);
  options.mosaic.overlap = ParseOverlap(args.Value("--overlap"));
  // hardware_concurrency may answer 0, so the default job count is at least 1.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  options.jobs = static_cast<int>(args.IntOption("--jobs", cores, 1, 1024));
  // Beyond this the finished tiles wait in a scratch file beside the output.
  options.mosaic.tilesInMemory = ParseTileMemory(args.Value("--tile-memory"));
  // The colour map is applied only without --gray; with --gray the colours keep the default of
  // MosaicExportOptions.
  if (!args.Has("--gray")) {
    ApplyColorMap(args);
    options.colors = MosaicColors::Map(g_palette);
  }
  options.kml = args.Has("--kml");

  // --merge is handled before --part and the inputs are looked at, and it refuses options that
  // would change a mosaic, since it only joins finished parts.
  if (args.Has("--merge")) {
    for (const char* option : {"--part", "--survey", "--first", "--last", "--resolution", "--epsg"})
      if (args.Value(option)) throw UsageError(std::string("--merge joins parts as they are: no ") + option);
    if (args.Has("--kml")) throw UsageError("--merge joins parts as they are: no --kml");
    return MergeParts(args, *out, options.jobs);
  }
  if (const auto part = args.Value("--part")) {
    std::tie(options.part, options.parts) = ParsePart(*part);
    // A part holds only some rows of the grid, so no KML overlay is written for it.
    if (options.kml) throw UsageError("--kml is for a whole mosaic, not a part");
  }

  std::vector<std::string> names;
  for (size_t i = 0; i < args.PositionalCount(); ++i) names.push_back(args.Text(i, "FILE"));
  SurveyContents survey;
  if (const auto surveyPath = args.Value("--survey")) {
    survey = ReadSurvey(*surveyPath);
    // Survey recordings follow the positional names, so the input order is the positionals first,
    // then the survey's entries.
    names.insert(names.end(), survey.paths.begin(), survey.paths.end());
  }
  const std::vector<SurveyInput> inputs = ExpandSurveyInputs(names);
  // One unusable input stops the command before any recording is loaded.
  for (const SurveyInput& input : inputs)
    if (!input.problem.empty()) throw InputError(input.path + ": " + input.problem);
  if (inputs.size() > 1 && (args.Value("--first") || args.Value("--last")))
    throw UsageError("--first and --last choose lines of one recording, not of a survey");

  // Several recordings share the grid planned from their coverage outlines, which a survey keeps, so
  // that a part reads only the recordings that reach its rows and still plans the whole's grid.
  std::vector<bool> read(inputs.size(), true);
  // A single recording is always read; outline lookup and part selection apply only to several.
  if (inputs.size() > 1) {
    options.outlineOf = SurveyMosaicOutlineOf;
    read = InputsOfPart(inputs, survey.outlines, options);
  }
  std::vector<LoadedRecording> recordings;
  std::vector<std::unique_ptr<CDisplayRendering>> displays;
  std::vector<MosaicSource> sources;
  for (size_t k = 0; k < inputs.size(); ++k) {
    const SurveyInput& input = inputs[k];
    // A name is added for every input, read or not, so sourceNames stays in input order; the
    // outline lists instead split into read and unread.
    options.sourceNames.push_back(std::filesystem::path(input.path).filename().string());
    const auto stored = survey.outlines.find(input.path);
    // An input absent from the survey gets an empty outline.
    const MosaicOutline outline = stored == survey.outlines.end() ? MosaicOutline{} : stored->second;
    if (!read[k]) {
      options.unreadOutlines.push_back(outline);
      continue;
    }
    options.sourceOutlines.push_back(outline);
    recordings.push_back(LoadRecording(input.path, args));
    const LoadedRecording& rec = recordings.back();
    MosaicSource source;
    // The set is owned through a unique_ptr, so this pointer stays valid when the recordings
    // vector grows and moves its elements.
    source.set = rec.set.get();
    if (inputs.size() == 1) {
      const auto [first, last] = ParseLineRange(rec, args);
      source.first = first;
      source.last = last;
    }
    displays.push_back(PrepareDisplay(*rec.set, args));
    // The display is kept alive in displays for as long as the source that points to it.
    source.display = displays.back().get();
    sources.push_back(source);
  }

  MosaicExportResult result;
  // One recording without --part is exported alone with its line range; a single recording with
  // --part, like any survey, goes through the survey export.
  if (inputs.size() == 1 && options.parts == 0) {
    options.mosaic.first = sources[0].first;
    options.mosaic.last = sources[0].last;
    options.mosaic.display = sources[0].display;
    result = ExportMosaic(*sources[0].set, *out, options, PrintProgress());
  } else {
    result = ExportSurveyMosaic(sources, *out, options, PrintProgress());
  }
  // The export wrote nothing then; its own message says the same at more length.
  for (const LoadedRecording& rec : recordings) CheckUnchanged(rec);
  if (!result.error.empty()) throw InputError(result.error);
  PrintSummary(*out, options, result);
  if (inputs.size() > 1) std::printf("recordings: %zu on one grid\n", inputs.size());
  if (options.parts > 0) {
    // Rows are printed inclusively: a part with first 0 and end 100 prints "rows 0 to 99".
    const MosaicRows rows = MosaicPartRows(result.plan.grid, options.part, options.parts);
    std::printf("part %d of %d: rows %d to %d, %zu of %zu recordings read\n", options.part, options.parts,
                rows.first, rows.end - 1, sources.size(), inputs.size());
  }
  return 0;
}
