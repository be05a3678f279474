// File > Export Mosaic...: the export under its progress dialog, to the end or cancelled.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <filesystem>

#include "app/mosaic_export_dialog.h"
#include "scan/import_scan.h"
#include "tests/support/app_test_support.h"
#include "tools/synth_writer.h"

namespace {

class MosaicExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SynthOptions options;
    options.lines = 300;
    options.samples = 200;
    const std::string path = m_dir.File("survey.qsn");
    ASSERT_EQ(WriteSynthNative(path, options), "");
    ImportScan(m_set, path, nullptr);
    ASSERT_EQ(m_set.LineCount(), 300);
  }
  TempDir m_dir;
  CScanSet m_set;
};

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
  CMosaicExportDialog dialog(nullptr);
  dialog.show();
  QCheckBox* automatic = nullptr;
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->text().contains("Automatic")) automatic = box;
  auto* resolution = dialog.findChild<QDoubleSpinBox*>();
  ASSERT_NE(automatic, nullptr);
  ASSERT_NE(resolution, nullptr);
  EXPECT_TRUE(automatic->isChecked());
  EXPECT_FALSE(resolution->isVisible());
  EXPECT_EQ(dialog.Options().mosaic.resolution, 0.0) << "chosen from the recording";
  automatic->click();
  EXPECT_TRUE(resolution->isVisible());
  EXPECT_TRUE(resolution->isEnabled());
  resolution->setValue(0.5);
  EXPECT_EQ(dialog.Options().mosaic.resolution, 0.5);
  automatic->click();
  EXPECT_FALSE(resolution->isVisible());
  EXPECT_EQ(dialog.Options().mosaic.resolution, 0.0);
}

// "1 lines without navigation and 0 without a known altitude were left out." Counts read as numbers
// of lines, and a count of none is not mentioned.
TEST(MosaicExportDialog, TheSummaryCountsTheLinesLeftOut) {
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
    SCOPED_TRACE(c.withoutNav * 100 + c.withoutBottom);
    MosaicExportResult result;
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
      EXPECT_EQ(lines.value(2), c.sentence);
    } else {
      EXPECT_EQ(lines.size(), 2);
    }
  }
}

TEST_F(MosaicExportTest, CancelLeavesNoFileBehind) {
  CMosaicExportRun run(nullptr);
  run.Dialog().cancel();
  const QString tif = QString::fromStdString(m_dir.File("cancelled.tif"));
  const MosaicExportResult result = run.Run(m_set, tif, {});
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("cancelled.tif")));
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("cancelled.tif.partial")));
}

}  // namespace
