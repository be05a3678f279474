// A recording that changes on disk while a command reads it: every command that reads samples fails
// with one line and writes nothing, instead of finishing with black rows. Run in this process, so that
// the file changes at a known moment: as the first samples are read back after the import.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include "scan/io/sample_file.h"
#include "tests/support/temp_dir.h"
#include "tools/qztool_run.h"
#include "tools/synth_writer.h"

namespace {

namespace fs = std::filesystem;

// Rewrites a few bytes in the middle of the file once, the first time any sample file reads: the
// size stays, the contents and the modification time do not.
class ChangeOnFirstRead {
 public:
  ChangeOnFirstRead() {
    CSampleFile::CallBeforeEachRead([this](const std::string& path) {
      if (m_done.exchange(true)) return;
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
      file.write("changed!", 8);
    });
  }
  ~ChangeOnFirstRead() { CSampleFile::CallBeforeEachRead({}); }
  ChangeOnFirstRead(const ChangeOnFirstRead&) = delete;
  ChangeOnFirstRead& operator=(const ChangeOnFirstRead&) = delete;
  bool Done() const { return m_done; }

 private:
  std::atomic<bool> m_done{false};
};

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(ChangedRecording, EveryCommandThatReadsSamplesFailsAndWritesNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"lines", "{IN}"},
      {"row", "{IN}", "5"},
      {"render", "{IN}", "-o", "{OUT}.png", "--size", "300x200"},
      {"strip", "{IN}", "-o", "{OUT}.pgm"},
      {"zoom", "{IN}", "30", "40", "--size", "400x300", "-o", "{OUT}.png"},
      {"mosaic", "{IN}", "-o", "{OUT}.tif", "--kml"},
#ifdef QZTOOL_PRINT
      {"print", "{IN}", "-o", "{OUT}.pdf"},
#endif
  };
  const TempDir dir;
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const fs::path folder = dir.Path() / command[0];
    fs::create_directory(folder);
    const std::string in = (folder / "survey.qsn").string();
    SynthOptions options;
    options.lines = 400;
    options.samples = 100;
    ASSERT_EQ(WriteSynthNative(in, options), "");
    std::vector<std::string> args;
    for (std::string arg : command) {
      if (arg == "{IN}") arg = in;
      if (arg.starts_with("{OUT}")) arg = (folder / "out").string() + arg.substr(5);
      args.push_back(arg);
    }
    int status = -1;
    std::string out, err;
    {
      const ChangeOnFirstRead change;
      ::testing::internal::CaptureStdout();
      ::testing::internal::CaptureStderr();
      status = RunQztool(args);
      out = ::testing::internal::GetCapturedStdout();
      err = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(change.Done()) << "the command read no samples";
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "qztool " + command[0] + ": " + in + " changed on disk while it was read\n");
    EXPECT_TRUE(out.empty()) << out.substr(0, 200);
    EXPECT_EQ(Entries(folder), std::set<std::string>{"survey.qsn"}) << "an output was left";
  }
}

}  // namespace
