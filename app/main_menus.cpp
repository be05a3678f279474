/*
 * Builds the main window's two menu sets from one shared set of command actions, so an action
 * placed in both sets keeps a single checked and enabled state. Each "&File" menu gets a named
 * separator as an end marker. SetRecentFileEntries finds that marker, deletes the entries tagged
 * with a dynamic property and inserts the new entries above it. RecentFileEntryPath reads a path
 * back only from an action carrying that tag. AddRecentAndExit must run on a menu before its
 * entries are set, because without the marker insertAction gets a null anchor and appends the
 * entries after Exit.
 */
#include "app/main_menus.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "app/application_look.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/recent_file_list.h"

namespace {

// Recent-file entries sit just above this separator of a "&File" menu.
constexpr char kRecentEnd[] = "recentFilesEnd";
// Dynamic property that tags recent-file entries, so they can be told apart from shared command
// actions, which must never be deleted.
constexpr char kRecentEntry[] = "recentFileEntry";

// Appends the menu to `menus`, so the returned list keeps the order in which the builders create
// the menus.
QMenu* AddMenu(QList<QMenu*>& menus, const QString& title, QWidget* parent) {
  auto* menu = new QMenu(title, parent);
  menus.append(menu);
  return menu;
}

// An id of 0 stands for a separator in the id lists below. Every other id is looked up in the
// shared actions, so the menu does not own what it shows.
void AddCommands(QMenu* menu, const CCommandActions& actions, std::initializer_list<int> ids) {
  for (int id : ids) {
    if (id == 0)
      menu->addSeparator();
    else
      menu->addAction(actions.Action(id));
  }
}

void AddRecentAndExit(QMenu* file, const CCommandActions& actions) {
  // The first separator is plain and the second is the end marker, so the recent entries sit
  // between them, above Exit. The empty list then puts in the disabled "Recent File" placeholder.
  file->addSeparator();
  file->addSeparator()->setObjectName(kRecentEnd);
  file->addAction(actions.Action(ID_APP_EXIT));
  SetRecentFileEntries(file, {});
}

QMenu* AddViewMenu(QList<QMenu*>& menus, const CCommandActions& actions, const QList<QAction*>& toggles,
                   QWidget* parent) {
  QMenu* view = AddMenu(menus, QStringLiteral("&View"), parent);
  QMenu* toolbars = view->addMenu(QStringLiteral("&Toolbars and Docking Windows"));
  toolbars->menuAction()->setStatusTip(QString::fromLatin1(FindCommand(ID_VIEW_TOOLBAR)->prompt));
  toolbars->addActions(toggles);
  view->addAction(actions.Action(ID_VIEW_STATUS_BAR));
  return view;
}

void AddLookMenu(QMenu* view, const CCommandActions& actions) {
  QMenu* looks = view->addMenu(QStringLiteral("&Application Look"));
  // The first-level looks run from kFirstLook to ID_VIEW_APPLOOK_VS_2005, and the submenu takes
  // ID_VIEW_APPLOOK_OFF_2007_BLUE to kLastLook. Both loops depend on these ids being consecutive.
  for (int id = kFirstLook; id <= ID_VIEW_APPLOOK_VS_2005; ++id) looks->addAction(actions.Action(id));
  QMenu* office2007 = looks->addMenu(QStringLiteral("Office 200&7"));
  // The submenu's item is ticked while one of its looks is the current one: the default look lives
  // there, and a menu that ticks nothing at its first level looks as if no look applied.
  QAction* submenu = office2007->menuAction();
  submenu->setCheckable(true);
  QList<QAction*> inside;
  for (int id = ID_VIEW_APPLOOK_OFF_2007_BLUE; id <= kLastLook; ++id) inside.append(actions.Action(id));
  // Captures the action list by value, so the lambda still works after this function returns. It
  // ticks the submenu item while any inner action is checked.
  const auto update = [submenu, inside] {
    submenu->setChecked(std::any_of(inside.begin(), inside.end(), [](QAction* a) { return a->isChecked(); }));
  };
  for (QAction* action : inside) {
    office2007->addAction(action);
    // Every checked-state change of an inner action reruns the check. Using `submenu` as the
    // context object ends the connection when that action is destroyed.
    QObject::connect(action, &QAction::toggled, submenu, update);
  }
  // Sets the starting tick, since no toggled signal fires for the state the actions already have.
  update();
}

}  // namespace

QList<QMenu*> BuildNoDocumentMenus(const CCommandActions& actions, const QList<QAction*>& toggles,
                                   QWidget* parent) {
  QList<QMenu*> menus;
  QMenu* file = AddMenu(menus, QStringLiteral("&File"), parent);
  AddCommands(
      file, actions,
      {ID_FILE_OPEN, ID_FILE_CLOSE, 0, ID_FILE_NEW_SURVEY, ID_FILE_OPEN_SURVEY, ID_FILE_ADD_TO_SURVEY,
       ID_FILE_SAVE_CONTACTS_AS, ID_FILE_EXPORT_CONTACTS, ID_FILE_CONTACT_REPORT, 0, ID_FILE_PRINT_SETUP});
  AddRecentAndExit(file, actions);
  // Only the no-document set gets the look submenu; the scan set calls AddViewMenu without it.
  AddLookMenu(AddViewMenu(menus, actions, toggles, parent), actions);
  AddCommands(AddMenu(menus, QStringLiteral("&Help"), parent), actions, {ID_APP_ABOUT});
  return menus;
}

QList<QMenu*> BuildScanMenus(const CCommandActions& actions, const QList<QAction*>& toggles,
                             QWidget* parent) {
  QList<QMenu*> menus;
  QMenu* file = AddMenu(menus, QStringLiteral("&File"), parent);
  AddCommands(
      file, actions,
      {ID_FILE_OPEN, ID_FILE_CLOSE, 0, ID_FILE_NEW_SURVEY, ID_FILE_OPEN_SURVEY, ID_FILE_ADD_TO_SURVEY,
       ID_FILE_SAVE_CONTACTS_AS, ID_FILE_EXPORT_CONTACTS, ID_FILE_CONTACT_REPORT, 0, ID_FILE_EXPORT_MOSAIC, 0,
       ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP});
  AddRecentAndExit(file, actions);
  AddViewMenu(menus, actions, toggles, parent);
  AddCommands(AddMenu(menus, QStringLiteral("&Scan"), parent), actions,
              {ID_FIT_ALL, ID_FIT_WIDTH, ID_ACTUAL_SIZE, 0, ID_MODE_ZOOM, ID_MODE_MEASURE,
               ID_MODE_MEASURE_HEIGHT, ID_MODE_MARK_CONTACT, 0, ID_KEEP_AS_CONTACT, ID_EDIT_UNDO,
               ID_EDIT_REDO, 0, ID_PLAY, ID_SHOW_BOTTOM_TRACK, ID_DISPLAY_CONTROLS, 0, ID_SETTINGS});
  AddCommands(AddMenu(menus, QStringLiteral("&Window"), parent), actions, {ID_WINDOW_NEW});
  AddCommands(AddMenu(menus, QStringLiteral("&Help"), parent), actions, {ID_APP_ABOUT});
  return menus;
}

// fileMenu->actions() returns a copy of the list, so removing and deleting entries inside the loop
// does not disturb the iteration. The same pass also finds the end marker.
void SetRecentFileEntries(QMenu* fileMenu, const QStringList& paths) {
  QAction* end = nullptr;
  for (QAction* action : fileMenu->actions()) {
    if (action->property(kRecentEntry).toBool()) {
      fileMenu->removeAction(action);
      delete action;
    } else if (action->objectName() == QLatin1String(kRecentEnd)) {
      end = action;
    }
  }
  // An entry with an empty path is the placeholder: it is disabled and has no status tip.
  auto add = [&](const QString& text, const QString& path) {
    auto* entry = new QAction(text, fileMenu);
    entry->setProperty(kRecentEntry, true);
    entry->setData(path);
    entry->setStatusTip(path.isEmpty() ? QString() : QStringLiteral("Open %1").arg(path));
    entry->setEnabled(!path.isEmpty());
    fileMenu->insertAction(end, entry);
  };
  if (paths.isEmpty()) add(QStringLiteral("Recent File"), QString());
  // Each entry's text comes from CRecentFileList::MenuText with its position in the list, and its
  // data holds the full path.
  for (int i = 0; i < paths.size(); ++i) add(CRecentFileList::MenuText(i, paths[i]), paths[i]);
}

QString RecentFileEntryPath(const QAction* action) {
  // Returns an empty string for command actions, so a handler can tell recent entries apart just
  // by testing for emptiness.
  return action->property(kRecentEntry).toBool() ? action->data().toString() : QString();
}
