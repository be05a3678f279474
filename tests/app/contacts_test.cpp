// Contacts marked in the viewer: Mode Mark Contact, Keep as Contact, undo and redo, the marks drawn
// and the Contacts dock, checked through the whole application and read back from the survey file.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/contact_commands.h"
#include "app/contact_store.h"
#include "app/contacts_dock.h"
#include "app/main_frame.h"
#include "app/quorvane_zt_app.h"
#include "app/survey_commands.h"
#include "app/survey_session.h"
#include "app/track_map_dock.h"
#include "app/track_map_widget.h"
#include "scan/quorvane_zt_doc.h"
#include "survey/survey_file.h"
#include "tests/support/app_test_support.h"
#include "tests/support/xtf_fixture.h"
#include "view/scan_view.h"

namespace {

constexpr int kPings = 1200;  // more than a window holds, to scroll
constexpr int kSide = 200;

// A recording heading north, a metre or so between pings, 200 samples a side over 50 m: dark water for
// the first 40 samples (10 m), then the bright sea floor.
QString WriteRecording(const TempDir& dir, const char* name) {
  std::vector<uint8_t> samples = Ramp(kSide, 10);
  for (int j = 0; j < kSide; ++j)
    samples[static_cast<size_t>(j)] = j < 40 ? 4 : static_cast<uint8_t>(150 + j % 50);
  XtfFixture file;
  for (int i = 0; i < kPings; ++i)
    file.Ping(PingHeader(i, 48.5 + i * 1e-5, -68.8),
              {XtfChannelBlock::Bytes(0, 50, samples), XtfChannelBlock::Bytes(1, 50, samples)});
  return QString::fromStdString(file.Write(dir.File(name)));
}

std::vector<Contact> ReadBack(const QString& survey) {
  std::string error;
  const auto file = CSurveyFile::Open(survey.toStdString(), false, error);
  EXPECT_NE(file, nullptr) << error;
  return file ? file->Contacts(false) : std::vector<Contact>{};
}

// The names and recordings of a survey's contacts, and how many snapshots it holds, read by GDAL.
struct GdalContacts {
  std::vector<std::string> names;
  std::vector<std::string> recordings;
  GIntBig snapshots = -1;
  GIntBig recordingRows = -1;
};

GdalContacts ReadWithGdal(const QString& survey) {
  GDALAllRegister();
  GdalContacts out;
  auto* dataset = static_cast<GDALDataset*>(
      GDALOpenEx(survey.toStdString().c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  EXPECT_NE(dataset, nullptr) << survey.toStdString();
  if (!dataset) return out;
  if (OGRLayer* contacts = dataset->GetLayerByName("contacts")) {
    for (auto& f : *contacts) {
      out.names.push_back(f->GetFieldAsString("name"));
      out.recordings.push_back(f->GetFieldAsString("recording"));
    }
  }
  if (OGRLayer* snapshots = dataset->GetLayerByName("contact_snapshots"))
    out.snapshots = snapshots->GetFeatureCount();
  if (OGRLayer* recordings = dataset->GetLayerByName("recordings"))
    out.recordingRows = recordings->GetFeatureCount();
  GDALClose(dataset);
  return out;
}

class ContactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_recording = WriteRecording(m_settings.Dir(), "wreck.xtf");
    ASSERT_TRUE(m_app.InitInstance({m_recording}));
    m_frame = m_app.MainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
    // Keys reach the window's shortcuts, and a scan window is the active one, in an active window.
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
    ASSERT_EQ(m_frame->ChildFrames().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame->ActiveChildFrame() != nullptr; }));
    m_view = m_frame->ActiveChildFrame()->ScanView();
    ASSERT_NE(m_view, nullptr);
    m_frame->Actions()->Action(ID_MODE_MARK_CONTACT)->trigger();
    ASSERT_EQ(m_view->GetMode(), MODE_MARK_CONTACT);
  }

  QString SurveyPath() const { return QString::fromStdString(m_settings.Dir().File("wreck.survey.gpkg")); }
  CContactStore& Store() const { return m_frame->ContactCommands()->Store(); }
  // A point over the waterfall, `down` rows under the ruler band and `right` pixels right of the centre.
  QPoint Over(int down, int right) const {
    return {m_view->viewport()->width() / 2 + right, m_view->RulerHeight() + down};
  }
  void Click(const QPoint& point) { QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, point); }

  TempSettings m_settings;
  CQuorvaneZTApp m_app;
  CMainFrame* m_frame = nullptr;
  CScanView* m_view = nullptr;
  QString m_recording;
};

TEST_F(ContactsTest, AClickMarksAContactInASurveyMadeBesideTheRecording) {
  const QPoint point = Over(10, 25);
  const auto hit = m_view->HitTest(point);
  ASSERT_TRUE(hit);
  ASSERT_FALSE(QFileInfo::exists(SurveyPath()));
  Click(point);

  const std::vector<Contact> contacts = ReadBack(SurveyPath());
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].line, hit->line);
  EXPECT_EQ(contacts[0].column, hit->column);
  EXPECT_EQ(contacts[0].name, "C0001");
  EXPECT_EQ(contacts[0].recording, "wreck.xtf");
  EXPECT_EQ(contacts[0].side, "starboard");
  EXPECT_FALSE(contacts[0].noPosition);
  EXPECT_TRUE(std::isnan(contacts[0].length));  // a click draws no box
  EXPECT_TRUE(m_frame->statusBar()->currentMessage().contains("wreck.survey.gpkg"))
      << m_frame->statusBar()->currentMessage().toStdString();

  // The view draws it where it was marked.
  ASSERT_EQ(m_view->ContactMarks().size(), 1u);
  EXPECT_EQ(m_view->ContactMarks()[0].line1, hit->line);
  EXPECT_EQ(m_view->ContactMarks()[0].column1, hit->column);
  EXPECT_EQ(m_view->ContactMarks()[0].name, "C0001");
  // So does a second window of the recording.
  m_frame->Actions()->Action(ID_WINDOW_NEW)->trigger();
  CScanView* second = m_frame->ActiveChildFrame()->ScanView();
  ASSERT_NE(second, m_view);
  ASSERT_EQ(second->ContactMarks().size(), 1u);
  EXPECT_EQ(second->ContactMarks()[0].line1, hit->line);
}

// File > Export Contacts and File > Contact Report write what the window shows, read back by GDAL and
// as a PDF of a cover page and one page per contact.
TEST_F(ContactsTest, TheFileMenuExportsTheContactsAndWritesTheReport) {
  EXPECT_FALSE(m_frame->Actions()->Action(ID_FILE_EXPORT_CONTACTS)->isEnabled());
  Click(Over(10, 25));
  Click(Over(70, 30));
  ASSERT_EQ(Store().Contacts().size(), 2u);
  ASSERT_TRUE(m_frame->Actions()->Action(ID_FILE_EXPORT_CONTACTS)->isEnabled());

  const QString json = QString::fromStdString(m_settings.Dir().File("found.geojson"));
  AnswerNextFileDialog(json);
  m_frame->Actions()->Action(ID_FILE_EXPORT_CONTACTS)->trigger();
  GDALAllRegister();
  auto* dataset = static_cast<GDALDataset*>(
      GDALOpenEx(json.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
  ASSERT_NE(dataset, nullptr);
  std::vector<std::string> names;
  for (auto& feature : *dataset->GetLayer(0)) names.push_back(feature->GetFieldAsString("name"));
  GDALClose(dataset);
  EXPECT_EQ(names, (std::vector<std::string>{"C0001", "C0002"}));

  const QString pdf = QString::fromStdString(m_settings.Dir().File("report"));
  AnswerNextFileDialog(pdf);
  m_frame->Actions()->Action(ID_FILE_CONTACT_REPORT)->trigger();
  std::ifstream in(pdf.toStdString() + ".pdf", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.rfind("%PDF", 0), 0u) << "a PDF named with its ending";
  int pages = 0;
  for (size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1))
    pages += bytes.compare(at, 12, "/Type /Pages") != 0;
  EXPECT_EQ(pages, 3);
}

TEST_F(ContactsTest, ADragKeepsTheBoxGroundSizeWithTheContactInItsMiddle) {
  const int quarter = m_view->viewport()->width() / 4;
  const QPoint from = Over(10, quarter / 2), to = Over(50, quarter * 3 / 2);
  const auto a = m_view->HitTest(from), b = m_view->HitTest(to);
  ASSERT_TRUE(a && b);
  QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(m_view->viewport(), to);
  QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, to);

  const std::vector<Contact> contacts = ReadBack(SurveyPath());
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].line, (a->line + b->line) / 2);
  EXPECT_EQ(contacts[0].column, (a->column + b->column) / 2);
  // 40 pings of about 1.1 m along the track; across, the ground width is under the slant width.
  EXPECT_GT(contacts[0].length, 30.0);
  EXPECT_LT(contacts[0].length, 60.0);
  // Across, the ground between the corners is wider than the slant ranges' difference, and narrower
  // than the ground out to the far corner.
  const double slantWidth = (b->column - a->column) * 50.0 / kSide;
  EXPECT_GT(contacts[0].width, slantWidth * 0.99);
  EXPECT_LT(contacts[0].width, (b->column - kSide) * 50.0 / kSide);

  // The waterfall draws the box itself, also after the mark was undone and redone.
  const auto drawsTheBox = [&] {
    ASSERT_EQ(m_view->ContactMarks().size(), 1u);
    const ContactMark& mark = m_view->ContactMarks()[0];
    EXPECT_EQ(std::minmax(mark.line1, mark.line2), std::minmax(a->line, b->line));
    EXPECT_EQ(std::minmax(mark.column1, mark.column2), std::minmax(a->column, b->column));
  };
  drawsTheBox();
  QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_TRUE(m_view->ContactMarks().empty());
  QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  drawsTheBox();
}

// A press that moves a few pixels is still a click; Escape during a drag marks nothing.
TEST_F(ContactsTest, ASmallMoveIsAClickAndEscapeDropsADrag) {
  const struct {
    const char* what;
    int moveBy;
    bool escape;
    bool marked;
    bool box;
  } cases[] = {
      {"still", 0, false, true, false},
      {"a slip of the hand", 3, false, true, false},
      {"a box", 30, false, true, true},
      {"a box cancelled", 30, true, false, false},
  };
  size_t expected = 0;
  int down = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QPoint from = Over(down += 50, 40), to = from + QPoint(c.moveBy, c.moveBy);
    const auto hit = m_view->HitTest(from);
    ASSERT_TRUE(hit);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(m_view->viewport(), to);
    if (c.escape) QTest::keyClick(m_view, Qt::Key_Escape);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, to);
    expected += c.marked;
    const std::vector<Contact> contacts =
        QFileInfo::exists(SurveyPath()) ? ReadBack(SurveyPath()) : std::vector<Contact>{};
    ASSERT_EQ(contacts.size(), expected);
    if (!c.marked) continue;
    EXPECT_EQ(std::isnan(contacts.back().length), !c.box);
    if (!c.box) {
      EXPECT_EQ(contacts.back().line, hit->line);
      EXPECT_EQ(contacts.back().column, hit->column);
    }
  }
}

// Marks (M), an edit of the newest contact's name (E), a delete of the oldest (D), Ctrl+Z (U) and
// Ctrl+Shift+Z (R), and the names the survey file holds after them.
TEST_F(ContactsTest, UndoAndRedoSequences) {
  const struct {
    const char* steps;
    std::vector<std::string> names;
  } cases[] = {
      {"M", {"C0001"}},
      {"MU", {}},
      {"MUR", {"C0001"}},
      {"MUM", {"C0002"}},  // a number is never given twice, and the new mark drops the redo
      {"MUMR", {"C0002"}},
      {"MME", {"C0001", "renamed"}},
      {"MMEU", {"C0001", "C0002"}},
      {"MMEUR", {"C0001", "renamed"}},
      {"MMD", {"C0002"}},
      {"MMDU", {"C0001", "C0002"}},
      {"MMDUUU", {}},
      {"MMDUUUR", {"C0001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    // Each case starts from a new survey of its own, open in the viewer: the marks go there.
    const QString survey = QString::fromStdString(m_settings.Dir().File(std::string(c.steps) + ".gpkg"));
    QString error;
    ASSERT_TRUE(m_frame->Survey()->Create(survey, error)) << error.toStdString();
    int row = 5;
    for (const char* step = c.steps; *step; ++step) {
      QString failure;
      switch (*step) {
        case 'M':
          Click(Over(row += 7, -30));
          break;
        case 'E': {
          Contact changed = Store().Contacts().back();
          changed.name = "renamed";
          ASSERT_TRUE(Store().Edit(changed, failure)) << failure.toStdString();
          break;
        }
        case 'D':
          ASSERT_TRUE(Store().Delete(Store().Contacts().front().id, failure)) << failure.toStdString();
          break;
        case 'U':
          QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Z")));
          break;
        case 'R':
          QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
          break;
      }
    }
    std::vector<std::string> names;
    for (const Contact& contact : ReadBack(survey)) names.push_back(contact.name);
    EXPECT_EQ(names, c.names);
    // The marks on the waterfall follow the file.
    EXPECT_EQ(m_view->ContactMarks().size(), c.names.size());
  }
  EXPECT_FALSE(QFileInfo::exists(SurveyPath())) << "no survey beside the recording while one is open";
}

// A contact on a two-frequency file says which frequency the window shows, and its recording joins
// the survey with that frequency; on a file of one frequency it says none.
TEST_F(ContactsTest, AContactKeepsTheFrequencyItWasMarkedIn) {
  Click(Over(10, 25));
  ASSERT_EQ(ReadBack(SurveyPath()).size(), 1u);
  EXPECT_EQ(ReadBack(SurveyPath())[0].frequency, "");

  const struct {
    const char* file;
    bool keepLow;
    const char* frequency;
  } cases[] = {{"low.xtf", true, "low"}, {"high.xtf", false, "high"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    static const std::vector<uint8_t> low = Ramp(30, 20), high = Ramp(50, 40);
    XtfFixture two;
    for (int i = 0; i < 4; ++i)
      two.Ping(PingHeader(i, 48.5 + i * 1e-5, -68.8),
               {XtfChannelBlock::Bytes(0, 15, low), XtfChannelBlock::Bytes(1, 15, low),
                XtfChannelBlock::Bytes(2, 5, high), XtfChannelBlock::Bytes(3, 5, high)});
    const QString path = QString::fromStdString(two.Write(m_settings.Dir().File(c.file)));
    m_app.SetFrequencyQuestion([&](const std::string&) { return c.keepLow; });
    CChildFrame* frame = m_app.OpenDocumentFile(path);
    ASSERT_NE(frame, nullptr);
    ContactMarkRequest request;
    request.line = 1;
    request.column = 10;
    QString message;
    ASSERT_TRUE(Store().Mark(*frame->Document(), request, message)) << message.toStdString();
    const QString survey = CContactStore::SurveyPathBeside(path);
    const std::vector<Contact> contacts = ReadBack(survey);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].frequency, c.frequency);
    std::string error;
    const auto file = CSurveyFile::Open(survey.toStdString(), false, error);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_EQ(file->Entries().size(), 1u);
    EXPECT_EQ(file->Entries()[0].frequency, c.frequency);
  }
}

// A distance or a height just measured is kept with what was measured; before any, nothing is kept.
TEST_F(ContactsTest, KeepAsContactKeepsTheLastMeasurement) {
  QAction* keep = m_frame->Actions()->Action(ID_KEEP_AS_CONTACT);
  EXPECT_EQ(keep->shortcut(), QKeySequence(Qt::Key_K));
  keep->trigger();
  EXPECT_FALSE(QFileInfo::exists(SurveyPath()));

  m_frame->Actions()->Action(ID_MODE_MEASURE)->trigger();
  const QPoint from = Over(10, 40), to = Over(60, 40);
  const auto start = m_view->HitTest(from);
  ASSERT_TRUE(start);
  QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(m_view->viewport(), to);
  QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, to);
  QTest::keyClick(m_view, Qt::Key_K);

  std::vector<Contact> contacts = ReadBack(SurveyPath());
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].line, start->line);
  EXPECT_EQ(contacts[0].column, start->column);
  EXPECT_GT(contacts[0].length, 40.0);  // 50 pings of about 1.1 m
  EXPECT_LT(contacts[0].length, 70.0);
  EXPECT_TRUE(std::isnan(contacts[0].height));

  // Height: the bottom line, the shadow's start, its end, all on one line.
  m_frame->Actions()->Action(ID_MODE_MEASURE_HEIGHT)->trigger();
  const QPoint bottom = Over(30, 20), shadowStart = Over(30, 60), shadowEnd = Over(30, 90);
  const auto target = m_view->HitTest(shadowStart);
  ASSERT_TRUE(target);
  for (const QPoint& p : {bottom, shadowStart, shadowEnd}) Click(p);
  keep->trigger();
  contacts = ReadBack(SurveyPath());
  ASSERT_EQ(contacts.size(), 2u);
  EXPECT_EQ(contacts[1].line, target->line);
  EXPECT_EQ(contacts[1].column, target->column);
  EXPECT_GT(contacts[1].height, 0.0);
  EXPECT_GT(contacts[1].shadowLength, 0.0);
  EXPECT_TRUE(std::isnan(contacts[1].length));
}

// The dock lists the survey's contacts, filters them, edits name, class and notes in place, deletes
// with the Delete key, and a double click brings the contact's line to the middle of the window.
TEST_F(ContactsTest, TheDockListsFiltersEditsDeletesAndFindsContacts) {
  CContactsDock* dock = m_frame->ContactsDock();
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->objectName(), "ContactsDock");
  EXPECT_FALSE(dock->isVisible());
  // Marked in the middle of the recording, where the window can centre them.
  m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum() / 2);
  for (int down : {8, 20, 32}) Click(Over(down, 30));
  EXPECT_TRUE(dock->isVisible());  // the first mark shows it
  QTableView* table = dock->Table();
  QAbstractItemModel* shown = table->model();
  ASSERT_EQ(shown->rowCount(), 3);
  EXPECT_EQ(shown->index(1, CContactTableModel::NAME).data().toString(), "C0002");
  EXPECT_EQ(shown->index(1, CContactTableModel::RECORDING).data().toString(), "wreck.xtf");

  dock->Filter()->setText("c0003");
  ASSERT_EQ(shown->rowCount(), 1);
  EXPECT_EQ(dock->IdAtViewRow(0), ReadBack(SurveyPath())[2].id);
  dock->Filter()->clear();
  ASSERT_EQ(shown->rowCount(), 3);

  // Edits in place, each read back from the file; a name may not be emptied.
  const struct {
    int column;
    QString text;
    bool taken;
  } edits[] = {
      {CContactTableModel::NAME, "wreck, \"north\"", true},
      {CContactTableModel::CLASS, "wreck", true},
      {CContactTableModel::NOTES, "two masts\nläuft", true},
      {CContactTableModel::NAME, "", false},
      {CContactTableModel::LINE, "7", false},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.column);
    EXPECT_EQ(shown->setData(shown->index(0, e.column), e.text, Qt::EditRole), e.taken);
  }
  Contact first = ReadBack(SurveyPath())[0];
  EXPECT_EQ(first.name, "wreck, \"north\"");
  EXPECT_EQ(first.classification, "wreck");
  EXPECT_EQ(first.notes, "two masts\nläuft");
  const int markedLine = first.line;
  EXPECT_NE(m_view->ContactMarks()[0].name.indexOf("north"), -1);  // the waterfall shows the new name

  // Delete the middle row.
  table->setFocus();
  table->selectRow(1);
  QTest::keyClick(table, Qt::Key_Delete);
  std::vector<Contact> left = ReadBack(SurveyPath());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].name, "C0003");

  // Scrolled far away, a double click on the line column finds the first contact again.
  m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
  const QPoint middle(m_view->viewport()->width() / 2,
                      m_view->RulerHeight() + (m_view->viewport()->height() - m_view->RulerHeight()) / 2);
  ASSERT_GT(std::abs(m_view->HitTest(middle)->line - markedLine), 100);
  const QRect cell = table->visualRect(shown->index(0, CContactTableModel::LINE));
  ASSERT_TRUE(table->viewport()->rect().contains(cell.center()));
  // A double click as a user makes it: a click, then the second press that the view takes as double.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_LE(std::abs(m_view->HitTest(middle)->line - markedLine), 1);
  EXPECT_TRUE(m_view->Flashing());
}

// The track map shows each contact at its position as it is marked and loses it with an undo; a click
// on its diamond brings its line back to the middle of the window.
TEST_F(ContactsTest, TheTrackMapShowsTheContactsAndAClickOnOneFindsIt) {
  CTrackMapWidget* map = m_frame->TrackMap()->Map();
  EXPECT_TRUE(map->Contacts().empty());
  m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum() / 2);
  Click(Over(20, 30));
  const std::vector<Contact> contacts = ReadBack(SurveyPath());
  ASSERT_EQ(contacts.size(), 1u);
  ASSERT_EQ(map->Contacts().size(), 1u);
  EXPECT_EQ(map->Contacts()[0].id, contacts[0].id);
  EXPECT_EQ(map->Contacts()[0].latitude, contacts[0].latitude);
  EXPECT_EQ(map->Contacts()[0].longitude, contacts[0].longitude);
  const QImage image = map->grab().toImage();  // lays the map out at its size
  const auto at = map->ScreenPointOfContact(0);
  ASSERT_TRUE(at);
  EXPECT_EQ(QColor(image.pixel(at->toPoint())), QColor(255, 220, 0));

  m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
  const QPoint middle(m_view->viewport()->width() / 2,
                      m_view->RulerHeight() + (m_view->viewport()->height() - m_view->RulerHeight()) / 2);
  ASSERT_GT(std::abs(m_view->HitTest(middle)->line - contacts[0].line), 100);
  QTest::mouseClick(map, Qt::LeftButton, {}, at->toPoint());
  EXPECT_LE(std::abs(m_view->HitTest(middle)->line - contacts[0].line), 1);
  EXPECT_TRUE(m_view->Flashing());

  QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_TRUE(map->Contacts().empty());
}

// A survey another viewer holds opens read-only: marks, edits, deletes and undo act in memory, are
// shown and flagged, nothing reaches the file, and Save Contacts As writes them all into a new survey
// that the viewer then works in.
TEST_F(ContactsTest, OnAReadOnlySurveyContactsStayInMemoryUntilSavedAs) {
  const QString held = QString::fromStdString(m_settings.Dir().File("held.gpkg"));
  CSurveySession holder;
  QString error;
  ASSERT_TRUE(holder.Create(held, error)) << error.toStdString();
  ASSERT_TRUE(m_frame->SurveyCommands()->OpenSurvey(held));
  ASSERT_TRUE(m_frame->Survey()->IsReadOnly());

  for (int down : {10, 30, 50}) Click(Over(down, 25));
  const QString said = m_frame->statusBar()->currentMessage();
  EXPECT_TRUE(said.contains("NOT SAVED") && said.contains("read-only") && said.contains("Save Contacts As"))
      << said.toStdString();
  ASSERT_EQ(Store().Contacts().size(), 3u);
  EXPECT_EQ(Store().Contacts()[2].name, "C0003");
  EXPECT_EQ(m_view->ContactMarks().size(), 3u);
  QAbstractItemModel* shown = m_frame->ContactsDock()->Table()->model();
  ASSERT_EQ(shown->rowCount(), 3);
  EXPECT_EQ(shown->index(0, CContactTableModel::STATE).data().toString(), "unsaved");

  // Edit the first, delete the second, undo both, redo the edit, delete the second again.
  Contact changed = Store().Contacts()[0];
  changed.name = "wreck, \"north\"";
  ASSERT_TRUE(Store().Edit(changed, error)) << error.toStdString();
  ASSERT_TRUE(Store().Delete(Store().Contacts()[1].id, error)) << error.toStdString();
  const auto names = [&] {
    std::vector<std::string> out;
    for (const Contact& c : Store().Contacts()) out.push_back(c.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"wreck, \"north\"", "C0003"}));
  QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Z")));
  QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_EQ(names(), (std::vector<std::string>{"C0001", "C0002", "C0003"}));
  QTest::keySequence(m_view, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
  ASSERT_TRUE(Store().Delete(Store().Contacts()[1].id, error)) << error.toStdString();
  EXPECT_EQ(names(), (std::vector<std::string>{"wreck, \"north\"", "C0003"}));
  EXPECT_EQ(m_view->ContactMarks().size(), 2u);
  EXPECT_TRUE(Store().HasUnsaved());
  EXPECT_TRUE(ReadWithGdal(held).names.empty()) << "nothing reached the read-only survey";

  const QString saved = QString::fromStdString(m_settings.Dir().File("saved.gpkg"));
  AnswerNextFileDialog(saved);
  m_frame->Actions()->Action(ID_FILE_SAVE_CONTACTS_AS)->trigger();
  const GdalContacts written = ReadWithGdal(saved);
  EXPECT_EQ(written.names, (std::vector<std::string>{"wreck, \"north\"", "C0003"}));
  EXPECT_EQ(written.recordings, (std::vector<std::string>{"wreck.xtf", "wreck.xtf"}));
  EXPECT_EQ(written.snapshots, 2);
  EXPECT_EQ(written.recordingRows, 1) << "the recording goes in with its contacts";
  EXPECT_FALSE(Store().HasUnsaved());
  EXPECT_EQ(m_frame->Survey()->Path(), QFileInfo(saved).absoluteFilePath());
  EXPECT_FALSE(m_frame->Survey()->IsReadOnly());
  EXPECT_EQ(shown->index(0, CContactTableModel::STATE).data().toString(), "");

  // From now on a mark is written at once, numbered after those given in memory.
  Click(Over(70, 25));
  EXPECT_EQ(ReadWithGdal(saved).names, (std::vector<std::string>{"wreck, \"north\"", "C0003", "C0004"}));
}

// Closing the viewer with contacts only in memory asks first: Cancel keeps it open, Discard closes,
// Save Contacts As writes them and closes. With nothing unsaved it closes without asking.
TEST_F(ContactsTest, ClosingWithUnsavedContactsAsksFirst) {
  const QString held = QString::fromStdString(m_settings.Dir().File("held.gpkg"));
  CSurveySession holder;
  QString error;
  ASSERT_TRUE(holder.Create(held, error)) << error.toStdString();
  const std::shared_ptr<CQuorvaneZTDoc> document = m_frame->ActiveChildFrame()->Document();
  ASSERT_NE(document, nullptr);
  const struct {
    const char* what;
    bool unsaved;
    QMessageBox::StandardButton answer;
    bool closes;
    bool saves;
  } cases[] = {
      {"cancel", true, QMessageBox::Cancel, false, false},
      {"discard", true, QMessageBox::Discard, true, false},
      {"save as", true, QMessageBox::Save, true, true},
      {"nothing unsaved", false, QMessageBox::NoButton, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMainFrame frame;
    frame.show();
    if (c.unsaved) {
      ASSERT_TRUE(frame.SurveyCommands()->OpenSurvey(held));
      ContactMarkRequest request;
      request.line = 100;
      request.column = 250;
      QString message;
      ASSERT_TRUE(frame.ContactCommands()->Store().Mark(*document, request, message))
          << message.toStdString();
    }
    const QString saved = QString::fromStdString(m_settings.Dir().File(std::string(c.what) + ".gpkg"));
    QString question;
    if (c.unsaved) AnswerNextMessageBox(c.answer, &question);
    if (c.saves) AnswerNextFileDialog(saved);  // waits for the question to go
    EXPECT_EQ(frame.close(), c.closes);
    EXPECT_EQ(question.contains("not saved"), c.unsaved) << question.toStdString();
    EXPECT_EQ(QFileInfo::exists(saved), c.saves);
    if (c.saves) {
      EXPECT_EQ(ReadWithGdal(saved).names.size(), 1u);
    }
    if (!c.closes) {
      EXPECT_TRUE(frame.isVisible());
      EXPECT_EQ(frame.ContactCommands()->Store().Contacts().size(), 1u);
    }
  }
  EXPECT_TRUE(ReadWithGdal(held).names.empty());
}

// A recording that changed on disk after its contacts were marked keeps them, flagged in the dock.
TEST_F(ContactsTest, ContactsOfARecordingChangedOnDiskStayAndAreFlagged) {
  Click(Over(10, 25));
  QAbstractItemModel* shown = m_frame->ContactsDock()->Table()->model();
  ASSERT_EQ(shown->rowCount(), 1);
  EXPECT_EQ(shown->index(0, CContactTableModel::STATE).data().toString(), "");
  {
    std::ofstream grow(m_recording.toStdString(), std::ios::binary | std::ios::app);
    grow << '\0';
  }
  ASSERT_TRUE(m_frame->SurveyCommands()->OpenSurvey(SurveyPath()));
  ASSERT_EQ(shown->rowCount(), 1);
  EXPECT_EQ(shown->index(0, CContactTableModel::NAME).data().toString(), "C0001");
  EXPECT_EQ(shown->index(0, CContactTableModel::STATE).data().toString(), "recording changed");
  EXPECT_TRUE(
      shown->index(0, CContactTableModel::NAME).data(Qt::ToolTipRole).toString().contains("changed on disk"));
}

// A recording in a folder this user may not write to: its first mark can make no survey beside it,
// so the contact stays in memory, flagged, and Save Contacts As writes it elsewhere. The superuser
// writes anywhere: it runs this test again as nobody.
TEST(ContactsBesideARecording, InAFolderThatCannotBeWrittenStayInMemory) {
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv to drop it";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                std::filesystem::read_symlink("/proc/self/exe").string() +
                                " --gtest_filter=" + info->test_suite_name() + "." + info->name() + " 2>&1";
    std::string output;
    FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    EXPECT_EQ(::pclose(run), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  TempSettings settings;
  const std::filesystem::path folder = settings.Dir().Path() / "shared";
  std::filesystem::create_directories(folder);
  const QString recording = WriteRecording(settings.Dir(), "shared/wreck.xtf");
  namespace fs = std::filesystem;
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  struct Writable {
    fs::path folder;
    ~Writable() { fs::permissions(folder, fs::perms::owner_all); }  // so that the test's folder can go
  } restore{folder};

  CQuorvaneZTApp app;
  ASSERT_TRUE(app.InitInstance({recording}));
  CMainFrame* frame = app.MainFrame();
  ASSERT_NE(frame->ActiveChildFrame(), nullptr);
  CContactStore& store = frame->ContactCommands()->Store();
  ContactMarkRequest request;
  request.line = 100;
  request.column = 250;
  QString message;
  ASSERT_TRUE(store.Mark(*frame->ActiveChildFrame()->Document(), request, message)) << message.toStdString();
  EXPECT_TRUE(message.contains("NOT SAVED") && message.contains("cannot be made")) << message.toStdString();
  EXPECT_FALSE(fs::exists(folder / "wreck.survey.gpkg"));
  ASSERT_EQ(store.Contacts().size(), 1u);
  EXPECT_TRUE(store.IsUnsaved(store.Contacts()[0].id));
  EXPECT_EQ(frame->ActiveChildFrame()->ScanView()->ContactMarks().size(), 1u);

  const QString saved = QString::fromStdString(settings.Dir().File("kept.gpkg"));
  QString error;
  ASSERT_TRUE(store.SaveAs(saved, error)) << error.toStdString();
  const GdalContacts written = ReadWithGdal(saved);
  EXPECT_EQ(written.names, std::vector<std::string>{"C0001"});
  EXPECT_EQ(written.recordings, std::vector<std::string>{"shared/wreck.xtf"});
  EXPECT_EQ(written.snapshots, 1);
  EXPECT_FALSE(store.HasUnsaved());
}

// Pixels of the marks' colour in the window as drawn now.
int MarkPixels(CScanView& view) {
  const QImage shot = view.viewport()->grab().toImage();
  int count = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) count += shot.pixelColor(x, y) == QColor(255, 220, 0);
  return count;
}

// A mark shows in every fit mode, and nothing of its colour shows without one.
TEST_F(ContactsTest, MarksAreDrawnInEveryFitMode) {
  const struct {
    FitMode mode;
    const char* name;
  } modes[] = {{FIT_WIDTH, "Fit Width"}, {FIT_ACTUAL_SIZE, "Actual Size"}, {FIT_ALL, "Fit All"}};
  const auto settle = [&](FitMode mode) {
    m_view->SetFitMode(mode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->FitAllPending(); }));
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    settle(m.mode);
    EXPECT_EQ(MarkPixels(*m_view), 0);
  }
  settle(FIT_WIDTH);
  Click(Over(40, 30));
  ASSERT_EQ(m_view->ContactMarks().size(), 1u);
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    settle(m.mode);
    EXPECT_GT(MarkPixels(*m_view), 20);  // a ring and a name
  }
}

}  // namespace
