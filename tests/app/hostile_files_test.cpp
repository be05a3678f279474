// Recordings that change under the viewer: cut short, replaced, deleted while open, or still being
// written when opened. The viewer keeps working on what it read and never crashes; anything that
// reads the file again checks what it gets.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QMdiArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/quorvane_zt_app.h"
#include "scan/quorvane_zt_doc.h"
#include "tests/support/app_test_support.h"
#include "tests/support/xtf_fixture.h"
#include "view/scan_view.h"

namespace {

namespace fs = std::filesystem;

// Closes any message the viewer shows about a damaged file, so the test goes on.
class DialogsAnswered {
 public:
  DialogsAnswered() {
    QObject::connect(&m_timer, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    m_timer.start(10);
  }

 private:
  QTimer m_timer;
};

XtfFixture Recording(int pings) {
  XtfFixture file;
  std::vector<uint8_t> samples(200);
  for (int i = 0; i < pings; ++i) {
    for (size_t j = 0; j < samples.size(); ++j) samples[j] = static_cast<uint8_t>((j * 3 + i) % 240);
    file.Ping(PingHeader(i, 48.5 + i * 1e-5),
              {XtfChannelBlock::Bytes(0, 30, samples), XtfChannelBlock::Bytes(1, 30, samples)});
  }
  return file;
}

// Everything a user does with an open window that may read or draw its lines: every fit mode,
// scrolling end to end, a second window, the pointer over the lines, a repaint.
void UseEveryWindow(CMainFrame* frame) {
  for (int id : {ID_FIT_ALL, ID_FIT_WIDTH, ID_ACTUAL_SIZE, ID_WINDOW_NEW, ID_FIT_ALL}) {
    frame->Actions()->Action(id)->trigger();
    QApplication::processEvents();
    for (CChildFrame* child : frame->ChildFrames()) {
      frame->MdiArea()->setActiveSubWindow(child);
      CScanView* view = child->ScanView();
      ASSERT_NE(view, nullptr);
      QScrollBar* bar = view->verticalScrollBar();
      for (int value :
           {bar->maximum(), bar->minimum() + (bar->maximum() - bar->minimum()) / 2, bar->minimum()}) {
        bar->setValue(value);
        QTest::mouseMove(view->viewport(),
                         QPoint(view->viewport()->width() / 2, view->viewport()->height() / 3));
        EXPECT_FALSE(view->viewport()->grab().isNull());
      }
    }
  }
}

struct HostileChange {
  const char* name;
  std::function<void(const std::string& path)> apply;
};

class HostileFiles : public ::testing::TestWithParam<HostileChange> {};

TEST_P(HostileFiles, TheOpenWindowKeepsWorkingAndTheFileReopens) {
  TempSettings settings;
  CQuorvaneZTApp app;
  DialogsAnswered answered;
  ASSERT_TRUE(app.InitInstance({}));
  const std::string path = Recording(300).Write(settings.Dir().File("survey.xtf"));
  CChildFrame* child = app.OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(child, nullptr);
  const int lines = child->Document()->m_scanSet.LineCount();
  ASSERT_EQ(lines, 300);

  GetParam().apply(path);
  UseEveryWindow(app.MainFrame());

  // Closing every window and opening the file again reads what is there now.
  for (CChildFrame* open : app.MainFrame()->ChildFrames()) open->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.MainFrame()->ChildFrames().isEmpty(); }));
  if (fs::exists(path)) {
    CChildFrame* again = app.OpenDocumentFile(QString::fromStdString(path));
    if (again) {
      EXPECT_LE(again->Document()->m_scanSet.LineCount(), lines);
      UseEveryWindow(app.MainFrame());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    WhileOpen, HostileFiles,
    ::testing::Values(
        HostileChange{"TruncatedToHalf",
                      [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
        HostileChange{"TruncatedInsideTheHeader", [](const std::string& p) { fs::resize_file(p, 100); }},
        HostileChange{"TruncatedToNothing", [](const std::string& p) { fs::resize_file(p, 0); }},
        HostileChange{"ReplacedByAShorterRecording",
                      [](const std::string& p) {
                        const std::string other = p + ".new";
                        Recording(40).Write(other);
                        fs::rename(other, p);
                      }},
        HostileChange{"OverwrittenWithGarbage",
                      [](const std::string& p) {
                        XtfFixture garbage = Recording(300);
                        for (size_t i = 1024; i < garbage.Size(); i += 7) garbage.Bytes()[i] ^= 0x5A;
                        garbage.Write(p);
                      }},
        HostileChange{"Deleted", [](const std::string& p) { fs::remove(p); }}),
    [](const ::testing::TestParamInfo<HostileChange>& info) { return std::string(info.param.name); });

// A recording still being written: the last ping only partly on disk when the file is opened.
TEST(HostileFiles, ARecordingStillGrowingOpensWhatIsComplete) {
  TempSettings settings;
  CQuorvaneZTApp app;
  DialogsAnswered answered;
  ASSERT_TRUE(app.InitInstance({}));
  XtfFixture full = Recording(120);
  const std::string path = settings.Dir().File("growing.xtf");
  XtfFixture partial = full;
  partial.Bytes().resize(full.Size() - 150);  // the last ping cut in its samples
  partial.Write(path);

  CChildFrame* child = app.OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Document()->m_scanSet.LineCount(), 119);
  Recording(200).Write(path);  // the writer goes on
  UseEveryWindow(app.MainFrame());
}

// A recording cut short used to open silently, as if it were whole. Its window says so along the
// bottom, as the empty window of a file without lines says why; a whole recording has none.
TEST(HostileFiles, ARecordingCutShortSaysSoAlongTheBottom) {
  TempSettings settings;
  CQuorvaneZTApp app;
  DialogsAnswered answered;
  ASSERT_TRUE(app.InitInstance({}));
  struct Case {
    const char* name;
    int pings;
    size_t cut;  // bytes taken off the end
    QString notice;
  } cases[] = {
      {"cut.xtf", 2000, 150,
       "cut.xtf was cut short after 1999 lines: the file ends in the middle of a record"},
      {"one.xtf", 2, 150, "one.xtf was cut short after 1 line: the file ends in the middle of a record"},
      {"whole.xtf", 2000, 0, ""},
  };
  const QRgb band = qRgb(110, 80, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XtfFixture file = Recording(c.pings);
    file.Bytes().resize(file.Size() - c.cut);
    const std::string path = file.Write(settings.Dir().File(c.name));
    CChildFrame* child = app.OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(child, nullptr);
    app.MainFrame()->Actions()->Action(ID_FIT_WIDTH)->trigger();
    CScanView* view = child->ScanView();
    EXPECT_EQ(view->RecordingNotice(), c.notice);
    QWidget* client = view->viewport();
    const QPoint corner(1, client->height() - 2);  // left of the centred text
    EXPECT_EQ(client->grab().toImage().pixel(corner) == band, !c.notice.isEmpty());
  }
}

}  // namespace
