/*
 * Tests COutputFile, which writes an output out of sight and puts it under the given name only on
 * Commit. Failing cases cover a folder in the way, a missing parent folder, size limits hit
 * mid-write or at the last bytes, a writer's own Fail message, and a read-only folder. Other cases
 * cover symlinks planted at likely temporary names, and a full write with seeking, reading back, a
 * non-UTF-8 name and default permissions. Each test compares the folder's entries before and
 * after, so any leftover temporary file shows up as an extra name.
 */
#include "base/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, because the failed stream yields no
// characters.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Collects bare file names, not paths, and does not recurse, so only the folder's own entries are
// compared.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The leading ':' is how the cases below tell a system reason, which gets "cannot write <path>" in
// front, from a writer's own message, which is expected verbatim.
std::string Reason(int error) { return std::string(": ") + std::strerror(error); }

// Writes `bytes` bytes in pieces of various sizes, as the image and mosaic writers do.
bool WritePieces(COutputFile& file, size_t bytes) {
  const std::string piece(777, 'x'), block(size_t{300} << 10, 'y');
  bool ok = true;
  // Each round writes 777 + 307200 = 307977 bytes and stops at the first failed write, so the
  // total rounds up to whole rounds: 4 MiB takes 14 rounds (4311678 bytes) and 1 MiB takes 4
  // (1231908).
  for (size_t done = 0; ok && done < bytes; done += piece.size() + block.size())
    ok = file.Write(piece) && file.Write(block);
  return ok;
}

// Every way an output can fail leaves the file that was there as it was, no temporary file, and a
// message with the name the user gave and the system's reason.
TEST(OutputFile, AFailureKeepsTheOldFileAndSaysWhy) {
  // prepare may be null when the case needs nothing beyond the old file; reason either starts with
  // ':' (a system error) or is the exact text passed to Fail.
  struct Case {
    const char* what;
    std::string name;                                        // relative to the test folder
    std::function<void(const TempDir&)> prepare;             // makes the situation
    std::function<bool(COutputFile&, const TempDir&)> work;  // writes; false when it failed
    std::string reason;
  };
  // A 256 KiB limit against more than 4 MiB of writes must make a write or Commit fail with EFBIG;
  // Active() is checked so the case cannot pass without a limit in force. The limit lasts only for
  // this lambda, so cleanup is not constrained.
  const auto writeMuch = [](COutputFile& file, const TempDir&) {
    const FileSizeLimit limit(256 << 10);
    EXPECT_TRUE(limit.Active());
    return WritePieces(file, size_t{4} << 20) && file.Commit();
  };
  const Case cases[] = {
      {"the output is a folder", "out.tif", [](const TempDir& d) { fs::create_directory(d.File("out.tif")); },
       [](COutputFile& f, const TempDir&) { return f.Write("new") && f.Commit(); }, Reason(EISDIR)},
      {"its folder does not exist", "missing/out.tif", nullptr,
       [](COutputFile& f, const TempDir&) { return f.Write("new") && f.Commit(); }, Reason(ENOENT)},
      {"the disk fills up while writing", "out.tif", nullptr, writeMuch, Reason(EFBIG)},
      {"the disk fills up at the last bytes", "out.tif", nullptr,
       [](COutputFile& f, const TempDir&) {
         // 999 + 2 bytes cross a 1000-byte limit by exactly one byte, so the failure comes at the
         // final write or at Commit.
         const FileSizeLimit limit(1000);
         return f.Write(std::string(999, 'z')) && f.Write("ab") && f.Commit();
       },
       Reason(EFBIG)},
      {"the writer found a problem of its own", "out.tif", nullptr,
       [](COutputFile& f, const TempDir&) {
         // Fail after a partial write must make Commit return false and keep the message exactly
         // as given, with no "cannot write" prefix.
         f.Write("half");
         f.Fail("the recording changed on disk while it was read");
         return f.Commit();
       },
       "the recording changed on disk while it was read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const std::string path = dir.File(c.name);
    if (c.prepare) c.prepare(dir);
    const bool folder = fs::is_directory(path);
    // An old file is planted unless a folder sits at the path or its parent is missing, so the end
    // of the loop can check that it survives; before is taken afterwards, so its name is part of
    // the expected set.
    if (!folder && fs::exists(fs::path(path).parent_path())) std::ofstream(path) << "old";
    const auto before = Entries(dir.Path());

    COutputFile file;
    const bool created = file.Create(path);
    // When Create fails, && skips work entirely; either way the pair must not report success.
    EXPECT_FALSE(created && c.work(file, dir));
    EXPECT_FALSE(file.Ok());
    EXPECT_EQ(file.Error(), c.reason.front() == ':' ? "cannot write " + path + c.reason : c.reason);
    // After a failure, Discard must remove whatever was written, leaving the entries exactly as
    // before.
    file.Discard();
    EXPECT_EQ(Entries(dir.Path()), before) << "a temporary file was left behind";
    if (folder) {
      EXPECT_TRUE(fs::is_directory(path));
    } else if (fs::exists(path)) {
      EXPECT_EQ(ReadAll(path), "old");
    }
  }
}

TEST(OutputFile, AReadOnlyFolderIsRefused) {
  if (IgnoresFilePermissions()) GTEST_SKIP() << "running as root, who may write to a read-only folder";
  const TempDir dir;
  const fs::path folder = dir.Path() / "locked";
  fs::create_directory(folder);
  std::ofstream(folder / "out.png") << "old";
  // Owner read and execute only, so no entry can be added to the folder; Create must fail at once
  // with EACCES.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  COutputFile file;
  EXPECT_FALSE(file.Create((folder / "out.png").string()));
  EXPECT_EQ(file.Error(), "cannot write " + (folder / "out.png").string() + Reason(EACCES));
  // Write permission is restored before reading and before the TempDir is removed, both of which
  // need it.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(ReadAll(folder / "out.png"), "old");
  EXPECT_EQ(Entries(folder), std::set<std::string>{"out.png"});
}

// Links planted where an output's temporary file used to go, and at the output itself, are never
// written through: the files they point at stay as they were.
TEST(OutputFile, NeverWritesThroughAPlantedLink) {
  const TempDir dir;
  const fs::path victim = dir.Path() / "victim.txt";
  std::ofstream(victim) << "precious";
  const std::string path = dir.File("page.pdf");
  // All three links point at the victim, including one at the output's own name.
  for (const char* name : {"page.pdf.partial", ".page.pdf.partial", "page.pdf"})
    fs::create_symlink(victim, dir.File(name));
  COutputFile file;
  ASSERT_TRUE(file.Create(path)) << file.Error();
  ASSERT_TRUE(file.Write("the page"));
  ASSERT_TRUE(file.Commit()) << file.Error();
  EXPECT_EQ(ReadAll(victim), "precious");
  // Commit must replace the link itself rather than write into the file it names.
  EXPECT_FALSE(fs::is_symlink(path)) << "the output replaces the link, not the file it names";
  EXPECT_EQ(ReadAll(path), "the page");
  EXPECT_TRUE(fs::is_symlink(dir.File("page.pdf.partial")));
  EXPECT_EQ(Entries(dir.Path()),
            (std::set<std::string>{"victim.txt", "page.pdf", "page.pdf.partial", ".page.pdf.partial"}));
}

// What a writer sees: seeking back over a header, reading it again, the name's bytes as given, the
// permissions any new file gets, and an old file replaced only at the end.
TEST(OutputFile, ReplacesTheFileWholeUnderTheNameAsGiven) {
  const TempDir dir;
  const std::string path = dir.File("m\xff\xfe-mosaic.tif");  // not UTF-8
  std::ofstream(path) << "old";
  COutputFile file;
  ASSERT_TRUE(file.Create(path)) << file.Error();
  ASSERT_TRUE(file.Write("HEAD----"));
  // The 8-byte header plus 4 rounds makes the size 8 + 1231908 = 1231916.
  ASSERT_TRUE(WritePieces(file, size_t{1} << 20));
  const uint64_t size = file.Size();
  // Overwriting bytes 4..7 in place moves the position to 8 but leaves the size unchanged.
  ASSERT_TRUE(file.Seek(4));
  ASSERT_TRUE(file.Write("1234"));
  EXPECT_EQ(file.Position(), 8u);
  EXPECT_EQ(file.Size(), size);
  char head[8] = {};
  // ReadAt reads the unfinished output, so a writer can read back a header it patched.
  EXPECT_EQ(file.ReadAt(0, head, sizeof head), sizeof head);
  EXPECT_EQ(std::string(head, 8), "HEAD1234");
  EXPECT_EQ(ReadAll(path), "old") << "replaced before it was complete";
  ASSERT_TRUE(file.Commit()) << file.Error();

  const std::string written = ReadAll(path);
  ASSERT_EQ(written.size(), size);
  EXPECT_EQ(written.substr(0, 9), "HEAD1234x");
  EXPECT_EQ(written.back(), 'y');
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"m\xff\xfe-mosaic.tif"});
  // POSIX offers no way to read the umask without setting it, so it is set to 0 and then restored
  // at once; with a mask of 022 the expected mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "made private like a temporary file";

  // WriteWholeFile reports success with an empty error string.
  EXPECT_EQ(WriteWholeFile(dir.File("note.kml"), std::string("<kml/>")), "");
  EXPECT_EQ(ReadAll(dir.File("note.kml")), "<kml/>");
}

}  // namespace
