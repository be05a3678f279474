// End to end: a synthesised survey exported as GeoTIFF, read back through listgeo (the georeferencing)
// and libtiff (the pixels); its targets must lie where the synthesiser put them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <vector>

#include "base/version.h"
#include "geo/utm.h"
#include "mosaic/mosaic_export.h"
#include "scan/import_scan.h"
#include "tests/support/temp_dir.h"
#include "tools/synth_recording.h"
#include "tools/synth_writer.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

std::string Run(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// The georeferencing as listgeo reports it.
struct GeoRef {
  int epsg = 0;
  double west = 0, north = 0, scaleX = 0, scaleY = 0;
  bool pixelIsArea = false;
};

// The first n whitespace-separated words after marker, each made only of the characters in allowed;
// empty when the marker is missing or a word does not qualify. Plain parsing: std::regex here trips a
// false -Wmaybe-uninitialized inside libstdc++ in the sanitizer build.
std::vector<std::string> WordsAfter(const std::string& text, const std::string& marker, size_t n,
                                    const char* allowed) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return {};
  std::istringstream in(text.substr(at + marker.size()));
  std::vector<std::string> words;
  std::string word;
  while (words.size() < n && in >> word) {
    if (word.find_first_not_of(allowed) != std::string::npos) return {};
    words.push_back(word);
  }
  if (words.size() < n) return {};
  return words;
}

GeoRef ListGeo(const std::string& path) {
  const std::string text = Run("listgeo " + path);
  GeoRef g;
  constexpr const char* kNumber = "-0123456789.";
  const auto tie = WordsAfter(text, "ModelTiepointTag (2,3):", 5, kNumber);
  if (!tie.empty() && tie[0] == "0" && tie[1] == "0" && tie[2] == "0") {
    g.west = std::stod(tie[3]);
    g.north = std::stod(tie[4]);
  }
  const auto scale = WordsAfter(text, "ModelPixelScaleTag (1,3):", 2, "0123456789.");
  if (!scale.empty()) {
    g.scaleX = std::stod(scale[0]);
    g.scaleY = std::stod(scale[1]);
  }
  // "PCS = <digits> (WGS 84 / UTM zone ...", the first such line.
  const std::string pcs = "PCS = ", utm = " (WGS 84 / UTM zone";
  for (size_t at = text.find(pcs); at != std::string::npos && g.epsg == 0; at = text.find(pcs, at + 1)) {
    const size_t digits = at + pcs.size();
    const size_t end = text.find_first_not_of("0123456789", digits);
    if (end != std::string::npos && end > digits && text.compare(end, utm.size(), utm) == 0)
      g.epsg = std::stoi(text.substr(digits, end - digits));
  }
  g.pixelIsArea = text.find("RasterPixelIsArea") != std::string::npos;
  return g;
}

// Grey and alpha of every pixel, and the program the file names as its writer, read with libtiff.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> gray, alpha;
  std::string software;
};

Pixels ReadGrayAlpha(const std::string& path) {
  Pixels p;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return p;
  uint32_t w = 0, h = 0;
  uint16_t spp = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  if (const char* software = nullptr; TIFFGetField(tif, TIFFTAG_SOFTWARE, &software) == 1 && software)
    p.software = software;
  // Tile by tile: the mosaic is a tiled file, grey and alpha interleaved.
  uint32_t tileWidth = 0, tileHeight = 0;
  if (spp == 2 && TIFFIsTiled(tif) && TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) == 1 &&
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) == 1) {
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    p.gray.assign(size_t{w} * h, 0);
    p.alpha.assign(size_t{w} * h, 0);
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    for (uint32_t ty = 0; ty < h; ty += tileHeight)
      for (uint32_t tx = 0; tx < w; tx += tileWidth) {
        if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) {
          TIFFClose(tif);
          return {};
        }
        for (uint32_t y = ty; y < std::min(h, ty + tileHeight); ++y)
          for (uint32_t x = tx; x < std::min(w, tx + tileWidth); ++x) {
            const size_t from = 2 * (size_t{y - ty} * tileWidth + (x - tx));
            p.gray[size_t{y} * w + x] = tile[from];
            p.alpha[size_t{y} * w + x] = tile[from + 1];
          }
      }
  }
  TIFFClose(tif);
  return p;
}

struct TrackCase {
  const char* name;
  SynthTrack track;
  double latitude, longitude;
};

class GeoTiffTargets : public ::testing::TestWithParam<TrackCase> {};

TEST_P(GeoTiffTargets, LandWithinTwoPixelsOfTheirTruePosition) {
  const TrackCase& c = GetParam();
  TempDir dir;
  SynthOptions options;
  options.lines = 1800;
  options.samples = 600;
  options.track = c.track;
  options.originLatitude = c.latitude;
  options.originLongitude = c.longitude;
  const std::string xtf = dir.File("survey.xtf");
  ASSERT_EQ(WriteSynthXtf(xtf, options), "");
  CScanSet set;
  ImportScan(set, xtf, nullptr);
  MosaicExportOptions exportOptions;
  exportOptions.mosaic.resolution = 0.2;
  const std::string tif = dir.File("survey.tif");
  const MosaicExportResult result = ExportMosaic(set, tif, exportOptions);
  ASSERT_TRUE(result.error.empty()) << result.error;

  const GeoRef geo = ListGeo(tif);
  ASSERT_EQ(geo.epsg, result.plan.grid.Epsg());
  ASSERT_TRUE(geo.pixelIsArea);
  ASSERT_EQ(geo.scaleX, 0.2);
  ASSERT_EQ(geo.scaleY, 0.2);
  const Pixels pixels = ReadGrayAlpha(tif);
  ASSERT_GT(pixels.width, 0);
  EXPECT_EQ(pixels.software, kProductName);
  const int zone = geo.epsg % 100;
  const double meridian = (zone >= 31 ? 6 * zone - 183 : 6 * zone + 177) * kDeg;
  TransverseMercatorState tm;
  ASSERT_EQ(SetTransverseMercatorParameters(tm, 6378137.0, 1 / 298.257223563, 0, meridian, 500000,
                                            geo.epsg > 32700 ? 1e7 : 0, 0.9996),
            0);

  // Replay the synthesiser's track to each target's ping and step across to the footprint's centre.
  CSynthRecording synth(options);
  SynthPing ping;
  int checked = 0;
  std::vector<CSynthRecording::Target> targets = synth.Targets();
  std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  int i = 0;
  for (const CSynthRecording::Target& t : targets) {
    for (; i <= t.line; ++i) synth.MakePing(i, ping);
    const double ground = (t.range + t.width / 2) * (t.side == 0 ? -1 : 1);
    const double beam = (ping.headingDegrees + 90) * kDeg;
    const double lat = ping.latitude * kDeg + std::cos(beam) * ground / 6371000.0;
    const double lon =
        ping.longitude * kDeg + std::sin(beam) * ground / 6371000.0 / std::cos(ping.latitude * kDeg);
    double e = 0, n = 0;
    ASSERT_EQ(ConvertGeodeticToTransverseMercator(tm, lat, lon, e, n) & 3, 0);
    const double x = (e - geo.west) / geo.scaleX, y = (geo.north - n) / geo.scaleY;
    // The footprint is the brightest thing around: the centroid of its bright pixels, which must be
    // about as many as the footprint covers (so that the centroid is the target's, not the floor's).
    const int radius = static_cast<int>((std::max(t.length, t.width) / 2 + 1) / 0.2);
    double sx = 0, sy = 0;
    int count = 0;
    for (int py = static_cast<int>(y) - radius; py <= static_cast<int>(y) + radius; ++py)
      for (int px = static_cast<int>(x) - radius; px <= static_cast<int>(x) + radius; ++px) {
        if (px < 0 || py < 0 || px >= pixels.width || py >= pixels.height) continue;
        const size_t k =
            static_cast<size_t>(py) * static_cast<size_t>(pixels.width) + static_cast<size_t>(px);
        if (pixels.alpha[k] == 255 && pixels.gray[k] >= 200 &&
            std::hypot(px + 0.5 - x, py + 0.5 - y) <= radius) {
          sx += px + 0.5;
          sy += py + 0.5;
          ++count;
        }
      }
    const double area = std::numbers::pi / 4 * t.length * t.width / (0.2 * 0.2);
    ASSERT_GT(count, area * 0.5) << "no target near line " << t.line;
    EXPECT_LT(count, area * 1.5) << "target of line " << t.line << " drowned in bright floor";
    EXPECT_LE(std::hypot(sx / count - x, sy / count - y), 2.0)
        << "target of line " << t.line << " side " << t.side << " at " << sx / count << "," << sy / count
        << ", expected " << x << "," << y;
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

INSTANTIATE_TEST_SUITE_P(Tracks, GeoTiffTargets,
                         ::testing::Values(TrackCase{"Straight", TRACK_STRAIGHT, 57.6932, 11.7361},
                                           TrackCase{"Turn", TRACK_TURN, 57.6932, 11.7361},
                                           TrackCase{"SouthernHemisphere", TRACK_MEANDER, -33.9, 18.4}),
                         [](const auto& info) { return std::string(info.param.name); });

// GDAL's own check of the layout, and GDAL's reading of the file against libtiff's: the same pixels,
// transparent exactly where the mosaic holds no data, overviews inside, georeferencing and metadata.
TEST(MosaicExport, TheGeoTiffIsACloudOptimizedGeoTiffGdalValidates) {
  const std::string validator =
      "/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_cloud_optimized_geotiff.py";
  if (!std::ifstream(validator).good()) GTEST_SKIP() << "python3-gdal's COG validator is not installed";
  TempDir dir;
  SynthOptions options;
  options.lines = 1200;
  options.samples = 600;
  options.track = TRACK_TURN;
  const std::string xtf = dir.File("survey.xtf");
  ASSERT_EQ(WriteSynthXtf(xtf, options), "");
  CScanSet set;
  ImportScan(set, xtf, nullptr);
  MosaicExportOptions exportOptions;
  exportOptions.mosaic.resolution = 0.25;
  exportOptions.sourceNames = {"survey.xtf"};
  const std::string tif = dir.File("survey.tif");
  const MosaicExportResult result = ExportMosaic(set, tif, exportOptions);
  ASSERT_TRUE(result.error.empty()) << result.error;
  const MosaicGrid& grid = result.plan.grid;
  ASSERT_GT(std::max(grid.width, grid.height), 1024) << "too small a mosaic to need overviews";

  const std::string verdict = ::Run("/usr/bin/python3 " + validator + " " + tif + "; echo exit=$?");
  EXPECT_NE(verdict.find("is a valid cloud optimized GeoTIFF"), std::string::npos) << verdict;
  EXPECT_NE(verdict.find("exit=0"), std::string::npos) << verdict;

  const std::string info = ::Run("gdalinfo -json " + tif);
  std::string compact;
  for (char ch : info)
    if (ch != ' ' && ch != '\n') compact += ch;
  const std::vector<std::string> transform = WordsAfter(
      [&] {
        std::string t = compact;
        std::replace(t.begin(), t.end(), ',', ' ');
        return t;
      }(),
      "\"geoTransform\":[", 6, "-0123456789.]");
  ASSERT_EQ(transform.size(), 6u) << info;
  const double expected[6] = {grid.west, grid.resolution, 0, grid.north, 0, -grid.resolution};
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(std::stod(transform[k]), expected[k], 1e-6) << "term " << k;
  EXPECT_NE(compact.find("ID[\\\"EPSG\\\"," + std::to_string(grid.Epsg()) + "]]"), std::string::npos) << info;
  EXPECT_NE(compact.find("\"LAYOUT\":\"COG\""), std::string::npos);
  EXPECT_NE(compact.find("\"COMPRESSION\":\"DEFLATE\""), std::string::npos);
  EXPECT_NE(compact.find("\"PREDICTOR\":\"2\""), std::string::npos);
  EXPECT_NE(compact.find("\"colorInterpretation\":\"Alpha\""), std::string::npos);
  EXPECT_NE(compact.find("\"overviews\":[{"), std::string::npos) << "no overviews";
  EXPECT_NE(compact.find("\"QZ_SOURCES\":\"survey.xtf\""), std::string::npos);
  EXPECT_NE(compact.find("\"QZ_RESOLUTION_M\":\"0.25\""), std::string::npos);
  EXPECT_NE(compact.find("\"QZ_ALTITUDE\":\"bottomtracked"), std::string::npos);

  // The full-resolution pixels as GDAL reads them, against libtiff's reading.
  const std::string raw = dir.File("pixels.raw");
  ::Run("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ " + tif + " " + raw);
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t count = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.height);
  ASSERT_EQ(bytes.size(), 2 * count) << "band-sequential grey and alpha";
  const Pixels pixels = ReadGrayAlpha(tif);
  ASSERT_EQ(pixels.alpha.size(), count);
  int64_t opaque = 0, differ = 0;
  for (size_t k = 0; k < count; ++k) {
    const auto gray = static_cast<uint8_t>(bytes[k]), alpha = static_cast<uint8_t>(bytes[count + k]);
    differ += gray != pixels.gray[k] || alpha != pixels.alpha[k];
    opaque += alpha == 255;
    ASSERT_TRUE(alpha == 0 || alpha == 255) << "pixel " << k;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(opaque, result.cellsWithData);
  EXPECT_LT(opaque, static_cast<int64_t>(count)) << "a turning track leaves empty cells in its box";

  // The overviews at a half and a quarter of the resolution: each pixel the rounded mean of the cells
  // with data beneath it (not a mean of means), transparent only where none has data.
  for (int level : {0, 1}) {
    SCOPED_TRACE("overview " + std::to_string(level));
    const int factor = 2 << level;
    const int w = (grid.width + factor - 1) / factor, h = (grid.height + factor - 1) / factor;
    const std::string ovr = dir.File("overview.raw");
    ::Run("gdal_translate -q -ovr " + std::to_string(level) + " -of ENVI -co INTERLEAVE=BSQ " + tif + " " +
          ovr);
    std::ifstream ovrIn(ovr, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(ovrIn)), std::istreambuf_iterator<char>());
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    ASSERT_EQ(got.size(), 2 * n);
    int64_t wrong = 0, withData = 0;
    for (int oy = 0; oy < h; ++oy)
      for (int ox = 0; ox < w; ++ox) {
        unsigned sum = 0, cells = 0;
        for (int y = oy * factor; y < std::min(grid.height, (oy + 1) * factor); ++y)
          for (int x = ox * factor; x < std::min(grid.width, (ox + 1) * factor); ++x) {
            const size_t k =
                static_cast<size_t>(y) * static_cast<size_t>(grid.width) + static_cast<size_t>(x);
            if (static_cast<uint8_t>(bytes[count + k]) == 0) continue;
            sum += static_cast<uint8_t>(bytes[k]);
            ++cells;
          }
        const size_t o = static_cast<size_t>(oy) * static_cast<size_t>(w) + static_cast<size_t>(ox);
        const auto gray = static_cast<uint8_t>(got[o]), alpha = static_cast<uint8_t>(got[n + o]);
        withData += cells > 0;
        wrong += cells > 0 ? alpha != 255 || gray != (sum + cells / 2) / cells : alpha != 0;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(withData, 0);
  }
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QZ_UNDER_ASAN 1
#endif

#ifndef QZ_UNDER_ASAN
namespace {

// Address space in use now, in bytes.
uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs in the death test's child: leaves the export 48 MiB more address space than is in use, and
// exits 0 when it ends with the out-of-memory message (printed for the parent to match).
[[noreturn]] void ExportWithLittleMemoryLeft(CScanSet& set, const std::string& tif,
                                             const MosaicExportOptions& options) {
  const rlim_t limit = AddressSpaceInUse() + (rlim_t{48} << 20);
  const rlimit bound{limit, limit};
  ::setrlimit(RLIMIT_AS, &bound);
  const MosaicExportResult result = ExportMosaic(set, tif, options);
  std::fprintf(stderr, "%s\n", result.error.c_str());
  std::exit(result.error.find("not enough memory") == 0 ? 0 : 1);
}

}  // namespace
#endif

// The raster grows while it is drawn; running out of memory there must end the export with a message.
TEST(MosaicExport, RunningOutOfMemoryIsAnErrorNotACrash) {
#ifdef QZ_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves its shadow memory beyond any address-space limit";
#else
  TempDir dir;
  SynthOptions options;
  options.lines = 1800;
  options.samples = 600;
  const std::string xtf = dir.File("survey.xtf");
  ASSERT_EQ(WriteSynthXtf(xtf, options), "");
  CScanSet set;
  ImportScan(set, xtf, nullptr);
  MosaicExportOptions exportOptions;
  exportOptions.mosaic.resolution = 0.05;
  const std::string tif = dir.File("survey.tif");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExportWithLittleMemoryLeft(set, tif, exportOptions), ::testing::ExitedWithCode(0),
              "not enough memory for the mosaic");
  EXPECT_FALSE(std::ifstream(tif).good());
#endif
}

// Cancelling leaves nothing behind whenever it comes: while the bottom is tracked, while the lines are
// drawn, or while the files are written (GDAL's scratch files, the PNG and the KML included). The
// progress counts each stage's own work: lines tracked and drawn of both recordings, tiles written.
TEST(MosaicExport, CancellingAtAnyStageLeavesNoFile) {
  TempDir dir;
  std::vector<std::unique_ptr<CScanSet>> sets;
  std::vector<MosaicSource> sources;
  for (const double offset : {0.0, 60.0}) {
    SynthOptions options;
    options.lines = 400;
    options.samples = 300;
    options.track = TRACK_STRAIGHT;
    options.acrossOffset = offset;
    const std::string xtf = dir.File(offset == 0 ? "a.xtf" : "b.xtf");
    ASSERT_EQ(WriteSynthXtf(xtf, options), "");
    sets.push_back(std::make_unique<CScanSet>());
    ImportScan(*sets.back(), xtf, nullptr);
    MosaicSource source;
    source.set = sets.back().get();
    sources.push_back(source);
  }
  const auto filesInDir = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = filesInDir();
  MosaicExportOptions options;
  options.kml = true;
  options.jobs = 2;
  for (const auto stage :
       {MosaicExportProgress::kTracking, MosaicExportProgress::kDrawing, MosaicExportProgress::kWriting}) {
    SCOPED_TRACE(stage);
    int64_t lines = 0, linesDone = 0, tiles = 0;
    const MosaicExportResult result = ExportSurveyMosaic(
        sources, dir.File("survey.tif"), options, MosaicExportProgressFn([&](const MosaicExportProgress& p) {
          lines = p.lines;
          linesDone = p.linesDone;
          tiles = p.tiles;
          return p.stage != stage;
        }));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(filesInDir(), before);
    if (stage != MosaicExportProgress::kWriting) {
      EXPECT_EQ(lines, 800);
      EXPECT_LE(linesDone, lines);
    } else {
      EXPECT_GT(tiles, 0);
    }
  }
  // Not cancelled, it ends with every line drawn and every tile written.
  MosaicExportProgress last;
  int64_t linesDrawn = 0;
  const MosaicExportResult result = ExportSurveyMosaic(
      sources, dir.File("survey.tif"), options, MosaicExportProgressFn([&](const MosaicExportProgress& p) {
        if (p.stage == MosaicExportProgress::kDrawing) linesDrawn = p.linesDone;
        last = p;
        return true;
      }));
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(linesDrawn, 800);
  EXPECT_EQ(last.stage, MosaicExportProgress::kWriting);
  EXPECT_EQ(last.fraction, 1.0);
  const int64_t across = (result.plan.grid.width + 511) / 512, down = (result.plan.grid.height + 511) / 512;
  EXPECT_EQ(last.tiles, across * down);
  EXPECT_EQ(last.tilesDone, last.tiles);
  for (const char* name : {"survey.tif", "survey.png", "survey.kml"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
}
