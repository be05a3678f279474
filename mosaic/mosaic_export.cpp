#include "mosaic/mosaic_export.h"

#include <atomic>
#include <filesystem>
#include <new>
#include <thread>

#include "mosaic/geotiff_writer.h"
#include "mosaic/kml_writer.h"
#include "mosaic/kmz_writer.h"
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
std::string WriteWhole(const std::vector<const CScanSet*>& sets, const std::string& path, Write write) {
  COutputFile file;
  if (!file.Create(path)) return file.Error();
  std::string error = write(file);
  for (const CScanSet* set : sets)
    if (error.empty()) error = ChangedFileError(*set);
  if (error.empty() && !file.Commit()) error = file.Error();
  return error;
}

}  // namespace

std::string SiblingPath(const std::string& tifPath, const std::string& extension) {
  std::filesystem::path path(tifPath);
  return path.replace_extension(extension).string();
}

namespace {

// Whether the mosaic's Google Earth overlay is the tiled KMZ rather than one PNG and its KML.
bool WantsKmz(const CMosaic& mosaic, const MosaicExportOptions& options) {
  const int64_t pixels = int64_t{mosaic.Grid().width} * (mosaic.RowEnd() - mosaic.RowFirst());
  return pixels > options.kmzAbovePixels && !CrossesAntimeridian(mosaic.Grid());
}

// Writes the GeoTIFF and, when asked, the Google Earth overlay of the drawn mosaic into `result`.
void WriteOutputs(const std::vector<const CScanSet*>& sets, const CMosaic& mosaic, const std::string& tifPath,
                  const MosaicExportOptions& options, MosaicExportResult& result) {
  result.cellsWithData = mosaic.CellsWithData();
  result.error = WriteWhole(sets, tifPath, [&](COutputFile& file) {
    return WriteMosaicGeoTiff(mosaic, options.colors, file, {options.sourceNames, options.jobs});
  });
  if (!result.error.empty() || !options.kml) return;
  const std::string name = std::filesystem::path(tifPath).stem().string();
  if (WantsKmz(mosaic, options)) {
    // Made from the GeoTIFF just written, whose overviews serve the coarser levels.
    result.kmzPath = SiblingPath(tifPath, ".kmz");
    result.error = WriteWhole(sets, result.kmzPath, [&](COutputFile& file) {
      return WriteMosaicKmz(tifPath, name, file, options.jobs);
    });
    return;
  }
  result.pngPath = SiblingPath(tifPath, ".png");
  result.kmlPath = SiblingPath(tifPath, ".kml");
  result.error = WriteWhole(sets, result.pngPath,
                            [&](COutputFile& file) { return WriteMosaicPng(mosaic, options.colors, file); });
  const std::string href = std::filesystem::path(result.pngPath).filename().string();
  if (result.error.empty())
    result.error = WriteWhole(sets, result.kmlPath, [&](COutputFile& file) {
      return WriteMosaicKml(mosaic.Grid(), name, href, file);
    });
}

MosaicExportResult Export(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                          const std::function<bool(double)>& progress) {
  MosaicExportResult result;
  // Only the chosen lines need a bottom: a short selection of a long recording tracks just that.
  const std::vector<BottomPick> bottom =
      TrackBottomLines(set, options.mosaic.first, options.mosaic.last, {}, Stage(progress, 0.0, 0.3));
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
  WriteOutputs({&set}, mosaic, tifPath, options, result);
  if (progress && result.error.empty()) progress(1.0);
  return result;
}

MosaicExportResult ExportSurvey(const std::vector<MosaicSource>& given, const std::string& tifPath,
                                const MosaicExportOptions& options,
                                const std::function<bool(double)>& progress) {
  MosaicExportResult result;
  const size_t count = given.size();
  std::vector<std::vector<BottomPick>> bottoms(count);
  // Each recording is tracked whole by one thread; the calling thread reports as it finishes its own.
  std::atomic<size_t> next{0}, done{0};
  std::atomic<bool> cancelled{false};
  const auto track = [&](bool report) {
    while (!cancelled) {
      const size_t k = next++;
      if (k >= count) break;
      const std::function<bool(double)> step = [&](double fraction) {
        if (cancelled) return false;
        return !report || !progress ||
               progress(0.3 * (static_cast<double>(done) + fraction) / static_cast<double>(count));
      };
      bottoms[k] = TrackBottomLines(*given[k].set, given[k].first, given[k].last, {}, step);
      if (bottoms[k].size() != static_cast<size_t>(given[k].set->LineCount())) cancelled = true;
      ++done;
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < std::min(count, static_cast<size_t>(std::max(1, options.jobs))); ++t)
      helpers.emplace_back(track, false);
    track(true);
  }
  if (cancelled) {
    result.cancelled = true;
    return result;
  }
  std::vector<MosaicSource> sources = given;
  std::vector<const CScanSet*> sets;
  for (size_t k = 0; k < count; ++k) {
    sources[k].bottom = &bottoms[k];
    sets.push_back(sources[k].set);
    if (result.error.empty()) result.error = ChangedFileError(*sources[k].set);
  }
  if (!result.error.empty()) return result;
  if (options.outlineOf) {
    std::vector<MosaicOutline> outlines = options.sourceOutlines;
    outlines.resize(count);
    for (size_t k = 0; k < count; ++k)
      if (outlines[k].empty()) outlines[k] = options.outlineOf(*sources[k].set, bottoms[k]);
    result.plan = PlanSurveyMosaicByOutlines(sources, outlines, options.unreadOutlines, options.mosaic);
  } else {
    result.plan = PlanSurveyMosaic(sources, options.mosaic);
  }
  if (!result.plan.error.empty()) {
    result.error = result.plan.error;
    return result;
  }
  CMosaic mosaic(result.plan.grid);
  if (options.parts > 0) {
    const MosaicRows rows = MosaicPartRows(result.plan.grid, options.part, options.parts);
    if (rows.end <= rows.first) {
      result.error = "the mosaic is too small for " + std::to_string(options.parts) +
                     " parts: each part takes at least 64 rows";
      return result;
    }
    mosaic.KeepRows(rows.first, rows.end);
  }
  if (!RasteriseSurvey(sources, options.mosaic, result.plan, options.jobs, mosaic,
                       Stage(progress, 0.3, 0.9))) {
    result.cancelled = true;
    return result;
  }
  WriteOutputs(sets, mosaic, tifPath, options, result);
  if (progress && result.error.empty()) progress(1.0);
  return result;
}

// The raster grows while it is drawn, so memory can run out part-way through a large, fine mosaic;
// that must end the export with a message, not the viewer.
template <class Run>
MosaicExportResult WithinMemory(Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    MosaicExportResult result;
    result.error = "not enough memory for the mosaic; choose a coarser resolution";
    return result;
  }
}

}  // namespace

MosaicExportResult ExportSurveyMosaic(const std::vector<MosaicSource>& sources, const std::string& tifPath,
                                      const MosaicExportOptions& options,
                                      const std::function<bool(double)>& progress) {
  return WithinMemory([&] { return ExportSurvey(sources, tifPath, options, progress); });
}

MosaicExportResult ExportMosaic(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                                const std::function<bool(double)>& progress) {
  return WithinMemory([&] { return Export(set, tifPath, options, progress); });
}
