#include "app/main_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabBar>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/application_look.h"
#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/contact_commands.h"
#include "app/contact_store.h"
#include "app/contacts_dock.h"
#include "app/display_dock.h"
#include "app/main_menus.h"
#include "app/main_status_bar.h"
#include "app/mosaic_export_dialog.h"
#include "app/print_commands.h"
#include "app/scan_commands.h"
#include "app/settings_profile.h"
#include "app/survey_commands.h"
#include "app/survey_dock.h"
#include "app/survey_session.h"
#include "app/track_map_dock.h"
#include "base/settings_registry.h"
#include "base/version.h"
#include "scan/quorvane_zt_doc.h"
#include "survey/survey_file.h"
#include "view/scan_view.h"

namespace {

constexpr int kRecentFileCount = kRecentFileSlots;

// The settings store holds no state of its own; one serves the whole window.
CSettingsProfile& Store() {
  static CSettingsProfile store;
  return store;
}

std::vector<uint8_t> Bytes(const QByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

QByteArray ByteArray(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return {};
  return QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
}

QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  return paths;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent)
    : QMainWindow(parent),
      m_mdiArea(new QMdiArea(this)),
      m_actions(new CCommandActions(this)),
      m_statusBar(new CMainStatusBar(this)),
      m_scanCommands(new CScanCommands(*m_actions, this)),
      m_printCommands(new CPrintCommands(*m_actions, this)),
      m_survey(new CSurveySession(this)),
      m_surveyCommands(new CSurveyCommands(*m_survey, this)),
      m_contactCommands(new CContactCommands(*m_actions, *m_statusBar, *m_survey, this)),
      m_recentFiles(kRecentFileCount) {
  setWindowTitle(kProductName);
  setWindowIcon(QIcon(QStringLiteral(":/icons/quorvane-zt.svg")));
  setAcceptDrops(true);

  m_mdiArea->setViewMode(QMdiArea::TabbedView);
  m_mdiArea->setTabsClosable(true);
  m_mdiArea->setTabsMovable(true);
  m_mdiArea->setDocumentMode(true);
  // Tabs as wide as their titles, not stretched across the window.
  if (auto* tabs = m_mdiArea->findChild<QTabBar*>()) tabs->setExpanding(false);
  setCentralWidget(m_mdiArea);
  connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::OnSubWindowActivated);

  setStatusBar(m_statusBar);
  CreateToolbar();
  CreateSurveyDock();
  // Hidden until asked for or until the first contact is marked.
  m_contactsDock = new CContactsDock(m_contactCommands->Store(), this);
  addDockWidget(Qt::BottomDockWidgetArea, m_contactsDock);
  m_contactsDock->hide();
  connect(m_contactsDock, &CContactsDock::openRequested, this, &CMainFrame::OpenContact);
  // Contacts kept only in memory are offered to be saved before another survey takes their place.
  m_surveyCommands->SetLeaveCheck(
      [this] { return m_contactCommands->MayDropUnsaved(QStringLiteral("another survey opens")); });
  // A mark, or a survey with contacts, brings it up.
  const auto showContacts = [this] {
    if (!m_contactCommands->Store().Contacts().empty()) m_contactsDock->show();
  };
  connect(m_contactCommands->Store().UndoStack(), &QUndoStack::indexChanged, this, showContacts);
  connect(&m_contactCommands->Store(), &CContactStore::surveySwitched, this, showContacts);
  // Before the layout is restored, which finds the dock by its name; hidden on a first run.
  m_displayDock = new CDisplayDock(this);
  addDockWidget(Qt::RightDockWidgetArea, m_displayDock);
  m_displayDock->hide();
  m_trackMap = new CTrackMapDock(this);
  addDockWidget(Qt::RightDockWidgetArea, m_trackMap);
  // The map shows the open survey's tracks, or those of the open recordings while there is none.
  const auto showSurveyTracks = [this] {
    if (CSurveyFile* file = m_survey->File())
      m_trackMap->SetSurveyTracks(file->MapTracks());
    else
      m_trackMap->SetSurveyTracks(std::nullopt);
  };
  connect(m_survey, &CSurveySession::surveyOpened, this, showSurveyTracks);
  connect(m_survey, &CSurveySession::surveyChanged, this, showSurveyTracks);
  connect(m_survey, &CSurveySession::surveyClosed, this, showSurveyTracks);
  // And the contacts over them, as they are marked, edited and deleted; a click on one finds it.
  const auto showContactsOnMap = [this] { m_trackMap->SetContacts(m_contactCommands->Store().Contacts()); };
  connect(&m_contactCommands->Store(), &CContactStore::contactsChanged, this, showContactsOnMap);
  showContactsOnMap();
  connect(m_trackMap, &CTrackMapDock::contactRequested, this, &CMainFrame::OpenContact);
  CreateMenus();
  connect(m_actions, &CCommandActions::commandTriggered, this, &CMainFrame::OnCommand);
  // The look chosen in an earlier run comes back; the default one on a first run.
  ApplyApplicationLook(ReadIntSetting(Store(), kApplicationLookSetting));
  m_actions->Action(CurrentApplicationLook())->setChecked(true);
  m_recentFiles.Load();
  UpdateRecentFileMenus();
  RestoreWindowLayout();
  OnSubWindowActivated();
  UpdateSurveyActions();
}

CMainFrame::~CMainFrame() {
  // The base destructor hides the MDI area, which reports activations to a half-destroyed frame.
  disconnect(m_mdiArea, nullptr, this, nullptr);
  disconnect(m_mdiArea, nullptr, m_trackMap, nullptr);
  // The survey session and the contacts' store are children deleted after this body: what they emit
  // on their way out must not reach the frame's lambdas either.
  disconnect(m_survey, nullptr, this, nullptr);
  disconnect(&m_contactCommands->Store(), nullptr, this, nullptr);
  disconnect(m_contactCommands->Store().UndoStack(), nullptr, this, nullptr);
  // Every child frame, not only the listed ones: a closed tab leaves the MDI list at once but is
  // deleted later, and deleting it now would report its destruction to a half-destroyed frame.
  for (CChildFrame* frame : findChildren<CChildFrame*>()) disconnect(frame, nullptr, this, nullptr);
}

void CMainFrame::CreateToolbar() {
  m_toolbar = new QToolBar(QStringLiteral("Standard"), this);
  m_toolbar->setObjectName(QStringLiteral("Standard"));  // the key of its place in the saved layout
  m_toolbar->setIconSize(QSize(16, 16));
  for (int id : ToolbarCommands()) {
    if (id == 0)
      m_toolbar->addSeparator();
    else
      m_toolbar->addAction(m_actions->Action(id));
  }
  addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void CMainFrame::CreateSurveyDock() {
  m_surveyDock = new CSurveyDock(*m_survey, this);
  addDockWidget(Qt::LeftDockWidgetArea, m_surveyDock);
  m_surveyDock->hide();  // until a survey opens, unless the saved layout shows it
  connect(m_surveyDock, &CSurveyDock::openRecordingRequested, this,
          [this](const QString& path) { emit openFilesRequested({path}); });
  connect(m_surveyDock, &CSurveyDock::reReadRequested, m_surveyCommands, &CSurveyCommands::AddRecordings);
  connect(m_survey, &CSurveySession::surveyOpened, this, &CMainFrame::OnSurveyOpened);
  connect(m_survey, &CSurveySession::surveyClosed, this, &CMainFrame::UpdateSurveyActions);
  connect(m_surveyCommands, &CSurveyCommands::statusMessage, m_statusBar, &CMainStatusBar::SetMessageText);
}

void CMainFrame::OnSurveyOpened() {
  AddToRecentFileList(m_survey->Path());
  // Wide enough for the name, the state and the lines when it first comes up.
  if (m_surveyDock->isHidden()) resizeDocks({m_surveyDock}, {420}, Qt::Horizontal);
  m_surveyDock->show();
  m_surveyDock->raise();
  UpdateSurveyActions();
}

void CMainFrame::UpdateSurveyActions() {
  m_actions->Action(ID_FILE_ADD_TO_SURVEY)->setEnabled(m_survey->IsOpen() && !m_survey->IsReadOnly());
}

void CMainFrame::CreateMenus() {
  const QList<QAction*> toggles = {m_toolbar->toggleViewAction(), m_surveyDock->toggleViewAction(),
                                   m_trackMap->toggleViewAction(), m_contactsDock->toggleViewAction()};
  m_noDocumentMenus = BuildNoDocumentMenus(*m_actions, toggles, this);
  m_scanMenus = BuildScanMenus(*m_actions, toggles, this);
  m_fileMenus = {m_noDocumentMenus.first(), m_scanMenus.first()};
  for (QMenu* file : m_fileMenus) {
    connect(file, &QMenu::triggered, this, [this](QAction* action) {
      const QString path = RecentFileEntryPath(action);
      if (!path.isEmpty()) emit openFilesRequested({path});
    });
  }
  // Ctrl+N works without a menu item, as the accelerator of a new empty scan.
  addAction(m_actions->Action(ID_FILE_NEW));
  CreateCloseTabShortcuts();
  QAction* statusBarToggle = m_actions->Action(ID_VIEW_STATUS_BAR);
  statusBarToggle->setChecked(true);
  connect(statusBarToggle, &QAction::toggled, m_statusBar, &QWidget::setVisible);
}

QList<QMenu*> CMainFrame::CurrentMenus() const { return m_showsScanMenus ? m_scanMenus : m_noDocumentMenus; }

bool CMainFrame::ShowsScanMenus() const { return m_showsScanMenus; }

void CMainFrame::OnCommand(int id) {
  if (IsApplicationLook(id)) {
    OnApplicationLook(id);
  } else if (id == ID_FILE_NEW) {
    emit fileNewRequested();
  } else if (id == ID_FILE_OPEN) {
    emit fileOpenRequested();
  } else if (id == ID_FILE_CLOSE) {
    CloseActiveDocument();
  } else if (id == ID_APP_ABOUT) {
    emit aboutRequested();
  } else if (id == ID_APP_EXIT) {
    close();
  } else if (id == ID_FILE_EXPORT_MOSAIC) {
    ExportActiveMosaic();
  } else if (id == ID_DISPLAY_CONTROLS) {
    m_displayDock->show();
    m_displayDock->raise();
  } else if (id == ID_WINDOW_NEW) {
    if (CChildFrame* frame = ActiveChildFrame()) emit newWindowRequested(frame);
  } else if (m_surveyCommands->OnCommand(id)) {
    // done
  } else if (!m_printCommands->OnCommand(id) && !m_contactCommands->OnCommand(id)) {
    m_scanCommands->OnCommand(id);  // the status bar toggle acts through its own signal
  }
}

void CMainFrame::OpenContact(int64_t id) {
  const CContactStore& store = m_contactCommands->Store();
  const Contact* contact = store.Find(id);
  if (!contact) return;
  const QString path = store.RecordingPath(*contact);
  emit openFilesRequested({path});
  CChildFrame* frame = ActiveChildFrame();
  if (!frame || !frame->ScanView() ||
      QFileInfo(frame->DocumentPath()).canonicalFilePath() != QFileInfo(path).canonicalFilePath()) {
    m_statusBar->showMessage(QStringLiteral("Cannot open %1").arg(path), 8000);
    return;
  }
  frame->ScanView()->CenterOnLine(contact->line);
  frame->ScanView()->FlashMark(contact->line, contact->column);
}

void CMainFrame::OnApplicationLook(int id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ApplyApplicationLook(id);
  const int applied = CurrentApplicationLook();
  if (QAction* action = m_actions->Action(applied)) action->setChecked(true);
  WriteIntSetting(Store(), kApplicationLookSetting, applied);
  QApplication::restoreOverrideCursor();
}

void CMainFrame::AddChildFrame(CChildFrame* frame) {
  m_mdiArea->addSubWindow(frame);
  frame->installEventFilter(this);
  // Every view writes the position under the pointer to pane 0.
  if (CScanView* view = frame->ScanView())
    connect(view, &CScanView::statusTextChanged, m_statusBar, &CMainStatusBar::SetMessageText);
  m_contactCommands->AttachFrame(frame);
  connect(frame, &QObject::destroyed, this, [this, frame] {
    if (frame != m_readoutFrame) return;
    m_readoutFrame = nullptr;
    m_statusBar->SetIdle();
  });
  // Queued: while the frame is being destroyed the MDI area still lists it.
  connect(
      frame, &QObject::destroyed, this,
      [this] {
        RenumberWindows();
        OnSubWindowActivated();
      },
      Qt::QueuedConnection);
  frame->showMaximized();
  m_mdiArea->setActiveSubWindow(frame);
  m_trackMap->Watch(frame);
  RenumberWindows();
  OnSubWindowActivated();
}

CChildFrame* CMainFrame::ActiveChildFrame() const {
  return qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow());
}

QList<CChildFrame*> CMainFrame::ChildFrames() const {
  QList<CChildFrame*> frames;
  for (QMdiSubWindow* window : m_mdiArea->subWindowList())
    if (auto* frame = qobject_cast<CChildFrame*>(window)) frames.append(frame);
  return frames;
}

void CMainFrame::OnSubWindowActivated() {
  CChildFrame* active = ActiveChildFrame();
  // The read-out belongs to the window it was taken in: another one in front, or none, starts idle.
  if (active != m_readoutFrame) {
    m_readoutFrame = active;
    m_statusBar->SetIdle();
  }
  const bool scanMenus = !ChildFrames().isEmpty();
  if (scanMenus != m_showsScanMenus || menuBar()->actions().isEmpty()) {
    m_showsScanMenus = scanMenus;
    menuBar()->clear();
    for (QMenu* menu : CurrentMenus()) menuBar()->addMenu(menu);
  }
  m_scanCommands->SetActiveView(active ? active->ScanView() : nullptr);
  m_contactCommands->SetActiveFrame(active);
  m_displayDock->SetView(active ? active->ScanView() : nullptr);
  m_printCommands->SetActiveView(active ? active->ScanView() : nullptr,
                                 active ? active->DocumentTitle() : QString());
  m_actions->Action(ID_FILE_CLOSE)->setEnabled(active != nullptr);
  m_actions->Action(ID_WINDOW_NEW)->setEnabled(active != nullptr);
  m_actions->Action(ID_FILE_EXPORT_MOSAIC)
      ->setEnabled(active && active->Document() && active->Document()->m_scanSet.LineCount() > 0);
  m_actions->Action(ID_APP_ABOUT)->setEnabled(true);
  setWindowTitle(active
                     ? QStringLiteral("%1 - %2").arg(QString::fromLatin1(kProductName), active->windowTitle())
                     : QString::fromLatin1(kProductName));
}

void CMainFrame::ExportActiveMosaic() {
  CChildFrame* active = ActiveChildFrame();
  if (!active || !active->Document()) return;
  // Every open document once, however many windows show it.
  std::vector<std::pair<CScanSet*, QString>> open;
  for (CChildFrame* frame : ChildFrames()) {
    if (!frame->Document() || frame->Document()->m_scanSet.LineCount() == 0) continue;
    CScanSet* set = &frame->Document()->m_scanSet;
    if (std::none_of(open.begin(), open.end(), [set](const auto& known) { return known.first == set; }))
      open.emplace_back(set, frame->DocumentPath());
  }
  ExportMosaicInteractively(this, active->Document()->m_scanSet, active->DocumentPath(), open, m_survey);
}

void CMainFrame::CloseActiveDocument() {
  CChildFrame* active = ActiveChildFrame();
  if (active == nullptr) return;
  // Closing a document closes every window that shows it.
  const auto document = active->Document();
  for (CChildFrame* frame : ChildFrames())
    if (frame == active || (document && frame->Document() == document)) frame->close();
}

void CMainFrame::CreateCloseTabShortcuts() {
  // Ctrl+W and Ctrl+F4 close the tab in front, as in editors and browsers.
  auto* closeTab = new QAction(this);
  closeTab->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)});
  connect(closeTab, &QAction::triggered, this, [this] {
    if (CChildFrame* active = ActiveChildFrame()) active->close();
  });
  addAction(closeTab);
}

void CMainFrame::ActivateNeighbourOf(CChildFrame* closing) {
  // Creation order is tab order: the MDI area moves its list along when a tab is dragged.
  const QList<QMdiSubWindow*> tabs = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
  const qsizetype index = tabs.indexOf(closing);
  if (index < 0 || tabs.size() < 2) return;
  m_mdiArea->setActiveSubWindow(tabs[index + 1 < tabs.size() ? index + 1 : index - 1]);
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Queued: the MDI area handles the activation after this window does.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    QMetaObject::invokeMethod(this, &CMainFrame::ActivateFrontWindow, Qt::QueuedConnection);
}

void CMainFrame::ActivateFrontWindow() {
  // A window added while this one was hidden (a file named on the command line, or opened from the
  // file manager) is marked active without the MDI area taking note; once this window became active
  // the area answered that none was, so the commands on the window in front did nothing, its view had
  // no focus, and clicking its tab changed nothing. The mark must go before the area can activate it.
  if (!isActiveWindow() || m_mdiArea->activeSubWindow()) return;
  const QList<QMdiSubWindow*> history = m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
  if (history.isEmpty()) return;
  QMdiSubWindow* front = history.last();
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(front, &deactivate);
  m_mdiArea->setActiveSubWindow(front);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // Before the tab goes: left alone, the MDI area would bring the first tab to the front.
  if (event->type() == QEvent::Close && watched == ActiveChildFrame())
    ActivateNeighbourOf(ActiveChildFrame());
  return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::RenumberWindows() {
  const QList<CChildFrame*> frames = ChildFrames();
  for (CChildFrame* frame : frames) {
    int count = 0, number = 0;
    for (CChildFrame* other : frames) {
      if (other->Document() != frame->Document() || !frame->Document()) continue;
      ++count;
      if (other == frame) number = count;
    }
    frame->SetWindowNumber(count > 1 ? number : 0);
  }
}

void CMainFrame::AddToRecentFileList(const QString& path) {
  m_recentFiles.Add(path);
  m_recentFiles.Save();
  UpdateRecentFileMenus();
}

void CMainFrame::RemoveFromRecentFileList(const QString& path) {
  m_recentFiles.Remove(path);
  m_recentFiles.Save();
  UpdateRecentFileMenus();
}

void CMainFrame::UpdateRecentFileMenus() {
  for (QMenu* file : m_fileMenus) SetRecentFileEntries(file, m_recentFiles.Files());
}

void CMainFrame::SaveWindowLayout() const {
  WriteBinarySetting(Store(), kWindowGeometrySetting, Bytes(saveGeometry()));
  WriteBinarySetting(Store(), kWindowStateSetting, Bytes(saveState()));
  WriteBoolSetting(Store(), kStatusBarSetting, !m_statusBar->isHidden());
}

void CMainFrame::RestoreWindowLayout() {
  if (!restoreGeometry(ByteArray(ReadBinarySetting(Store(), kWindowGeometrySetting)))) resize(1024, 720);
  restoreState(ByteArray(ReadBinarySetting(Store(), kWindowStateSetting)));
  m_actions->Action(ID_VIEW_STATUS_BAR)->setChecked(ReadBoolSetting(Store(), kStatusBarSetting));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (m_busy) return event->ignore();
  if (!m_contactCommands->MayDropUnsaved(QStringLiteral("the viewer closes"))) return event->ignore();
  SaveWindowLayout();
  m_mdiArea->closeAllSubWindows();
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalFiles(event->mimeData());
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  emit openFilesRequested(paths);
}
