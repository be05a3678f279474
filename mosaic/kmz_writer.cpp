#include "mosaic/kmz_writer.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "mosaic/gdal_output.h"

namespace {

struct DatasetCloser {
  void operator()(GDALDatasetH dataset) const {
    if (dataset) GDALClose(dataset);
  }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// GDAL's KMLSUPEROVERLAY driver halves the longer side until it is at most this many pixels, the
// deepest level's tile.
constexpr int kLongestTile = 400;
// Tiles at most this many times as long as they are wide (see FrameFor).
constexpr int kMostElongated = 4;

// The pixels (width, height) and box (degrees) the warped mosaic takes so that the driver's pyramid
// holds it exactly. The driver cuts every level into 2^level x 2^level tiles of whole pixels and drops
// what is left over at the east and north edges: sides that are whole multiples of the deepest level's
// tile lose nothing. A side stretched to that size keeps its box (its pixels a little finer). The tiles
// share the raster's shape, so a long narrow strip (one straight line) would come out as slivers a few
// pixels wide: a side shorter than 1/kMostElongated of the other is widened to that, about its middle.
struct KmzFrame {
  int width = 0, height = 0;
  double west = 0, south = 0, east = 0, north = 0;
};

KmzFrame FrameFor(int width, int height, const double (&transform)[6]) {
  const int longest = std::max(width, height);
  int levels = 0;
  while ((longest + (1 << levels) - 1) >> levels > kLongestTile) ++levels;
  const int step = 1 << levels;
  const auto wholeTiles = [step](int pixels) { return (pixels + step - 1) / step * step; };
  const int longSide = wholeTiles(longest);
  KmzFrame frame;
  frame.west = transform[0];
  frame.north = transform[3];
  frame.east = transform[0] + transform[1] * width;
  frame.south = transform[3] + transform[5] * height;
  const auto fit = [&](int pixels, double pixelSize, double& low, double& high) {
    if (pixels * kMostElongated >= longSide) return wholeTiles(pixels);
    const int widened = wholeTiles((longSide + kMostElongated - 1) / kMostElongated);
    const double middle = (low + high) / 2, half = widened * pixelSize / 2;
    low = middle - half;
    high = middle + half;
    return widened;
  };
  frame.width = fit(width, transform[1], frame.west, frame.east);
  frame.height = fit(height, -transform[5], frame.south, frame.north);
  return frame;
}

// The warp from the GeoTIFF to longitude and latitude: a virtual dataset, worked out block by block as
// the tiles are read (from the GeoTIFF's overviews for the coarser levels), so no copy of the whole
// mosaic is made. Without `frame`, GDAL's own choice of box and size.
Dataset Warp(GDALDatasetH tif, const KmzFrame* frame, int jobs) {
  CPLStringList args;
  for (const char* arg : {"-of", "VRT", "-t_srs", "EPSG:4326", "-r", "bilinear"}) args.AddString(arg);
  char threads[32];
  std::snprintf(threads, sizeof threads, "NUM_THREADS=%d", std::max(1, jobs));
  args.AddString("-wo");
  args.AddString(threads);
  if (frame) {
    char number[64];
    args.AddString("-te");
    for (double edge : {frame->west, frame->south, frame->east, frame->north}) {
      std::snprintf(number, sizeof number, "%.12f", edge);
      args.AddString(number);
    }
    args.AddString("-ts");
    std::snprintf(number, sizeof number, "%d", frame->width);
    args.AddString(number);
    std::snprintf(number, sizeof number, "%d", frame->height);
    args.AddString(number);
  }
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(args.List(), nullptr);
  if (!options) return nullptr;
  GDALDatasetH sources[1] = {tif};
  Dataset warped(GDALWarp("", nullptr, 1, sources, options, nullptr));
  GDALWarpAppOptionsFree(options);
  return warped;
}

// The driver keeps an alpha band only as the fourth of four: grey and alpha become grey three times
// and alpha.
Dataset AsRgba(GDALDatasetH warped) {
  CPLStringList args;
  for (const char* arg : {"-of", "VRT", "-b", "1", "-b", "1", "-b", "1", "-b", "2"}) args.AddString(arg);
  GDALTranslateOptions* options = GDALTranslateOptionsNew(args.List(), nullptr);
  if (!options) return nullptr;
  Dataset rgba(GDALTranslate("", warped, options, nullptr));
  GDALTranslateOptionsFree(options);
  return rgba;
}

// The tiles and their KML through the driver into the scratch file `kmzPath`; false on failure (see
// CPLGetLastErrorMsg).
bool WriteTiles(GDALDatasetH tif, const std::string& kmzPath, const std::string& name, int jobs) {
  const int bands = GDALGetRasterCount(tif);
  if (bands != 2 && bands != 4) {
    CPLError(CE_Failure, CPLE_AppDefined, "the GeoTIFF has neither grey and alpha nor RGB and alpha");
    return false;
  }
  const Dataset natural = Warp(tif, nullptr, jobs);
  double transform[6];
  if (!natural || GDALGetGeoTransform(natural.get(), transform) != CE_None) return false;
  const KmzFrame frame =
      FrameFor(GDALGetRasterXSize(natural.get()), GDALGetRasterYSize(natural.get()), transform);
  const Dataset warped = Warp(tif, &frame, jobs);
  if (!warped) return false;
  // Declared after `warped`, whose bands it reads without holding the dataset, so that it goes first.
  const Dataset rgba = bands == 2 ? AsRgba(warped.get()) : nullptr;
  if (bands == 2 && !rgba) return false;
  GDALDriverH driver = GDALGetDriverByName("KMLSUPEROVERLAY");
  if (!driver) {
    CPLError(CE_Failure, CPLE_AppDefined, "GDAL has no KMLSUPEROVERLAY driver");
    return false;
  }
  CPLStringList options;
  options.SetNameValue("FORMAT", "PNG");
  options.SetNameValue("NAME", name.c_str());
  const Dataset written(GDALCreateCopy(driver, kmzPath.c_str(), rgba ? rgba.get() : warped.get(), FALSE,
                                       options.List(), nullptr, nullptr));
  return written != nullptr;
}

}  // namespace

std::string WriteMosaicKmz(const std::string& tifPath, const std::string& name, COutputFile& file, int jobs) {
  RegisterGdal();
  // The driver makes the archive itself, under a name that must end in .kmz; GDAL takes the first
  // ".kmz" or ".zip" in a path for the archive, so the folder is named without the output's name.
  const std::filesystem::path folder = std::filesystem::path(file.Path()).parent_path();
  const CScratchFolder scratch(folder.empty() ? std::string(".") : folder.string(), "/.qz-tiles");
  if (!scratch.Ok()) return "cannot write " + file.Path() + ": no room for a scratch folder beside it";
  const std::string kmzPath = scratch.File("tiles.kmz");
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
  bool made = false;
  {
    const Dataset tif(
        GDALOpenEx(tifPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    made = tif && WriteTiles(tif.get(), kmzPath, name, jobs) && CPLGetLastErrorType() < CE_Failure;
  }
  const std::string why = CPLGetLastErrorMsg();
  CPLPopErrorHandler();
  if (!made) return "cannot write " + file.Path() + ": " + GdalReason(why);
  if (!CopyFileInto(kmzPath, file))
    return file.Ok() ? "cannot write " + file.Path() + ": the scratch file could not be read" : file.Error();
  return {};
}
