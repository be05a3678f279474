#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mosaic/mosaic_colors.h"
#include "mosaic/mosaic_plan.h"
#include "scan/scan_set.h"

// Above this many pixels the Google Earth overlay is a regionated KMZ of tiles rather than one PNG:
// Google Earth shows a single image that large only scaled down, and loads all of it at once.
constexpr int64_t kKmzAbovePixels = int64_t{4096} * 4096;

struct MosaicExportOptions {
  MosaicOptions mosaic;
  MosaicColors colors = MosaicColors::Gray();
  bool kml =
      false;  // also a PNG and a KML ground overlay beside the GeoTIFF (or, above kmzAbovePixels, a KMZ)
  int64_t kmzAbovePixels = kKmzAbovePixels;
  int jobs = 1;  // recordings of a survey tracked and drawn at once, threads compressing the file
  std::vector<std::string> sourceNames;  // the recordings' file names, for the GeoTIFF's metadata
  int part = 0, parts = 0;  // a survey's part `part` of `parts` (MosaicPartOf) alone; 0: the whole grid
  // Set: a survey's grid is planned from its recordings' coverage outlines (PlanSurveyMosaicByOutlines),
  // so that a part which reads only some recordings plans the grid of the whole. Each source's outline
  // is sourceOutlines[k] (the one the survey keeps) or, where that is empty or missing, outlineOf its
  // set and tracked bottom; unreadOutlines are those of the survey's recordings not given as sources.
  std::function<MosaicOutline(const CScanSet&, const std::vector<BottomPick>&)> outlineOf;
  std::vector<MosaicOutline> sourceOutlines;
  std::vector<MosaicOutline> unreadOutlines;
};

// How far an export has got, for a progress display that counts what is done.
struct MosaicExportProgress {
  enum Stage { kTracking, kDrawing, kWriting };
  Stage stage = kTracking;
  double fraction = 0;               // of the whole export, 0..1
  int64_t linesDone = 0, lines = 0;  // of every recording: bottom-tracked or drawn in this stage
  int64_t tilesDone = 0, tiles = 0;  // of the GeoTIFF's 512-pixel tiles at full resolution, written
};
// Called on the exporting thread; false cancels, leaving no file behind.
using MosaicExportProgressFn = std::function<bool(const MosaicExportProgress&)>;

struct MosaicExportResult {
  std::string error;  // empty on success
  bool cancelled = false;
  MosaicPlan plan;
  int64_t cellsWithData = 0;
  std::string kmlPath, pngPath;  // written beside the GeoTIFF when asked for, for a small mosaic
  std::string kmzPath;           // instead of those two for a large one
};

// OUT.kml, OUT.png and OUT.kmz beside OUT.tif (or OUT.tiff, or OUT with any other name).
std::string SiblingPath(const std::string& tifPath, const std::string& extension);

// Tracks the bottom, rasterises the lines and writes the GeoTIFF at `tifPath` (and, when asked, the
// PNG and KML beside it, or the KMZ made from the GeoTIFF for a mosaic above options.kmzAbovePixels;
// across 180 degrees always the PNG and KML, since GDAL's warp to longitude and latitude fails there). Each
// file appears complete or not at all (see COutputFile), and none when the recording's file changed on disk
// while it was read. `progress` (0..1 over the whole export; false cancels, leaving no file behind; called on
// the exporting thread) may be empty. Keeps no state between calls, so it may run on a worker thread while
// nothing else uses `set`.
MosaicExportResult ExportMosaic(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                                const std::function<bool(double)>& progress = {});
MosaicExportResult ExportMosaic(CScanSet& set, const std::string& tifPath, const MosaicExportOptions& options,
                                const MosaicExportProgressFn& progress);

// The same for a survey: every source on one grid, its cells joined across recordings by
// options.mosaic.overlap, `options.jobs` recordings at a time. A source whose bottom is null is tracked
// here (only its lines first..last); one given its bottom (TrackBottom of the whole set, as
// PlanMosaicExport took it) is drawn with that. The sets must not be used elsewhere meanwhile. Cancelling
// at any stage, the writing of the files included, leaves none of them behind.
MosaicExportResult ExportSurveyMosaic(const std::vector<MosaicSource>& sources, const std::string& tifPath,
                                      const MosaicExportOptions& options,
                                      const std::function<bool(double)>& progress = {});
MosaicExportResult ExportSurveyMosaic(const std::vector<MosaicSource>& sources, const std::string& tifPath,
                                      const MosaicExportOptions& options,
                                      const MosaicExportProgressFn& progress);

// The plan ExportSurveyMosaic makes of sources whose bottoms are given: the grid, and so the resolution,
// it will write. Lets a caller show the figure before the export (planning is quick beside drawing).
MosaicPlan PlanMosaicExport(const std::vector<MosaicSource>& sources, const MosaicExportOptions& options);
