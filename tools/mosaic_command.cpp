// mosaic: the recording as a georeferenced GeoTIFF (and a KML ground overlay).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

int RunMosaic(const std::vector<std::string>& argv) {
  CArguments args(
      argv, WithDisplayOptions({"--frequency", "-o", "--resolution", "--colormap", "--first", "--last"}),
      WithDisplayFlags({"--gray", "--kml"}));
  args.ExpectPositionals(
      1,
      "qztool mosaic FILE -o OUT.tif [--resolution M] [--colormap NAME|--gray] [--first A] "
      "[--last B] [--kml]");
  const auto out = args.Value("-o");
  if (!out) throw UsageError("mosaic needs -o OUT.tif");
  if (!EndsWithTiff(*out)) throw UsageError("the mosaic is a GeoTIFF: its name must end in .tif or .tiff");
  if (args.Has("--gray") && args.Value("--colormap"))
    throw UsageError("--gray and --colormap exclude each other");
  MosaicExportOptions options;
  if (const auto resolution = args.Value("--resolution"))
    options.mosaic.resolution = ParseResolution(*resolution);
  if (!args.Has("--gray")) {
    ApplyColorMap(args);
    options.colors = MosaicColors::Map(g_palette);
  }
  options.kml = args.Has("--kml");
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const auto [first, last] = ParseLineRange(rec, args);
  options.mosaic.first = first;
  options.mosaic.last = last;
  const auto display = PrepareDisplay(*rec.set, args);
  options.mosaic.display = display.get();

  const MosaicExportResult result = ExportMosaic(*rec.set, *out, options, PrintProgress());
  CheckUnchanged(rec);  // the export wrote nothing then; its own message says the same at more length
  if (!result.error.empty()) throw InputError(result.error);
  const MosaicGrid& grid = result.plan.grid;
  std::printf("%s: %d x %d pixels of %g m, WGS 84 / UTM zone %d%c (EPSG:%d)\n", out->c_str(), grid.width,
              grid.height, grid.resolution, grid.zone, grid.hemisphere, grid.Epsg());
  std::printf("lines: %d placed, %d without navigation, %d without a known altitude", result.plan.linesPlaced,
              result.plan.linesWithoutNav, result.plan.linesWithoutBottom);
  if (result.plan.linesWithoutGeometry > 0)
    std::printf(", %d with an infinite or undefined range or position", result.plan.linesWithoutGeometry);
  std::printf(" (left out)\n");
  if (options.kml)
    std::printf("Google Earth: %s (image %s)\n", result.kmlPath.c_str(), result.pngPath.c_str());
  return 0;
}
