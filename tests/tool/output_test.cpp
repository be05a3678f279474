// Every file qztool writes, under each way writing it can go wrong: the file the user had stays as it
// was, nothing else is left behind, and the one line on standard error says why in the system's words.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// A command that writes files, with the endings of what it writes. The order of `outputs` matters
// below: a full disk or a read-only folder must be reported on the first file, and an output that
// is a folder on the last.
struct Writer {
  const char* name;
  std::string command;               // {IN}: the recording; {OUT}: the output's path without extension
  std::vector<std::string> outputs;  // the endings of the files it writes, in the order it writes them
};

// Built once and shared by every parameter of the suite; the print entry is there only when the
// tool is built with QZTOOL_PRINT.
const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"render pgm", "render {IN} -o {OUT}.pgm --size 300x200", {".pgm"}},
      {"render png", "render {IN} -o {OUT}.png --size 300x200 --colormap Jet", {".png"}},
      {"strip pgm", "strip {IN} -o {OUT}.pgm", {".pgm"}},
      {"strip png", "strip {IN} -o {OUT}.png", {".png"}},
      {"zoom pgm", "zoom {IN} 30 40 --size 400x300 -o {OUT}.pgm", {".pgm"}},
      {"zoom png", "zoom {IN} 30 40 --size 400x300 -o {OUT}.png", {".png"}},
      {"mosaic", "mosaic {IN} -o {OUT}.tif --gray", {".tif"}},
      {"mosaic for Google Earth", "mosaic {IN} -o {OUT}.tif --kml", {".tif", ".png", ".kml"}},
      {"synth native", "synth {OUT}.qsn --lines 100 --samples 64", {".qsn"}},
      {"synth XTF", "synth {OUT}.xtf --lines 100 --samples 64 --bits 16", {".xtf"}},
      {"synth JSF", "synth {OUT}.jsf --lines 100 --samples 64", {".jsf"}},
      {"synth SL2", "synth {OUT}.sl2 --lines 100 --samples 64", {".sl2"}},
      {"synth SL3", "synth {OUT}.sl3 --lines 100 --samples 64 --sides split", {".sl3"}},
#ifdef QZTOOL_PRINT
      {"print", "print {IN} -o {OUT}.pdf", {".pdf"}},
#endif
  };
  return writers;
}

// Single quotes keep a path with spaces or with bytes that are not UTF-8 as one word for the
// shell.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Replaces every occurrence of each placeholder, searching again from the start after each
// replacement. For example, "render {IN} -o {OUT}.pgm" with stem /t/out-1/out gives "render
// '/t/in.qsn' -o '/t/out-1/out'.pgm", which the shell reads as the one word /t/out-1/out.pgm.
std::string Expand(std::string text, const std::string& in, const std::string& stem) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{IN}", Quoted(in)}, {"{OUT}", Quoted(stem)}})
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// The first word of the command, such as "render", which the tool puts in its error line as
// "qztool render: ...".
std::string CommandName(const Writer& writer) { return writer.command.substr(0, writer.command.find(' ')); }

// The names directly in `folder`, without recursion; compared before and after a run, they show
// any file created or removed.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The end of the expected error line: the system's text for `error`, then the newline that ends
// the one line.
std::string Reason(int error) { return std::string(": ") + std::strerror(error) + "\n"; }

// Each test starts from a freshly synthesized 60-line native recording with seed 3.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_in = m_dir.File("in.qsn");
    ASSERT_EQ(Qztool("synth " + m_in + " --lines 60 --samples 64 --seed 3", m_dir).status, 0);
  }
  // A fresh folder for the outputs of one run, so that anything left behind shows.
  fs::path OutputFolder() {
    // Pre-increment, so the first folder is out-1 and no two runs in one test share a folder.
    const fs::path folder = m_dir.Path() / ("out-" + std::to_string(++m_folders));
    fs::create_directory(folder);
    return folder;
  }
  TempDir m_dir;
  std::string m_in;
  int m_folders = 0;
};

enum class Failure { kDiskFull, kOutputIsAFolder, kReadOnlyFolder, kPlantedLink, kNameNotUtf8 };

class OutputTest : public RecordingTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(OutputTest, EveryWriterKeepsWhatWasThereAndSaysWhy) {
  const Failure failure = GetParam();
  // Permission checks do not apply to root, so the read-only case could not fail the way it
  // expects.
  if (failure == Failure::kReadOnlyFolder && IgnoresFilePermissions())
    GTEST_SKIP() << "running as root, who may write to a read-only folder";
  // Lies outside every output folder; a planted link points at it, so its content shows whether
  // the tool wrote through a link.
  const fs::path victim = m_dir.Path() / "victim.txt";
  std::ofstream(victim) << "precious";
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const fs::path folder = OutputFolder();
    // For kNameNotUtf8 the stem holds the bytes 0xff and 0xfe, which are not valid UTF-8.
    const std::string stem = (folder / (failure == Failure::kNameNotUtf8 ? "m\xff\xfe-out" : "out")).string();
    // What the folder must hold after a successful run: each output's file name, plus the planted
    // links in that case.
    std::set<std::string> names;
    for (const std::string& ending : writer.outputs)
      names.insert(fs::path(stem + ending).filename().string());
    std::string prefix;
    switch (failure) {
      case Failure::kDiskFull:
      case Failure::kReadOnlyFolder:
        // Files that already exist under the output names; they must still read "old" after the
        // failed run.
        for (const std::string& ending : writer.outputs) std::ofstream(stem + ending) << "old";
        // Limits the size of any file the run writes to 2048 bytes, so that writing fails with
        // EFBIG.
        if (failure == Failure::kDiskFull) prefix = FileSizeLimit::ShellPrefix(2048);
        if (failure == Failure::kReadOnlyFolder)
          fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        break;
      case Failure::kOutputIsAFolder:
        // Only the last output is blocked: for the KML mosaic the .tif and .png can be written,
        // yet none of them may appear.
        fs::create_directory(stem + writer.outputs.back());
        break;
      case Failure::kPlantedLink:
        // Where the temporary files used to go, by a name anyone could predict.
        for (const std::string& ending : writer.outputs) {
          // Each link points at the victim under the temporary name an output used to be written
          // to.
          fs::create_symlink(victim, stem + ending + ".partial");
          names.insert(fs::path(stem + ending + ".partial").filename().string());
        }
        break;
      case Failure::kNameNotUtf8:
        break;
    }
    // Taken after the setup, so the planted links and old files count as what was there.
    const auto before = Entries(folder);
    const ToolRun run = RunCommand(prefix + QZTOOL_PATH + " " + Expand(writer.command, m_in, stem), m_dir);
    // Permissions are restored straight after the run, before any check, so reading the folder and
    // removing the temporary folder work.
    fs::permissions(folder, fs::perms::owner_all);
    const std::string failed = "qztool " + CommandName(writer) + ": cannot write ";

    switch (failure) {
      case Failure::kDiskFull:
      case Failure::kReadOnlyFolder:
        EXPECT_EQ(run.status, 1);
        // The failure is reported on the first output, because that is the first file the command
        // writes.
        EXPECT_EQ(run.err, failed + stem + writer.outputs.front() +
                               Reason(failure == Failure::kDiskFull ? EFBIG : EACCES));
        EXPECT_EQ(Entries(folder), before) << "a file was left behind";
        for (const std::string& ending : writer.outputs) EXPECT_EQ(ReadAll(stem + ending), "old") << ending;
        break;
      case Failure::kOutputIsAFolder:
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, failed + stem + writer.outputs.back() + Reason(EISDIR));
        EXPECT_TRUE(fs::is_directory(stem + writer.outputs.back()));
        // A command's files go in place together: the one that cannot be written keeps the others out.
        EXPECT_EQ(Entries(folder), before);
        break;
      case Failure::kPlantedLink:
      case Failure::kNameNotUtf8:
        EXPECT_EQ(run.status, 0) << run.err;
        // The planted links are still there and nothing else was added, so the tool neither
        // replaced them nor left a temporary file.
        EXPECT_EQ(Entries(folder), names);
        for (const std::string& ending : writer.outputs) {
          // symlink_status does not follow a link, so the output must be a real file and not the
          // link.
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(stem + ending))) << ending;
          // More than 100 bytes, so a whole image or recording was written and not an empty file.
          EXPECT_GT(ReadAll(stem + ending).size(), 100u) << ending;
        }
        EXPECT_EQ(ReadAll(victim.string()), "precious") << "written through a planted link";
        break;
    }
  }
}

// Indexed by the enum's value, so kNames must keep the order of the enumerators.
std::string FailureName(const ::testing::TestParamInfo<Failure>& info) {
  static const char* const kNames[] = {"DiskFull", "OutputIsAFolder", "ReadOnlyFolder", "PlantedLink",
                                       "NameNotUtf8"};
  return kNames[static_cast<int>(info.param)];
}

// Each failure runs the whole loop over every writer.
INSTANTIATE_TEST_SUITE_P(Failures, OutputTest,
                         ::testing::Values(Failure::kDiskFull, Failure::kOutputIsAFolder,
                                           Failure::kReadOnlyFolder, Failure::kPlantedLink,
                                           Failure::kNameNotUtf8),
                         FailureName);

// Standard output that takes nothing (a full disk, /dev/full): the text is lost, and the command
// says so instead of ending as if it had been delivered.
TEST_F(RecordingTest, LostStandardOutputFailsTheCommand) {
  const std::string out = m_dir.File("out");
  const std::string commands[] = {
      "lines {IN}",
      "info {IN} --json",
      "row {IN} 5",
      "position {IN} 10 3",
      "render {IN} -o {OUT}.pgm --size 300x200 --ranges",
      "mosaic {IN} -o {OUT}.tif",
#ifdef QZTOOL_PRINT
      "print {IN} -o {OUT}.pdf",
#endif
      "--help",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // Writing to /dev/full fails with ENOSPC, so any command that prints something must notice the
    // loss.
    const ToolRun run = Qztool(Expand(command, m_in, out) + " >/dev/full", m_dir);
    EXPECT_EQ(run.status, 1);
    // The program name alone for "--help", otherwise with the command, e.g. "qztool lines: cannot
    // write standard output: ...".
    const std::string name = command[0] == '-' ? "" : " " + command.substr(0, command.find(' '));
    EXPECT_EQ(run.err, "qztool" + name + ": cannot write standard output" + Reason(ENOSPC));
  }
  // The same commands with somewhere to write to succeed: the failure was the output's alone.
  EXPECT_EQ(Qztool("lines " + m_in + " >/dev/null", m_dir).status, 0);
}

}  // namespace
