#include "mosaic/geotiff_writer.h"

#include <geotiff.h>
#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/version.h"

namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { XTIFFClose(tif); }
};

// libtiff reaches the file only through these, so every byte passes the output file's checks.
COutputFile& FileOf(thandle_t handle) { return *static_cast<COutputFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size) {
  COutputFile& file = FileOf(handle);
  const size_t got = file.ReadAt(file.Position(), data, static_cast<size_t>(size));
  file.Seek(file.Position() + got);
  return static_cast<tmsize_t>(got);
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size) {
  return FileOf(handle).Write(data, static_cast<size_t>(size)) ? size : -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  COutputFile& file = FileOf(handle);
  const uint64_t base = whence == SEEK_CUR ? file.Position() : whence == SEEK_END ? file.Size() : 0;
  return file.Seek(base + offset) ? file.Position() : static_cast<toff_t>(-1);
}

int CloseProc(thandle_t) { return 0; }  // the caller commits or discards the file
toff_t SizeProc(thandle_t handle) { return FileOf(handle).Size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

bool WriteGeoKeys(TIFF* tif, const MosaicGrid& grid) {
  double tiepoint[6] = {0, 0, 0, grid.west, grid.north, 0};
  double scale[3] = {grid.resolution, grid.resolution, 0};
  TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tiepoint);
  TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
  GTIF* gtif = GTIFNew(tif);
  if (!gtif) return false;
  const std::string citation =
      "WGS 84 / UTM zone " + std::to_string(grid.zone) + (grid.hemisphere == 'S' ? "S" : "N");
  GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
  GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
  GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, citation.c_str());
  GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, grid.Epsg());
  GTIFKeySet(gtif, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
  const bool ok = GTIFWriteKeys(gtif) != 0;
  GTIFFree(gtif);
  return ok;
}

void SetImageTags(TIFF* tif, const MosaicGrid& grid, const MosaicColors& colors) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(grid.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(grid.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(colors.Channels()));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, colors.gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, alpha);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // Strips of about 256 KiB before compression: few enough for large mosaics, small to hold.
  const int64_t rowBytes = int64_t{grid.width} * colors.Channels();
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
               static_cast<uint32_t>(std::max<int64_t>(1, (256 << 10) / rowBytes)));
  TIFFSetField(tif, TIFFTAG_SOFTWARE, kProductName);
}

void IgnoreTiffMessages(const char*, const char*, va_list) {}

}  // namespace

std::string WriteMosaicGeoTiff(const CMosaic& mosaic, const MosaicColors& colors, COutputFile& file) {
  const MosaicGrid& grid = mosaic.Grid();
  if (grid.width <= 0 || grid.height <= 0) return "the mosaic is empty";
  const std::string& path = file.Path();
  // libtiff would print its complaints on standard error; the caller reports the failure instead.
  TIFFSetWarningHandler(IgnoreTiffMessages);
  TIFFSetErrorHandler(IgnoreTiffMessages);
  // Classic TIFF, which every reader takes, unless the pixels alone might pass its 4 GiB limit.
  const double bytes = static_cast<double>(grid.width) * grid.height * colors.Channels();
  std::unique_ptr<TIFF, TiffCloser> tif(XTIFFClientOpen(path.c_str(), bytes < 3.5e9 ? "w" : "w8", &file,
                                                        ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                                        MapProc, UnmapProc));
  // A failed write names its reason in the file; libtiff's own failures have none to give.
  const auto failure = [&file, &path] {
    return file.Ok() ? "cannot write " + path + ": the TIFF library failed" : file.Error();
  };
  if (!tif) return failure();
  SetImageTags(tif.get(), grid, colors);
  if (!WriteGeoKeys(tif.get(), grid)) return failure();
  std::vector<uint8_t> row(static_cast<size_t>(grid.width) * static_cast<size_t>(colors.Channels()));
  std::vector<uint8_t> values(static_cast<size_t>(grid.width));
  std::vector<uint16_t> ranks(values.size());
  for (int y = 0; y < grid.height; ++y) {
    mosaic.ReadRow(y, values.data(), ranks.data());
    ColorMosaicRow(colors, values.data(), ranks.data(), grid.width, row.data());
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<uint32_t>(y), 0) < 0) break;
  }
  const bool flushed = TIFFFlush(tif.get()) != 0;
  tif.reset();
  return flushed && file.Ok() ? std::string() : failure();
}
