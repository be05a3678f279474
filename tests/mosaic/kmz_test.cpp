// The Google Earth overlay of a large mosaic: a regionated KMZ of PNG tiles at several levels, read
// back through GDAL (which opens such a KMZ as a raster) against the GeoTIFF it was made from. A small
// mosaic keeps its single PNG and KML.
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mosaic/kml_writer.h"
#include "mosaic/mosaic_export.h"
#include "scan/import_scan.h"
#include "tests/support/temp_dir.h"
#include "tools/synth_writer.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// One band of a GDAL dataset, whole, row by row.
std::vector<uint8_t> ReadBand(GDALDataset& dataset, int band) {
  const int w = dataset.GetRasterXSize(), h = dataset.GetRasterYSize();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  EXPECT_EQ(dataset.GetRasterBand(band)->RasterIO(GF_Read, 0, 0, w, h, pixels.data(), w, h, GDT_Byte, 0, 0,
                                                  nullptr),
            CE_None);
  return pixels;
}

// Longitude and latitude (degrees) of grid point (easting, northing).
void Degrees(const MosaicGrid& grid, double easting, double northing, double& lon, double& lat) {
  double latRad = 0, lonRad = 0;
  ASSERT_TRUE(GridToGeodetic(grid, easting, northing, latRad, lonRad));
  lon = lonRad * kDegreesPerRadian;
  lat = latRad * kDegreesPerRadian;
}

struct Box {
  double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
};

// The north-up box in degrees around the grid's outline, walked a pixel at a time.
Box BoxAroundGrid(const MosaicGrid& grid) {
  Box box;
  const double east = grid.west + grid.width * grid.resolution;
  const double south = grid.north - grid.height * grid.resolution;
  const auto take = [&](double e, double n) {
    double lon = 0, lat = 0;
    Degrees(grid, e, n, lon, lat);
    box.west = std::min(box.west, lon);
    box.east = std::max(box.east, lon);
    box.south = std::min(box.south, lat);
    box.north = std::max(box.north, lat);
  };
  for (int x = 0; x <= grid.width; ++x) {
    take(grid.west + x * grid.resolution, grid.north);
    take(grid.west + x * grid.resolution, south);
  }
  for (int y = 0; y <= grid.height; ++y) {
    take(grid.west, grid.north - y * grid.resolution);
    take(east, grid.north - y * grid.resolution);
  }
  return box;
}

class MosaicKmz : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    SynthOptions options;
    options.lines = 1200;
    options.samples = 600;
    options.track = TRACK_TURN;
    m_xtf = m_dir.File("survey.xtf");
    ASSERT_EQ(WriteSynthXtf(m_xtf, options), "");
    ImportScan(m_set, m_xtf, nullptr);
  }
  MosaicExportResult Export(const std::string& folder, int64_t kmzAbovePixels) {
    std::filesystem::create_directories(m_dir.File(folder));
    MosaicExportOptions options;
    options.mosaic.resolution = 0.25;
    options.kml = true;
    options.kmzAbovePixels = kmzAbovePixels;
    return ExportMosaic(m_set, m_dir.File(folder + "/m.tif"), options);
  }

  TempDir m_dir;
  std::string m_xtf;
  CScanSet m_set;
};

TEST_F(MosaicKmz, ALargeMosaicBecomesTilesAtSeveralLevelsWhereTheGeoTiffLies) {
  const MosaicExportResult result = Export("large", 1000);
  ASSERT_EQ(result.error, "");
  const MosaicGrid& grid = result.plan.grid;
  ASSERT_GT(std::max(grid.width, grid.height), 800) << "too small for a pyramid of tiles";
  EXPECT_EQ(result.kmzPath, m_dir.File("large/m.kmz"));
  EXPECT_TRUE(result.kmlPath.empty());
  EXPECT_TRUE(result.pngPath.empty());
  EXPECT_FALSE(Exists(m_dir.File("large/m.png")));
  EXPECT_FALSE(Exists(m_dir.File("large/m.kml")));
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("large")))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"m.kmz", "m.tif"})) << "no scratch file stays behind";

  // Levels of tiles: the archive's folders 0, 1, ... below its doc.kml.
  const std::string archive = "/vsizip/" + result.kmzPath;
  char** names = VSIReadDir(archive.c_str());
  int levels = 0;
  bool hasRoot = false;
  for (int k = 0; names && names[k]; ++k) {
    const std::string name = names[k];
    hasRoot = hasRoot || name == "doc.kml";
    levels += name.find_first_not_of("0123456789") == std::string::npos;
  }
  CSLDestroy(names);
  EXPECT_TRUE(hasRoot);
  EXPECT_GE(levels, 2) << "one level is a single overlay, not a regionated one";

  std::unique_ptr<GDALDataset> kmz(
      GDALDataset::Open(result.kmzPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  ASSERT_NE(kmz, nullptr) << "GDAL does not open the KMZ";
  ASSERT_EQ(kmz->GetRasterCount(), 4) << "RGB and alpha";
  double t[6] = {};
  ASSERT_EQ(kmz->GetGeoTransform(t), CE_None);
  const double pixelX = t[1], pixelY = -t[5];
  ASSERT_GT(pixelX, 0);
  ASSERT_GT(pixelY, 0);
  // Its box is the GeoTIFF's footprint in degrees, within a pixel.
  const Box box = BoxAroundGrid(grid);
  EXPECT_NEAR(t[0], box.west, pixelX);
  EXPECT_NEAR(t[0] + pixelX * kmz->GetRasterXSize(), box.east, pixelX);
  EXPECT_NEAR(t[3], box.north, pixelY);
  EXPECT_NEAR(t[3] - pixelY * kmz->GetRasterYSize(), box.south, pixelY);
  // Its pixels about as fine as the GeoTIFF's (no detail thrown away at the deepest level).
  const double metresPerDegree = 111320 * std::cos((box.north + box.south) / 2 / kDegreesPerRadian);
  EXPECT_LT(pixelX * metresPerDegree, 1.01 * grid.resolution);

  // The tiles hold the mosaic where it lies: transparent amid the GeoTIFF's empty cells, opaque amid
  // its data, grey copied into red, green and blue. Cells near an edge between the two are passed over,
  // since the warp blends across it.
  std::unique_ptr<GDALDataset> tif(
      GDALDataset::Open(m_dir.File("large/m.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  ASSERT_NE(tif, nullptr);
  const std::vector<uint8_t> tifAlpha = ReadBand(*tif, 2);
  std::vector<std::vector<uint8_t>> kmzBands;
  for (int b = 1; b <= 4; ++b) kmzBands.push_back(ReadBand(*kmz, b));
  const auto tifAlphaAt = [&](int x, int y) {
    return tifAlpha[static_cast<size_t>(y) * static_cast<size_t>(grid.width) + static_cast<size_t>(x)];
  };
  constexpr int kMargin = 4;
  int opaqueChecked = 0, transparentChecked = 0;
  for (int y = kMargin; y < grid.height - kMargin; y += 9)
    for (int x = kMargin; x < grid.width - kMargin; x += 9) {
      bool allData = true, noData = true;
      for (int dy = -kMargin; dy <= kMargin; ++dy)
        for (int dx = -kMargin; dx <= kMargin; ++dx) {
          allData = allData && tifAlphaAt(x + dx, y + dy) == 255;
          noData = noData && tifAlphaAt(x + dx, y + dy) == 0;
        }
      if (!allData && !noData) continue;
      double lon = 0, lat = 0;
      Degrees(grid, grid.west + (x + 0.5) * grid.resolution, grid.north - (y + 0.5) * grid.resolution, lon,
              lat);
      const int kx = static_cast<int>(std::floor((lon - t[0]) / pixelX));
      const int ky = static_cast<int>(std::floor((t[3] - lat) / pixelY));
      ASSERT_TRUE(kx >= 0 && ky >= 0 && kx < kmz->GetRasterXSize() && ky < kmz->GetRasterYSize());
      const size_t k =
          static_cast<size_t>(ky) * static_cast<size_t>(kmz->GetRasterXSize()) + static_cast<size_t>(kx);
      if (allData) {
        ++opaqueChecked;
        ASSERT_EQ(kmzBands[3][k], 255) << "data at GeoTIFF pixel " << x << ", " << y << " is not opaque";
        ASSERT_TRUE(kmzBands[0][k] == kmzBands[1][k] && kmzBands[1][k] == kmzBands[2][k])
            << "grey at GeoTIFF pixel " << x << ", " << y;
      } else {
        ++transparentChecked;
        ASSERT_EQ(kmzBands[3][k], 0) << "no data at GeoTIFF pixel " << x << ", " << y
                                     << " but not transparent";
      }
    }
  EXPECT_GT(opaqueChecked, 100);
  EXPECT_GT(transparentChecked, 100) << "a turning track leaves empty cells in its box";
}

// Up to the threshold the overlay is the one PNG and its KML, the same bytes as with the threshold far
// above; one pixel above it, the KMZ alone. Each export writes into a folder of its own under the same
// file name, since the name is written into the KML.
TEST_F(MosaicKmz, UpToTheThresholdTheOverlayStaysOnePngAndItsKml) {
  const MosaicExportResult reference = Export("reference", kKmzAbovePixels);
  ASSERT_EQ(reference.error, "");
  const int64_t pixels = int64_t{reference.plan.grid.width} * reference.plan.grid.height;
  ASSERT_LT(pixels, kKmzAbovePixels);
  const std::string png = ReadBytes(m_dir.File("reference/m.png")),
                    kml = ReadBytes(m_dir.File("reference/m.kml"));
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(kml.empty());
  EXPECT_FALSE(Exists(m_dir.File("reference/m.kmz")));
  const struct {
    const char* folder;
    int64_t threshold;
    bool kmz;
  } cases[] = {
      {"at", pixels, false},
      {"above", pixels - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const MosaicExportResult result = Export(c.folder, c.threshold);
    ASSERT_EQ(result.error, "");
    const std::string folder = m_dir.File(c.folder) + "/";
    EXPECT_EQ(Exists(folder + "m.kmz"), c.kmz);
    EXPECT_EQ(Exists(folder + "m.png"), !c.kmz);
    EXPECT_EQ(Exists(folder + "m.kml"), !c.kmz);
    EXPECT_EQ(ReadBytes(folder + "m.tif"), ReadBytes(m_dir.File("reference/m.tif")));
    if (c.kmz) continue;
    EXPECT_TRUE(ReadBytes(folder + "m.png") == png) << "the PNG changed";
    EXPECT_EQ(ReadBytes(folder + "m.kml"), kml);
  }
}

// GDAL cannot warp a mosaic across 180 degrees to longitude and latitude: such a mosaic, however
// large, keeps the single overlay, whose box Google Earth draws across the antimeridian.
TEST(MosaicKmzAcross180, AMosaicAcrossTheAntimeridianKeepsOnePngAndItsKml) {
  TempDir dir;
  SynthOptions synth;
  synth.lines = 600;
  synth.samples = 400;
  synth.track = TRACK_STRAIGHT;
  synth.originLatitude = 57.7;
  synth.originLongitude = -179.9995;  // the port swath reaches west over 180 degrees
  const std::string xtf = dir.File("line.xtf");
  ASSERT_EQ(WriteSynthXtf(xtf, synth), "");
  CScanSet set;
  ImportScan(set, xtf, nullptr);
  MosaicExportOptions options;
  options.kml = true;
  options.kmzAbovePixels = 1;
  const MosaicExportResult result = ExportMosaic(set, dir.File("m.tif"), options);
  ASSERT_EQ(result.error, "");
  ASSERT_TRUE(CrossesAntimeridian(result.plan.grid)) << "the line does not reach across 180 degrees";
  EXPECT_TRUE(result.kmzPath.empty());
  EXPECT_FALSE(Exists(dir.File("m.kmz")));
  EXPECT_TRUE(Exists(dir.File("m.png")));
  EXPECT_TRUE(Exists(dir.File("m.kml")));
}

}  // namespace
