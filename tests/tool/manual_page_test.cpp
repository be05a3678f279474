// The manual page and `qztool --help` are written apart; these tests keep them naming the same commands,
// options and exit statuses, so neither can grow a command or an option the other does not know.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/version.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"

namespace {

using Names = std::set<std::string>;

// The manual page's text with troff's escapes for a minus and for fonts taken out.
std::string PlainManualText() {
  std::string text = ReadAll(QZ_MANUAL_PAGE);
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\f[BIPR])"), "");
}

// Every option named in `text`: a word of one or two dashes and letters that starts the text, a line or
// follows a space, a bracket or a bar ("[--first A]", "NAME|--gray"), but not a dash inside a word.
Names OptionsIn(const std::string& text) {
  Names options;
  const std::regex option(R"((?:^|[\s\[|])(--?[a-z][a-z-]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    options.insert((*it)[1].str());
  return options;
}

// The manual page's sections (".SH NAME") and, under COMMANDS, its subsections (".SS name"), each with
// its text up to the next heading.
struct ManualPage {
  std::map<std::string, std::string> sections;
  std::map<std::string, std::string> commands;
};

ManualPage ReadManualPage() {
  ManualPage page;
  std::istringstream in(PlainManualText());
  std::string* body = nullptr;
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH ", 0) == 0) {
      section = line.substr(4);
      body = &page.sections[section];
    } else if (line.rfind(".SS ", 0) == 0 && section == "COMMANDS") {
      body = &page.commands[line.substr(4)];
    } else if (body != nullptr && line.rfind(".\\\"", 0) != 0) {
      *body += line + "\n";
    }
  }
  return page;
}

class ManualPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_page = ReadManualPage();
    const ToolRun help = Qztool("--help", m_dir);
    ASSERT_EQ(help.status, 0) << help.err;
    // The command table: "  NAME      what it does" between "commands:" and the first empty line.
    std::istringstream in(help.out);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
      if (line == "commands:") {
        inTable = true;
      } else if (inTable && line.empty()) {
        inTable = false;
      } else if (inTable) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(  (\S+) +.*)"))) << line;
        m_commands.insert(m[1].str());
      } else {
        m_helpOutsideTable += line + "\n";
      }
    }
  }
  TempDir m_dir;
  ManualPage m_page;
  Names m_commands;
  std::string m_helpOutsideTable;
};

TEST_F(ManualPageTest, EveryCommandHasItsSubsection) {
  ASSERT_GE(m_commands.size(), 10u) << "the help lists the commands";
  Names documented;
  for (const auto& [name, body] : m_page.commands) documented.insert(name);
  EXPECT_EQ(documented, m_commands);
}

TEST_F(ManualPageTest, EachCommandNamesTheOptionsOfItsUsage) {
  for (const std::string& command : m_commands) {
    SCOPED_TRACE(command);
    const ToolRun usage = Qztool(command + " --help", m_dir);
    ASSERT_EQ(usage.status, 0) << usage.err;
    const std::string usageLine = usage.out.substr(0, usage.out.find('\n'));
    ASSERT_EQ(usageLine.rfind("usage: qztool " + command, 0), 0u) << usageLine;
    const Names options = OptionsIn(usageLine);
    // The page's synopsis and its description together name exactly the options of the usage line.
    EXPECT_EQ(OptionsIn(m_page.commands[command]), options);
    // And the command knows each, and whether it takes a value: all of them at once, each followed by
    // the placeholder the usage gives it ("--first A"), may fail later on the values or the missing
    // file, but not as an unknown option or one without its value.
    std::string line = command;
    const std::string usageArgs = usageLine.substr(std::string("usage: qztool ").size() + command.size());
    const std::regex optionAndValue(R"((?:^|[\s\[|])(--?[a-z][a-z-]*)(?: ([^-\s\[\]|][^\s\[\]|]*))?)");
    for (std::sregex_iterator it(usageArgs.begin(), usageArgs.end(), optionAndValue), end; it != end; ++it) {
      line.append(" ").append((*it)[1].str());
      if ((*it)[2].matched) line.append(" ").append((*it)[2].str());
    }
    const ToolRun run = Qztool(line, m_dir);
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << line << ": " << run.err;
    EXPECT_EQ(run.err.find("needs a value"), std::string::npos) << line << ": " << run.err;
  }
}

// The check above can fail: an option a command does not know is reported as such.
TEST_F(ManualPageTest, AnUnknownOptionIsReported) {
  const ToolRun run = Qztool("info x.qsn --no-such-option", m_dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("unknown option --no-such-option"), std::string::npos) << run.err;
}

TEST_F(ManualPageTest, TheGeneralOptionsAreTheHelpsOwn) {
  const Names general = OptionsIn(m_helpOutsideTable);
  EXPECT_EQ(general, (Names{"-h", "--help", "--version", "--frequency"}));
  EXPECT_EQ(OptionsIn(m_page.sections["OPTIONS"]), general);
  EXPECT_EQ(OptionsIn(m_page.sections["SYNOPSIS"]), (Names{"--help", "--version"}));
}

TEST_F(ManualPageTest, ExitStatusesAreTheHelpsOwn) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(m_helpOutsideTable, m, std::regex(R"(Exit status: ([^\n]*))")));
  Names inHelp, inPage;
  const std::string statuses = m[1].str();
  const std::regex helpStatus(R"((\d) [a-z])");
  for (std::sregex_iterator it(statuses.begin(), statuses.end(), helpStatus), end; it != end; ++it)
    inHelp.insert((*it)[1].str());
  const std::string& body = m_page.sections["EXIT STATUS"];
  const std::regex pageStatus(R"(\.TP\n\.B (\d)\n)");
  for (std::sregex_iterator it(body.begin(), body.end(), pageStatus), end; it != end; ++it)
    inPage.insert((*it)[1].str());
  EXPECT_EQ(inHelp, (Names{"0", "1", "2"}));
  EXPECT_EQ(inPage, inHelp);
}

TEST(QztoolVersion, NamesTheProductAndItsVersion) {
  TempDir dir;
  const ToolRun run = Qztool("--version", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::string("qztool (") + kProductName + ") " + kProductVersion + "\n");
  EXPECT_EQ(Qztool("--version >/dev/full", dir).status, 1) << "a version that was not delivered fails";
}

}  // namespace
