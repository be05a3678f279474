/*
 * Creates one QAction for each id in kCommandIds and one for each application look, and keeps them
 * by id in m_actions. Every action's triggered signal is re-emitted as commandTriggered with that
 * id, so a listener can handle all commands through one signal. The constructor first makes the
 * command actions and then groups and flags them by looking them up again. Shortcuts come from a
 * fixed switch.
 */
#include "app/command_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QKeySequence>

#include "app/application_look.h"
#include "app/commands.h"

namespace {

// The commands that carry a real key binding; "Space" of Play is menu text only. The fit modes take
// Ctrl and their place on the toolbar; the mouse modes a plain letter, as drawing programs bind their
// tools (a text field that has the focus still gets its letters).
QKeySequence Shortcut(int id) {
  // Any other id gets an empty sequence, so setShortcut leaves that action without a key.
  switch (id) {
    case ID_FILE_NEW:
      return QKeySequence::New;
    case ID_FILE_OPEN:
      return QKeySequence::Open;
    case ID_FILE_PRINT:
      return QKeySequence::Print;
    case ID_FIT_WIDTH:
      return QKeySequence(Qt::CTRL | Qt::Key_1);
    case ID_FIT_ALL:
      return QKeySequence(Qt::CTRL | Qt::Key_2);
    case ID_ACTUAL_SIZE:
      return QKeySequence(Qt::CTRL | Qt::Key_3);
    case ID_MODE_ZOOM:
      return QKeySequence(Qt::Key_Z);
    case ID_MODE_MEASURE:
      return QKeySequence(Qt::Key_M);
    case ID_MODE_MEASURE_HEIGHT:
      return QKeySequence(Qt::Key_H);
    case ID_MODE_MARK_CONTACT:
      return QKeySequence(Qt::Key_C);
    case ID_KEEP_AS_CONTACT:
      return QKeySequence(Qt::Key_K);
    case ID_EDIT_UNDO:
      return QKeySequence(Qt::CTRL | Qt::Key_Z);
    case ID_EDIT_REDO:
      return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    default:
      return {};
  }
}

// Each id here must have an entry in the command table, because Add uses FindCommand's result
// without checking for null. The looks are not listed; AddLooks makes their actions.
constexpr int kCommandIds[] = {
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_CLOSE,
    ID_FILE_PRINT_SETUP,
    ID_FILE_PRINT,
    ID_FILE_PRINT_PREVIEW,
    ID_APP_ABOUT,
    ID_APP_EXIT,
    ID_WINDOW_NEW,
    ID_VIEW_STATUS_BAR,
    ID_FIT_ALL,
    ID_FIT_WIDTH,
    ID_ACTUAL_SIZE,
    ID_MODE_ZOOM,
    ID_MODE_MEASURE,
    ID_MODE_MEASURE_HEIGHT,
    ID_PLAY,
    ID_SETTINGS,
    ID_FILE_PRINT_DIRECT,
    ID_FILE_EXPORT_MOSAIC,
    ID_SHOW_BOTTOM_TRACK,
    ID_DISPLAY_CONTROLS,
    ID_FILE_NEW_SURVEY,
    ID_FILE_OPEN_SURVEY,
    ID_FILE_ADD_TO_SURVEY,
    ID_MODE_MARK_CONTACT,
    ID_KEEP_AS_CONTACT,
    ID_FILE_SAVE_CONTACTS_AS,
    ID_FILE_EXPORT_CONTACTS,
    ID_FILE_CONTACT_REPORT,
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
};

}  // namespace

CCommandActions::CCommandActions(QObject* parent)
    : QObject(parent),
      m_fitGroup(new QActionGroup(this)),
      m_modeGroup(new QActionGroup(this)),
      m_lookGroup(new QActionGroup(this)) {
  // This must run before the grouping below, because Action returns nullptr until Add has stored
  // an id.
  for (int id : kCommandIds) Add(id);
  // A QActionGroup is exclusive by default, so checking one fit mode unchecks the others, and the
  // same holds for the mouse modes.
  for (int id : {ID_FIT_ALL, ID_FIT_WIDTH, ID_ACTUAL_SIZE}) m_fitGroup->addAction(Action(id));
  for (int id : {ID_MODE_ZOOM, ID_MODE_MEASURE, ID_MODE_MEASURE_HEIGHT, ID_MODE_MARK_CONTACT})
    m_modeGroup->addAction(Action(id));
  for (QActionGroup* group : {m_fitGroup, m_modeGroup})
    for (QAction* action : group->actions()) action->setCheckable(true);
  Action(ID_PLAY)->setCheckable(true);
  Action(ID_SHOW_BOTTOM_TRACK)->setCheckable(true);
  Action(ID_VIEW_STATUS_BAR)->setCheckable(true);
  AddLooks();
}

QAction* CCommandActions::Action(int id) const {
  // An id that was never added, or a look id before AddLooks has run, gives nullptr.
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

QAction* CCommandActions::Add(int id) {
  const CommandInfo* info = FindCommand(id);
  auto* action = new QAction(QString::fromLatin1(info->menuText), this);
  action->setData(id);
  action->setStatusTip(QString::fromLatin1(info->prompt));
  action->setToolTip(QString::fromLatin1(info->tooltip));
  if (*info->icon) action->setIcon(QIcon(CommandIconPath(*info)));
  action->setShortcut(Shortcut(id));
  // The id is captured by value, so each action reports its own command.
  connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
  m_actions[id] = action;
  return action;
}

void CCommandActions::AddLooks() {
  // The look ids are consecutive, from kFirstLook to kLastLook, which gives nine checkable actions
  // in one exclusive group.
  for (int id = kFirstLook; id <= kLastLook; ++id) {
    auto* action = new QAction(LookMenuText(id), this);
    action->setData(id);
    action->setCheckable(true);
    action->setStatusTip(
        QStringLiteral("Activate the %1 look").arg(LookMenuText(id).remove(QLatin1Char('&'))));
    m_lookGroup->addAction(action);
    connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
    // Look ids go into the same map as command ids, so Action(id) also finds a look's action.
    m_actions[id] = action;
  }
}
