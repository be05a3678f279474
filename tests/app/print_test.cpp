// The File menu's print commands: enabled for scan windows, the print dialog that still offers a PDF
// file, Quick Print without a dialog, the preview through the session's printer, and the page setup
// that the next print keeps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/print_commands.h"
#include "base/version.h"
#include "scan/quorvane_zt_doc.h"
#include "tests/support/app_test_support.h"
#include "tests/support/view_test_support.h"
#include "view/quorvane_zt_view.h"

namespace {

// What pdfinfo says about a file (poppler-utils, installed by scripts/install-deps.sh).
std::string PdfInfo(const QString& path) {
  // stderr goes into the pipe so that, when pdfinfo rejects a file, its message shows in the
  // failed check instead of an empty string.
  const std::string command = "pdfinfo '" + path.toStdString() + "' 2>&1";
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[1024];
  // Reads 1024-byte chunks until fread returns 0, appending only the bytes actually read.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// Counts and rejects every modal dialog while it lives: a command that must not ask cannot hang the test.
class DialogGuard {
 public:
  // Polls every 10 ms because a command that opens a modal dialog blocks inside its loop; each
  // rejected dialog counts once.
  DialogGuard() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++m_count;
        dialog->reject();
      }
    });
    m_timer.start(10);
  }
  int Count() const { return m_count; }

 private:
  QTimer m_timer;
  int m_count = 0;
};

class PrintCommandsTest : public ::testing::Test {
 protected:
  // Builds the scan in memory from MakeScanSet, copying the maximum sample count before moving the
  // lines over, and shows the frame so an active scan window exists for the print actions.
  PrintCommandsTest() {
    auto document = std::make_shared<CQuorvaneZTDoc>();
    const auto set = MakeScanSet(300, 400, 400);
    document->m_scanSet.m_maxSampleCount = set->m_maxSampleCount;
    document->m_scanSet.MoveLinesFrom(*set);
    m_view = new CQuorvaneZTView(document);
    m_frame.AddChildFrame(new CChildFrame(document, m_view, QString(), QStringLiteral("survey")));
    m_frame.show();
  }

  // All helpers act on the frame's one session printer, so what a test sets here reaches the print
  // commands.
  QPrinter& Printer() { return m_frame.PrintCommands()->Printer(); }
  void Trigger(int id) { m_frame.Actions()->Action(id)->trigger(); }

  // The session's printer set to write a PDF file.
  QString PrintToFile(const QString& name) {
    // The PDF goes into the test's temporary settings folder, so each test writes in its own
    // place.
    const QString path = QString::fromStdString(m_settings.Dir().File(name.toStdString()));
    Printer().setOutputFormat(QPrinter::PdfFormat);
    Printer().setOutputFileName(path);
    return path;
  }

  TempSettings m_settings;
  CMainFrame m_frame;
  CQuorvaneZTView* m_view;
};

TEST_F(PrintCommandsTest, PageCommandsNeedAScanWindowPrintSetupDoesNot) {
  for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP})
    EXPECT_TRUE(m_frame.Actions()->Action(id)->isEnabled()) << id;
  EXPECT_EQ(m_frame.Actions()->Action(ID_FILE_PRINT)->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
  m_frame.ActiveChildFrame()->close();
  // Closing the child window does not take effect at once, so the test waits until the frame stops
  // showing scan menus before checking the actions.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_frame.ShowsScanMenus(); }));
  for (int id : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW})
    EXPECT_FALSE(m_frame.Actions()->Action(id)->isEnabled()) << id;
  EXPECT_TRUE(m_frame.Actions()->Action(ID_FILE_PRINT_SETUP)->isEnabled());
}

TEST_F(PrintCommandsTest, PrintDialogPrintsOnePageToAPdfFileAndCancelPrintsNothing) {
  const QString path = PrintToFile(QStringLiteral("page.pdf"));
  bool offersPdf = false;
  // Rejecting the dialog is the Cancel path, after which no file may exist.
  HandleNextModal<QPrintDialog>([&](QPrintDialog* dialog) {
    offersPdf = dialog->testOption(QAbstractPrintDialog::PrintToFile);
    dialog->reject();
  });
  Trigger(ID_FILE_PRINT);
  EXPECT_TRUE(offersPdf);
  EXPECT_FALSE(QFile::exists(path)) << "cancelled";

  HandleNextModal<QPrintDialog>([](QPrintDialog* dialog) { dialog->accept(); });
  Trigger(ID_FILE_PRINT);
  ASSERT_TRUE(QFile::exists(path));
  const std::string info = PdfInfo(path);
  // The spacing follows pdfinfo's column layout; exactly one page is required.
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  // The job name comes from the title given to the child frame in the constructor.
  EXPECT_EQ(Printer().docName(), "survey") << "the job is named after the scan";
}

TEST_F(PrintCommandsTest, QuickPrintUsesThePrinterChosenLastWithoutAsking) {
  const QString path = PrintToFile(QStringLiteral("quick.pdf"));
  DialogGuard guard;
  Trigger(ID_FILE_PRINT_DIRECT);
  EXPECT_EQ(guard.Count(), 0);
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_NE(PdfInfo(path).find("Pages:           1\n"), std::string::npos);
}

TEST_F(PrintCommandsTest, AFileThatCannotBeWrittenIsReportedUnderTheProductName) {
  // The folder does not exist, so the PDF cannot be opened and the message below expects ENOENT.
  const QString path = PrintToFile(QStringLiteral("no-such-folder/page.pdf"));
  QString title, text;
  HandleNextModal<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    box->accept();
  });
  Trigger(ID_FILE_PRINT_DIRECT);
  EXPECT_EQ(title, QString::fromLatin1(kProductName));
  EXPECT_EQ(text, QStringLiteral("The page could not be printed: cannot write %1: %2.")
                      .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT))));
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PrintCommandsTest, QuickPrintWithNowhereToPrintAsksOnce) {
  // The test only means something with no printer installed: then an empty file name leaves Quick
  // Print nowhere to print, and it must show the print dialog once.
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  // Clears any PDF file a previous setting left on the shared printer.
  Printer().setOutputFileName(QString());
  bool asked = false;
  HandleNextModal<QPrintDialog>([&](QPrintDialog* dialog) {
    asked = true;
    dialog->reject();
  });
  Trigger(ID_FILE_PRINT_DIRECT);
  EXPECT_TRUE(asked);
}

TEST_F(PrintCommandsTest, PreviewShowsOnePageThroughTheSessionPrinter) {
  QPrinter* previewed = nullptr;
  int pages = 0;
  HandleNextModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* dialog) {
    // Compared by address: the preview must use the session printer itself.
    previewed = dialog->printer();
    // pages stays 0 if the dialog holds no preview widget, which fails the check below.
    if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) pages = preview->pageCount();
    dialog->reject();
  });
  Trigger(ID_FILE_PRINT_PREVIEW);
  EXPECT_EQ(previewed, &Printer());
  EXPECT_EQ(pages, 1);
}

TEST_F(PrintCommandsTest, PageSetupHoldsForTheNextPrint) {
  const QString path = PrintToFile(QStringLiteral("landscape.pdf"));
  HandleNextModal<QPageSetupDialog>([](QPageSetupDialog* dialog) {
    // Finds the radio button by object name; if it is not there, the orientation check fails
    // instead of the test crashing.
    if (auto* landscape = dialog->findChild<QRadioButton*>(QStringLiteral("landscape"))) landscape->click();
    dialog->accept();
  });
  Trigger(ID_FILE_PRINT_SETUP);
  EXPECT_EQ(Printer().pageLayout().orientation(), QPageLayout::Landscape);
  // Rejects any dialog that appears, so an unexpected one cannot hang the print.
  DialogGuard guard;
  Trigger(ID_FILE_PRINT_DIRECT);
  const std::string info = PdfInfo(path);
  // A4 portrait is 595 x 842 points, so 842 x 595 shows the landscape setup was kept.
  EXPECT_NE(info.find("Page size:       842 x 595 pts (A4)"), std::string::npos) << info;
}

}  // namespace
