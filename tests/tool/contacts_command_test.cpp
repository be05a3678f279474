// qztool contacts as a user runs it: the same places as `qztool position`, a report with a page per
// contact, and clear refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"
#include "tools/synth_writer.h"

namespace {

// The number after "name": in a flat JSON object; NaN when absent or null.
double JsonValue(const std::string& json, const std::string& name) {
  // Builds the key with its quotes and colon, so "line" matches only a key named exactly line; the
  // first such occurrence in the text is the one read.
  const std::string key = "\"" + name + "\":";
  const size_t at = json.find(key);
  if (at == std::string::npos) return NAN;
  const std::string rest = json.substr(at + key.size());
  // Checks whether the value starts with null, because strtod on null would return 0 and a missing
  // value would then look like a real zero.
  if (rest.rfind("null", 0) == 0) return NAN;
  // strtod stops at the comma or brace after the number; a quoted string value gives 0 rather than
  // NaN.
  return std::strtod(rest.c_str(), nullptr);
}

// getline drops the final newline, so output ending in one yields no empty last entry and the
// count equals the number of printed rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test starts in a fresh temporary folder holding a 400-line, 300-sample XTF recording
// written with seed 9; the survey path is only named here, and the tests run contacts add against
// it with no file yet at that path.
class ContactsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SynthOptions o;
    o.lines = 400;
    o.samples = 300;
    o.seed = 9;
    // An ASSERT failing in SetUp stops the test before its body runs.
    ASSERT_EQ(WriteSynthXtf(m_dir.File("line.xtf"), o), "");
    m_survey = m_dir.File("s.gpkg");
  }
  ToolRun Run(const std::string& args) { return Qztool(args, m_dir); }
  TempDir m_dir;
  std::string m_survey;
};

}  // namespace

TEST_F(ContactsCommandTest, AContactLiesWherePositionPutsThatLineAndColumn) {
  const std::string recording = m_dir.File("line.xtf");
  // Port far end, port near the track, the first starboard sample, starboard far end.
  const int cases[][2] = {{10, 0}, {200, 290}, {201, 300}, {399, 599}};
  for (const auto& [line, column] : cases) {
    const ToolRun add = Run("contacts add " + m_survey + " " + recording + " " + std::to_string(line) + " " +
                            std::to_string(column));
    ASSERT_EQ(add.status, 0) << add.err;
  }
  const ToolRun list = Run("contacts list " + m_survey + " --json");
  ASSERT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> rows = Lines(list.out);
  // The list must keep the order of adding, since rows[k] is checked against cases[k].
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::string place = std::to_string(cases[k][0]) + " " + std::to_string(cases[k][1]);
    SCOPED_TRACE(place);
    EXPECT_EQ(JsonValue(rows[k], "line"), cases[k][0]);
    EXPECT_EQ(JsonValue(rows[k], "column"), cases[k][1]);
    // Default names count up from C0001 in the order added; building them as C000 plus a number
    // holds only for up to nine contacts.
    EXPECT_NE(rows[k].find("\"name\":\"C000" + std::to_string(k + 1) + "\""), std::string::npos) << rows[k];
    // Degrees to five decimals, UTM to the metre, as position prints them.
    const ToolRun dd = Run("position " + recording + " " + place + " --coords dd");
    std::smatch m;
    // Captures latitude, N or S, longitude, then E or W; \S* skips whatever follows each number,
    // such as a degree sign.
    ASSERT_TRUE(std::regex_search(dd.out, m, std::regex(R"(([0-9.]+)\S* ([NS])\s+([0-9.]+)\S* ([EW]))")))
        << dd.out;
    const double lat = std::stod(m[1]) * (m[2] == "S" ? -1 : 1),
                 lon = std::stod(m[3]) * (m[4] == "W" ? -1 : 1);
    // 0.6e-5 is just over half the fifth decimal, the rounding that position's printed degrees
    // carry.
    EXPECT_NEAR(JsonValue(rows[k], "lat"), lat, 0.6e-5);
    EXPECT_NEAR(JsonValue(rows[k], "lon"), lon, 0.6e-5);
    const ToolRun utm = Run("position " + recording + " " + place + " --coords utm");
    ASSERT_TRUE(std::regex_search(utm.out, m, std::regex(R"(Y:(\d+) N\s+X:(\d+) Zn:(\d+))"))) << utm.out;
    EXPECT_NEAR(JsonValue(rows[k], "utm_northing"), std::stod(m[1]), 1.0);
    EXPECT_NEAR(JsonValue(rows[k], "utm_easting"), std::stod(m[2]), 1.0);
    // Only the start of the zone value is matched, so anything printed after the zone number is
    // allowed.
    EXPECT_NE(rows[k].find("\"utm_zone\":\"" + m[3].str()), std::string::npos) << rows[k];
  }
}

// A contact keeps the frequency of a two-frequency recording it was added on (none for a file of one)
// and the corners of its box.
TEST_F(ContactsCommandTest, AContactKeepsItsFrequencyAndItsBox) {
  SynthOptions o;
  o.lines = 50;
  o.samples = 100;
  o.frequencies = 2;
  ASSERT_EQ(WriteSynthXtf(m_dir.File("two.xtf"), o), "");
  const struct {
    const char* file;
    const char* options;
    const char* frequency;
    const char* box;
  } cases[] = {
      {"two.xtf", "", "\"frequency\":\"low\"", "\"box\":null"},
      {"two.xtf", " --frequency high --box 5,6,9,30", "\"frequency\":\"high\"", "\"box\":[5,6,9,30]"},
      {"line.xtf", " --box 12,40,3,2", "\"frequency\":null", "\"box\":[12,40,3,2]"},
  };
  for (const auto& c : cases) {
    const ToolRun add = Run("contacts add " + m_survey + " " + m_dir.File(c.file) + " 7 8" + c.options);
    ASSERT_EQ(add.status, 0) << c.options << ": " << add.err;
  }
  const std::vector<std::string> rows = Lines(Run("contacts list " + m_survey + " --json").out);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(cases[k].options);
    EXPECT_NE(rows[k].find(cases[k].frequency), std::string::npos) << rows[k];
    EXPECT_NE(rows[k].find(cases[k].box), std::string::npos) << rows[k];
  }
}

TEST_F(ContactsCommandTest, TheReportHasACoverAndAPageNamingEachContact) {
  // The names carry a double quote, a non-ASCII letter, a comma and angle brackets; the shell
  // single-quotes each one, which holds only while no name contains a single quote.
  const char* names[] = {"Wreck \"Åsa\"", "Rock, north", "Pipe <12 in>"};
  for (size_t k = 0; k < std::size(names); ++k) {
    const ToolRun add = Run("contacts add " + m_survey + " " + m_dir.File("line.xtf") + " " +
                            std::to_string(50 + 100 * k) + " 100 --name '" + names[k] + "' --class rock");
    ASSERT_EQ(add.status, 0) << add.err;
  }
  const std::string pdf = m_dir.File("report.pdf");
  const ToolRun report = Run("contacts report " + m_survey + " -o " + pdf);
  ASSERT_EQ(report.status, 0) << report.err;
  // The skip comes after the report is made, so its exit status is still checked where pdftotext
  // is missing.
  if (::access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  // Extracts the text of page n alone, keeping the layout, and writes it to standard output.
  const auto page = [&](int n) {
    return RunCommand(
        "pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " " + pdf + " -", m_dir);
  };
  const ToolRun cover = page(1);
  ASSERT_EQ(cover.status, 0) << cover.err;
  EXPECT_NE(cover.out.find("Contact report: s"), std::string::npos) << cover.out;
  EXPECT_NE(cover.out.find("line.xtf"), std::string::npos) << cover.out;
  for (size_t k = 0; k < std::size(names); ++k) {
    const ToolRun text = page(static_cast<int>(k) + 2);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find(names[k]), std::string::npos) << text.out;
    // A page must name its own contact and none of the others.
    for (size_t other = 0; other < std::size(names); ++other)
      if (other != k) {
        EXPECT_EQ(text.out.find(names[other]), std::string::npos) << text.out;
      }
  }
  // No page beyond the last contact's.
  const ToolRun info = RunCommand("pdfinfo " + pdf, m_dir);
  // Four pages: the cover plus one per contact.
  EXPECT_NE(info.out.find("Pages:           4\n"), std::string::npos) << info.out;
}

TEST_F(ContactsCommandTest, BadRequestsAreRefusedAndLeaveTheSurveyAlone) {
  // One contact is added first, so the count at the end shows that no refused request added or
  // removed any.
  ASSERT_EQ(Run("contacts add " + m_survey + " " + m_dir.File("line.xtf") + " 5 5").status, 0);
  struct Case {
    std::string args;
    int status;
    const char* says;
  };
  const std::string add = "contacts add " + m_survey + " " + m_dir.File("line.xtf");
  const Case cases[] = {
      {add + " 400 5", 1, "line 400 is out of range"},
      {add + " 5 600", 1, "column 600 is out of range"},
      {add + " 5 5 --box 1,2,3", 2, "--box must be"},
      {add + " 5 5 --box 1,2,3,x", 2, "--box must be"},
      {add + " 5 5 --box 1,2,999,4", 1, "box's line 999"},
      {add + " 5 5 --confidence 101", 2, "--confidence"},
      {"contacts add " + m_dir.File("missing.gpkg") + " " + m_dir.File("none.xtf") + " 5 5", 1,
       "no such file"},
      {"contacts list " + m_dir.File("line.xtf"), 1, "not a survey"},
      {"contacts export " + m_survey + " -o " + m_dir.File("out.txt"), 2, ".csv, .kmz"},
      {"contacts report " + m_survey + " -o " + m_dir.File("out.png"), 2, ".pdf"},
      {"contacts remove " + m_survey, 2, "unknown action"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
  }
  const ToolRun list = Run("contacts list " + m_survey + " --json");
  EXPECT_EQ(Lines(list.out).size(), 1u) << list.out;
  // A request naming a missing survey and a missing recording must not leave a survey file behind.
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("missing.gpkg")));
}

TEST_F(ContactsCommandTest, AReadOnlySurveyIsRefusedWithItsReason) {
  ASSERT_EQ(Run("contacts add " + m_survey + " " + m_dir.File("line.xtf") + " 5 5").status, 0);
  // Drops write permission for everyone.
  std::filesystem::permissions(m_survey, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  // The superuser writes to any file: the refused add runs as nobody, who may only read it.
  std::string as;
  // File permissions do not stop the superuser, so as root the add runs as user and group 65534
  // with no supplementary groups; without setpriv there is no way to drop root, and the test is
  // skipped.
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv to drop it";
    as = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  // Calls the tool by its path, rather than through Run, so that the setpriv prefix can come
  // first.
  const ToolRun run = RunCommand(
      as + QZTOOL_PATH + " contacts add " + m_survey + " " + m_dir.File("line.xtf") + " 6 6", m_dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("is read-only: nothing was added"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(Run("contacts list " + m_survey + " --json").out).size(), 1u);
}

TEST_F(ContactsCommandTest, AChangedRecordingFlagsItsContactsAndKeepsThem) {
  ASSERT_EQ(Run("contacts add " + m_survey + " " + m_dir.File("line.xtf") + " 5 5").status, 0);
  // Each check also confirms that the one contact is still listed.
  const auto changed = [&] {
    const ToolRun list = Run("contacts list " + m_survey + " --json");
    EXPECT_EQ(Lines(list.out).size(), 1u) << list.out;
    return list.out.find("\"recording_changed\":true") != std::string::npos;
  };
  EXPECT_FALSE(changed());
  // Appending one zero byte changes the recording's size and contents; deleting it afterwards must
  // flag the contact too, without removing it.
  std::FILE* f = std::fopen(m_dir.File("line.xtf").c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputc(0, f);
  std::fclose(f);
  EXPECT_TRUE(changed());
  std::filesystem::remove(m_dir.File("line.xtf"));
  EXPECT_TRUE(changed());
}
