#include "mosaic/geotiff_writer.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "base/version.h"

namespace {

class CMosaicDataset;

// One band of the mosaic's pixels, coloured a tile at a time as GDAL asks for it: the COG driver reads
// the mosaic through these, so no copy of the whole grid is ever made.
class CMosaicBand final : public GDALRasterBand {
 public:
  CMosaicBand(CMosaicDataset* dataset, int band, const CMosaic& mosaic, const MosaicColors& colors);
  GDALColorInterp GetColorInterpretation() override;

 protected:
  CPLErr IReadBlock(int blockX, int blockY, void* data) override;

 private:
  const CMosaic& m_mosaic;
  const MosaicColors& m_colors;
};

class CMosaicDataset final : public GDALDataset {
 public:
  CMosaicDataset(const CMosaic& mosaic, const MosaicColors& colors)
      : m_grid(mosaic.Grid()), m_north(m_grid.north - mosaic.RowFirst() * m_grid.resolution) {
    nRasterXSize = m_grid.width;
    nRasterYSize = mosaic.RowEnd() - mosaic.RowFirst();
    for (int b = 1; b <= colors.Channels(); ++b) SetBand(b, new CMosaicBand(this, b, mosaic, colors));
    m_srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    m_srsOk = m_srs.importFromEPSG(m_grid.Epsg()) == OGRERR_NONE;
  }
  bool SrsOk() const { return m_srsOk; }
  CPLErr GetGeoTransform(double* transform) override {
    const double t[6] = {m_grid.west, m_grid.resolution, 0, m_north, 0, -m_grid.resolution};
    std::copy(t, t + 6, transform);
    return CE_None;
  }
  const OGRSpatialReference* GetSpatialRef() const override { return &m_srs; }

 private:
  MosaicGrid m_grid;
  double m_north;  // of the first row written
  OGRSpatialReference m_srs;
  bool m_srsOk = false;
};

CMosaicBand::CMosaicBand(CMosaicDataset* dataset, int band, const CMosaic& mosaic, const MosaicColors& colors)
    : m_mosaic(mosaic), m_colors(colors) {
  poDS = dataset;
  nBand = band;
  eDataType = GDT_Byte;
  nBlockXSize = MosaicTile::kSize;
  nBlockYSize = MosaicTile::kSize;
}

GDALColorInterp CMosaicBand::GetColorInterpretation() {
  if (nBand == m_colors.Channels()) return GCI_AlphaBand;
  if (m_colors.gray) return GCI_GrayIndex;
  return static_cast<GDALColorInterp>(GCI_RedBand + nBand - 1);
}

CPLErr CMosaicBand::IReadBlock(int blockX, int blockY, void* data) {
  constexpr int n = MosaicTile::kSize;
  auto* out = static_cast<uint8_t*>(data);
  const MosaicTile* tile = m_mosaic.TileAt(blockX * n, m_mosaic.RowFirst() + blockY * n);
  if (!tile) {
    std::fill_n(out, MosaicTile::kPixels, uint8_t{0});
    return CE_None;
  }
  const int channels = m_colors.Channels();
  uint8_t row[n * 4];
  for (int y = 0; y < n; ++y) {
    ColorMosaicRow(m_colors, tile->value + y * n, tile->rank + y * n, n, row);
    for (int x = 0; x < n; ++x) out[y * n + x] = row[x * channels + nBand - 1];
  }
  return CE_None;
}

// Copies the finished file at `from` into `file`; false when it cannot be read whole.
bool CopyInto(const std::string& from, COutputFile& file) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  std::vector<uint8_t> buffer(size_t{1} << 20);
  size_t got = 0;
  bool ok = true;
  while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    ok = file.Write(buffer.data(), got);
  ok = ok && !std::ferror(in);
  std::fclose(in);
  return ok;
}

// GDAL's message without the name of the function that failed ("_tiffWriteProc:File too large"), so
// that a system error reads in the system's words.
std::string Reason(std::string message) {
  const size_t colon = message.find(':');
  if (colon != std::string::npos && colon > 0 &&
      message.find_first_not_of("_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == colon)
    message.erase(0, colon + 1);
  return message.empty() ? "GDAL failed" : message;
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "; ") + name;
  return text;
}

// Writes `source` as a Cloud-Optimized GeoTIFF into `file`; empty, or why it could not.
std::string WriteCog(GDALDataset& source, COutputFile& file, int threads, bool cloudOptimized = true) {
  GDALDriver* cog = GetGDALDriverManager()->GetDriverByName(cloudOptimized ? "COG" : "GTiff");
  if (!cog) return "cannot write " + file.Path() + ": GDAL has no COG driver";
  // GDAL writes to a name of its own beside the output (the overviews go through a file beside it
  // too), and the finished file is copied into the output file, which puts it in place whole.
  std::string scratch = file.Path() + ".cog-XXXXXX";
  const int fd = mkstemp(scratch.data());
  if (fd < 0) return "cannot write " + file.Path() + ": no room for a scratch file beside it";
  close(fd);
  const std::string jobs = std::to_string(std::max(1, threads));
  CPLStringList options;
  options.SetNameValue("COMPRESS", "DEFLATE");
  options.SetNameValue("PREDICTOR", cloudOptimized ? "YES" : "2");
  if (cloudOptimized) {
    options.SetNameValue("OVERVIEWS", "AUTO");
    options.SetNameValue("RESAMPLING", "AVERAGE");
    options.SetNameValue("BLOCKSIZE", "512");
  }
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  options.SetNameValue("NUM_THREADS", jobs.c_str());
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
  GDALDataset* written = cog->CreateCopy(scratch.c_str(), &source, FALSE, options.List(), nullptr, nullptr);
  if (written) GDALClose(written);  // the file is complete once closed; a failure there is the last error
  const bool made = written != nullptr && CPLGetLastErrorType() < CE_Failure;
  const std::string why = CPLGetLastErrorMsg();
  CPLPopErrorHandler();
  const bool copied = made && CopyInto(scratch, file);
  std::remove(scratch.c_str());
  if (!made) return "cannot write " + file.Path() + ": " + Reason(why);
  if (!copied)
    return file.Ok() ? "cannot write " + file.Path() + ": the scratch file could not be read" : file.Error();
  return {};
}

void RegisterGdal() {
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
}

}  // namespace

std::string WriteMosaicGeoTiff(const CMosaic& mosaic, const MosaicColors& colors, COutputFile& file,
                               const MosaicTiffInfo& info) {
  const MosaicGrid& grid = mosaic.Grid();
  if (grid.width <= 0 || mosaic.RowEnd() <= mosaic.RowFirst()) return "the mosaic is empty";
  RegisterGdal();
  CMosaicDataset source(mosaic, colors);
  if (!source.SrsOk())
    return "cannot write " + file.Path() + ": GDAL does not know EPSG:" + std::to_string(grid.Epsg());
  source.SetMetadataItem("TIFFTAG_SOFTWARE", kProductName);
  char resolution[32];
  std::snprintf(resolution, sizeof resolution, "%g", grid.resolution);
  source.SetMetadataItem("QZ_RESOLUTION_M", resolution);
  if (!info.sources.empty()) source.SetMetadataItem("QZ_SOURCES", Join(info.sources).c_str());
  source.SetMetadataItem("QZ_ALTITUDE",
                         "bottom tracked: the first return on each side of every line, median-filtered; the "
                         "sensor's recorded altitude where no return holds");
  source.SetMetadataItem(
      "QZ_VALUES", colors.gray ? "grey: the gain-normalised echo strength 0..255 the waterfall shows; alpha "
                                 "255 where a sample lies, 0 where none"
                               : "RGB: the gain-normalised echo strength the waterfall shows, through its "
                                 "colour map; alpha 255 where a sample lies, 0 where none");

  return WriteCog(source, file, info.jobs, info.cloudOptimized);
}

std::string MergeMosaicParts(const std::vector<std::string>& parts, COutputFile& file, int jobs) {
  RegisterGdal();
  if (parts.empty()) return "nothing to merge";
  std::vector<GDALDatasetH> opened;
  std::string error;
  CPLPushErrorHandler(CPLQuietErrorHandler);
  double resolution = 0;
  std::string crs;
  for (const std::string& path : parts) {
    GDALDatasetH part = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!part) {
      error = "cannot read the part " + path;
      break;
    }
    opened.push_back(part);
    double t[6] = {};
    const char* wkt = GDALGetProjectionRef(part);
    if (GDALGetGeoTransform(part, t) != CE_None ||
        (opened.size() > 1 && (t[1] != resolution || crs != wkt)) ||
        GDALGetRasterCount(part) != GDALGetRasterCount(opened.front())) {
      error = "the part " + path + " is not of the same grid as " + parts.front();
      break;
    }
    resolution = t[1];
    crs = wkt;
  }
  GDALDatasetH joined = nullptr;
  if (error.empty()) {
    int usage = 0;
    joined = GDALBuildVRT("", static_cast<int>(opened.size()), opened.data(), nullptr, nullptr, &usage);
    if (!joined) error = "cannot join the parts: " + Reason(CPLGetLastErrorMsg());
  }
  CPLPopErrorHandler();
  if (error.empty()) {
    // The parts' own description of the mosaic (the first part's: they all come from one survey).
    auto* vrt = GDALDataset::FromHandle(joined);
    char** metadata = GDALGetMetadata(opened.front(), nullptr);
    for (int k = 0; metadata && metadata[k]; ++k) {
      char* key = nullptr;
      const char* value = CPLParseNameValue(metadata[k], &key);
      if (key && value && std::string(key) != "AREA_OR_POINT") vrt->SetMetadataItem(key, value);
      CPLFree(key);
    }
    for (int b = 1; b <= vrt->GetRasterCount(); ++b)
      vrt->GetRasterBand(b)->SetColorInterpretation(
          GDALGetRasterColorInterpretation(GDALGetRasterBand(opened.front(), b)));
    error = WriteCog(*vrt, file, jobs);
  }
  if (joined) GDALClose(joined);
  for (GDALDatasetH part : opened) GDALClose(part);
  return error;
}
