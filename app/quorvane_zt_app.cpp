#include "app/quorvane_zt_app.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>

#include "app/about_dlg.h"
#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/settings_profile.h"

namespace {

constexpr char kVersionText[] = "Quorvane ZT 3.0";
constexpr char kUntitledName[] = "QuorvaneZT";

}  // namespace

CQuorvaneZTApp::CQuorvaneZTApp() : m_profile(std::make_unique<CSettingsProfile>()) {}

CQuorvaneZTApp::~CQuorvaneZTApp() = default;

bool CQuorvaneZTApp::InitInstance(const QStringList& arguments) {
  m_mainFrame = std::make_unique<CMainFrame>();
  ConnectMainFrame();
  if (arguments.isEmpty())
    OnFileNew();
  else
    OpenDocumentFiles(arguments);
  m_mainFrame->show();
  return true;
}

int CQuorvaneZTApp::ExitInstance(int exitCode) { return exitCode; }

void CQuorvaneZTApp::ConnectMainFrame() {
  CMainFrame* frame = m_mainFrame.get();
  connect(frame, &CMainFrame::fileNewRequested, this, &CQuorvaneZTApp::OnFileNew);
  connect(frame, &CMainFrame::fileOpenRequested, this, &CQuorvaneZTApp::OnFileOpen);
  connect(frame, &CMainFrame::openFilesRequested, this, &CQuorvaneZTApp::OpenDocumentFiles);
  connect(frame, &CMainFrame::aboutRequested, this, &CQuorvaneZTApp::OnAppAbout);
  connect(frame, &CMainFrame::printSetupRequested, this, &CQuorvaneZTApp::OnFilePrintSetup);
}

CChildFrame* CQuorvaneZTApp::OnFileNew() {
  const QString title = QStringLiteral("%1%2").arg(QString::fromLatin1(kUntitledName)).arg(++m_untitledCount);
  auto* frame = new CChildFrame(nullptr, new QLabel(title), QString(), title);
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
  if (!info.isFile()) {
    m_mainFrame->RemoveFromRecentFileList(path);
    QMessageBox::warning(m_mainFrame.get(), QStringLiteral("Quorvane ZT"),
                         QStringLiteral("%1\nThis file cannot be opened: it does not exist.").arg(path));
    return nullptr;
  }
  if (CChildFrame* open = FindOpenDocument(path)) {
    m_mainFrame->MdiArea()->setActiveSubWindow(open);
    return open;
  }
  auto* frame = new CChildFrame(nullptr, new QLabel(path), info.absoluteFilePath(), info.fileName());
  m_mainFrame->AddChildFrame(frame);
  m_mainFrame->AddToRecentFileList(info.absoluteFilePath());
  return frame;
}

void CQuorvaneZTApp::OnAppAbout() {
  CAboutDlg about(m_mainFrame.get());
  about.m_version = QString::fromLatin1(kVersionText);
  about.exec();
}

void CQuorvaneZTApp::OnFilePrintSetup() {
  if (!m_printer) m_printer = std::make_unique<QPrinter>();
  QPageSetupDialog dialog(m_printer.get(), m_mainFrame.get());
  dialog.exec();
}
