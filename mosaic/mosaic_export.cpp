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

// Why the mosaic of a recording whose file changed while it was read is not written; empty while the
// file is as it was when it opened. Rows read after the change come back empty, and a mosaic of what
// was left would pass for the survey.
std::string ChangedFileError(const CScanSet& set) {
  if (!set.FileChanged()) return {};
  const std::string problem = set.FileProblem();
  return problem.empty() ? "the recording changed on disk while it was read" : problem;
}

// Writes through `write` into the file that replaces `path`: complete, or not at all. The recording
// is asked last whether it changed meanwhile.
template <class Write>
std::string WriteWhole(const CScanSet& set, const std::string& path, Write write) {
  COutputFile file;
  if (!file.Create(path)) return file.Error();
  std::string error = write(file);
  if (error.empty()) error = ChangedFileError(set);
  if (error.empty() && !file.Commit()) error = file.Error();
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
  // Lines whose samples could not be read have no bottom: the plan would blame the lines.
  result.error = ChangedFileError(set);
  if (!result.error.empty()) return result;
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
      set, tifPath, [&](COutputFile& file) { return WriteMosaicGeoTiff(mosaic, options.colors, file); });
  if (result.error.empty() && options.kml) {
    result.pngPath = SiblingPath(tifPath, ".png");
    result.kmlPath = SiblingPath(tifPath, ".kml");
    result.error = WriteWhole(
        set, result.pngPath, [&](COutputFile& file) { return WriteMosaicPng(mosaic, options.colors, file); });
    const std::string name = std::filesystem::path(tifPath).stem().string();
    const std::string href = std::filesystem::path(result.pngPath).filename().string();
    if (result.error.empty())
      result.error = WriteWhole(set, result.kmlPath, [&](COutputFile& file) {
        return WriteMosaicKml(mosaic.Grid(), name, href, file);
      });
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
