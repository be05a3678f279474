/*
 * Presents a CMosaic to GDAL as a virtual dataset whose bands colour the mosaic's tiles when asked
 * and whose overview datasets average the cells beneath them, then has GDAL's COG or GTiff driver
 * copy it into a scratch file that is copied into the output. WriteMosaicGeoTiff builds a
 * CMosaicDataset, adds overviews when cloud-optimized, attaches metadata and passes it to
 * WriteCog. MergeMosaicParts opens finished parts, checks that they share resolution, coordinate
 * system and band count, joins them in an in-memory VRT and writes that through WriteCog. The
 * datasets keep references to the mosaic and colours, so both must outlive the write. GDAL's
 * errors are silenced around each GDAL call and read back into the returned message.
 */
#include "mosaic/geotiff_writer.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "base/version.h"
#include "mosaic/gdal_output.h"

namespace {

// Declared ahead because CMosaicBand's constructor takes a CMosaicDataset before that class is
// defined.
class CMosaicDataset;

// One band of the mosaic's pixels, coloured a tile at a time as GDAL asks for it: the COG driver reads
// the mosaic through these, so no copy of the whole grid is ever made.
class CMosaicBand final : public GDALRasterBand {
 public:
  CMosaicBand(CMosaicDataset* dataset, int band, const CMosaic& mosaic, const MosaicColors& colors);
  GDALColorInterp GetColorInterpretation() override;
  // Forwards to the owning dataset, so the driver sees the CMosaicOverview levels as this band's
  // overviews.
  int GetOverviewCount() override;
  GDALRasterBand* GetOverview(int level) override;

 protected:
  CPLErr IReadBlock(int blockX, int blockY, void* data) override;

 private:
  const CMosaic& m_mosaic;
  const MosaicColors& m_colors;
};

// Overview `level` of the mosaic (1: half the resolution, 2: a quarter, ...): each pixel the rounded
// mean of the display values of the cells with data beneath it, coloured as the mosaic is, and
// transparent only where none of them holds data. Worked out from the mosaic's own tiles a block at a
// time, all channels at once, so the file needs no scratch copy of the overviews and no second pass.
class CMosaicOverview final : public GDALDataset {
 public:
  // Matches the BLOCKSIZE of 512 that WriteCog asks of the COG driver.
  static constexpr int kBlock = 512;
  CMosaicOverview(const CMosaic& mosaic, const MosaicColors& colors, int level);
  // Channel `band` (1..) of block (bx, by) into `out` (kBlock x kBlock bytes); false, with GDAL's error
  // set, when the mosaic's scratch file cannot be read.
  bool ReadBlock(int band, int bx, int by, uint8_t* out);

 private:
  // Fills m_pixels with the coloured, pixel-interleaved channels of block (bx, by) and records it
  // as the cached block; ReadTile's MosaicScratchError passes out to ReadBlock.
  void Compute(int bx, int by);
  const CMosaic& m_mosaic;
  const MosaicColors& m_colors;
  int m_level;
  // ReadBlock holds this around the cache check, the recomputation and the copy, so no band's read
  // sees m_pixels half-computed.
  std::mutex m_lock;
  // -1 means that no block has been computed yet.
  int m_cachedX = -1, m_cachedY = -1;  // the block whose channels m_pixels holds
  std::vector<uint8_t> m_pixels;       // kBlock x kBlock pixels of Channels() bytes
};

class CMosaicOverviewBand final : public GDALRasterBand {
 public:
  CMosaicOverviewBand(CMosaicOverview* dataset, int band, GDALColorInterp interp) : m_interp(interp) {
    poDS = dataset;
    nBand = band;
    eDataType = GDT_Byte;
    nBlockXSize = nBlockYSize = CMosaicOverview::kBlock;
  }
  GDALColorInterp GetColorInterpretation() override { return m_interp; }

 protected:
  // A false ReadBlock already set GDAL's error, so only CE_Failure needs returning.
  CPLErr IReadBlock(int blockX, int blockY, void* data) override {
    return static_cast<CMosaicOverview*>(poDS)->ReadBlock(nBand, blockX, blockY, static_cast<uint8_t*>(data))
               ? CE_None
               : CE_Failure;
  }

 private:
  GDALColorInterp m_interp;
};

// The last channel is alpha, a grey mosaic's first band is grey, and otherwise bands 1..3 map onto
// the consecutive GCI_RedBand, GCI_GreenBand and GCI_BlueBand; for RGB plus alpha, band 2 is green
// and band 4 is alpha.
GDALColorInterp InterpretationOf(const MosaicColors& colors, int band) {
  if (band == colors.Channels()) return GCI_AlphaBand;
  if (colors.gray) return GCI_GrayIndex;
  return static_cast<GDALColorInterp>(GCI_RedBand + band - 1);
}

CMosaicOverview::CMosaicOverview(const CMosaic& mosaic, const MosaicColors& colors, int level)
    : m_mosaic(mosaic), m_colors(colors), m_level(level) {
  // Sizes round up, so a partial group of cells still gets a pixel: 1001 cells wide at level 1
  // gives 501 pixels.
  const int factor = 1 << level;
  nRasterXSize = (mosaic.Grid().width + factor - 1) / factor;
  // Only the written rows, RowFirst up to RowEnd, are counted.
  nRasterYSize = (mosaic.RowEnd() - mosaic.RowFirst() + factor - 1) / factor;
  for (int b = 1; b <= colors.Channels(); ++b)
    SetBand(b, new CMosaicOverviewBand(this, b, InterpretationOf(colors, b)));
}

void CMosaicOverview::Compute(int bx, int by) {
  constexpr int n = MosaicTile::kSize;
  // Edge blocks are clipped to the overview's size: 700 pixels wide makes block 1 188 pixels wide.
  const int w = std::min(kBlock, nRasterXSize - bx * kBlock),
            h = std::min(kBlock, nRasterYSize - by * kBlock);
  // Block origin in full-resolution cells, each overview pixel covering 2^level cells per side: at
  // level 2, bx 1 starts at cell 512 x 4 = 2048; rows count from RowFirst.
  const int x0 = (bx * kBlock) << m_level, y0 = m_mosaic.RowFirst() + ((by * kBlock) << m_level);
  const int x1 = std::min(m_mosaic.Grid().width, (bx * kBlock + w) << m_level);
  // The cell range is clipped to the mosaic, so the last pixels of a ragged edge average fewer
  // cells.
  const int y1 = std::min(m_mosaic.RowEnd(), m_mosaic.RowFirst() + ((by * kBlock + h) << m_level));
  std::vector<uint32_t> sum(static_cast<size_t>(w) * h, 0), count(sum.size(), 0);
  auto buffer = std::make_unique<MosaicTile>();
  // Starts at the tile containing x0 and y0 (rounded down to a multiple of the tile size) and
  // visits every tile overlapping the block's cells.
  for (int ty = y0 / n * n; ty < y1; ty += n)
    for (int tx = x0 / n * n; tx < x1; tx += n) {
      const MosaicTile* tile = m_mosaic.ReadTile(tx, ty, *buffer);
      // A tile that ReadTile does not return adds nothing, leaving its pixels with a count of 0.
      if (!tile) continue;
      for (int y = std::max(ty, y0); y < std::min(ty + n, y1); ++y) {
        const size_t row = static_cast<size_t>((y - y0) >> m_level) * static_cast<size_t>(w);
        for (int x = std::max(tx, x0); x < std::min(tx + n, x1); ++x) {
          const int o = MosaicTile::Offset(x, y);
          // Cells of rank 0 hold no data and are left out of both the sum and the count.
          if (tile->rank[o] == 0) continue;
          // Shifting by the level folds cells onto overview pixels: at level 1, the 2x2 cells
          // (2i..2i+1, 2j..2j+1) land on pixel (i, j).
          const size_t k = row + static_cast<size_t>((x - x0) >> m_level);
          sum[k] += tile->value[o];
          ++count[k];
        }
      }
    }
  const int channels = m_colors.Channels();
  // Zero-filled at full block size, so pixels past w and h in an edge block stay 0, including
  // alpha.
  m_pixels.assign(static_cast<size_t>(kBlock) * kBlock * static_cast<size_t>(channels), 0);
  std::vector<uint8_t> values(static_cast<size_t>(w));
  std::vector<uint16_t> ranks(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t k = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      // Rank 1 marks a pixel with data and 0 one without, the only distinction ColorMosaicRow is
      // given here.
      ranks[static_cast<size_t>(x)] = count[k] > 0;
      values[static_cast<size_t>(x)] =
          count[k] > 0 ? static_cast<uint8_t>((sum[k] + count[k] / 2) / count[k]) : uint8_t{0};
    }
    // Each row starts at a stride of kBlock pixels, whatever w is, matching the kBlock x kBlock
    // layout that ReadBlock copies from.
    ColorMosaicRow(m_colors, values.data(), ranks.data(), w,
                   m_pixels.data() + static_cast<size_t>(y) * kBlock * static_cast<size_t>(channels));
  }
  m_cachedX = bx;
  m_cachedY = by;
}

bool CMosaicOverview::ReadBlock(int band, int bx, int by, uint8_t* out) {
  const std::lock_guard<std::mutex> lock(m_lock);
  // Recomputes only when another block is asked for, so the remaining bands of the same block
  // reuse the cache.
  if (bx != m_cachedX || by != m_cachedY) {
    try {
      Compute(bx, by);
    } catch (const MosaicScratchError& e) {
      // The exception becomes GDAL's error, which the band returns as CE_Failure.
      CPLError(CE_Failure, CPLE_FileIO, "%s", e.what());
      return false;
    }
  }
  const int channels = m_colors.Channels();
  // Picks channel band - 1 out of the pixel-interleaved cache into the band's plane.
  for (size_t k = 0; k < static_cast<size_t>(kBlock) * kBlock; ++k)
    out[k] = m_pixels[k * static_cast<size_t>(channels) + static_cast<size_t>(band - 1)];
  return true;
}

class CMosaicDataset final : public GDALDataset {
 public:
  CMosaicDataset(const CMosaic& mosaic, const MosaicColors& colors)
      : m_grid(mosaic.Grid()), m_north(m_grid.north - mosaic.RowFirst() * m_grid.resolution) {
    nRasterXSize = m_grid.width;
    nRasterYSize = mosaic.RowEnd() - mosaic.RowFirst();
    for (int b = 1; b <= colors.Channels(); ++b) SetBand(b, new CMosaicBand(this, b, mosaic, colors));
    // Traditional GIS order keeps x as easting and y as northing, as the geotransform gives them.
    m_srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // A failure is only recorded here; WriteMosaicGeoTiff checks SrsOk before writing anything.
    m_srsOk = m_srs.importFromEPSG(m_grid.Epsg()) == OGRERR_NONE;
  }
  // Halves the resolution until a level fits in one 512-pixel tile, as a Cloud-Optimized GeoTIFF's
  // overviews go.
  void MakeOverviews(const CMosaic& mosaic, const MosaicColors& colors) {
    // Level L is added while the larger side at level L - 1 (rounded up) exceeds 512: for 3000 x
    // 1000, levels 1, 2 and 3 are added (3000, 1500, 750), and 375 stops it.
    for (int level = 1;
         std::max((nRasterXSize + (1 << (level - 1)) - 1) >> (level - 1),
                  (nRasterYSize + (1 << (level - 1)) - 1) >> (level - 1)) > CMosaicOverview::kBlock;
         ++level)
      m_overviews.push_back(std::make_unique<CMosaicOverview>(mosaic, colors, level));
  }
  int OverviewCount() const { return static_cast<int>(m_overviews.size()); }
  // A level outside the built ones yields nullptr.
  GDALRasterBand* Overview(int level, int band) {
    return level >= 0 && level < OverviewCount()
               ? m_overviews[static_cast<size_t>(level)]->GetRasterBand(band)
               : nullptr;
  }
  bool SrsOk() const { return m_srsOk; }
  CPLErr GetGeoTransform(double* transform) override {
    // Top-left corner at (west, m_north), square pixels of `resolution` metres, with y negative
    // because rows run southward.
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
  std::vector<std::unique_ptr<CMosaicOverview>> m_overviews;
};

CMosaicBand::CMosaicBand(CMosaicDataset* dataset, int band, const CMosaic& mosaic, const MosaicColors& colors)
    : m_mosaic(mosaic), m_colors(colors) {
  poDS = dataset;
  nBand = band;
  eDataType = GDT_Byte;
  // One GDAL block per mosaic tile, so each IReadBlock reads exactly one tile.
  nBlockXSize = MosaicTile::kSize;
  nBlockYSize = MosaicTile::kSize;
}

GDALColorInterp CMosaicBand::GetColorInterpretation() { return InterpretationOf(m_colors, nBand); }

int CMosaicBand::GetOverviewCount() { return static_cast<CMosaicDataset*>(poDS)->OverviewCount(); }

GDALRasterBand* CMosaicBand::GetOverview(int level) {
  return static_cast<CMosaicDataset*>(poDS)->Overview(level, nBand);
}

CPLErr CMosaicBand::IReadBlock(int blockX, int blockY, void* data) {
  constexpr int n = MosaicTile::kSize;
  auto* out = static_cast<uint8_t*>(data);
  const MosaicTile* tile = nullptr;
  MosaicTile buffer;  // for a tile read back from the mosaic's scratch file
  try {
    // Block rows count from RowFirst, as the dataset's raster does.
    tile = m_mosaic.ReadTile(blockX * n, m_mosaic.RowFirst() + blockY * n, buffer);
  } catch (const MosaicScratchError& e) {
    CPLError(CE_Failure, CPLE_FileIO, "%s", e.what());
    return CE_Failure;
  }
  if (!tile) {
    // A tile that is not returned reads as zeros in every band, alpha included, so it is
    // transparent.
    std::fill_n(out, MosaicTile::kPixels, uint8_t{0});
    return CE_None;
  }
  const int channels = m_colors.Channels();
  // Room for up to four interleaved channels per pixel of one tile row.
  uint8_t row[n * 4];
  for (int y = 0; y < n; ++y) {
    // The whole row is coloured and then only this band's channel is kept, so each band's read
    // colours the tile again.
    ColorMosaicRow(m_colors, tile->value + y * n, tile->rank + y * n, n, row);
    for (int x = 0; x < n; ++x) out[y * n + x] = row[x * channels + nBand - 1];
  }
  return CE_None;
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  // "; " goes between names only; an empty list gives an empty string.
  for (const std::string& name : names) text += (text.empty() ? "" : "; ") + name;
  return text;
}

// GDAL's progress callback passing the fraction on to a MosaicTiffInfo's progress.
int ReportWriting(double fraction, const char*, void* progress) {
  // A false from the caller's progress returns FALSE, which makes GDAL abort the copy.
  return (*static_cast<const std::function<bool(double)>*>(progress))(fraction) ? TRUE : FALSE;
}

// Writes `source` as a Cloud-Optimized GeoTIFF into `file`; empty, or why it could not.
std::string WriteCog(GDALDataset& source, COutputFile& file, int threads, bool cloudOptimized = true,
                     const std::function<bool(double)>& progress = {}) {
  // The plain GTiff driver is used when cloud optimization is off.
  GDALDriver* cog = GetGDALDriverManager()->GetDriverByName(cloudOptimized ? "COG" : "GTiff");
  if (!cog) return "cannot write " + file.Path() + ": GDAL has no COG driver";
  // GDAL writes to a name of its own beside the output (the overviews go through a file beside it
  // too), and the finished file is copied into the output file, which puts it in place whole.
  const CScratchFile scratch(file.Path(), ".cog");
  if (!scratch.Ok()) return "cannot write " + file.Path() + ": no room for a scratch file beside it";
  // At least one thread, whatever is asked.
  const std::string jobs = std::to_string(std::max(1, threads));
  CPLStringList options;
  options.SetNameValue("COMPRESS", "DEFLATE");
  // "YES" for COG and "2" for GTiff are the two drivers' spellings of the predictor option.
  options.SetNameValue("PREDICTOR", cloudOptimized ? "YES" : "2");
  if (cloudOptimized) {
    // AUTO lets the COG driver take the overviews the source reports, CMosaicOverview for a
    // mosaic; RESAMPLING applies wherever the driver computes them itself.
    options.SetNameValue("OVERVIEWS", "AUTO");
    options.SetNameValue("RESAMPLING", "AVERAGE");
    options.SetNameValue("BLOCKSIZE", "512");
  }
  options.SetNameValue("BIGTIFF", "IF_SAFER");
  options.SetNameValue("NUM_THREADS", jobs.c_str());
  // Errors are kept from printing, and the reset means the last error read below belongs to this
  // copy.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
  GDALDataset* written = cog->CreateCopy(
      scratch.Path().c_str(), &source, FALSE, options.List(), progress ? ReportWriting : nullptr,
      progress ? const_cast<std::function<bool(double)>*>(&progress) : nullptr);
  if (written) GDALClose(written);  // the file is complete once closed; a failure there is the last error
  // A dataset returned with a failure-level error, such as one raised while closing, still counts
  // as not made.
  const bool made = written != nullptr && CPLGetLastErrorType() < CE_Failure;
  // The message is taken before the handler is popped, while it still describes this copy.
  const std::string why = CPLGetLastErrorMsg();
  CPLPopErrorHandler();
  const bool copied = made && CopyFileInto(scratch.Path(), file);
  if (!made) return "cannot write " + file.Path() + ": " + GdalReason(why);
  if (!copied)
    return file.Ok() ? "cannot write " + file.Path() + ": the scratch file could not be read" : file.Error();
  return {};
}

}  // namespace

std::string WriteMosaicGeoTiff(const CMosaic& mosaic, const MosaicColors& colors, COutputFile& file,
                               const MosaicTiffInfo& info) {
  const MosaicGrid& grid = mosaic.Grid();
  // An empty mosaic is refused before GDAL is touched.
  if (grid.width <= 0 || mosaic.RowEnd() <= mosaic.RowFirst()) return "the mosaic is empty";
  RegisterGdal();
  CMosaicDataset source(mosaic, colors);
  // Overviews are built only for the cloud-optimized form; plain GTiff gets none.
  if (info.cloudOptimized) source.MakeOverviews(mosaic, colors);
  if (!source.SrsOk())
    return "cannot write " + file.Path() + ": GDAL does not know EPSG:" + std::to_string(grid.Epsg());
  source.SetMetadataItem("TIFFTAG_SOFTWARE", kProductName);
  char resolution[32];
  // %g keeps short resolutions short: 0.25 becomes "0.25".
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

  return WriteCog(source, file, info.jobs, info.cloudOptimized, info.progress);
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
    // The loop stops at the first failure; every part already opened is still closed at the end.
    GDALDatasetH part = GDALOpen(path.c_str(), GA_ReadOnly);
    if (!part) {
      error = "cannot read the part " + path;
      break;
    }
    opened.push_back(part);
    double t[6] = {};
    const char* wkt = GDALGetProjectionRef(part);
    // The first part sets the resolution and coordinate system; later parts must match its pixel
    // width and WKT exactly and its band count.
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
    // An empty name makes the VRT in memory; it refers to the opened parts, which must stay open
    // until it is closed.
    joined = GDALBuildVRT("", static_cast<int>(opened.size()), opened.data(), nullptr, nullptr, &usage);
    if (!joined) error = "cannot join the parts: " + GdalReason(CPLGetLastErrorMsg());
  }
  CPLPopErrorHandler();
  if (error.empty()) {
    // The parts' own description of the mosaic (the first part's: they all come from one survey).
    auto* vrt = GDALDataset::FromHandle(joined);
    char** metadata = GDALGetMetadata(opened.front(), nullptr);
    for (int k = 0; metadata && metadata[k]; ++k) {
      char* key = nullptr;
      const char* value = CPLParseNameValue(metadata[k], &key);
      // CPLParseNameValue allocates the key, hence CPLFree; AREA_OR_POINT is not copied.
      if (key && value && std::string(key) != "AREA_OR_POINT") vrt->SetMetadataItem(key, value);
      CPLFree(key);
    }
    // The first part's colour interpretations are copied onto the VRT's bands, so alpha stays
    // alpha in the merged file.
    for (int b = 1; b <= vrt->GetRasterCount(); ++b)
      vrt->GetRasterBand(b)->SetColorInterpretation(
          GDALGetRasterColorInterpretation(GDALGetRasterBand(opened.front(), b)));
    // Written cloud-optimized with no progress callback.
    error = WriteCog(*vrt, file, jobs);
  }
  // The VRT is closed before the parts it refers to.
  if (joined) GDALClose(joined);
  for (GDALDatasetH part : opened) GDALClose(part);
  return error;
}
