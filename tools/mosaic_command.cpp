// mosaic: the recording as a georeferenced GeoTIFF (and a KML ground overlay).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "mosaic/mosaic_export.h"
#include "render/color_map.h"
#include "tools/commands.h"
#include "tools/display_options.h"
#include "tools/recording.h"

namespace {

double ParseResolution(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double metres = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !(metres >= 0.001 && metres <= 10000))
    throw UsageError("--resolution must be metres per pixel from 0.001 to 10000, not \"" + text + "\"");
  return metres;
}

bool EndsWithTiff(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tif" || ext == ".tiff";
}

MosaicOverlap ParseOverlap(const std::optional<std::string>& text) {
  if (!text || *text == "nadir") return MosaicOverlap::Nadir;
  if (*text == "newest") return MosaicOverlap::Newest;
  if (*text == "mean") return MosaicOverlap::Mean;
  throw UsageError("--overlap must be nadir, newest or mean, not \"" + *text + "\"");
}

int ParseEpsg(const CArguments& args) {
  const int epsg = static_cast<int>(args.IntOption("--epsg", 0, 0, 99999));
  int zone = 0;
  char hemisphere = 'N';
  if (epsg != 0 && !UtmOfEpsg(epsg, zone, hemisphere))
    throw UsageError("--epsg takes a WGS 84 / UTM zone: 32601 to 32660 (north) or 32701 to 32760 (south)");
  return epsg;
}

std::function<bool(double)> PrintProgress() {
  if (!ProgressWanted()) return {};
  return [last = -1](double fraction) mutable {
    const int percent = static_cast<int>(fraction * 100);
    if (percent != last) {
      last = percent;
      std::fprintf(stderr, "\rmosaic: %3d%%%s", percent, percent >= 100 ? "\n" : "");
    }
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
  if (result.plan.linesWithoutGeometry > 0)
    std::printf(", %d with an infinite or undefined range or position", result.plan.linesWithoutGeometry);
  std::printf(" (left out)\n");
  if (options.kml)
    std::printf("Google Earth: %s (image %s)\n", result.kmlPath.c_str(), result.pngPath.c_str());
}

}  // namespace

int RunMosaic(const std::vector<std::string>& argv) {
  CArguments args(argv,
                  WithDisplayOptions({"--frequency", "-o", "--resolution", "--colormap", "--first", "--last",
                                      "--epsg", "--overlap", "--jobs"}),
                  WithDisplayFlags({"--gray", "--kml"}));
  if (args.PositionalCount() == 0)
    throw UsageError(
        "usage: qztool mosaic FILE|FOLDER... -o OUT.tif [--resolution M] [--epsg N] "
        "[--overlap nadir|newest|mean] [--jobs N] [--colormap NAME|--gray] [--first A] [--last B] [--kml]");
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
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  options.jobs = static_cast<int>(args.IntOption("--jobs", cores, 1, 1024));
  if (!args.Has("--gray")) {
    ApplyColorMap(args);
    options.colors = MosaicColors::Map(g_palette);
  }
  options.kml = args.Has("--kml");

  std::vector<std::string> names;
  for (size_t i = 0; i < args.PositionalCount(); ++i) names.push_back(args.Text(i, "FILE"));
  const std::vector<RecordingInput> inputs = ExpandRecordingInputs(names);
  for (const RecordingInput& input : inputs)
    if (!input.problem.empty()) throw InputError(input.path + ": " + input.problem);
  if (inputs.size() > 1 && (args.Value("--first") || args.Value("--last")))
    throw UsageError("--first and --last choose lines of one recording, not of a survey");

  std::vector<LoadedRecording> recordings;
  std::vector<std::unique_ptr<CDisplayRendering>> displays;
  std::vector<MosaicSource> sources;
  for (const RecordingInput& input : inputs) {
    recordings.push_back(LoadRecording(input.path, args));
    options.sourceNames.push_back(std::filesystem::path(input.path).filename().string());
    const LoadedRecording& rec = recordings.back();
    MosaicSource source;
    source.set = rec.set.get();
    if (inputs.size() == 1) {
      const auto [first, last] = ParseLineRange(rec, args);
      source.first = first;
      source.last = last;
    }
    displays.push_back(PrepareDisplay(*rec.set, args));
    source.display = displays.back().get();
    sources.push_back(source);
  }

  MosaicExportResult result;
  if (sources.size() == 1) {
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
  if (sources.size() > 1) std::printf("recordings: %zu on one grid\n", sources.size());
  return 0;
}
