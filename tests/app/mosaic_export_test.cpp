// File > Export Mosaic...: the export under its progress dialog, to the end or cancelled.
#include <gtest/gtest.h>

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
