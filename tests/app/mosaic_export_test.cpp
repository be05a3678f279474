// File > Export Mosaic...: the export under its progress dialog, to the end or cancelled.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>

#include "app/mosaic_export_dialog.h"
#include "scan/import_scan.h"
#include "tests/support/app_test_support.h"
#include "tools/synth_recording.h"
#include "tools/synth_writer.h"

namespace {

// Each test gets its own scratch folder holding a synthetic native recording of 300 lines of 200
// samples, imported into m_set; the asserts in SetUp stop the test if writing or importing fails.
class MosaicExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SynthOptions options;
    options.lines = 300;
    options.samples = 200;
    const std::string path = m_dir.File("survey.qsn");
    // WriteSynthNative returns an empty string on success, so on failure the assert prints its
    // error text.
    ASSERT_EQ(WriteSynthNative(path, options), "");
    ImportScan(m_set, path, nullptr);
    ASSERT_EQ(m_set.LineCount(), 300);
  }
  // Members are destroyed in reverse order, so m_set goes before the folder it was read from is
  // removed.
  TempDir m_dir;
  CScanSet m_set;
};

// With kml set, one run writes three files sharing the stem of the chosen .tif: the GeoTIFF, a
// .png and a .kml; linesPlaced of 300 means every line of the fixture was drawn.
TEST_F(MosaicExportTest, WritesTheGeoTiffAndTheOverlay) {
  CMosaicExportRun run(nullptr);
  MosaicExportOptions options;
  options.kml = true;
  const QString tif = QString::fromStdString(m_dir.File("survey-mosaic.tif"));
  const MosaicExportResult result = run.Run(m_set, tif, options);
  ASSERT_TRUE(result.error.empty()) << result.error;
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.plan.linesPlaced, 300);
  EXPECT_GT(result.cellsWithData, 0);
  for (const char* name : {"survey-mosaic.tif", "survey-mosaic.png", "survey-mosaic.kml"})
    EXPECT_TRUE(std::filesystem::exists(m_dir.File(name))) << name;
}

// The dialog showed "0.25 m per pixel" (greyed out) while the automatic resolution, worked out from
// the recording, wrote another. A number shows only when it is the one the export uses.
TEST(MosaicExportDialog, ShowsAResolutionOnlyWhenItIsTheOneUsed) {
  // The dialog is shown first because a child's isVisible stays false while its window is hidden,
  // which would make the visibility checks below meaningless.
  CMosaicExportDialog dialog(nullptr);
  dialog.show();
  QCheckBox* automatic = nullptr;
  // The check box is found by its text; if several match, the last one found is used.
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->text().contains("Automatic")) automatic = box;
  auto* resolution = dialog.findChild<QDoubleSpinBox*>();
  ASSERT_NE(automatic, nullptr);
  ASSERT_NE(resolution, nullptr);
  EXPECT_TRUE(automatic->isChecked());
  EXPECT_FALSE(resolution->isVisible());
  // A resolution of 0 in the options stands for the automatic choice.
  EXPECT_EQ(dialog.Options().mosaic.resolution, 0.0) << "chosen from the recording";
  automatic->click();
  EXPECT_TRUE(resolution->isVisible());
  EXPECT_TRUE(resolution->isEnabled());
  resolution->setValue(0.5);
  EXPECT_EQ(dialog.Options().mosaic.resolution, 0.5);
  // Turning automatic back on hides the spin box and reports 0 again, even though the box still
  // holds 0.5.
  automatic->click();
  EXPECT_FALSE(resolution->isVisible());
  EXPECT_EQ(dialog.Options().mosaic.resolution, 0.0);
}

// "1 lines without navigation and 0 without a known altitude were left out." Counts read as numbers
// of lines, and a count of none is not mentioned.
TEST(MosaicExportDialog, TheSummaryCountsTheLinesLeftOut) {
  // Each case gives the two counts and the summary's expected third line, or nullptr when no third
  // line should appear.
  struct Case {
    int withoutNav, withoutBottom;
    const char* sentence;  // the summary's line about them, or none
  } cases[] = {
      {0, 0, nullptr},
      {1, 0, "1 line without navigation was left out."},
      {0, 1, "1 line without a known altitude was left out."},
      {2, 1, "2 lines without navigation and 1 line without a known altitude were left out."},
      {0, 40, "40 lines without a known altitude were left out."},
  };
  for (const Case& c : cases) {
    // The counts are packed into one number for the trace, for example 2 and 1 give 201, so a
    // failing case can be told apart.
    SCOPED_TRACE(c.withoutNav * 100 + c.withoutBottom);
    MosaicExportResult result;
    // Only the grid fields the second line reads are set; zone 32 north gives EPSG code 32600 + 32
    // = 32632.
    result.plan.grid.zone = 32;
    result.plan.grid.resolution = 0.5;
    result.plan.grid.width = 100;
    result.plan.grid.height = 50;
    result.plan.linesWithoutNav = c.withoutNav;
    result.plan.linesWithoutBottom = c.withoutBottom;
    const QStringList lines = MosaicExportSummary("m.tif", result).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "m.tif");
    EXPECT_EQ(lines[1], "100 x 50 pixels of 0.5 m, WGS 84 / UTM zone 32N (EPSG:32632).");
    if (c.sentence) {
      // value(2) yields an empty string rather than failing when the summary has only two lines.
      EXPECT_EQ(lines.value(2), c.sentence);
    } else {
      EXPECT_EQ(lines.size(), 2);
    }
  }
}

TEST_F(MosaicExportTest, CancelLeavesNoFileBehind) {
  CMosaicExportRun run(nullptr);
  // Cancelling before Run makes the run find its progress dialog already cancelled.
  run.Dialog().cancel();
  const QString tif = QString::fromStdString(m_dir.File("cancelled.tif"));
  const MosaicExportResult result = run.Run(m_set, tif, {});
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("cancelled.tif")));
  // Neither the target nor a file with .partial appended to its name may remain.
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("cancelled.tif.partial")));
}

// Two recordings of parallel lines, both open in the viewer.
class MosaicExportOpenRecordingsTest : public ::testing::Test {
 protected:
  // Two straight tracks, the second shifted 80 across the track, written as first.qsn and
  // second.qsn.
  void SetUp() override {
    for (const double offset : {0.0, 80.0}) {
      SynthOptions options;
      options.lines = 300;
      options.samples = 200;
      options.track = TRACK_STRAIGHT;
      options.acrossOffset = offset;
      const std::string path = m_dir.File(offset == 0 ? "first.qsn" : "second.qsn");
      ASSERT_EQ(WriteSynthNative(path, options), "");
      // Each set is held by unique_ptr so its address stays fixed as the vector grows, keeping the
      // raw pointers in m_open valid.
      m_sets.push_back(std::make_unique<CScanSet>());
      ImportScan(*m_sets.back(), path, nullptr);
      ASSERT_EQ(m_sets.back()->LineCount(), 300);
      m_open.emplace_back(m_sets.back().get(), QString::fromStdString(path));
    }
  }
  // Returns the folder's file names sorted, so two listings can be compared with ==.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDir m_dir;
  std::vector<std::unique_ptr<CScanSet>> m_sets;
  std::vector<std::pair<CScanSet*, QString>> m_open;
};

// What a GeoTIFF written by the export holds, as GDAL reads it.
struct WrittenMosaic {
  bool opened = false;
  int width = 0, height = 0, bands = 0, epsg = 0;
  // GDAL's geotransform: [0] and [3] are the x and y of the top-left corner, [1] the pixel width
  // and [5] the pixel height, negative for a north-up image.
  double transform[6] = {};
  std::string sources;
  std::unique_ptr<OGRCoordinateTransformation> fromWgs84;
  // Whether any pixel within `radius` of the point (degrees) holds data.
  bool HasDataNear(GDALDataset& file, double latitude, double longitude, int radius) const {
    // Longitude goes in as x because both references use the traditional GIS axis order.
    double x = longitude, y = latitude;
    if (!fromWgs84->Transform(1, &x, &y)) return false;
    // For example, with an origin x of 500000 and 0.5 m pixels, x = 500010.3 gives column
    // floor(20.6) = 20.
    const int column = static_cast<int>(std::floor((x - transform[0]) / transform[1]));
    const int row = static_cast<int>(std::floor((y - transform[3]) / transform[5]));
    // The window is clamped to the raster, so a point far outside runs no iterations and the
    // method returns false.
    for (int r = std::max(0, row - radius); r <= std::min(height - 1, row + radius); ++r)
      for (int c = std::max(0, column - radius); c <= std::min(width - 1, column + radius); ++c) {
        uint8_t alpha = 0;
        // GDAL numbers bands from 1, so the last band is read and taken as the alpha; any nonzero
        // pixel counts as data.
        if (file.GetRasterBand(bands)->RasterIO(GF_Read, c, r, 1, 1, &alpha, 1, 1, GDT_Byte, 0, 0) ==
                CE_None &&
            alpha > 0)
          return true;
      }
    return false;
  }
};

// "All open recordings" draws both on one grid, at the resolution the dialog showed: every ping of
// both lies on data in the file GDAL reads, and the file names them both.
TEST_F(MosaicExportOpenRecordingsTest, AllOpenRecordingsMakeOneMosaicAtTheResolutionShown) {
  struct Case {
    bool automatic;
    double resolution;  // asked for when not automatic
  } cases[] = {{true, 0}, {false, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.automatic ? "automatic" : "0.5 m");
    const QString tif = QString::fromStdString(m_dir.File(c.automatic ? "auto.tif" : "fixed.tif"));
    QString planned, summary;
    // Guards against answering twice when the handler is reentered.
    bool answering = false;  // the plan's progress keeps events flowing, which may call the handler again
    HandleNextModal<CMosaicExportDialog>([&](CMosaicExportDialog* dialog) {
      if (answering) return;
      answering = true;
      // Every combo box that offers "All open recordings" is switched to it.
      for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
        const int all = box->findText(QStringLiteral("All open recordings"));
        if (all >= 0) box->setCurrentIndex(all);
      }
      if (!c.automatic) {
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
          if (box->text().contains("Automatic")) box->setChecked(false);
        dialog->findChild<QDoubleSpinBox*>()->setValue(c.resolution);
      }
      // The plan text is read before accepting, while the dialog still shows it.
      planned = dialog->PlannedText();
      dialog->accept();
    });
    // The file dialog and the summary box are modal, so their answers are queued before the call
    // that opens them.
    AnswerNextFileDialog(tif);
    AnswerNextMessageBox(QMessageBox::Ok, &summary);
    // The first recording is the current one, and m_open lists both as open.
    ExportMosaicInteractively(nullptr, *m_sets[0], m_open[0].second, m_open, nullptr);
    ASSERT_TRUE(summary.startsWith(tif)) << summary.toStdString();

    // "Resolution: 0.50 m (automatic)": the figure shown is the one written.
    const QRegularExpressionMatch shown =
        QRegularExpression(QStringLiteral("^Resolution: ([0-9.]+) m")).match(planned);
    ASSERT_TRUE(shown.hasMatch()) << planned.toStdString();
    // The plan says "(automatic" exactly when automatic resolution was left on.
    EXPECT_EQ(planned.contains(QStringLiteral("(automatic")), c.automatic);
    // Registers GDAL's drivers, which Open needs to recognise the GeoTIFF.
    GDALAllRegister();
    GDALDatasetUniquePtr file(
        GDALDataset::Open(tif.toStdString().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_NE(file, nullptr);
    WrittenMosaic written;
    written.width = file->GetRasterXSize();
    written.height = file->GetRasterYSize();
    written.bands = file->GetRasterCount();
    ASSERT_EQ(file->GetGeoTransform(written.transform), CE_None);
    // The pixel width in the file must match the figure the dialog showed.
    EXPECT_NEAR(written.transform[1], shown.captured(1).toDouble(), 1e-9);
    if (!c.automatic) {
      EXPECT_EQ(written.transform[1], c.resolution);
    }
    const char* sources = file->GetMetadataItem("QZ_SOURCES");
    ASSERT_NE(sources, nullptr);
    // The metadata names both sources by file name, separated by "; ".
    EXPECT_STREQ(sources, "first.qsn; second.qsn");
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference utm(*file->GetSpatialRef());
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // reset takes ownership of the transformation GDAL creates.
    written.fromWgs84.reset(OGRCreateCoordinateTransformation(&wgs84, &utm));
    ASSERT_NE(written.fromWgs84, nullptr);
    for (size_t k = 0; k < m_sets.size(); ++k)
      for (const int i : {0, 150, 299}) {
        const auto& nav = m_sets[k]->Line(i)->m_nav;
        // The navigation is stored in radians and converted here to degrees.
        EXPECT_TRUE(written.HasDataNear(*file, nav.latitude * 180 / std::numbers::pi,
                                        nav.longitude * 180 / std::numbers::pi, 2))
            << "recording " << k << ", line " << i;
      }
  }
}

// The progress counts the lines drawn and the tiles written, and ends with all of them.
TEST_F(MosaicExportOpenRecordingsTest, TheProgressCountsLinesAndTiles) {
  CMosaicExportRun run(nullptr);
  std::vector<MosaicSource> sources(2);
  for (size_t k = 0; k < 2; ++k) sources[k].set = m_sets[k].get();
  const MosaicExportResult result = run.Run(sources, QString::fromStdString(m_dir.File("both.tif")), {});
  ASSERT_EQ(result.error, "");
  const MosaicGrid& grid = result.plan.grid;
  // Tiles are 512 pixels square, with rounding up on each axis: a 1000 x 600 grid gives 2 x 2 = 4
  // tiles.
  const int tiles = (grid.width + 511) / 512 * ((grid.height + 511) / 512);
  // 600 lines is 300 from each of the two recordings.
  EXPECT_EQ(run.Dialog().labelText(),
            QStringLiteral("Lines 600 of 600 drawn, tiles %1 of %1 written").arg(tiles));
}

// Cancel while several recordings are exported leaves no file, as it does for one.
TEST_F(MosaicExportOpenRecordingsTest, CancelLeavesNoFileBehind) {
  // The folder listing before the run; an unchanged listing afterwards shows that no .tif, .png,
  // .kml or partial file was left behind.
  const std::vector<std::string> before = Files();
  CMosaicExportRun run(nullptr);
  run.Dialog().cancel();
  std::vector<MosaicSource> sources(2);
  for (size_t k = 0; k < 2; ++k) sources[k].set = m_sets[k].get();
  MosaicExportOptions options;
  options.kml = true;
  const MosaicExportResult result = run.Run(sources, QString::fromStdString(m_dir.File("both.tif")), options);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(Files(), before);
}

}  // namespace
