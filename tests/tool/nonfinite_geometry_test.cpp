// Recordings whose slant range or sample spacing is infinite, as a damaged or hostile file can hold:
// the summary leaves those lines out and counts them, and the mosaic leaves them out and ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scan/io/scan_file_writer.h"
#include "scan/io/xtf_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"

namespace {

constexpr int kLines = 40;

ScanNavigation Navigation(int i) {
  const double degree = std::acos(-1.0) / 180;
  return {(48.4 + i * 1e-5) * degree, -68.8 * degree, 2.0f, 0.0f};
}

// Every line of a native file shares the header's spacing: here an infinite one.
void WriteNative(const std::string& path) {
  CScanFileWriter writer;
  CScanFileWriter::Header header;
  header.sampleSpacing = std::numeric_limits<float>::infinity();
  header.samplesPerChannel = 64;
  ASSERT_TRUE(writer.Open(path, header));
  const std::vector<uint8_t> samples(64, 90);
  for (int i = 0; i < kLines; ++i)
    ASSERT_TRUE(writer.WriteLine(Navigation(i), samples.data(), samples.data()));
  ASSERT_TRUE(writer.Close()) << writer.Error();
}

// One ping of an XTF file with an infinite slant range; the others are whole, with an altitude.
void WriteXtf(const std::string& path, int damaged) {
  const XtfChannelInfo info{1, 64};
  const XtfChannelInfo infos[2] = {info, info};
  CXtfWriter writer;
  ASSERT_TRUE(writer.Open(path, infos));
  std::vector<uint8_t> samples(64, 20);
  for (size_t j = 10; j < samples.size(); ++j) samples[j] = 140;  // the sea floor from sample 10 on
  for (int i = 0; i < kLines; ++i) {
    const float range = i == damaged ? std::numeric_limits<float>::infinity() : 40.0f;
    const XtfChannelBlock blocks[] = {XtfChannelBlock::Bytes(0, range, samples),
                                      XtfChannelBlock::Bytes(1, range, samples)};
    XtfPingHeader header;
    header.pingNumber = i + 1;
    header.latitude = 48.4 + i * 1e-5;
    header.longitude = -68.8;
    header.altitude = 6.0f;
    ASSERT_TRUE(writer.WritePing(header, blocks));
  }
  ASSERT_TRUE(writer.Close()) << writer.Error();
}

TEST(NonFiniteGeometry, SummaryAndMosaicLeaveTheLinesOutAndSaySo) {
  TempDir dir;
  const std::string xtf = dir.File("one-bad-ping.xtf");
  const std::string native = dir.File("bad-spacing.qsn");
  WriteXtf(xtf, 12);
  WriteNative(native);
  const struct {
    std::string file;
    int leftOut;
    int mosaicStatus;
    std::string mosaicSays;
  } cases[] = {
      {xtf, 1, 0, "1 with an infinite or undefined range or position (left out)"},
      {native, kLines, 1, "no line has a finite sample spacing, position and altitude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ToolRun json = Qztool("info --json " + c.file, dir);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"linesWithoutGeometry\":" + std::to_string(c.leftOut) + "}"), std::string::npos)
        << json.out;
    for (const char* key : {"\"maxSwathWidth\":null", "\"trackLength\":null", "\"min\":null", "\"max\":null"})
      EXPECT_EQ(json.out.find(key), std::string::npos) << json.out;
    const ToolRun text = Qztool("info " + c.file, dir);
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* number : {"inf m", "inf to", "nan"})
      EXPECT_EQ(text.out.find(number), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("left out above:    " + std::to_string(c.leftOut) + " line"), std::string::npos)
        << text.out;
    // `timeout` only stops a run that would never end (status 124), so that the fault fails the test
    // instead of hanging the suite; an answer comes in well under a second.
    const ToolRun mosaic = RunCommand("timeout 300 " + std::string(QZTOOL_PATH) + " mosaic " + c.file +
                                          " -o " + dir.File("m.tif") + " --gray",
                                      dir);
    EXPECT_EQ(mosaic.status, c.mosaicStatus) << mosaic.err;
    EXPECT_NE((mosaic.out + mosaic.err).find(c.mosaicSays), std::string::npos) << mosaic.out << mosaic.err;
  }
}

}  // namespace
