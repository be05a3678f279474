// The mosaic's KML ground overlay as other programs read it: GDAL (and so QGIS) opens it by its
// LatLonBox, which must hold the overlay's corners, while Google Earth keeps the exact quad.
#include <cpl_minixml.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "mosaic/kml_writer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

struct XmlTree {
  explicit XmlTree(const std::string& text) : root(CPLParseXMLString(text.c_str())) {}
  ~XmlTree() {
    if (root) CPLDestroyXMLNode(root);
  }
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;
  double Number(const char* path) const {
    const char* value = CPLGetXMLValue(root, path, nullptr);
    return value ? std::atof(value) : -999;
  }
  CPLXMLNode* root;
};

std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
  }
  return text;
}

TEST(MosaicKml, TheLatLonBoxHoldsTheCornersAndGdalOpensTheOverlayByIt) {
  GDALAllRegister();
  const struct {
    const char* what;
    MosaicGrid grid;
    bool acrossAntimeridian;
  } cases[] = {
      {"northern, east of the central meridian", {32, 'N', 600000, 6560000, 0.5, 800, 600}, false},
      {"southern, west of the central meridian", {34, 'S', 250000, 6245000, 1.0, 300, 500}, false},
      {"across the central meridian", {31, 'N', 480000, 5600000, 2.0, 400, 100}, false},
      {"across 180 degrees", {60, 'N', 660000, 6660000, 1.0, 20000, 50}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string kmlPath = dir.File("m.kml");
    COutputFile file;
    ASSERT_TRUE(file.Create(kmlPath));
    ASSERT_EQ(WriteMosaicKml(c.grid, "m", "m.png", file), "");
    ASSERT_TRUE(file.Commit());

    // The corners in degrees: lower left, lower right, upper right, upper left.
    const double east = c.grid.west + c.grid.width * c.grid.resolution;
    const double south = c.grid.north - c.grid.height * c.grid.resolution;
    const double corners[4][2] = {
        {c.grid.west, south}, {east, south}, {east, c.grid.north}, {c.grid.west, c.grid.north}};
    double lon[4], lat[4];
    for (int k = 0; k < 4; ++k) {
      ASSERT_TRUE(GridToGeodetic(c.grid, corners[k][0], corners[k][1], lat[k], lon[k]));
      lon[k] *= kDegreesPerRadian;
      lat[k] *= kDegreesPerRadian;
    }
    // The grid's west corners are its westernmost, also where 180 degrees runs between them and the
    // east corners; the box takes the outermost of each pair.
    const double boxNorth = std::max(lat[2], lat[3]), boxSouth = std::min(lat[0], lat[1]);
    const double boxWest = std::min(lon[0], lon[3]);
    const double boxEast = std::max(lon[1], lon[2]);

    const XmlTree kml(ReadText(kmlPath));
    ASSERT_NE(kml.root, nullptr) << "not well-formed XML";
    EXPECT_NEAR(kml.Number("=kml.GroundOverlay.LatLonBox.north"), boxNorth, 1e-8);
    EXPECT_NEAR(kml.Number("=kml.GroundOverlay.LatLonBox.south"), boxSouth, 1e-8);
    EXPECT_NEAR(kml.Number("=kml.GroundOverlay.LatLonBox.west"), boxWest, 1e-8);
    EXPECT_NEAR(kml.Number("=kml.GroundOverlay.LatLonBox.east"), boxEast, 1e-8);
    EXPECT_EQ(kml.Number("=kml.GroundOverlay.LatLonBox.rotation"), 0);
    EXPECT_NE(CPLGetXMLValue(kml.root, "=kml.GroundOverlay.gx:LatLonQuad.coordinates", nullptr), nullptr);
    if (c.acrossAntimeridian) {
      // West of 180 on one side, east of it on the other: the box's west edge lies east of its east.
      EXPECT_GT(boxWest, 179.0);
      EXPECT_LT(boxEast, -179.0);
      continue;
    }

    // GDAL opens the overlay as a raster of the image's size, georeferenced by the box.
    {
      std::unique_ptr<GDALDataset> mem(GetGDALDriverManager()->GetDriverByName("MEM")->Create(
          "", c.grid.width, c.grid.height, 1, GDT_Byte, nullptr));
      ASSERT_NE(mem, nullptr);
      std::unique_ptr<GDALDataset> png(GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy(
          dir.File("m.png").c_str(), mem.get(), false, nullptr, nullptr, nullptr));
      ASSERT_NE(png, nullptr);
    }
    std::unique_ptr<GDALDataset> overlay(
        GDALDataset::Open(kmlPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_NE(overlay, nullptr) << "GDAL does not open the KML as a ground overlay";
    EXPECT_EQ(overlay->GetRasterXSize(), c.grid.width);
    EXPECT_EQ(overlay->GetRasterYSize(), c.grid.height);
    double transform[6] = {};
    ASSERT_EQ(overlay->GetGeoTransform(transform), CE_None);
    EXPECT_NEAR(transform[0], boxWest, 1e-8);
    EXPECT_NEAR(transform[3], boxNorth, 1e-8);
    EXPECT_NEAR(transform[1], (boxEast - boxWest) / c.grid.width, 1e-10);
    EXPECT_NEAR(transform[5], -(boxNorth - boxSouth) / c.grid.height, 1e-10);
  }
}

}  // namespace
