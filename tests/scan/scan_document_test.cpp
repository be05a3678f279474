/*
 * Tests for CQuorvaneZTDoc covering the document's life cycle. A new document starts empty and
 * unmodified. Opening a file that cannot be read still succeeds with no lines, and an import error
 * is recorded only when the file is missing. Opening a two-frequency XTF file asks the frequency
 * callback once while the open is in progress, and saving is always refused. A progress callback
 * that returns false cancels the open and leaves no lines. Views registered with AddView are told,
 * in order, once the lines are loaded, and RemoveView stops those calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scan/quorvane_zt_doc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xtf_fixture.h"

namespace {

// Writes four pings. Channels 0 and 1 each carry 30 low-frequency samples over range 15, and
// channels 2 and 3 each carry 50 high-frequency samples over range 5. Returns the path that Write
// gives back.
std::string WriteBothFrequencies(const std::string& path) {
  // Static, so both ramps are built only once for every test that calls this.
  static const std::vector<uint8_t> low = Ramp(30, 20), high = Ramp(50, 40);
  XtfFixture file;
  for (int i = 0; i < 4; ++i)
    file.Ping(PingHeader(i), {XtfChannelBlock::Bytes(0, 15, low), XtfChannelBlock::Bytes(1, 15, low),
                              XtfChannelBlock::Bytes(2, 5, high), XtfChannelBlock::Bytes(3, 5, high)});
  return file.Write(path);
}

std::string Contents(const std::string& path) {
  // Binary mode, so the string holds the file byte for byte; the save test compares these strings
  // before and after a refused save.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(CQuorvaneZTDoc, StartsEmptyAndUnmodified) {
  CQuorvaneZTDoc doc;
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.m_scanSet.LineCount(), 0);
  EXPECT_EQ(doc.m_scanSet.m_maxSwathWidth, 0.0);
  EXPECT_EQ(doc.m_scanSet.m_trackLength, 0.0);
  EXPECT_EQ(doc.m_scanSet.m_maxSampleCount, 0);
}

TEST(CQuorvaneZTDoc, OpensFilesItCannotReadAsEmptyDocuments) {
  TempDir dir;
  // This file exists but is not a scan, and it is expected to open with no error text; the missing
  // .xtf is expected to leave an error.
  std::ofstream(dir.File("notes.txt")) << "not a scan";
  struct Case {
    const char* name;
    bool error;
  };
  for (const Case c : {Case{"notes.txt", false}, Case{"missing.xtf", true}}) {
    SCOPED_TRACE(c.name);
    CQuorvaneZTDoc doc;
    // Both cases open successfully, as an empty document.
    EXPECT_TRUE(doc.OnOpenDocument(dir.File(c.name)));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.m_scanSet.LineCount(), 0);
    // Only the presence of error text is compared with the case flag; the text itself goes into
    // the failure message.
    EXPECT_EQ(!doc.LastImportError().empty(), c.error) << doc.LastImportError();
  }
}

TEST(CQuorvaneZTDoc, AsksOnceWhileOpeningAndNeverSaves) {
  TempDir dir;
  const std::string path = WriteBothFrequencies(dir.File("both.xtf"));
  const std::string before = Contents(path);
  CQuorvaneZTDoc doc;
  int asked = 0;
  CQuorvaneZTDoc::OpenCallbacks callbacks;
  callbacks.askFrequency = [&](const std::string&) {
    ++asked;
    EXPECT_TRUE(doc.IsModified());  // still inside the open
    return false;
  };
  ASSERT_TRUE(doc.OnOpenDocument(path, callbacks));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.PathName(), path);
  ASSERT_EQ(doc.m_scanSet.LineCount(), 4);
  EXPECT_EQ(doc.m_scanSet.m_maxSampleCount, 100);  // the high frequency was kept

  // Saving fails both onto the opened file and onto a new path; the checks below prove that
  // neither file was touched or created.
  EXPECT_FALSE(doc.OnSaveDocument(path));
  EXPECT_FALSE(doc.OnSaveDocument(dir.File("copy.xtf")));
  EXPECT_EQ(Contents(path), before);
  EXPECT_FALSE(std::filesystem::exists(dir.File("copy.xtf")));
}

TEST(CQuorvaneZTDoc, CancelledOpenFailsWithNoLines) {
  TempDir dir;
  const std::string path = WriteBothFrequencies(dir.File("both.xtf"));
  CQuorvaneZTDoc doc;
  CQuorvaneZTDoc::OpenCallbacks callbacks;
  // Returning false from the first progress report cancels the open.
  callbacks.progress = [](double) { return false; };
  EXPECT_FALSE(doc.OnOpenDocument(path, callbacks));
  // The cancelled open reports failure, yet IsModified stays false and no lines remain.
  EXPECT_TRUE(doc.LastImport().cancelled);
  EXPECT_EQ(doc.m_scanSet.LineCount(), 0);
  EXPECT_FALSE(doc.IsModified());
}

TEST(CQuorvaneZTDoc, OpeningTellsEveryViewStillAttached) {
  TempDir dir;
  const std::string path = WriteBothFrequencies(dir.File("both.xtf"));
  CQuorvaneZTDoc doc;
  std::vector<std::string> heard;
  // The view captures the line count at the moment it is told. "first 4" therefore proves the
  // lines were in the set before any view was updated.
  const int first =
      doc.AddView([&] { heard.push_back("first " + std::to_string(doc.m_scanSet.LineCount())); });
  const int second = doc.AddView([&] { heard.push_back("second"); });
  // AddView returns an id per view, which RemoveView takes later.
  EXPECT_NE(first, second);
  EXPECT_EQ(doc.ViewCount(), 2);
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(heard, std::vector<std::string>({"first 4", "second"})) << "after the lines are in, in order";

  doc.RemoveView(first);
  heard.clear();
  // After the first view is removed, UpdateAllViews reaches only the second.
  doc.UpdateAllViews();
  EXPECT_EQ(heard, std::vector<std::string>({"second"}));
  doc.RemoveView(second);
  EXPECT_EQ(doc.ViewCount(), 0);
}

TEST(CQuorvaneZTDoc, ACancelledOpenTellsTheViewsTheSetIsEmptyNow) {
  TempDir dir;
  const std::string path = WriteBothFrequencies(dir.File("both.xtf"));
  CQuorvaneZTDoc doc;
  // The first open loads four lines. The view added afterwards hears only the cancelled second
  // open.
  ASSERT_TRUE(doc.OnOpenDocument(path));
  std::vector<int> heard;
  doc.AddView([&] { heard.push_back(doc.m_scanSet.LineCount()); });
  CQuorvaneZTDoc::OpenCallbacks callbacks;
  callbacks.progress = [](double) { return false; };
  EXPECT_FALSE(doc.OnOpenDocument(path, callbacks));
  // Exactly one update, seeing 0 lines: the cancelled open emptied the four lines loaded earlier
  // before telling the view.
  EXPECT_EQ(heard, std::vector<int>({0}));
}
