// The survey in the viewer: opened from the command line, listed in its dock, its recordings opened
// from there; missing, changed, foreign and shared surveys.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QFileInfo>
#include <QMdiArea>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/quorvane_zt_app.h"
#include "app/survey_commands.h"
#include "app/survey_dock.h"
#include "app/survey_session.h"
#include "scan/quorvane_zt_doc.h"
#include "tests/support/app_test_support.h"
#include "tests/tool/tool_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecordings = 3;
constexpr int kLinesPerRecording = 120;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// A survey as a user makes one: qztool synth --survey DIR, K XTF lines and DIR/survey.gpkg.
fs::path SynthSurvey(const TempDir& dir) {
  const fs::path folder = dir.Path() / "survey";
  const ToolRun run =
      Qztool("synth --survey " + folder.string() + " --recordings " + std::to_string(kRecordings) +
                 " --lines-per-recording " + std::to_string(kLinesPerRecording),
             dir);
  EXPECT_EQ(run.status, 0) << run.err;
  return folder;
}

QString Cell(const CSurveyDock& dock, int row, int column, int role = Qt::DisplayRole) {
  return dock.Model()->index(row, column).data(role).toString();
}

void DoubleClickRow(CSurveyDock& dock, int row) {
  QTableView* table = dock.Table();
  const QRect cell = table->visualRect(dock.Model()->index(row, CSurveyTableModel::NAME));
  ASSERT_TRUE(cell.isValid()) << "row " << row << " is not shown";
  // Through the window, as the platform delivers a double click: press, release, press, release.
  QWidget* window = table->window();
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                     table->viewport()->mapTo(window, cell.center()));
}

class SurveyAppTest : public ::testing::Test {
 protected:
  void Start(const QStringList& arguments) {
    ASSERT_TRUE(m_app.InitInstance(arguments));
    m_frame = m_app.MainFrame();
  }
  CSurveyDock& Dock() const { return *m_frame->SurveyDock(); }

  TempSettings m_settings;
  CQuorvaneZTApp m_app;
  CMainFrame* m_frame = nullptr;
};

TEST_F(SurveyAppTest, ASurveyOnTheCommandLineFillsTheDockAndTheRecentList) {
  const fs::path folder = SynthSurvey(m_settings.Dir());
  const QString survey = Q(folder / "survey.gpkg");
  Start({survey});
  EXPECT_TRUE(m_frame->ChildFrames().isEmpty()) << "a survey is not a recording";
  ASSERT_TRUE(m_frame->Survey()->IsOpen());
  EXPECT_FALSE(m_frame->Survey()->IsReadOnly()) << m_frame->Survey()->ReadOnlyReason().toStdString();
  EXPECT_TRUE(Dock().isVisible());
  EXPECT_FALSE(Dock().objectName().isEmpty()) << "the layout is saved by the dock's name";
  EXPECT_TRUE(Dock().windowTitle().contains("survey.gpkg"));
  EXPECT_FALSE(Dock().windowTitle().contains("read-only"));
  EXPECT_EQ(m_frame->RecentFiles().Files().value(0), survey);
  ASSERT_EQ(Dock().Model()->rowCount(), kRecordings);
  for (int row = 0; row < kRecordings; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(Dock(), row, CSurveyTableModel::NAME),
              QStringLiteral("line%1.xtf").arg(row + 1, 2, 10, QChar('0')));
    EXPECT_EQ(Cell(Dock(), row, CSurveyTableModel::LINES).toInt(), kLinesPerRecording);
    EXPECT_FALSE(Cell(Dock(), row, CSurveyTableModel::TIME).isEmpty()) << "XTF records ping times";
    EXPECT_TRUE(Cell(Dock(), row, CSurveyTableModel::LENGTH).endsWith(" m"));
    EXPECT_EQ(Cell(Dock(), row, CSurveyTableModel::STATE), "");
  }
}

// Five hundred recordings must not open five hundred tabs: a double click opens one, and a
// recording already open is only brought to the front.
TEST_F(SurveyAppTest, ADoubleClickOpensOneTabOrBringsItsTabToTheFront) {
  const fs::path folder = SynthSurvey(m_settings.Dir());
  Start({Q(folder / "survey.gpkg")});
  ASSERT_EQ(Dock().Model()->rowCount(), kRecordings);
  const struct {
    int row;
    int tabs;
  } steps[] = {{0, 1}, {0, 1}, {2, 2}, {0, 2}, {2, 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.row);
    DoubleClickRow(Dock(), step.row);
    ASSERT_EQ(m_frame->ChildFrames().size(), step.tabs);
    ASSERT_NE(m_frame->ActiveChildFrame(), nullptr);
    EXPECT_EQ(QFileInfo(m_frame->ActiveChildFrame()->DocumentPath()).fileName(),
              Cell(Dock(), step.row, CSurveyTableModel::NAME));
    EXPECT_EQ(m_frame->ActiveChildFrame()->Document()->m_scanSet.LineCount(), kLinesPerRecording);
  }
}

// A recording gone from its place is listed as missing under its stored path; one that changed is
// flagged until it is read again, which replaces it rather than adding it twice.
TEST_F(SurveyAppTest, MissingAndChangedRecordingsAreFlaggedAndAChangedOneIsReadAgain) {
  const fs::path folder = SynthSurvey(m_settings.Dir());
  fs::rename(folder / "line02.xtf", m_settings.Dir().Path() / "moved.xtf");
  {
    std::ofstream grow(folder / "line03.xtf", std::ios::binary | std::ios::app);
    grow << std::string(64, '\0');  // not a whole record: read again it gives the same lines
  }
  Start({Q(folder / "survey.gpkg")});
  ASSERT_EQ(Dock().Model()->rowCount(), kRecordings);
  const QString states[] = {"", "missing", "changed"};
  for (int row = 0; row < kRecordings; ++row)
    EXPECT_EQ(Cell(Dock(), row, CSurveyTableModel::STATE), states[row]);
  EXPECT_EQ(Cell(Dock(), 1, CSurveyTableModel::NAME), "line02.xtf");
  EXPECT_TRUE(Cell(Dock(), 1, CSurveyTableModel::NAME, Qt::ToolTipRole).contains(Q(folder / "line02.xtf")));

  emit Dock().reReadRequested({Q(folder / "line03.xtf")});
  ASSERT_EQ(Dock().Model()->rowCount(), kRecordings);
  EXPECT_EQ(Cell(Dock(), 2, CSurveyTableModel::NAME), "line03.xtf");
  EXPECT_EQ(Cell(Dock(), 2, CSurveyTableModel::STATE), "");
  EXPECT_EQ(Cell(Dock(), 1, CSurveyTableModel::STATE), "missing");

  // The missing one says so when it is double-clicked, and opens nothing.
  QString text;
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  DoubleClickRow(Dock(), 1);
  EXPECT_TRUE(text.contains("line02.xtf")) << text.toStdString();
  EXPECT_TRUE(m_frame->ChildFrames().isEmpty());
}

// Whatever is wrong with a .gpkg, one message names it and says it is no survey; no survey opens
// and an open one stays closed.
TEST_F(SurveyAppTest, AForeignOrDamagedGeoPackageGivesOneClearMessage) {
  const fs::path folder = SynthSurvey(m_settings.Dir());
  std::string whole;
  {
    std::ifstream in(folder / "survey.gpkg", std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(whole.size(), 8192u);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.gpkg", "recordings,tracks,coverage\n"},
      {"empty.gpkg", ""},
      {"cut.gpkg", whole.substr(0, 4096)},
      {"scrambled.gpkg", whole.substr(0, 100) + std::string(whole.size() - 100, '\x5a')},
  };
  Start({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = m_settings.Dir().Path() / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    QString text;
    AnswerNextMessageBox(QMessageBox::Ok, &text);
    EXPECT_EQ(m_app.OpenDocumentFile(Q(path)), nullptr);
    EXPECT_TRUE(text.contains(c.name)) << text.toStdString();
    EXPECT_TRUE(text.contains("is not a survey")) << text.toStdString();
    EXPECT_FALSE(m_frame->Survey()->IsOpen());
    EXPECT_EQ(Dock().Model()->rowCount(), 0);
    EXPECT_EQ(fs::file_size(path), c.bytes.size()) << "the file is left as it was";
  }
  EXPECT_TRUE(m_frame->ChildFrames().size() == 1) << "only the start-up window";
}

// Two viewers on one survey: the first writes, the second is told it only reads; nothing it does
// reaches the file. Closing the first frees the survey for the next one.
TEST_F(SurveyAppTest, ASecondViewerOnTheSameSurveyOpensItReadOnlyAndSaysSo) {
  const fs::path folder = SynthSurvey(m_settings.Dir());
  const QString survey = Q(folder / "survey.gpkg");
  Start({survey});
  ASSERT_TRUE(m_frame->Survey()->IsOpen());
  ASSERT_FALSE(m_frame->Survey()->IsReadOnly());

  CSurveySession second;
  QString error;
  ASSERT_TRUE(second.Open(survey, error)) << error.toStdString();
  EXPECT_TRUE(second.IsReadOnly());
  EXPECT_TRUE(second.ReadOnlyReason().contains("another viewer")) << second.ReadOnlyReason().toStdString();
  EXPECT_EQ(second.Entries().size(), static_cast<size_t>(kRecordings));
  const auto before = fs::last_write_time(folder / "survey.gpkg");
  SurveyRecording recording;
  recording.path = (folder / "line01.xtf").string();
  QString refused;
  EXPECT_FALSE(second.Add(recording, refused));
  EXPECT_TRUE(refused.contains("read-only")) << refused.toStdString();
  EXPECT_EQ(fs::last_write_time(folder / "survey.gpkg"), before);

  // The viewer's own read-only state shows in the dock's title and refuses the add command.
  CMainFrame other;
  ASSERT_TRUE(other.SurveyCommands()->OpenSurvey(survey));
  EXPECT_TRUE(other.SurveyDock()->windowTitle().contains("read-only"));
  EXPECT_FALSE(other.Actions()->Action(ID_FILE_ADD_TO_SURVEY)->isEnabled());

  m_frame->Survey()->Close();
  CSurveySession third;
  ASSERT_TRUE(third.Open(survey, error)) << error.toStdString();
  EXPECT_FALSE(third.IsReadOnly()) << third.ReadOnlyReason().toStdString();
}

// New Survey's own path: an empty survey, then recordings and a folder of them added on worker
// threads; what cannot be added is listed by name in one message, the rest is in.
TEST_F(SurveyAppTest, RecordingsAreAddedToANewSurveyAndFailuresAreListedByName) {
  const fs::path folder = SynthSurvey(m_settings.Dir());
  const fs::path empty = m_settings.Dir().Path() / "nothing here";
  fs::create_directories(empty);
  std::ofstream(folder / "broken.xtf", std::ios::binary) << "not an XTF file";
  Start({});
  const QString survey = Q(m_settings.Dir().Path() / "new.gpkg");
  ASSERT_TRUE(m_frame->SurveyCommands()->CreateSurvey(survey));
  EXPECT_EQ(Dock().Model()->rowCount(), 0);
  EXPECT_TRUE(m_frame->Actions()->Action(ID_FILE_ADD_TO_SURVEY)->isEnabled());
  QString text;
  AnswerNextMessageBox(QMessageBox::Ok, &text);
  const int added = m_frame->SurveyCommands()->AddRecordings({Q(folder), Q(empty)});
  EXPECT_EQ(added, kRecordings);
  EXPECT_TRUE(text.contains("broken.xtf")) << text.toStdString();
  EXPECT_TRUE(text.contains("nothing here")) << text.toStdString();
  EXPECT_FALSE(text.contains("line01.xtf")) << text.toStdString();
  ASSERT_EQ(Dock().Model()->rowCount(), kRecordings);
  EXPECT_EQ(Cell(Dock(), 0, CSurveyTableModel::NAME), "survey/line01.xtf");

  // The same survey again from the recent list, in a later run, holds what was added.
  CSurveySession reopened;
  m_frame->Survey()->Close();
  QString error;
  ASSERT_TRUE(reopened.Open(survey, error)) << error.toStdString();
  EXPECT_EQ(reopened.Entries().size(), static_cast<size_t>(kRecordings));
  EXPECT_EQ(m_frame->RecentFiles().Files().value(0), survey);
}

}  // namespace
