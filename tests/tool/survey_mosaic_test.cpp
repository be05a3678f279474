// qztool mosaic of a whole survey: the same file however it is named and however many threads make it,
// parts made by separate processes join into the whole, and what it cannot do is refused.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"

namespace {

class SurveyMosaicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_survey = m_dir.File("survey");
    ASSERT_EQ(
        Qztool("synth --survey " + m_survey + " --recordings 3 --lines-per-recording 300", m_dir).status, 0);
  }
  std::string Recording(int k) const { return m_survey + "/line0" + std::to_string(k) + ".xtf"; }
  // The full-resolution bands of a GeoTIFF as GDAL reads them, one after the other.
  std::string Pixels(const std::string& tif) {
    const std::string raw = tif + ".raw";
    const ToolRun run = RunCommand("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ " + tif + " " + raw, m_dir);
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadAll(raw);
  }
  TempDir m_dir;
  std::string m_survey;
};

TEST_F(SurveyMosaicTest, TheSameBytesWhicheverWayTheRecordingsAreNamedAndHoweverManyJobs) {
  const struct {
    const char* what;
    std::string inputs;
  } cases[] = {
      {"a folder, one job", m_survey + " --jobs 1"},
      {"the files, two jobs", Recording(1) + " " + Recording(2) + " " + Recording(3) + " --jobs 2"},
      {"the survey file, three jobs", "--survey " + m_survey + "/survey.gpkg --jobs 3"},
      // 8 of the 42 tiles in memory, the others in the scratch file.
      {"two jobs, 8 tiles in memory", m_survey + " --jobs 2 --tile-memory 0.1"},
  };
  std::string first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tif = m_dir.File("m.tif");
    const ToolRun run = Qztool("mosaic " + c.inputs + " -o " + tif + " --resolution 0.5", m_dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("recordings: 3 on one grid"), std::string::npos) << run.out;
    const std::string bytes = ReadAll(tif);
    ASSERT_GT(bytes.size(), 1000u);
    if (first.empty())
      first = bytes;
    else
      EXPECT_TRUE(bytes == first) << "differs from " << cases[0].what;
  }
  // One recording alone is not the survey: the comparison above would catch a mosaic of one line.
  ASSERT_EQ(
      Qztool("mosaic " + Recording(1) + " -o " + m_dir.File("one.tif") + " --resolution 0.5", m_dir).status,
      0);
  EXPECT_FALSE(ReadAll(m_dir.File("one.tif")) == first);
}

TEST_F(SurveyMosaicTest, FourPartsMadeThroughGnuParallelJoinIntoTheWhole) {
  if (std::system("parallel --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  const std::string common = " --resolution 0.25 --overlap mean";
  const ToolRun whole = Qztool("mosaic " + m_survey + " -o " + m_dir.File("whole.tif") + common, m_dir);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const ToolRun parts =
      RunCommand("parallel --halt now,fail=1 " + std::string(QZTOOL_PATH) + " mosaic --survey " + m_survey +
                     "/survey.gpkg --part {}/4 -o " + m_dir.File("part-{}.tif") + common + " ::: 1 2 3 4",
                 m_dir);
  ASSERT_EQ(parts.status, 0) << parts.err;
  const ToolRun merged =
      Qztool("mosaic --merge " + m_dir.File("part-*.tif") + " -o " + m_dir.File("merged.tif"), m_dir);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_NE(merged.out.find("4 parts joined"), std::string::npos) << merged.out;

  const std::string expected = Pixels(m_dir.File("whole.tif"));
  ASSERT_GT(expected.size(), 0u);
  EXPECT_TRUE(Pixels(m_dir.File("merged.tif")) == expected) << "the joined parts differ from the whole";
  // Each part holds a band of the rows only, not the whole grid.
  EXPECT_LT(Pixels(m_dir.File("part-2.tif")).size(), expected.size() / 2);
}

// A part reads only the recordings whose coverage (as the survey keeps it) reaches its rows: with the
// southern recording gone the northern part is still made and the southern one is not; with it back
// the two parts join into the mosaic made from the files alone.
TEST_F(SurveyMosaicTest, APartReadsOnlyTheRecordingsThatReachItsRows) {
  const std::string north = m_dir.File("north.xtf"), south = m_dir.File("south.xtf");
  for (const auto& [path, origin] : {std::pair{north, "57.70,11.74"}, std::pair{south, "57.67,11.74"}}) {
    const ToolRun made =
        Qztool("synth " + path + " --lines 300 --track straight --origin " + std::string(origin), m_dir);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const std::string gpkg = m_dir.File("two.gpkg");
  ASSERT_EQ(Qztool("survey create " + gpkg + " " + north + " " + south, m_dir).status, 0);
  const std::string common = " --resolution 0.5 --overlap newest";
  const ToolRun whole =
      Qztool("mosaic " + north + " " + south + " -o " + m_dir.File("whole.tif") + common, m_dir);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto part = [&](int i) {
    return Qztool("mosaic --survey " + gpkg + " --part " + std::to_string(i) + "/2 -o " +
                      m_dir.File("p-" + std::to_string(i) + ".tif") + common,
                  m_dir);
  };

  const std::string moved = m_dir.File("south.moved");
  std::filesystem::rename(south, moved);
  const ToolRun first = part(1);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("1 of 2 recordings read"), std::string::npos) << first.out;
  EXPECT_NE(part(2).status, 0) << "the southern rows need the southern recording";
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("p-2.tif")));
  std::filesystem::rename(moved, south);
  const ToolRun second = part(2);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("1 of 2 recordings read"), std::string::npos) << second.out;

  const ToolRun merged =
      Qztool("mosaic --merge " + m_dir.File("p-*.tif") + " -o " + m_dir.File("merged.tif"), m_dir);
  ASSERT_EQ(merged.status, 0) << merged.err;
  const std::string expected = Pixels(m_dir.File("whole.tif"));
  ASSERT_GT(expected.size(), 0u);
  EXPECT_TRUE(Pixels(m_dir.File("merged.tif")) == expected) << "the joined parts differ from the whole";
}

TEST_F(SurveyMosaicTest, RefusesWhatItCannotDo) {
  const std::string out = " -o " + m_dir.File("x.tif");
  const struct {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {m_survey + out + " --part 0/4", 2, "--part must be I/N"},
      {m_survey + out + " --part 5/4", 2, "--part must be I/N"},
      {m_survey + out + " --part half", 2, "--part must be I/N"},
      {m_survey + out + " --part 1/2 --kml", 2, "not a part"},
      {m_survey + out + " --part 900/1000 --resolution 1", 1, "too small for 1000 parts"},
      {m_survey + out + " --epsg 4326", 2, "--epsg takes a WGS 84 / UTM zone"},
      {m_survey + out + " --overlap sideways", 2, "--overlap must be nadir, newest or mean"},
      {m_survey + out + " --first 3", 2, "--first and --last choose lines of one recording"},
      {"--merge " + m_survey + "/line01.xtf" + out + " --part 1/2", 2, "no --part"},
      {"--merge " + m_dir.File("missing.tif") + out, 1, "cannot read the part"},
      {"--survey " + m_dir.File("missing.gpkg") + out, 1, "cannot read the survey"},
      {"--epsg 32633" + out, 2, "usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = Qztool("mosaic " + c.args, m_dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("x.tif")));
}

// A survey keeps its recordings open while it works: with a soft limit of open files below their count
// (as a desktop session's 1,024 is below a survey of a thousand lines), qztool raises the limit to the
// system's ceiling and makes the mosaic.
TEST(SurveyMosaicFiles, MoreRecordingsThanTheSoftLimitOfOpenFiles) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 200) GTEST_SKIP() << "the hard limit is too low";
  TempDir dir;
  const std::string survey = dir.File("survey");
  ASSERT_EQ(
      Qztool("synth --survey " + survey + " --recordings 60 --lines-per-recording 20 --samples 100", dir)
          .status,
      0);
  const ToolRun run = RunCommand("ulimit -S -n 40 && " + std::string(QZTOOL_PATH) + " mosaic " + survey +
                                     " -o " + dir.File("m.tif") + " --resolution 1",
                                 dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("recordings: 60 on one grid"), std::string::npos) << run.out;
}

}  // namespace
