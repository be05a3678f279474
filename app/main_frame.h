#pragma once

#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>

#include "app/recent_file_list.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class CChildFrame;
class CContactCommands;
class CContactsDock;
class CDisplayDock;
class CCommandActions;
class CMainStatusBar;
class CPrintCommands;
class CScanCommands;
class CSurveyCommands;
class CSurveyDock;
class CSurveySession;
class CTrackMapDock;

// The main window: a menu bar that shows the no-document menus or the scan menus, the "Standard"
// toolbar, the status bar and the scan windows as closable tabs. It owns the windows; opening and
// creating documents is the application's (it listens to the request signals).
class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  QMdiArea* MdiArea() const { return m_mdiArea; }
  QToolBar* Toolbar() const { return m_toolbar; }
  CMainStatusBar* StatusBar() const { return m_statusBar; }
  CCommandActions* Actions() const { return m_actions; }
  CPrintCommands* PrintCommands() const { return m_printCommands; }
  CContactCommands* ContactCommands() const { return m_contactCommands; }
  CContactsDock* ContactsDock() const { return m_contactsDock; }
  // Opens the recording of a contact (or brings it to the front) with the contact's line in the middle
  // of the window, flashing.
  void OpenContact(int64_t id);
  CRecentFileList& RecentFiles() { return m_recentFiles; }
  // The open survey (one at a time), its dock and its commands.
  CSurveySession* Survey() const { return m_survey; }
  CSurveyDock* SurveyDock() const { return m_surveyDock; }
  CSurveyCommands* SurveyCommands() const { return m_surveyCommands; }
  CDisplayDock* DisplayDock() const { return m_displayDock; }
  CTrackMapDock* TrackMap() const { return m_trackMap; }

  // The menus now on the menu bar: the no-document set while no scan window is open, else the scan set.
  QList<QMenu*> CurrentMenus() const;
  bool ShowsScanMenus() const;

  // Adds a scan window as a new tab and activates it.
  void AddChildFrame(CChildFrame* frame);
  // The scan window in front (the last one activated), or nullptr.
  CChildFrame* ActiveChildFrame() const;
  QList<CChildFrame*> ChildFrames() const;

  // Applies a look (210..218) and stores it as the one to start with next time.
  void OnApplicationLook(int id);

  // Puts a path at the front of the recent files (menus and settings).
  void AddToRecentFileList(const QString& path);
  void RemoveFromRecentFileList(const QString& path);

  // While busy (a file is being read) the window refuses to close.
  void SetBusy(bool busy) { m_busy = busy; }

  // Writes the window's size, position and toolbar layout; restored by the constructor.
  void SaveWindowLayout() const;

 signals:
  void fileNewRequested();
  void fileOpenRequested();
  void openFilesRequested(const QStringList& paths);
  void newWindowRequested(CChildFrame* frame);
  void aboutRequested();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateToolbar();
  void CreateMenus();
  void OnCommand(int id);
  void OnSubWindowActivated();
  void CloseActiveDocument();
  void CreateCloseTabShortcuts();
  // Brings the tab beside `closing` to the front: the one to its right, else the one to its left.
  void ActivateNeighbourOf(CChildFrame* closing);
  void ExportActiveMosaic();
  // Makes the window in front the MDI area's active one when it has none (see changeEvent).
  void ActivateFrontWindow();
  void RenumberWindows();
  void UpdateRecentFileMenus();
  void RestoreWindowLayout();
  void CreateSurveyDock();
  void OnSurveyOpened();
  void UpdateSurveyActions();

  QMdiArea* m_mdiArea;
  CCommandActions* m_actions;
  QToolBar* m_toolbar = nullptr;
  CMainStatusBar* m_statusBar;
  CScanCommands* m_scanCommands;
  CPrintCommands* m_printCommands;
  CSurveySession* m_survey;
  CSurveyDock* m_surveyDock = nullptr;
  CSurveyCommands* m_surveyCommands;
  CContactCommands* m_contactCommands;
  CContactsDock* m_contactsDock = nullptr;
  CDisplayDock* m_displayDock = nullptr;  // acts on the window in front
  CTrackMapDock* m_trackMap = nullptr;
  QList<QMenu*> m_noDocumentMenus;
  QList<QMenu*> m_scanMenus;
  QList<QMenu*> m_fileMenus;
  CRecentFileList m_recentFiles;
  bool m_showsScanMenus = false;
  bool m_busy = false;
  // The scan window whose position the status bar may show; only compared, never used.
  const CChildFrame* m_readoutFrame = nullptr;
};
