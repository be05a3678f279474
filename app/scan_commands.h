#pragma once

#include <QObject>
#include <QPointer>

class CCommandActions;
class CScanView;

// The "&Scan" commands of the menu and toolbar, applied to the active scan view, with the radio mark
// of the fit and mode commands and the check marks of Play and Show Bottom Track following that view's state.
// Commands the view does not offer yet stay disabled.
class CScanCommands : public QObject {
  Q_OBJECT
 public:
  CScanCommands(CCommandActions& actions, QObject* parent);

  // The view the commands act on; nullptr while no scan window is open.
  void SetActiveView(CScanView* view);

  // Runs a scan command on the active view; false for an id that is not one of them.
  bool OnCommand(int id);

 private:
  void UpdateStates();

  CCommandActions& m_actions;
  QPointer<CScanView> m_view;
  QMetaObject::Connection m_fitConnection;
  QMetaObject::Connection m_playConnection;
  QMetaObject::Connection m_bottomTrackConnection;
};
