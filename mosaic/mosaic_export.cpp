#include "mosaic/mosaic_export.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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
#include "scan/io/sample_cache.h"

namespace {

// Why the mosaic of a recording whose file changed while it was read is not written; empty while the
// file is as it was when it opened. Rows read after the change come back empty, and a mosaic of what
// was left would pass for the survey.
std::string ChangedFileError(const CScanSet& set) {
  if (!set.FileChanged()) return {};
  const std::string problem = set.FileProblem();
  return problem.empty() ? "the recording changed on disk while it was read" : problem;
}

// The tiles beyond those kept in memory wait beside the output, where there is room for the mosaic.
std::string ScratchFolderFor(const std::string& tifPath, const MosaicOptions& options) {
  if (!options.scratchFolder.empty()) return options.scratchFolder;
  const std::filesystem::path folder = std::filesystem::path(tifPath).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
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

// The files of one export, written under temporary names and put in place together at the end, so
// that a cancel or a failure in any of them leaves none behind.
struct ExportFiles {
  COutputFile tif, png, kml;
};

// The GeoTIFF's tiles at full resolution, for the progress of its writing.
int64_t TiffTiles(const CMosaic& mosaic) {
  constexpr int64_t kTile = 512;
  const int64_t rows = std::max(0, mosaic.RowEnd() - mosaic.RowFirst());
  return (mosaic.Grid().width + kTile - 1) / kTile * ((rows + kTile - 1) / kTile);
}

// Writes the GeoTIFF and, when asked, the Google Earth overlay of the drawn mosaic into `result`;
// cancelling (progress false) while they are written, or once they are, sets result.cancelled and keeps
// none. A large mosaic's overlay, the KMZ, is made last from the GeoTIFF in place and cannot be cancelled.
void WriteOutputs(const std::vector<const CScanSet*>& sets, const CMosaic& mosaic, const std::string& tifPath,
                  const MosaicExportOptions& options, const MosaicExportProgressFn& progress,
                  MosaicExportResult& result) {
  result.cellsWithData = mosaic.CellsWithData();
  MosaicExportProgress step;
  step.stage = MosaicExportProgress::kWriting;
  step.tiles = TiffTiles(mosaic);
  bool stopped = false;
  const auto report = [&](double fraction) {
    if (!progress || stopped) return !stopped;
    step.fraction = 0.9 + 0.1 * std::clamp(fraction, 0.0, 1.0);
    step.tilesDone = std::min(step.tiles, static_cast<int64_t>(std::floor(fraction * step.tiles)));
    stopped = !progress(step);
    return !stopped;
  };
  ExportFiles files;
  MosaicTiffInfo info;
  info.sources = options.sourceNames;
  info.jobs = options.jobs;
  info.progress = progress ? std::function<bool(double)>(report) : std::function<bool(double)>();
  if (!files.tif.Create(tifPath)) {
    result.error = files.tif.Error();
    return;
  }
  result.error = WriteMosaicGeoTiff(mosaic, options.colors, files.tif, info);
  const std::string name = std::filesystem::path(tifPath).stem().string();
  const bool kmz = options.kml && WantsKmz(mosaic, options);
  if (result.error.empty() && options.kml && !kmz) {
    result.pngPath = SiblingPath(tifPath, ".png");
    result.kmlPath = SiblingPath(tifPath, ".kml");
    const std::string href = std::filesystem::path(result.pngPath).filename().string();
    if (!files.png.Create(result.pngPath)) result.error = files.png.Error();
    if (result.error.empty()) result.error = WriteMosaicPng(mosaic, options.colors, files.png);
    if (result.error.empty() && !files.kml.Create(result.kmlPath)) result.error = files.kml.Error();
    if (result.error.empty()) result.error = WriteMosaicKml(mosaic.Grid(), name, href, files.kml);
  }
  // The last chance to cancel: what follows only puts the finished files in place.
  if (result.error.empty() && !stopped) report(1.0);
  if (stopped) {
    result.cancelled = true;
    result.error.clear();
    result.kmlPath.clear();
    result.pngPath.clear();
    return;
  }
  // The recordings are asked last whether they changed meanwhile.
  for (const CScanSet* set : sets)
    if (result.error.empty()) result.error = ChangedFileError(*set);
  for (COutputFile* file : {&files.tif, &files.png, &files.kml})
    if (result.error.empty() && !file->Path().empty() && !file->Commit()) result.error = file->Error();
  if (!result.error.empty()) {
    result.kmlPath.clear();
    result.pngPath.clear();
    return;
  }
  if (kmz) {
    // Made from the GeoTIFF just put in place, whose overviews serve the coarser levels.
    result.kmzPath = SiblingPath(tifPath, ".kmz");
    COutputFile file;
    if (!file.Create(result.kmzPath)) result.error = file.Error();
    if (result.error.empty()) result.error = WriteMosaicKmz(tifPath, name, file, options.jobs);
    if (result.error.empty() && !file.Commit()) result.error = file.Error();
    if (!result.error.empty()) result.kmzPath.clear();
  }
}

void DropSamples(const CScanSet& set) {
  if (CSampleCache* cache = set.SampleCache()) cache->Drop();
}

// The double-valued progress of the older interface, over the whole export.
MosaicExportProgressFn FractionOnly(const std::function<bool(double)>& progress) {
  if (!progress) return {};
  return [&progress](const MosaicExportProgress& p) { return progress(p.fraction); };
}

// A stage's fraction (0..1) as the whole export's progress, with the lines it counts.
std::function<bool(double)> LinesStage(const MosaicExportProgressFn& progress,
                                       MosaicExportProgress::Stage stage, double from, double to,
                                       int64_t lines) {
  if (!progress) return {};
  return [&progress, stage, from, to, lines](double fraction) {
    MosaicExportProgress p;
    p.stage = stage;
    p.fraction = from + (to - from) * fraction;
    p.lines = lines;
    p.linesDone = std::min(lines, static_cast<int64_t>(std::llround(fraction * static_cast<double>(lines))));
    return progress(p);
  };
}

int64_t LineCountOf(const CScanSet& set, int first, int last) {
  MosaicOptions range;
  range.first = first;
  range.last = last;
  const MosaicLines lines = MosaicLinesOf(set, range);
  return std::max(0, lines.last - lines.first + 1);
}
int64_t LineCountOf(const MosaicSource& source) {
  return LineCountOf(*source.set, source.first, source.last);
}

MosaicExportResult Export(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                          const MosaicExportProgressFn& progress) {
  MosaicExportResult result;
  const int64_t lines = LineCountOf(set, options.mosaic.first, options.mosaic.last);
  // Only the chosen lines need a bottom: a short selection of a long recording tracks just that.
  const std::vector<BottomPick> bottom =
      TrackBottomLines(set, options.mosaic.first, options.mosaic.last, {},
                       LinesStage(progress, MosaicExportProgress::kTracking, 0.0, 0.3, lines));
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
  mosaic.LimitMemory(options.mosaic.tilesInMemory, ScratchFolderFor(tifPath, options.mosaic));
  if (!RasteriseMosaic(set, bottom, options.mosaic, result.plan.frames, mosaic,
                       LinesStage(progress, MosaicExportProgress::kDrawing, 0.3, 0.9, lines))) {
    result.cancelled = true;
    return result;
  }
  WriteOutputs({&set}, mosaic, tifPath, options, progress, result);
  return result;
}

}  // namespace

MosaicPlan PlanMosaicExport(const std::vector<MosaicSource>& sources, const MosaicExportOptions& options) {
  if (!options.outlineOf) return PlanSurveyMosaic(sources, options.mosaic);
  std::vector<MosaicOutline> outlines = options.sourceOutlines;
  outlines.resize(sources.size());
  for (size_t k = 0; k < sources.size(); ++k)
    if (outlines[k].empty()) outlines[k] = options.outlineOf(*sources[k].set, *sources[k].bottom);
  return PlanSurveyMosaicByOutlines(sources, outlines, options.unreadOutlines, options.mosaic);
}

namespace {

MosaicExportResult ExportSurvey(const std::vector<MosaicSource>& given, const std::string& tifPath,
                                const MosaicExportOptions& options, const MosaicExportProgressFn& progress) {
  MosaicExportResult result;
  const size_t count = given.size();
  int64_t lines = 0;
  for (const MosaicSource& source : given) lines += LineCountOf(source);
  std::vector<std::vector<BottomPick>> bottoms(count);
  std::vector<std::atomic<int64_t>> tracked(count);  // lines of each recording tracked so far
  // Each recording is tracked whole by one thread; the calling thread reports for all of them.
  std::atomic<size_t> next{0};
  std::atomic<bool> cancelled{false};
  const auto track = [&](bool report) {
    while (!cancelled) {
      const size_t k = next++;
      if (k >= count) break;
      const int64_t own = LineCountOf(given[k]);
      if (given[k].bottom) {
        tracked[k] = own;
        continue;
      }
      const std::function<bool(double)> step = [&, k, own](double fraction) {
        if (cancelled) return false;
        tracked[k] = static_cast<int64_t>(std::llround(fraction * static_cast<double>(own)));
        if (!report || !progress) return true;
        MosaicExportProgress p;
        p.lines = lines;
        for (const auto& done : tracked) p.linesDone += done;
        p.fraction = lines > 0 ? 0.3 * static_cast<double>(p.linesDone) / static_cast<double>(lines) : 0.0;
        return progress(p);
      };
      bottoms[k] = TrackBottomLines(*given[k].set, given[k].first, given[k].last, {}, step);
      if (bottoms[k].size() != static_cast<size_t>(given[k].set->LineCount())) cancelled = true;
      tracked[k] = own;
      // The samples read are not needed again until the drawing: of a survey of many recordings,
      // only those being read are held.
      if (count > 1) DropSamples(*given[k].set);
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
    if (!sources[k].bottom) sources[k].bottom = &bottoms[k];
    sets.push_back(sources[k].set);
    if (result.error.empty()) result.error = ChangedFileError(*sources[k].set);
  }
  if (!result.error.empty()) return result;
  result.plan = PlanMosaicExport(sources, options);
  if (!result.plan.error.empty()) {
    result.error = result.plan.error;
    return result;
  }
  CMosaic mosaic(result.plan.grid);
  mosaic.LimitMemory(options.mosaic.tilesInMemory, ScratchFolderFor(tifPath, options.mosaic));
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
                       LinesStage(progress, MosaicExportProgress::kDrawing, 0.3, 0.9, lines))) {
    result.cancelled = true;
    return result;
  }
  WriteOutputs(sets, mosaic, tifPath, options, progress, result);
  return result;
}

// The raster grows while it is drawn, so memory (or the room for its scratch file) can run out part-way
// through a large, fine mosaic; that must end the export with a message, not the viewer.
template <class Run>
MosaicExportResult WithinMemory(Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    MosaicExportResult result;
    result.error = "not enough memory for the mosaic; choose a coarser resolution";
    return result;
  } catch (const MosaicScratchError& e) {
    MosaicExportResult result;
    result.error = e.what();
    return result;
  }
}

}  // namespace

MosaicExportResult ExportSurveyMosaic(const std::vector<MosaicSource>& sources, const std::string& tifPath,
                                      const MosaicExportOptions& options,
                                      const MosaicExportProgressFn& progress) {
  return WithinMemory([&] { return ExportSurvey(sources, tifPath, options, progress); });
}

MosaicExportResult ExportSurveyMosaic(const std::vector<MosaicSource>& sources, const std::string& tifPath,
                                      const MosaicExportOptions& options,
                                      const std::function<bool(double)>& progress) {
  return ExportSurveyMosaic(sources, tifPath, options, FractionOnly(progress));
}

MosaicExportResult ExportMosaic(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                                const MosaicExportProgressFn& progress) {
  return WithinMemory([&] { return Export(set, tifPath, options, progress); });
}

MosaicExportResult ExportMosaic(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                                const std::function<bool(double)>& progress) {
  return ExportMosaic(set, tifPath, options, FractionOnly(progress));
}
