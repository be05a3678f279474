#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/mult_ext_doc_manager.h"

class QPrinter;
class CChildFrame;
class CMainFrame;
class CSettingsProfile;

// The application: start-up around the main window, opening scan files into scan windows, and
// shut-down. One instance for the run, made by main() after the QApplication.
class CQuorvaneZTApp : public QObject {
  Q_OBJECT
 public:
  CQuorvaneZTApp();
  ~CQuorvaneZTApp() override;

  // Creates and shows the main window and opens what the arguments (without the program name)
  // name; no argument opens one empty scan window. The display settings are read last.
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
  void OnAppAbout();
  void OnFilePrintSetup();

 private:
  void ConnectMainFrame();
  CChildFrame* FindOpenDocument(const QString& path) const;
  void OpenDocumentFiles(const QStringList& paths);

  std::unique_ptr<CSettingsProfile> m_profile;
  std::unique_ptr<CMainFrame> m_mainFrame;
  std::unique_ptr<QPrinter> m_printer;
  CMultExtDocManager m_docManager;
  QString m_lastFolder;
  int m_untitledCount = 0;
};
