#include "app/quorvane_zt_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>

#include "app/about_dlg.h"
#include "app/child_frame.h"
#include "app/frequency_question.h"
#include "app/main_frame.h"
#include "app/main_status_bar.h"
#include "app/open_progress.h"
#include "app/settings_profile.h"
#include "app/survey_commands.h"
#include "app/track_map_dock.h"
#include "base/settings_registry.h"
#include "base/string_printf.h"
#include "base/version.h"
#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"
#include "scan/quorvane_zt_doc.h"
#include "view/quorvane_zt_view.h"

namespace {

constexpr char kUntitledName[] = "QuorvaneZT";

// The system's reason alone: the readers put the path in front, and the message names it already.
QString SystemReason(const std::string& error, const std::string& path) {
  const std::string prefix = path + ": ";
  const std::string reason =
      error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
  return QString::fromLocal8Bit(reason.c_str());
}

QString ReadErrorMessage(const QString& path, const CQuorvaneZTDoc& document) {
  const QString reason = SystemReason(document.LastImportError(), QFile::encodeName(path).toStdString());
  const int lines = document.m_scanSet.LineCount();
  if (lines == 0)
    return QStringLiteral("%1\nThe file could not be read: %2.").arg(QDir::toNativeSeparators(path), reason);
  return QStringLiteral(
             "%1\nThe file could not be read completely: %2.\nShowing the %3 read before the error.")
      .arg(QDir::toNativeSeparators(path), reason,
           QString::fromStdString(CountText(lines, "scan line", "scan lines")));
}

// Why a path names nothing that can be opened, or an empty text when it names a file.
QString NotAFileReason(const QFileInfo& info) {
  if (info.isFile()) return {};
  if (!info.exists()) return QStringLiteral("it does not exist");
  if (info.isDir()) return QStringLiteral("it is a folder");
  return QStringLiteral("it is not a regular file");
}

}  // namespace

CQuorvaneZTApp::CQuorvaneZTApp() : m_profile(std::make_unique<CSettingsProfile>()) {
  CScanView::SetProfile(m_profile.get());
  m_askFrequency = [this](const std::string& question) {
    return AskFrequencyQuestion(m_mainFrame.get(), question);
  };
}

CQuorvaneZTApp::~CQuorvaneZTApp() { CScanView::SetProfile(nullptr); }

bool CQuorvaneZTApp::InitInstance(const QStringList& arguments) {
  // The maker's address on the empty-state screen and in the About box, when the settings name one.
  m_webAddress = QString::fromStdString(ReadStringSetting(*m_profile, kWebAddressSetting));
  if (m_webAddress.isEmpty())
    m_webAddress = QString::fromStdString(std::string(kWebAddressSetting.textDefault));
  m_mainFrame = std::make_unique<CMainFrame>();
  ConnectMainFrame();
  if (arguments.isEmpty())
    m_startupFrame = OnFileNew();
  else
    OpenDocumentFiles(arguments);
  // Shown once its documents are in, so a frequency question never comes over an empty window.
  m_mainFrame->show();
  // Read only now, after the command line's documents opened; views format at paint time.
  g_displayFormats = LoadDisplayFormats(*m_profile);
  // Said once, in the message pane; the next message there replaces it.
  if (const QString problem = SettingsFileProblem(); !problem.isEmpty())
    m_mainFrame->StatusBar()->SetMessageText(
        QStringLiteral("Settings not read: %1. Using the defaults.").arg(QDir::toNativeSeparators(problem)));
  return true;
}

int CQuorvaneZTApp::ExitInstance(int exitCode) {
  SaveDisplayFormats(*m_profile, g_displayFormats);
  return exitCode;
}

void CQuorvaneZTApp::ConnectMainFrame() {
  CMainFrame* frame = m_mainFrame.get();
  connect(frame, &CMainFrame::fileNewRequested, this, &CQuorvaneZTApp::OnFileNew);
  connect(frame, &CMainFrame::fileOpenRequested, this, &CQuorvaneZTApp::OnFileOpen);
  connect(frame, &CMainFrame::openFilesRequested, this, &CQuorvaneZTApp::OpenDocumentFiles);
  connect(frame, &CMainFrame::aboutRequested, this, &CQuorvaneZTApp::OnAppAbout);
  connect(frame, &CMainFrame::newWindowRequested, this, &CQuorvaneZTApp::OnNewWindow);
  connect(frame->TrackMap(), &CTrackMapDock::pingRequested, this, &CQuorvaneZTApp::ShowPing);
}

CChildFrame* CQuorvaneZTApp::OnFileNew() {
  const QString title = QStringLiteral("%1%2").arg(QString::fromLatin1(kUntitledName)).arg(++m_untitledCount);
  auto document = std::make_shared<CQuorvaneZTDoc>();
  document->OnNewDocument();
  auto* frame = new CChildFrame(document, CreateScanView(document), QString(), title);
  m_mainFrame->AddChildFrame(frame);
  return frame;
}

void CQuorvaneZTApp::OnFileOpen() {
  const QStringList paths = m_docManager.DoPromptFileName(m_mainFrame.get(), m_lastFolder);
  if (!paths.isEmpty()) m_lastFolder = QFileInfo(paths.first()).absolutePath();
  OpenDocumentFiles(paths);
}

void CQuorvaneZTApp::OpenDocumentFiles(const QStringList& paths) {
  for (const QString& path : paths) OpenDocumentFile(path);
}

CChildFrame* CQuorvaneZTApp::FindOpenDocument(const QString& path) const {
  const QString wanted = QFileInfo(path).canonicalFilePath();
  for (CChildFrame* frame : m_mainFrame->ChildFrames())
    if (!frame->DocumentPath().isEmpty() && QFileInfo(frame->DocumentPath()).canonicalFilePath() == wanted)
      return frame;
  return nullptr;
}

CChildFrame* CQuorvaneZTApp::OpenDocumentFile(const QString& path) {
  const QFileInfo info(path);
  if (const QString reason = NotAFileReason(info); !reason.isEmpty()) {
    m_mainFrame->RemoveFromRecentFileList(path);
    QMessageBox::warning(
        m_mainFrame.get(), QString::fromLatin1(kProductName),
        QStringLiteral("%1\nThis file cannot be opened: %2.").arg(QDir::toNativeSeparators(path), reason));
    return nullptr;
  }
  // A survey opens in the survey dock, in place of the survey open before.
  if (info.suffix().compare(QLatin1String("gpkg"), Qt::CaseInsensitive) == 0) {
    m_mainFrame->SurveyCommands()->OpenSurvey(info.absoluteFilePath());
    return nullptr;
  }
  if (CChildFrame* open = FindOpenDocument(path)) {
    m_mainFrame->MdiArea()->setActiveSubWindow(open);
    return open;
  }
  auto document = OpenDocument(info.absoluteFilePath());
  if (!document) return nullptr;
  auto* frame = new CChildFrame(document, CreateScanView(document), info.absoluteFilePath(), info.fileName());
  m_mainFrame->AddChildFrame(frame);
  // A file without side-scan lines opens a window that says why, but is no recording to come back to.
  if (document->m_scanSet.LineCount() > 0) m_mainFrame->AddToRecentFileList(info.absoluteFilePath());
  ReplaceStartupWindow();
  return frame;
}

void CQuorvaneZTApp::ReplaceStartupWindow() {
  CChildFrame* startup = m_startupFrame;
  m_startupFrame = nullptr;  // only the first recording takes its place
  if (!startup) return;
  // Untouched: still the empty document of start-up, and no second window was opened on it.
  for (CChildFrame* frame : m_mainFrame->ChildFrames())
    if (frame != startup && frame->Document() == startup->Document()) return;
  if (startup->Document() && startup->Document()->m_scanSet.LineCount() == 0) startup->close();
}

std::shared_ptr<CQuorvaneZTDoc> CQuorvaneZTApp::OpenDocument(const QString& path) {
  auto document = std::make_shared<CQuorvaneZTDoc>();
  CMainFrame* parent = m_mainFrame.get();
  bool opened = false;
  {
    // Gone before any message shows: its show timer would otherwise bring it up, modal and at 0%,
    // over the message box.
    COpenProgress progress(parent, QFileInfo(path).fileName());
    CQuorvaneZTDoc::OpenCallbacks callbacks;
    callbacks.askFrequency = [this, &progress](const std::string& question) {
      progress.Hide();  // the question comes once the file was read; the box must not hide behind it
      return m_askFrequency(question);
    };
    callbacks.progress = [&progress](double fraction) { return progress.Update(fraction); };
    m_mainFrame->SetBusy(true);
    opened = document->OnOpenDocument(QFile::encodeName(path).toStdString(), callbacks);
    m_mainFrame->SetBusy(false);
  }
  if (!opened) return nullptr;  // cancelled: nothing opens
  if (document->LastImportError().empty()) return document;
  QMessageBox::warning(parent, QString::fromLatin1(kProductName), ReadErrorMessage(path, *document));
  // A file that could not be read at all opens no window; one cut short shows what was read.
  return document->m_scanSet.LineCount() > 0 ? document : nullptr;
}

QWidget* CQuorvaneZTApp::CreateScanView(const std::shared_ptr<CQuorvaneZTDoc>& document) {
  auto* view = new CQuorvaneZTView(document);  // which loads the stored view settings
  view->SetWebAddress(m_webAddress);
  return view;
}

void CQuorvaneZTApp::SetFrequencyQuestion(FrequencyQuestion ask) { m_askFrequency = std::move(ask); }

void CQuorvaneZTApp::OnNewWindow(CChildFrame* source) {
  const auto& document = source->Document();
  auto* frame =
      new CChildFrame(document, CreateScanView(document), source->DocumentPath(), source->DocumentTitle());
  m_mainFrame->AddChildFrame(frame);
}

void CQuorvaneZTApp::ShowPing(const QString& path, int line) {
  if (CChildFrame* frame = OpenDocumentFile(path))
    if (CScanView* view = frame->ScanView()) view->CentreLine(line);
}

void CQuorvaneZTApp::OnAppAbout() {
  CAboutDlg about(m_mainFrame.get(), m_webAddress);
  about.m_version = QString::fromLatin1(kProductNameAndVersion);
  about.exec();
}
