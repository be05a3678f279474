// The display controls as qztool applies them: neutral values draw every output exactly as no option
// does, the normalisation flattens a known across-track fall-off, and the hidden water column ends at
// the tracked first return.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"

namespace {

struct Pgm {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

Pgm ReadPgm(const std::string& path) {
  std::istringstream in(ReadAll(path));
  Pgm image;
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  in.get();
  image.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
  return image;
}

std::vector<int> Numbers(const std::string& text) {
  std::vector<int> values;
  std::istringstream in(text);
  for (int v; in >> v;) values.push_back(v);
  return values;
}

double Number(const std::string& json, const std::string& name) {
  std::smatch m;
  const std::regex re("\"" + name + "\":(-?[0-9.eE+-]+)");
  return std::regex_search(json, m, re) ? std::stod(m[1].str()) : std::nan("");
}

class DisplayControlsTest : public ::testing::Test {
 protected:
  TempDir m_dir;
};

// Every drawing command, once with the controls at their neutral values and once with a change that
// must show: the neutral run is byte for byte the run without options, and the changed one is not (so
// the options reach the drawing at all).
TEST_F(DisplayControlsTest, NeutralControlsDrawEveryOutputAsWithoutThem) {
  const std::string xtf = m_dir.File("survey.xtf");
  ASSERT_EQ(Qztool("synth " + xtf + " --lines 120 --samples 200 --bits 16 --seed 5", m_dir).status, 0);
  struct Case {
    const char* name;
    std::string command;  // {OUT} is replaced by the output path
    const char* extension;
  };
  const std::vector<Case> cases = {
      {"render", "render " + xtf + " -o {OUT} --size 300x200", "png"},
      {"strip", "strip " + xtf + " -o {OUT} --first 3 --last 90", "pgm"},
      {"row", "row " + xtf + " 40 > {OUT}", "txt"},
      {"zoom", "zoom " + xtf + " 50 -30 --size 200x150 -o {OUT}", "png"},
      {"print", "print " + xtf + " -o {OUT} --dpi 200", "pdf"},
      {"mosaic", "mosaic " + xtf + " -o {OUT} --resolution 0.5", "tif"},
  };
  // The synthetic water column draws as 0 already, so hiding it shows nowhere here: its own test below
  // brightens the row to see it go.
  const std::vector<std::string> changes = {"--brightness 30", "--contrast -40", "--gamma 2", "--normalise"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](const std::string& name, const std::string& options) {
      const std::string out = m_dir.File(std::string(c.name) + "-" + name + "." + c.extension);
      std::string command = std::regex_replace(c.command, std::regex("\\{OUT\\}"), out);
      const size_t redirect = command.find(" > ");
      command.insert(redirect == std::string::npos ? command.size() : redirect, " " + options);
      const ToolRun result =
          RunCommand("SOURCE_DATE_EPOCH=0 " + std::string(QZTOOL_PATH) + " " + command, m_dir);
      EXPECT_EQ(result.status, 0) << command << ": " << result.err;
      // A page carries the second it was made; everything else must match.
      return std::regex_replace(ReadAll(out), std::regex("/CreationDate \\(D:[0-9]+Z\\)"),
                                "/CreationDate ()");
    };
    const std::string plain = run("plain", "");
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(run("neutral", "--brightness 0 --contrast 0 --gamma 1") == plain);
    for (size_t k = 0; k < changes.size(); ++k)
      EXPECT_FALSE(run("changed" + std::to_string(k), changes[k]) == plain) << changes[k];
  }
}

// The spread of the column means of the sea floor (the columns beyond the highest altitude), over
// their mean: the banding a fall-off leaves across the track.
double ColumnSpread(const Pgm& image, int firstColumnFromTrack) {
  const int half = image.width / 2;
  std::vector<double> means;
  for (int x = 0; x < image.width; ++x) {
    if (std::abs(x - half) < firstColumnFromTrack) continue;
    double sum = 0;
    for (int y = 0; y < image.height; ++y) sum += image.pixels[static_cast<size_t>(y) * image.width + x];
    means.push_back(sum / image.height);
  }
  const double mean = std::accumulate(means.begin(), means.end(), 0.0) / static_cast<double>(means.size());
  double squares = 0;
  for (double m : means) squares += (m - mean) * (m - mean);
  return std::sqrt(squares / static_cast<double>(means.size())) / mean;
}

TEST_F(DisplayControlsTest, NormalisationFlattensAKnownFallOff) {
  const std::string qsn = m_dir.File("falloff.qsn");
  ASSERT_EQ(
      Qztool("synth " + qsn + " --lines 600 --samples 300 --seed 9 --track straight --falloff 30", m_dir)
          .status,
      0);
  // The synthesised floor dims towards the far range of itself; a much stronger extra fall-off takes
  // the far samples below the gain's floor, to 0, where no factor can lift them.
  const auto strip = [&](const std::string& name, const std::string& options) {
    const std::string out = m_dir.File(name + ".pgm");
    const ToolRun run = Qztool("strip " + qsn + " -o " + out + " " + options, m_dir);
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadPgm(out);
  };
  // 300 samples over 60 m: the sonar flies at most 12 m up, 60 samples; 20 more leave out the first return.
  const int seaFloor = 80;
  const double before = ColumnSpread(strip("plain", ""), seaFloor);
  const double after = ColumnSpread(strip("normalised", "--normalise"), seaFloor);
  EXPECT_GT(before, 0.15) << "the fall-off must show before it can be flattened";
  EXPECT_LT(after, before / 3) << "before " << before << ", after " << after;
}

TEST_F(DisplayControlsTest, HiddenWaterColumnEndsAtTheTrackedReturn) {
  const std::string qsn = m_dir.File("survey.qsn");
  ASSERT_EQ(Qztool("synth " + qsn + " --lines 80 --samples 400 --seed 4", m_dir).status, 0);
  int checked = 0;
  for (int line : {3, 40, 77}) {
    SCOPED_TRACE(line);
    const ToolRun lines = Qztool(
        "lines " + qsn + " --first " + std::to_string(line) + " --last " + std::to_string(line), m_dir);
    ASSERT_EQ(lines.status, 0) << lines.err;
    const double spacing = Number(lines.out, "spacing");
    // Brightened, so that the dark water column shows until it is hidden; hidden samples take the
    // colour map's first entry whatever the brightness.
    const std::string row = "row " + qsn + " " + std::to_string(line) + " --brightness 30";
    const std::vector<int> plain = Numbers(Qztool(row, m_dir).out);
    const std::vector<int> hidden = Numbers(Qztool(row + " --hide-water-column", m_dir).out);
    ASSERT_EQ(plain.size(), 800u);
    ASSERT_EQ(hidden.size(), plain.size());
    const int P = 400;
    for (int side = 0; side < 2; ++side) {
      const double metres = Number(lines.out, side == 0 ? "bottomPort" : "bottomStarboard");
      ASSERT_FALSE(std::isnan(metres)) << "the synthetic floor is always found";
      const auto first = static_cast<int>(std::lround(metres / spacing));
      ASSERT_GT(first, 0);
      bool visibleBefore = false;  // something in the water column that hiding removes
      for (int k = 0; k < P; ++k) {
        const size_t c = static_cast<size_t>(side == 0 ? P - 1 - k : P + k);
        if (k < first) {
          EXPECT_EQ(hidden[c], 0) << "sample " << k << " of side " << side;
          visibleBefore |= plain[c] != 0;
        } else {
          EXPECT_EQ(hidden[c], plain[c]) << "sample " << k << " of side " << side;
        }
      }
      EXPECT_TRUE(visibleBefore);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6);
}

TEST_F(DisplayControlsTest, OutOfRangeValuesAreUsageErrors) {
  const std::string qsn = m_dir.File("survey.qsn");
  ASSERT_EQ(Qztool("synth " + qsn + " --lines 10 --samples 32", m_dir).status, 0);
  for (const char* options : {"--brightness 101", "--contrast -101", "--gamma 0.05", "--gamma 11",
                              "--gamma x", "--brightness 1.5"}) {
    SCOPED_TRACE(options);
    const ToolRun run = Qztool("row " + qsn + " 3 " + options, m_dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(std::string(options).substr(0, std::string(options).find(' '))), std::string::npos)
        << run.err;
  }
}

}  // namespace
