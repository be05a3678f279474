#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/frequency_question.h"
#include "app/main_frame.h"
#include "app/mosaic_export_dialog.h"
#include "app/mult_ext_doc_manager.h"
#include "app/open_progress.h"
#include "app/quorvane_zt_app.h"
#include "app/settings_profile.h"
#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"
#include "scan/io/file_reader.h"
#include "scan/quorvane_zt_doc.h"
#include "tests/support/app_test_support.h"
#include "tests/support/xtf_fixture.h"
#include "view/quorvane_zt_view.h"

namespace {

// The first filter used to list "*qsnf", which matches no scan file, and missed .qsf.
TEST(OpenDialog, OffersEverySupportedKindInBothCases) {
  QStringList filters;
  HandleNextModal<QFileDialog>([&](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    EXPECT_EQ(dialog->selectedNameFilter(), filters.value(0));
    EXPECT_EQ(dialog->windowTitle(), "Open");
    dialog->reject();
  });
  EXPECT_TRUE(CMultExtDocManager().DoPromptFileName(nullptr).isEmpty());  // cancel opens nothing
  ASSERT_EQ(filters, CMultExtDocManager::FileFilters());
  EXPECT_EQ(filters, QStringList({"All Supported Scan Files (*.qsn *.qsf *.xtf *.jsf *.sl2 *.sl3 *.QSN *.QSF "
                                  "*.XTF *.JSF *.SL2 *.SL3)",
                                  "Quorvane Scan Files (*.qsn *.qsf *.QSN *.QSF)",
                                  "Sonar Recordings (*.xtf *.jsf *.sl2 *.sl3 *.XTF *.JSF *.SL2 *.SL3)",
                                  "All Files (*)"}));
}

// The patterns of a filter such as "Name (*.a *.b)", matched the way the file dialog matches them.
bool FilterMatches(const QString& filter, const QString& name) {
  const QString patterns = filter.section('(', 1).section(')', 0, 0);
  for (const QString& pattern : patterns.split(' ', Qt::SkipEmptyParts))
    if (QDir::match(pattern, name)) return true;
  return false;
}

TEST(OpenDialog, FirstFilterMatchesScanFilesOnly) {
  const QString all = CMultExtDocManager::FileFilters()[0];
  const QString native = CMultExtDocManager::FileFilters()[1];
  for (const char* name : {"a.qsn", "b.QSF", "c.xtf", "d.XTF", "h.jsf", "i.SL2", "j.sl3"})
    EXPECT_TRUE(FilterMatches(all, name)) << name;
  for (const char* name : {"e.qsnf", "f.txt", "g.xtf.bak", "qsn"})
    EXPECT_FALSE(FilterMatches(all, name)) << name;
  EXPECT_TRUE(FilterMatches(native, "b.qsf"));
  EXPECT_FALSE(FilterMatches(native, "c.xtf"));
}

// Four pings; the low frequency has 30 samples a side, the high one 50.
QString WriteBothFrequencies(const TempDir& dir, const char* name) {
  static const std::vector<uint8_t> low = Ramp(30, 20), high = Ramp(50, 40);
  XtfFixture file;
  for (int i = 0; i < 4; ++i)
    file.Ping(PingHeader(i), {XtfChannelBlock::Bytes(0, 15, low), XtfChannelBlock::Bytes(1, 15, low),
                              XtfChannelBlock::Bytes(2, 5, high), XtfChannelBlock::Bytes(3, 5, high)});
  return QString::fromStdString(file.Write(dir.File(name)));
}

int LineCount(const CChildFrame* frame) { return frame->Document()->m_scanSet.LineCount(); }
int PortCount(const CChildFrame* frame) { return frame->Document()->m_scanSet.Line(0)->m_port.count; }

class AppTest : public ::testing::Test {
 protected:
  void Start(const QStringList& arguments) {
    ASSERT_TRUE(m_app.InitInstance(arguments));
    m_frame = m_app.MainFrame();
  }
  TempSettings m_settings;
  CQuorvaneZTApp m_app;
  CMainFrame* m_frame = nullptr;
};

TEST_F(AppTest, WithoutArgumentsOneEmptyScanWindowOpens) {
  Start({});
  ASSERT_EQ(m_frame->ChildFrames().size(), 1);
  CChildFrame* frame = m_frame->ChildFrames().first();
  EXPECT_EQ(frame->windowTitle(), "QuorvaneZT1");
  EXPECT_EQ(LineCount(frame), 0);
  EXPECT_FALSE(frame->Document()->IsModified());
  EXPECT_TRUE(m_frame->ShowsScanMenus());
  EXPECT_TRUE(m_frame->isVisible());
  m_frame->Actions()->Action(ID_FILE_NEW)->trigger();
  EXPECT_EQ(m_frame->ActiveChildFrame()->windowTitle(), "QuorvaneZT2");
}

TEST_F(AppTest, TheFrequencyQuestionGoesThroughTheCallbackOnce) {
  const QString path = WriteBothFrequencies(m_settings.Dir(), "two.XTF");
  std::vector<std::string> questions;
  bool answer = false;
  m_app.SetFrequencyQuestion([&](const std::string& question) {
    questions.push_back(question);
    return answer;
  });
  Start({path});
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0],
            "Do you want to import the low frequency data (Yes) or the high frequency data(No)");
  ASSERT_EQ(m_frame->ChildFrames().size(), 1);
  EXPECT_EQ(m_frame->ActiveChildFrame()->windowTitle(), "two.XTF");
  EXPECT_EQ(PortCount(m_frame->ActiveChildFrame()), 50);  // No keeps the high frequency

  m_frame->ActiveChildFrame()->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->ChildFrames().isEmpty(); }));
  answer = true;
  ASSERT_NE(m_app.OpenDocumentFile(path), nullptr);
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_EQ(PortCount(m_frame->ActiveChildFrame()), 30);
}

// The main window used to show first, so the question of a file named on the command line came
// over an empty window.
TEST_F(AppTest, TheCommandLineFileIsOpenedBeforeTheMainWindowShows) {
  std::vector<bool> shownWhenAsked;
  m_app.SetFrequencyQuestion([&](const std::string&) {
    shownWhenAsked.push_back(m_app.MainFrame()->isVisible());
    return true;
  });
  Start({WriteBothFrequencies(m_settings.Dir(), "two.xtf")});
  EXPECT_EQ(shownWhenAsked, std::vector<bool>({false}));
  EXPECT_TRUE(m_frame->isVisible());
  ASSERT_EQ(m_frame->ChildFrames().size(), 1);
  EXPECT_EQ(m_frame->ActiveChildFrame(), m_frame->ChildFrames().first());
  EXPECT_TRUE(m_frame->ShowsScanMenus());
  EXPECT_EQ(m_frame->windowTitle(), "Quorvane ZT - two.xtf");
}

TEST(FrequencyQuestion, IsAYesNoMessageBoxWithTheQuestion) {
  for (auto [button, expected] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
    QString text;
    QMessageBox::StandardButtons buttons;
    HandleNextModal<QMessageBox>([&, button = button](QMessageBox* box) {
      text = box->text();
      buttons = box->standardButtons();
      box->button(button)->click();
    });
    EXPECT_EQ(AskFrequencyQuestion(nullptr, kFrequencyQuestion), expected);
    EXPECT_EQ(text, "Do you want to import the low frequency data (Yes) or the high frequency data(No)");
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
  }
}

TEST_F(AppTest, DisplaySettingsAreReadAfterTheCommandLineAndWrittenAtExit) {
  CSettingsProfile().WriteInt("GLOBAL", "Coordinates", COORD_UTM);
  CSettingsProfile().WriteInt("GLOBAL", "Length", LENGTH_FEET);
  g_displayFormats.coordinates = COORD_DD;
  CoordinateFormat duringOpen = COORD_DMS;
  m_app.SetFrequencyQuestion([&](const std::string&) {
    duringOpen = g_displayFormats.coordinates;
    return true;
  });
  Start({WriteBothFrequencies(m_settings.Dir(), "two.xtf")});
  EXPECT_EQ(duringOpen, COORD_DD);  // not yet loaded while the command line's file opened
  EXPECT_EQ(g_displayFormats.coordinates, COORD_UTM);
  EXPECT_EQ(g_displayFormats.length, LENGTH_FEET);

  g_displayFormats.coordinates = COORD_DDM;
  EXPECT_EQ(m_app.ExitInstance(0), 0);
  EXPECT_EQ(CSettingsProfile().GetInt("GLOBAL", "Coordinates", -1), COORD_DDM);
  g_displayFormats.length = LENGTH_METERS;
}

TEST_F(AppTest, EveryNewViewTakesTheStoredColourMapAndTheWebAddressSetting) {
  BuildColorMap(MAP_JET, g_palette);
  CSettingsProfile profile;
  SavePaletteSetting(profile);
  RawSettings().setValue("ScanView/WebAddress", "www.example.org");
  BuildColorMap(MAP_SEPIA, g_palette);
  Start({});
  EXPECT_EQ(CurrentColorMapName(), "Jet");
  EXPECT_EQ(m_app.WebAddress(), "www.example.org");
  BuildColorMap(MAP_SEPIA, g_palette);
  m_frame->Actions()->Action(ID_FILE_NEW)->trigger();
  EXPECT_EQ(CurrentColorMapName(), "Jet");
  for (CChildFrame* frame : m_frame->ChildFrames())
    EXPECT_EQ(frame->ScanView()->WebAddress(), "www.example.org");
  BuildColorMap(MAP_SEPIA, g_palette);
}

TEST_F(AppTest, WithoutAWebAddressSettingTheMakersSiteIsShown) {
  Start({});
  EXPECT_EQ(m_app.WebAddress(), "www.velmorra.se");
  EXPECT_EQ(m_frame->ChildFrames().first()->ScanView()->WebAddress(), "www.velmorra.se");
}

TEST_F(AppTest, OpeningAddsToRecentFilesAndAnOpenFileIsOnlyBroughtToTheFront) {
  const QString a = WriteBothFrequencies(m_settings.Dir(), "a.xtf");
  const QString b = WriteBothFrequencies(m_settings.Dir(), "b.xtf");
  m_app.SetFrequencyQuestion([](const std::string&) { return true; });
  Start({a, b});
  EXPECT_EQ(m_frame->ChildFrames().size(), 2);
  EXPECT_EQ(m_frame->RecentFiles().Files(), QStringList({b, a}));
  CChildFrame* first = m_frame->ChildFrames().first();
  EXPECT_EQ(m_app.OpenDocumentFile(a), first);
  EXPECT_EQ(m_frame->ActiveChildFrame(), first);
  EXPECT_EQ(m_frame->ChildFrames().size(), 2);
  EXPECT_EQ(m_frame->RecentFiles().Files(), QStringList({b, a}));
}

TEST_F(AppTest, NewWindowShowsTheSameDocument) {
  m_app.SetFrequencyQuestion([](const std::string&) { return true; });
  Start({WriteBothFrequencies(m_settings.Dir(), "a.xtf")});
  CChildFrame* first = m_frame->ActiveChildFrame();
  m_frame->Actions()->Action(ID_WINDOW_NEW)->trigger();
  ASSERT_EQ(m_frame->ChildFrames().size(), 2);
  CChildFrame* second = m_frame->ActiveChildFrame();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Document(), first->Document());
  auto* view = qobject_cast<CQuorvaneZTView*>(second->View());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument(), first->Document());
  EXPECT_EQ(view->GetScanSet(), &first->Document()->m_scanSet);
  EXPECT_EQ(first->windowTitle(), "a.xtf:1");
  EXPECT_EQ(second->windowTitle(), "a.xtf:2");
  first->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return second->windowTitle() == "a.xtf"; }));
}

// A recording named on the command line (or opened from the file manager) is added before the main
// window shows; once that window became active the MDI area answered that no window was active, so
// Export Mosaic and New Window did nothing, and clicking the tab did not help.
TEST_F(AppTest, TheWindowCommandsActOnARecordingNamedOnTheCommandLine) {
  m_app.SetFrequencyQuestion([](const std::string&) { return true; });
  Start({WriteBothFrequencies(m_settings.Dir(), "a.xtf")});
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
  CChildFrame* opened = m_frame->ChildFrames().first();
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->ActiveChildFrame() == opened; }));
  bool asked = false;
  HandleNextModal<CMosaicExportDialog>([&](CMosaicExportDialog* dialog) {
    asked = true;
    dialog->reject();
  });
  m_frame->Actions()->Action(ID_FILE_EXPORT_MOSAIC)->trigger();
  EXPECT_TRUE(asked) << "Export Mosaic did nothing";
  m_frame->Actions()->Action(ID_WINDOW_NEW)->trigger();
  ASSERT_EQ(m_frame->ChildFrames().size(), 2) << "New Window did nothing";
  EXPECT_EQ(m_frame->ChildFrames().last()->Document(), opened->Document());
}

// Files that opened only a window saying why they hold no side-scan lines were put in the recent-file
// list as if they were recordings; only files that gave lines go there.
TEST_F(AppTest, OnlyFilesThatGaveLinesGoToTheRecentList) {
  const std::string empty = m_settings.Dir().File("empty.qsn");
  const std::string noise = m_settings.Dir().File("noise.xtf");
  std::ofstream(empty).flush();
  std::ofstream(noise) << std::string(2000, 'x');
  m_app.SetFrequencyQuestion([](const std::string&) { return true; });
  Start({});
  for (const std::string& path : {empty, noise}) {
    SCOPED_TRACE(path);
    CChildFrame* frame = m_app.OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(LineCount(frame), 0) << "the window that says why";
    EXPECT_TRUE(m_frame->RecentFiles().Files().isEmpty());
  }
  const QString recording = WriteBothFrequencies(m_settings.Dir(), "a.xtf");
  ASSERT_NE(m_app.OpenDocumentFile(recording), nullptr);
  EXPECT_EQ(m_frame->RecentFiles().Files(), QStringList{recording});
}

TEST_F(AppTest, AMissingFileIsReportedAndLeavesTheRecentList) {
  const QString missing = QString::fromStdString(m_settings.Dir().File("gone.xtf"));
  CRecentFileList stored;
  stored.Add(missing);
  stored.Save();
  QString text;
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  Start({QString::fromStdString(m_settings.Dir().File("x.qsn"))});  // also missing
  EXPECT_TRUE(text.contains("x.qsn"));
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  EXPECT_EQ(m_app.OpenDocumentFile(missing), nullptr);
  EXPECT_TRUE(text.contains("gone.xtf"));
  EXPECT_TRUE(m_frame->ChildFrames().isEmpty());
  EXPECT_TRUE(m_frame->RecentFiles().Files().isEmpty());
}

// A read error used to end the program; now it is reported, and a file of which nothing could be
// read opens no window.
TEST_F(AppTest, AReadErrorIsReportedAndAFileOfWhichNothingWasReadOpensNoWindow) {
  // Reading the process's own memory file from offset 0 fails with an I/O error.
  const std::string link = m_settings.Dir().File("broken.xtf");
  std::filesystem::create_symlink("/proc/self/mem", link);
  QString text;
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  Start({QString::fromStdString(link)});
  if (text.isEmpty()) GTEST_SKIP() << "no read error from /proc/self/mem here";
  EXPECT_TRUE(text.contains("broken.xtf"));
  EXPECT_TRUE(text.contains("could not be read"));
  EXPECT_TRUE(m_frame->ChildFrames().isEmpty());
}

bool VisibleProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible()) return true;
  return false;
}

// An unreadable file used to leave the error box under a progress dialog stuck at 0%, name the path
// twice and open an empty tab. Root reads any file, so the refusal is injected.
TEST_F(AppTest, AnUnreadableFileShowsOneMessageWithTheSystemsReasonAndNoWindow) {
  const QString path = WriteBothFrequencies(m_settings.Dir(), "locked.xtf");
  CFileReader::InjectOpenError(QFile::encodeName(path).toStdString(), EACCES);
  struct Seen {
    QString text;
    bool progressVisible = true;
  } seen;
  HandleNextModal<QMessageBox>([&](QMessageBox* box) {
    seen.text = box->text();
    QTest::qWait(700);  // past the progress dialog's show delay, as a user reading the message
    seen.progressVisible = VisibleProgressDialog();
    box->button(QMessageBox::Ok)->click();
  });
  Start({});
  EXPECT_EQ(m_app.OpenDocumentFile(path), nullptr);
  CFileReader::InjectOpenError({}, 0);
  EXPECT_EQ(seen.text, path + "\nThe file could not be read: Permission denied.");
  EXPECT_EQ(seen.text.count("locked.xtf"), 1);
  EXPECT_FALSE(seen.progressVisible);
  ASSERT_EQ(m_frame->ChildFrames().size(), 1);  // only the start-up window
  EXPECT_EQ(m_frame->ChildFrames().first()->windowTitle(), "QuorvaneZT1");
  QTest::qWait(100);
  EXPECT_FALSE(VisibleProgressDialog());  // nor does one come up afterwards
}

TEST_F(AppTest, AFolderNamedLikeARecordingIsSaidToBeAFolder) {
  const QString folder = QString::fromStdString(m_settings.Dir().File("survey.xtf"));
  QDir().mkpath(folder);
  QString text;
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  Start({folder});
  EXPECT_EQ(text, folder + "\nThis file cannot be opened: it is a folder.");
  EXPECT_TRUE(m_frame->ChildFrames().isEmpty());
}

// A file that gave no lines used to open as an empty window with no hint.
TEST_F(AppTest, AFileWithoutLinesOpensAWindowThatSaysWhy) {
  const std::string path = m_settings.Dir().File("noise.qsn");
  std::ofstream(path, std::ios::binary) << std::string(64, 'z');
  Start({QString::fromStdString(path)});
  ASSERT_EQ(m_frame->ChildFrames().size(), 1);
  auto* view = qobject_cast<CQuorvaneZTView*>(m_frame->ActiveChildFrame()->View());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->EmptyStateNotice(), "No side-scan lines in noise.qsn: not a Quorvane ZT scan file");
}

// The empty window of a start without arguments stayed behind the first recording opened.
TEST_F(AppTest, TheFirstRecordingReplacesTheUntouchedStartUpWindow) {
  m_app.SetFrequencyQuestion([](const std::string&) { return true; });
  Start({});
  CChildFrame* a = m_app.OpenDocumentFile(WriteBothFrequencies(m_settings.Dir(), "a.xtf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->ChildFrames().size() == 1; }));
  EXPECT_EQ(m_frame->ChildFrames().first(), a);
  m_app.OpenDocumentFile(WriteBothFrequencies(m_settings.Dir(), "b.xtf"));
  QTest::qWait(0);
  EXPECT_EQ(m_frame->ChildFrames().size(), 2);  // only the first one takes its place

  // A start-up window that was used (a second window opened on it) stays.
  CQuorvaneZTApp other;
  other.SetFrequencyQuestion([](const std::string&) { return true; });
  ASSERT_TRUE(other.InitInstance({}));
  other.MainFrame()->Actions()->Action(ID_WINDOW_NEW)->trigger();
  other.OpenDocumentFile(WriteBothFrequencies(m_settings.Dir(), "c.xtf"));
  QTest::qWait(0);
  EXPECT_EQ(other.MainFrame()->ChildFrames().size(), 3);
}

// The dialog used to pop up over the frequency question once its show timer ran out.
TEST(OpenProgress, ShowsForSlowOpensButNeverOnceHidden) {
  COpenProgress slow(nullptr, "slow.xtf");
  COpenProgress hidden(nullptr, "hidden.xtf");
  EXPECT_TRUE(slow.Update(0.3));
  EXPECT_TRUE(hidden.Update(0.3));
  hidden.Hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return slow.Dialog().isVisible(); }, 3000));
  EXPECT_FALSE(hidden.Dialog().isVisible());
}

TEST(OpenProgress, CancelStopsTheRead) {
  COpenProgress progress(nullptr, "big.xtf");
  EXPECT_EQ(progress.Dialog().labelText(), "Opening big.xtf...");
  EXPECT_TRUE(progress.Update(0.1));
  progress.Dialog().cancel();
  EXPECT_FALSE(progress.Update(0.2));
}

}  // namespace
