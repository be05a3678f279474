#include "mosaic/mosaic_export.h"

#include <filesystem>
#include <new>

#include "mosaic/geotiff_writer.h"
#include "mosaic/kml_writer.h"
#include "mosaic/mosaic.h"
#include "mosaic/png_writer.h"
#include "mosaic/rasterise_mosaic.h"
#include "scan/bottom_track.h"

namespace {

// A share of the overall progress: fractions of one stage mapped into [from, to].
std::function<bool(double)> Stage(const std::function<bool(double)>& progress, double from, double to) {
  if (!progress) return {};
  return [&progress, from, to](double fraction) { return progress(from + (to - from) * fraction); };
}

// Writes through `write` to a ".partial" file beside `path`, then renames it into place.
template <class Write>
std::string WriteWhole(const std::string& path, Write write) {
  const std::string partial = path + ".partial";
  std::string error = write(partial);
  std::error_code ec;
  if (error.empty()) {
    std::filesystem::rename(partial, path, ec);
    if (ec) error = "cannot write " + path + ": " + ec.message();
  }
  if (!error.empty()) std::filesystem::remove(partial, ec);
  return error;
}

}  // namespace

std::string SiblingPath(const std::string& tifPath, const std::string& extension) {
  std::filesystem::path path(tifPath);
  return path.replace_extension(extension).string();
}

namespace {

MosaicExportResult Export(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                          const std::function<bool(double)>& progress) {
  MosaicExportResult result;
  const std::vector<BottomPick> bottom = TrackBottom(set, {}, Stage(progress, 0.0, 0.3));
  if (bottom.size() != static_cast<size_t>(set.LineCount())) {
    result.cancelled = true;
    return result;
  }
  result.plan = PlanMosaic(set, bottom, options.mosaic);
  if (!result.plan.error.empty()) {
    result.error = result.plan.error;
    return result;
  }
  CMosaic mosaic(result.plan.grid);
  if (!RasteriseMosaic(set, bottom, options.mosaic, result.plan.frames, mosaic, Stage(progress, 0.3, 0.9))) {
    result.cancelled = true;
    return result;
  }
  result.cellsWithData = mosaic.CellsWithData();
  result.error = WriteWhole(
      tifPath, [&](const std::string& p) { return WriteMosaicGeoTiff(mosaic, options.colors, p); });
  if (result.error.empty() && options.kml) {
    result.pngPath = SiblingPath(tifPath, ".png");
    result.kmlPath = SiblingPath(tifPath, ".kml");
    result.error = WriteWhole(
        result.pngPath, [&](const std::string& p) { return WriteMosaicPng(mosaic, options.colors, p); });
    const std::string name = std::filesystem::path(tifPath).stem().string();
    const std::string href = std::filesystem::path(result.pngPath).filename().string();
    if (result.error.empty())
      result.error = WriteWhole(
          result.kmlPath, [&](const std::string& p) { return WriteMosaicKml(mosaic.Grid(), name, href, p); });
  }
  if (progress && result.error.empty()) progress(1.0);
  return result;
}

}  // namespace

MosaicExportResult ExportMosaic(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                                const std::function<bool(double)>& progress) {
  // The raster grows while it is drawn, so memory can run out part-way through a large, fine mosaic;
  // that must end the export with a message, not the viewer.
  try {
    return Export(set, tifPath, options, progress);
  } catch (const std::bad_alloc&) {
    MosaicExportResult result;
    result.error = "not enough memory for the mosaic; choose a coarser resolution";
    return result;
  }
}
