/*
 * Tests for the main window. Each fixture test builds a CMainFrame alongside temporary settings,
 * adds child windows, and checks what the frame offers in response: menus, toolbar, status bar
 * panes, and commands whose enabled and checked state follows the active view. Child windows come
 * in two kinds: AddScanWindow gives a label window with no document, and AddViewWindow gives a
 * real view with its own document. Menus are flattened to lines of text so a whole menu tree
 * compares as one string list. The last tests cover tab closing order, recent files, drag and
 * drop, layout restored from settings, and the about box.
 */
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <functional>

#include "app/about_dlg.h"
#include "app/application_look.h"
#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_status_bar.h"
#include "scan/quorvane_zt_doc.h"
#include "tests/support/app_test_support.h"
#include "view/quorvane_zt_view.h"

namespace {

// A menu as lines of text: "-" for a separator, "Title>" then the items of a submenu, indented.
QStringList Outline(const QMenu* menu, const QString& indent = QString()) {
  QStringList lines;
  // Walks the actions in menu order. For a menu holding "Open", a separator and a submenu "Look"
  // with "Blue", the result is {"Open", "-", "Look>", "  Blue"}.
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      lines << indent + "-";
    } else if (action->menu()) {
      lines << indent + action->text() + ">";
      // The recursion adds two spaces per level, so an item two submenus deep starts with four
      // spaces, as "    &Blue Style" under Office 2007 does.
      lines << Outline(action->menu(), indent + "  ");
    } else {
      lines << indent + action->text();
    }
  }
  return lines;
}

QStringList MenuBarTitles(const CMainFrame& frame) {
  // Titles are read as they stand, so mnemonic ampersands such as "&File" stay in them and the
  // expected lists must spell them out.
  QStringList titles;
  for (const QAction* action : frame.menuBar()->actions()) titles << action->text();
  return titles;
}

const QMenu* MenuBarMenu(const CMainFrame& frame, const QString& title) {
  // Matches the full text including the ampersand and returns the first match, or nullptr when no
  // top-level menu has that title.
  for (const QAction* action : frame.menuBar()->actions())
    if (action->text() == title) return action->menu();
  return nullptr;
}

CChildFrame* AddScanWindow(CMainFrame& frame, const QString& title) {
  // A null document, a QLabel as the view and an empty path: enough for the frame to count a scan
  // window and show the scan menus without reading a file.
  auto* child = new CChildFrame(nullptr, new QLabel(title), QString(), title);
  frame.AddChildFrame(child);
  return child;
}

class MainFrameTest : public ::testing::Test {
 protected:
  // Declared before the frame, so the frame is built after, and destroyed before, the temporary
  // settings it reads and writes.
  TempSettings m_settings;
  CMainFrame m_frame;
};

TEST_F(MainFrameTest, WithoutScanWindowsTheMenusOfferTheLooks) {
  // With no child window, only File, View and Help are shown, and Close has nothing to act on, so
  // it stays disabled.
  EXPECT_FALSE(m_frame.ShowsScanMenus());
  EXPECT_EQ(MenuBarTitles(m_frame), QStringList({"&File", "&View", "&Help"}));
  EXPECT_EQ(Outline(MenuBarMenu(m_frame, "&File")),
            QStringList({"&Open...\tCtrl+O", "&Close", "-", "New Sur&vey...", "Open S&urvey...",
                         "A&dd Recordings to Survey...", "Save Con&tacts As...", "Export C&ontacts...",
                         "Contact Report...", "-", "P&rint Setup...", "-", "Recent File", "-", "E&xit"}));
  EXPECT_EQ(Outline(MenuBarMenu(m_frame, "&View")),
            QStringList({"&Toolbars and Docking Windows>", "  Standard", "  Survey", "  Track Map",
                         "  Contacts", "&Status Bar", "&Application Look>", "  Windows &2000", "  Office &XP",
                         "  &Windows XP", "  Office 200&3", "  Visual Studio.NET 200&5", "  Office 200&7>",
                         "    &Blue Style", "    B&lack Style", "    &Silver Style", "    &Aqua Style"}));
  EXPECT_EQ(Outline(MenuBarMenu(m_frame, "&Help")), QStringList({"&About Quorvane ZT..."}));
  EXPECT_FALSE(m_frame.Actions()->Action(ID_FILE_CLOSE)->isEnabled());
}

TEST_F(MainFrameTest, AScanWindowBringsTheScanMenusAndTheLastOneClosedTakesThemAway) {
  CChildFrame* child = AddScanWindow(m_frame, "a.xtf");
  EXPECT_TRUE(m_frame.ShowsScanMenus());
  EXPECT_EQ(MenuBarTitles(m_frame), QStringList({"&File", "&View", "&Scan", "&Window", "&Help"}));
  EXPECT_EQ(Outline(MenuBarMenu(m_frame, "&File")), QStringList({"&Open...\tCtrl+O",
                                                                 "&Close",
                                                                 "-",
                                                                 "New Sur&vey...",
                                                                 "Open S&urvey...",
                                                                 "A&dd Recordings to Survey...",
                                                                 "Save Con&tacts As...",
                                                                 "Export C&ontacts...",
                                                                 "Contact Report...",
                                                                 "-",
                                                                 "Export &Mosaic...",
                                                                 "-",
                                                                 "&Print...\tCtrl+P",
                                                                 "&Quick Print",
                                                                 "Print Pre&view",
                                                                 "P&rint Setup...",
                                                                 "-",
                                                                 "Recent File",
                                                                 "-",
                                                                 "E&xit"}));
  // The label window has no document and so no lines, which keeps Export Mosaic disabled even
  // though the menu now lists it.
  EXPECT_FALSE(m_frame.Actions()->Action(ID_FILE_EXPORT_MOSAIC)->isEnabled()) << "no lines to export";
  EXPECT_EQ(Outline(MenuBarMenu(m_frame, "&View")),
            QStringList({"&Toolbars and Docking Windows>", "  Standard", "  Survey", "  Track Map",
                         "  Contacts", "&Status Bar"}));
  EXPECT_EQ(
      Outline(MenuBarMenu(m_frame, "&Scan")),
      QStringList({"Fit All", "Fit &Width", "Actual Size", "-", "Mode Zoom", "Mode Measure",
                   "Mode Measure Height", "Mode Mark Contact", "-", "&Keep as Contact", "&Undo", "&Redo", "-",
                   "Play\tSpace", "Show &Bottom Track", "&Display Controls", "-", "Settings..."}));
  EXPECT_EQ(Outline(MenuBarMenu(m_frame, "&Window")), QStringList({"&New Window"}));
  // The frame title joins the application name and the active child's title; it drops back to the
  // name alone once the last child closes.
  EXPECT_EQ(m_frame.windowTitle(), "Quorvane ZT - a.xtf");

  child->close();
  // The menus are checked through qWaitFor, because the close and the menu change may only
  // complete after queued events run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m_frame.ShowsScanMenus(); }));
  EXPECT_EQ(MenuBarTitles(m_frame), QStringList({"&File", "&View", "&Help"}));
  EXPECT_EQ(m_frame.windowTitle(), "Quorvane ZT");
}

TEST_F(MainFrameTest, ToolbarButtonsInOrderWithPromptsAndTooltips) {
  QStringList order;
  for (const QAction* action : m_frame.Toolbar()->actions())
    order << (action->isSeparator() ? "|" : action->toolTip());
  EXPECT_EQ(order, QStringList({"Open", "Print", "|", "Fit Width", "Fit All", "Actual Size", "|", "Play File",
                                "|", "Mode Zoom", "Mode Measure", "Mode Measure Height", "Mode Mark Contact",
                                "|", "Settings", "|", "About"}));
  EXPECT_EQ(m_frame.Toolbar()->windowTitle(), "Standard");
  EXPECT_EQ(m_frame.Toolbar()->iconSize(), QSize(16, 16));
  for (const QAction* action : m_frame.Toolbar()->actions()) {
    if (action->isSeparator()) continue;
    // Each button must have an icon that renders at the toolbar's 16 by 16 size, not just a text
    // label.
    EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << action->toolTip().toStdString();
  }
  EXPECT_EQ(m_frame.Actions()->Action(ID_FIT_ALL)->statusTip(), "Stretch Scan To Fit View");
  EXPECT_EQ(m_frame.Actions()->Action(ID_ACTUAL_SIZE)->statusTip(), "Maps Samples To Pixels");
  EXPECT_EQ(m_frame.Actions()->Action(ID_FILE_OPEN)->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_TRUE(m_frame.Actions()->Action(ID_PLAY)->shortcut().isEmpty());  // "Space" is text only
}

TEST_F(MainFrameTest, StatusBarHasTheMessagePaneAndThreeLockIndicators) {
  CMainStatusBar* bar = m_frame.StatusBar();
  EXPECT_EQ(bar->PaneText(0), "Ready");
  bar->SetMessageText("57\xb0 30' N  11\xb0 E");
  EXPECT_EQ(bar->PaneText(0), "57\xb0 30' N  11\xb0 E");
  // Panes 1 to 3 show a lock key's name only while that key is on, so each may be empty or read
  // CAP, NUM or SCRL depending on the keyboard.
  for (int pane = 1; pane <= 3; ++pane) {
    const QString text = bar->PaneText(pane);
    EXPECT_TRUE(text.isEmpty() || text == QStringList({"CAP", "NUM", "SCRL"})[pane - 1])
        << text.toStdString();
  }
  // The status bar starts shown, so one trigger of the toggle hides it.
  m_frame.Actions()->Action(ID_VIEW_STATUS_BAR)->trigger();
  EXPECT_TRUE(bar->isHidden());
}

// Two children sharing one document are numbered ":1" and ":2", while a child of another document
// keeps a bare title. Close on either numbered window closes both of them, which leaves only
// "b.xtf".
TEST_F(MainFrameTest, NewWindowsOfOneDocumentAreNumberedAndCloseTogether) {
  auto document = std::make_shared<CQuorvaneZTDoc>();
  auto* first = new CChildFrame(document, new QLabel, "/d/a.xtf", "a.xtf");
  m_frame.AddChildFrame(first);
  auto* second = new CChildFrame(document, new QLabel, "/d/a.xtf", "a.xtf");
  m_frame.AddChildFrame(second);
  CChildFrame* other = AddScanWindow(m_frame, "b.xtf");
  EXPECT_EQ(first->windowTitle(), "a.xtf:1");
  EXPECT_EQ(second->windowTitle(), "a.xtf:2");
  EXPECT_EQ(other->windowTitle(), "b.xtf");

  m_frame.MdiArea()->setActiveSubWindow(second);
  m_frame.Actions()->Action(ID_FILE_CLOSE)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame.ChildFrames().size() == 1; }));
  EXPECT_EQ(m_frame.ChildFrames().first(), other);
}

CQuorvaneZTView* AddViewWindow(CMainFrame& frame, const QString& title) {
  // The child frame is given the view's own document pointer, so the view and its window share one
  // document.
  auto* view = new CQuorvaneZTView(std::make_shared<CQuorvaneZTDoc>());
  frame.AddChildFrame(new CChildFrame(view->GetDocument(), view, QString(), title));
  return view;
}

QList<int> CheckedFitCommands(const CMainFrame& frame) {
  // Collects checked fit commands in a fixed order. Any result longer than one means the marks
  // were not kept exclusive.
  QList<int> ids;
  for (int id : {ID_FIT_ALL, ID_FIT_WIDTH, ID_ACTUAL_SIZE})
    if (frame.Actions()->Action(id)->isChecked()) ids << id;
  return ids;
}

TEST_F(MainFrameTest, FitCommandsDriveTheActiveViewAndFollowItsMode) {
  // With no view to drive, the fit commands are disabled.
  for (int id : {ID_FIT_ALL, ID_FIT_WIDTH, ID_ACTUAL_SIZE})
    EXPECT_FALSE(m_frame.Actions()->Action(id)->isEnabled());
  CQuorvaneZTView* first = AddViewWindow(m_frame, "a");
  EXPECT_EQ(CheckedFitCommands(m_frame), QList<int>({ID_FIT_WIDTH}));  // a new view fits its width
  m_frame.Actions()->Action(ID_FIT_ALL)->trigger();
  EXPECT_EQ(first->GetFitMode(), FIT_ALL);
  EXPECT_EQ(CheckedFitCommands(m_frame), QList<int>({ID_FIT_ALL}));

  // The new window becomes active, so the marks switch to its default FIT_WIDTH, and later
  // triggers reach only this view.
  CQuorvaneZTView* second = AddViewWindow(m_frame, "b");
  EXPECT_EQ(CheckedFitCommands(m_frame), QList<int>({ID_FIT_WIDTH}));
  m_frame.Actions()->Action(ID_ACTUAL_SIZE)->trigger();
  EXPECT_EQ(second->GetFitMode(), FIT_ACTUAL_SIZE);
  EXPECT_EQ(first->GetFitMode(), FIT_ALL);
  second->SetFitMode(FIT_WIDTH);  // changed by the view itself: the marks follow
  EXPECT_EQ(CheckedFitCommands(m_frame), QList<int>({ID_FIT_WIDTH}));

  // A view's parent widget is its MDI sub window. Activating it brings back the first view's
  // FIT_ALL mark.
  m_frame.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
  EXPECT_EQ(CheckedFitCommands(m_frame), QList<int>({ID_FIT_ALL}));
  EXPECT_TRUE(m_frame.Actions()->Action(ID_SETTINGS)->isEnabled());  // an empty scan window too
}

// The fit modes and the mouse modes have keys, shown in the menus beside their names, and the keys
// drive the active window as the menu commands do.
TEST_F(MainFrameTest, FitAndMouseModesHaveKeysThatDriveTheActiveView) {
  CQuorvaneZTView* view = AddViewWindow(m_frame, "a");
  // Key sequences only reach shortcuts in a shown, exposed window.
  m_frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
  const struct {
    int command;
    const char* keys;
    std::function<bool()> applied;
  } cases[] = {
      {ID_FIT_ALL, "Ctrl+2", [&] { return view->GetFitMode() == FIT_ALL; }},
      {ID_ACTUAL_SIZE, "Ctrl+3", [&] { return view->GetFitMode() == FIT_ACTUAL_SIZE; }},
      {ID_FIT_WIDTH, "Ctrl+1", [&] { return view->GetFitMode() == FIT_WIDTH; }},
      {ID_MODE_MEASURE, "M", [&] { return view->GetMode() == MODE_MEASURE; }},
      {ID_MODE_MEASURE_HEIGHT, "H", [&] { return view->GetMode() == MODE_MEASURE_HEIGHT; }},
      {ID_MODE_MARK_CONTACT, "C", [&] { return view->GetMode() == MODE_MARK_CONTACT; }},
      {ID_MODE_ZOOM, "Z", [&] { return view->GetMode() == MODE_ZOOM; }},
  };
  // The order of the cases matters, since each check first expects its mode to be absent. The view
  // starts in FIT_WIDTH and MODE_ZOOM, so FIT_WIDTH comes after FIT_ALL and Actual Size, and
  // MODE_ZOOM comes last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const QKeySequence keys(QString::fromLatin1(c.keys));
    EXPECT_EQ(m_frame.Actions()->Action(c.command)->shortcut(), keys);
    EXPECT_FALSE(c.applied());
    QTest::keySequence(view, keys);
    EXPECT_TRUE(c.applied());
    EXPECT_TRUE(m_frame.Actions()->Action(c.command)->isChecked());
  }
}

TEST_F(MainFrameTest, ModeAndPlayCommandsDriveTheActiveViewAndFollowIt) {
  // Before any view exists, the mode and play commands are disabled.
  for (int id : {ID_MODE_ZOOM, ID_MODE_MEASURE, ID_MODE_MEASURE_HEIGHT, ID_PLAY})
    EXPECT_FALSE(m_frame.Actions()->Action(id)->isEnabled()) << id;
  CQuorvaneZTView* first = AddViewWindow(m_frame, "a");
  QAction* play = m_frame.Actions()->Action(ID_PLAY);
  EXPECT_TRUE(play->isEnabled());
  EXPECT_TRUE(play->shortcut().isEmpty());  // Space belongs to the focused view, not to the window
  EXPECT_EQ(play->text(), "Play\tSpace");
  EXPECT_TRUE(m_frame.Actions()->Action(ID_MODE_ZOOM)->isChecked());
  m_frame.Actions()->Action(ID_MODE_MEASURE_HEIGHT)->trigger();
  EXPECT_EQ(first->GetMode(), MODE_MEASURE_HEIGHT);
  play->trigger();
  EXPECT_TRUE(first->IsPlaying());
  EXPECT_TRUE(play->isChecked());
  first->TogglePlayback();  // stopped by the view itself (Space): the mark follows
  EXPECT_FALSE(play->isChecked());
  // Playback is restarted here so that the first view is playing again when it is reactivated
  // below.
  first->TogglePlayback();

  // The new view starts stopped and in zoom mode, so the Play mark clears and the Zoom mark
  // returns.
  CQuorvaneZTView* second = AddViewWindow(m_frame, "b");
  EXPECT_FALSE(play->isChecked());
  EXPECT_TRUE(m_frame.Actions()->Action(ID_MODE_ZOOM)->isChecked());
  m_frame.Actions()->Action(ID_MODE_MEASURE)->trigger();
  EXPECT_EQ(second->GetMode(), MODE_MEASURE);
  EXPECT_EQ(first->GetMode(), MODE_MEASURE_HEIGHT);
  m_frame.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
  EXPECT_TRUE(play->isChecked());
  EXPECT_TRUE(m_frame.Actions()->Action(ID_MODE_MEASURE_HEIGHT)->isChecked());
  // Play toggles, so triggering it on a playing view stops it.
  play->trigger();
  EXPECT_FALSE(first->IsPlaying());
}

TEST_F(MainFrameTest, ShowBottomTrackIsKeptPerViewAndFollowsTheActiveOne) {
  QAction* bottom = m_frame.Actions()->Action(ID_SHOW_BOTTOM_TRACK);
  EXPECT_FALSE(bottom->isEnabled());
  // Adding a view enables the command; its check mark then mirrors that view's setting.
  CQuorvaneZTView* first = AddViewWindow(m_frame, "a");
  EXPECT_TRUE(bottom->isEnabled());
  EXPECT_TRUE(bottom->isCheckable());
  EXPECT_FALSE(bottom->isChecked()) << "off by default";
  bottom->trigger();
  EXPECT_TRUE(first->ShowsBottomTrack());
  EXPECT_TRUE(bottom->isChecked());
  CQuorvaneZTView* second = AddViewWindow(m_frame, "b");
  // Each view keeps its own setting, so the second one starts with the bottom track off.
  EXPECT_FALSE(second->ShowsBottomTrack());
  EXPECT_FALSE(bottom->isChecked());
  m_frame.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
  EXPECT_TRUE(bottom->isChecked());
  first->SetShowBottomTrack(false);  // changed by the view itself: the mark follows
  EXPECT_FALSE(bottom->isChecked());
}

TEST_F(MainFrameTest, EveryViewWritesItsPositionToPaneZero) {
  CQuorvaneZTView* first = AddViewWindow(m_frame, "a");
  CQuorvaneZTView* second = AddViewWindow(m_frame, "b");
  // The first view writes to the pane even while the second is active, so pane 0 shows whichever
  // view wrote last.
  emit first->statusTextChanged("1\xb0 N  2\xb0 E");
  EXPECT_EQ(m_frame.StatusBar()->PaneText(0), "1\xb0 N  2\xb0 E");
  emit second->statusTextChanged("3\xb0 S  4\xb0 W");
  EXPECT_EQ(m_frame.StatusBar()->PaneText(0), "3\xb0 S  4\xb0 W");
}

// The position of another (or a closed) recording used to stay in the status bar.
TEST_F(MainFrameTest, TheReadOutReturnsToReadyWhenTheActiveScanWindowChanges) {
  CQuorvaneZTView* first = AddViewWindow(m_frame, "a");
  CQuorvaneZTView* second = AddViewWindow(m_frame, "b");
  emit second->statusTextChanged("3\xb0 S  4\xb0 W");
  // Switching the active window resets pane 0 to "Ready" before any view writes again.
  m_frame.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
  EXPECT_EQ(m_frame.StatusBar()->PaneText(0), "Ready");
  emit first->statusTextChanged("1\xb0 N  2\xb0 E");
  AddViewWindow(m_frame, "c");  // another file opened
  EXPECT_EQ(m_frame.StatusBar()->PaneText(0), "Ready");
  // Each view writes just before its window closes, yet pane 0 must end at "Ready" once every
  // window has gone.
  for (CChildFrame* frame : m_frame.ChildFrames()) {
    if (auto* view = qobject_cast<CScanView*>(frame->View()))
      emit view->statusTextChanged("5\xb0 N  6\xb0 E");
    frame->close();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame.ChildFrames().isEmpty(); }));
  EXPECT_EQ(m_frame.StatusBar()->PaneText(0), "Ready");
}

// Closing a tab used to bring the first tab to the front.
TEST_F(MainFrameTest, ClosingTheActiveTabActivatesItsNeighbour) {
  QList<CChildFrame*> tabs;
  // Tabs a, b, c, d. Closing b activates c, its right neighbour. From a, c, d, closing d activates
  // c, since nothing is on its right. From a, c, closing c leaves a.
  for (const char* title : {"a", "b", "c", "d"}) tabs << AddScanWindow(m_frame, title);
  struct Case {
    const char* close;
    const char* then;
  } cases[] = {{"b", "c"}, {"d", "c"}, {"c", "a"}};  // the right one, else the left one
  for (const Case& c : cases) {
    CChildFrame* closing = nullptr;
    for (CChildFrame* frame : m_frame.ChildFrames())
      if (frame->windowTitle() == c.close) closing = frame;
    ASSERT_NE(closing, nullptr) << c.close;
    m_frame.MdiArea()->setActiveSubWindow(closing);
    closing->close();
    // Checked at once with no wait: the neighbour must already be active when close returns.
    ASSERT_NE(m_frame.ActiveChildFrame(), nullptr);
    EXPECT_EQ(m_frame.ActiveChildFrame()->windowTitle(), c.then) << "after closing " << c.close;
  }
}

TEST_F(MainFrameTest, CtrlWAndCtrlF4CloseTheActiveTab) {
  m_frame.show();
  // The frame must be the active window for its shortcuts to fire from a child's view.
  QApplication::setActiveWindow(&m_frame);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    AddScanWindow(m_frame, "a");
    CChildFrame* b = AddScanWindow(m_frame, "b");
    // The key goes to b's view, the active tab, so b closes and a remains.
    QTest::keySequence(b->View(), key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame.ChildFrames().size() == 1; }))
        << key.toString().toStdString();
    EXPECT_EQ(m_frame.ChildFrames().first()->windowTitle(), "a");
    // Closing a empties the frame, so the next key starts again from two fresh tabs.
    m_frame.ChildFrames().first()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_frame.ChildFrames().isEmpty(); }));
  }
}

TEST_F(MainFrameTest, NewWindowAsksForASecondViewOfTheActiveScan) {
  CChildFrame* child = AddScanWindow(m_frame, "a.xtf");
  QSignalSpy spy(&m_frame, &CMainFrame::newWindowRequested);
  // The frame does not build the second window itself. It emits newWindowRequested carrying the
  // active child.
  m_frame.Actions()->Action(ID_WINDOW_NEW)->trigger();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.first().first().value<CChildFrame*>(), child);
}

TEST_F(MainFrameTest, RecentFilesAppearInBothFileMenusAndOpenWhenChosen) {
  // The most recently added file comes first in the list, and the entries are numbered from 1.
  m_frame.AddToRecentFileList("/d/a.xtf");
  m_frame.AddToRecentFileList("/d/b.qsn");
  AddScanWindow(m_frame, "x");
  const QMenu* file = MenuBarMenu(m_frame, "&File");
  // In the scan File menu, "Recent File" sits at index 17 of the outline, so the two entries take
  // indices 17 and 18. The menu has no submenus, so outline indices match action indices.
  EXPECT_EQ(Outline(file).mid(17, 2), QStringList({"&1 /d/b.qsn", "&2 /d/a.xtf"}));

  QSignalSpy spy(&m_frame, &CMainFrame::openFilesRequested);
  // Action 18 is "&2 /d/a.xtf", so choosing it asks to open /d/a.xtf.
  file->actions()[18]->trigger();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.first().first().toStringList(), QStringList({"/d/a.xtf"}));

  CMainFrame restarted;  // the list comes back from the settings
  // A second frame built under the same temporary settings reads back the list in the same order.
  EXPECT_EQ(restarted.RecentFiles().Files(), QStringList({"/d/b.qsn", "/d/a.xtf"}));
}

TEST_F(MainFrameTest, DroppedFilesAreOpened) {
  QSignalSpy spy(&m_frame, &CMainFrame::openFilesRequested);
  QMimeData data;
  data.setUrls(
      {QUrl::fromLocalFile("/d/a.xtf"), QUrl("https://example.org/b.xtf"), QUrl::fromLocalFile("/d/c.qsf")});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&m_frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&m_frame, &drop);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.first().first().toStringList(), QStringList({"/d/a.xtf", "/d/c.qsf"}));

  QMimeData text;
  text.setText("not a file");
  // A drag carrying only text is refused as soon as it enters.
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&m_frame, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST(MainFrameLayout, SizeToolbarAndStatusBarComeBack) {
  TempSettings settings;
  {
    CMainFrame frame;
    frame.show();
    frame.resize(900, 640);
    // Both toggles start shown, so one trigger hides each, and the new frame must restore them
    // hidden and unchecked.
    frame.Actions()->Action(ID_VIEW_STATUS_BAR)->trigger();
    frame.Toolbar()->toggleViewAction()->trigger();
    frame.close();
  }
  CMainFrame frame;
  EXPECT_EQ(frame.size(), QSize(900, 640));
  EXPECT_TRUE(frame.StatusBar()->isHidden());
  EXPECT_FALSE(frame.Actions()->Action(ID_VIEW_STATUS_BAR)->isChecked());
  EXPECT_TRUE(frame.Toolbar()->isHidden());
}

TEST(AboutBox, ShowsTheVersionSetBeforeItOpens) {
  CAboutDlg about(nullptr, "www.example.org");
  about.m_version = "Quorvane ZT 3.0";
  // The version set on the field is not shown before the dialog opens.
  EXPECT_NE(about.VersionText(), about.m_version);
  // The handler accepts the modal dialog once it appears, so exec returns.
  HandleNextModal<CAboutDlg>([](CAboutDlg* dialog) { dialog->accept(); });
  about.exec();
  EXPECT_EQ(about.windowTitle(), "About Quorvane ZT");
  EXPECT_EQ(about.VersionText(), "Quorvane ZT 3.0");
  EXPECT_EQ(about.LinkAddress(), "www.example.org");
  const auto* link = about.findChild<QLabel*>("link");
  ASSERT_NE(link, nullptr);
  // The link label's anchor target adds an https scheme to the bare address passed to the
  // constructor.
  EXPECT_TRUE(link->text().contains("href=\"https://www.example.org\""));
}

}  // namespace
