#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/mult_ext_doc_manager.h"
#include "scan/import_scan.h"

class QWidget;
class CChildFrame;
class CMainFrame;
class CQuorvaneZTDoc;
class CSettingsProfile;

// The application: start-up around the main window, opening scan files into scan windows, and
// shut-down. One instance for the run, made by main() after the QApplication.
class CQuorvaneZTApp : public QObject {
  Q_OBJECT
 public:
  CQuorvaneZTApp();
  ~CQuorvaneZTApp() override;

  // Creates the main window, opens what the arguments (without the program name) name, then shows
  // the window; no argument opens one empty scan window. The display settings are read last.
  bool InitInstance(const QStringList& arguments);
  // Stores the display settings; answers the exit code to end with.
  int ExitInstance(int exitCode);

  CMainFrame* MainFrame() const { return m_mainFrame.get(); }

  // A new, empty scan in its own window.
  CChildFrame* OnFileNew();
  void OnFileOpen();
  // Opens a scan file in a new window, or brings its open window to the front. Answers the window,
  // or nullptr when nothing was opened (missing file, cancelled).
  CChildFrame* OpenDocumentFile(const QString& path);
  // A second window on the document of source.
  void OnNewWindow(CChildFrame* source);
  void OnAppAbout();
  // A click on the track map: opens the recording at `path` if needed and scrolls its window to `line`.
  void ShowPing(const QString& path, int line);

  // The maker's web address of the About box and of every new view's empty-state screen.
  const QString& WebAddress() const { return m_webAddress; }

  // Replaces the message box that asks which frequency of a two-frequency XTF file to keep.
  void SetFrequencyQuestion(FrequencyQuestion ask);

 private:
  void ConnectMainFrame();
  CChildFrame* FindOpenDocument(const QString& path) const;
  void OpenDocumentFiles(const QStringList& paths);
  // Reads the file into a new document with progress and the frequency question; nullptr when
  // the user cancelled or nothing could be read. A read error is shown, and what was read opens.
  std::shared_ptr<CQuorvaneZTDoc> OpenDocument(const QString& path);
  QWidget* CreateScanView(const std::shared_ptr<CQuorvaneZTDoc>& document);
  // Closes the empty window that start-up opened once the first recording is in, unless it was used.
  void ReplaceStartupWindow();

  std::unique_ptr<CSettingsProfile> m_profile;
  std::unique_ptr<CMainFrame> m_mainFrame;
  CMultExtDocManager m_docManager;
  FrequencyQuestion m_askFrequency;
  QString m_lastFolder;
  QString m_webAddress;
  int m_untitledCount = 0;
  QPointer<CChildFrame> m_startupFrame;  // the empty window of a start without arguments
};
