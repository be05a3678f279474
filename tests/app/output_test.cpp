// The viewer's own outputs, a page printed to a PDF file and the exported mosaic, under the ways writing
// them can fail: the file that was there stays, nothing is left behind, and the user reads the reason.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QPrinter>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/mosaic_export_dialog.h"
#include "app/print_commands.h"
#include "scan/quorvane_zt_doc.h"
#include "tests/support/app_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tools/synth_writer.h"
#include "view/quorvane_zt_view.h"

namespace {

namespace fs = std::filesystem;

// Keeps the text of every message box shown while it lives, and closes the box.
class MessageCatcher {
 public:
  // Polls every 10 ms because a message box runs its own modal loop and blocks the write call; the
  // timer still fires inside that loop, takes the text and accepts the box so the call can return.
  MessageCatcher() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // Texts are joined with no separator, so the checks below look for a part with contains
        // rather than comparing the whole string.
        m_texts += box->text();
        box->accept();
      }
    });
    m_timer.start(10);
  }
  const QString& Texts() const { return m_texts; }

 private:
  QTimer m_timer;
  QString m_texts;
};

// Bare file names in a set, so a folder's listing compares with a set of expected names whatever
// order the iterator yields.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Binary mode returns the PDF or TIFF byte for byte; a file that cannot be opened reads as an
// empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ViewerOutputTest : public ::testing::Test {
 protected:
  // Writes a synthetic scan of 300 lines by 200 samples into the temporary folder and opens it in
  // a child window, so the print and export commands have a scan to act on; the writer's empty
  // string means success.
  void SetUp() override {
    SynthOptions options;
    options.lines = 300;
    options.samples = 200;
    const std::string path = m_settings.Dir().File("survey.qsn");
    ASSERT_EQ(WriteSynthNative(path, options), "");
    m_document = std::make_shared<CQuorvaneZTDoc>();
    ASSERT_TRUE(m_document->OnOpenDocument(path));
    m_frame.AddChildFrame(new CChildFrame(m_document, new CQuorvaneZTView(m_document),
                                          QString::fromStdString(path), QStringLiteral("survey.qsn")));
    m_frame.show();
  }

  // Quick Print into the PDF file at path; the message shown, if any.
  QString PrintToPdf(const std::string& path) {
    // The frame's session printer is what Quick Print uses, so setting its PDF file here directs
    // the command's output.
    QPrinter& printer = m_frame.PrintCommands()->Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QFile::decodeName(path.c_str()));
    MessageCatcher messages;
    m_frame.Actions()->Action(ID_FILE_PRINT_DIRECT)->trigger();
    return messages.Texts();
  }

  // The export as the dialogs hand it over; why it failed, if it did.
  QString ExportMosaic(const std::string& path) {
    // The error field is checked as a string; the link case expects it empty when the export
    // succeeds.
    CMosaicExportRun run(&m_frame);
    return QString::fromLocal8Bit(
        run.Run(m_document->m_scanSet, QFile::decodeName(path.c_str()), {}).error.c_str());
  }

  TempSettings m_settings;
  std::shared_ptr<CQuorvaneZTDoc> m_document;
  CMainFrame m_frame;
};

TEST_F(ViewerOutputTest, AFailedOutputKeepsTheOldFileAndSaysWhy) {
  struct Output {
    const char* what;
    const char* name;
    std::function<QString(const std::string&)> write;
  };
  const Output outputs[] = {
      {"a page printed to a PDF file", "page.pdf", [this](const std::string& p) { return PrintToPdf(p); }},
      {"the exported mosaic", "survey-mosaic.tif", [this](const std::string& p) { return ExportMosaic(p); }},
  };
  // Lies outside every per-case folder; the planted link points at it, and its text must stay
  // unchanged.
  const fs::path victim = m_settings.Dir().Path() / "victim.txt";
  std::ofstream(victim) << "precious";
  int run = 0;
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.what);
    {
      SCOPED_TRACE("a full disk");
      // The three setups share one counter: the print uses full-1, folder-2 and link-3, the export
      // full-4, folder-5 and link-6.
      const fs::path folder = m_settings.Dir().Path() / ("full-" + std::to_string(++run));
      fs::create_directory(folder);
      const std::string path = (folder / output.name).string();
      std::ofstream(path) << "old";
      QString message;
      {
        // The limit covers only this inner scope, so the checks run without it; under it the write
        // is expected to fail with EFBIG, as the message check demands.
        const FileSizeLimit limit(4096);
        message = output.write(path);
      }
      EXPECT_TRUE(
          message.contains(QString::fromStdString("cannot write " + path + ": " + std::strerror(EFBIG))))
          << message.toStdString();
      EXPECT_EQ(ReadAll(path), "old");
      // Only the old file may remain: no temporary or partial file is left in the folder.
      EXPECT_EQ(Entries(folder), std::set<std::string>{output.name});
    }
    {
      SCOPED_TRACE("the output is a folder");
      const fs::path folder = m_settings.Dir().Path() / ("folder-" + std::to_string(++run));
      const std::string path = (folder / output.name).string();
      // The output's own name is made a directory, so the target itself cannot be opened as a
      // file.
      fs::create_directories(path);
      const QString message = output.write(path);
      EXPECT_TRUE(
          message.contains(QString::fromStdString("cannot write " + path + ": " + std::strerror(EISDIR))))
          << message.toStdString();
      EXPECT_TRUE(fs::is_directory(path));
      EXPECT_EQ(Entries(folder), std::set<std::string>{output.name});
    }
    {
      SCOPED_TRACE("a link planted at the old temporary name");
      const fs::path folder = m_settings.Dir().Path() / ("link-" + std::to_string(++run));
      fs::create_directory(folder);
      const std::string path = (folder / output.name).string();
      // A symlink at the output name plus .partial points at the victim; the write must still
      // succeed without writing through it.
      fs::create_symlink(victim, path + ".partial");
      EXPECT_EQ(output.write(path), "");
      EXPECT_EQ(ReadAll(victim), "precious");
      // More than 1000 bytes shows that a real output was written.
      EXPECT_GT(ReadAll(path).size(), 1000u);
      // The planted link stays where it was, next to the finished output.
      EXPECT_EQ(Entries(folder), (std::set<std::string>{output.name, std::string(output.name) + ".partial"}));
    }
  }
}

}  // namespace
