#pragma once

#include <QObject>
#include <map>

class QAction;
class QActionGroup;

// One QAction per command of the menus and the toolbar (including the nine looks), made from the
// command table, with the command id in the action's data. Owned by the main window.
class CCommandActions : public QObject {
  Q_OBJECT
 public:
  explicit CCommandActions(QObject* parent);

  // The action of a command id; nullptr for an id without one.
  QAction* Action(int id) const;

 signals:
  // Any command action was triggered.
  void commandTriggered(int id);

 private:
  QAction* Add(int id);
  void AddLooks();

  std::map<int, QAction*> m_actions;
  QActionGroup* m_fitGroup;
  QActionGroup* m_modeGroup;
  QActionGroup* m_lookGroup;
};
