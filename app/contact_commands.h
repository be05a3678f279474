#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

#include "survey/contact.h"

class CChildFrame;
class CCommandActions;
class CContactStore;
class CSurveySession;
class QStatusBar;
class QString;
struct ContactMarkRequest;

// The contact commands of the main window: marks asked for by the views (Mode Mark Contact), Keep as
// Contact, Undo and Redo, and the marks every scan window draws.
class CContactCommands : public QObject {
  Q_OBJECT
 public:
  CContactCommands(CCommandActions& actions, QStatusBar& statusBar, CSurveySession& session,
                   QObject* parent = nullptr);

  CContactStore& Store() const { return *m_store; }

  // A new scan window: its marks, and its view's requests.
  void AttachFrame(CChildFrame* frame);
  // The scan window the commands act on, or none.
  void SetActiveFrame(CChildFrame* frame);
  // True for the commands handled here.
  bool OnCommand(int id);

  // File > Save Contacts As...: asks for a new survey file and writes every contact there. False when
  // cancelled or refused (said in a message box).
  bool SaveContactsAsInteractively();
  // Before contacts kept only in memory would go (`what`: the window closes, another survey opens):
  // asks Save Contacts As, Discard or Cancel. True when the caller may go on.
  bool MayDropUnsaved(const QString& what);
  // File > Export Contacts... and File > Contact Report...: every contact shown, saved or not, with
  // its snapshot, to a file of the type the name ends in. False when cancelled or refused (said).
  bool ExportContactsInteractively();
  bool WriteReportInteractively();

 private:
  void OnMarkRequested(CChildFrame* frame, const ContactMarkRequest& request);
  void KeepMeasurement();
  void RefreshMarks();
  void UpdateStates();
  void Say(const QString& message);
  // Every contact the store shows, each with its snapshot.
  std::vector<Contact> ContactsWithSnapshots() const;
  QString SuggestedPath(const QString& suffix) const;

  CCommandActions& m_actions;
  QStatusBar& m_statusBar;
  CContactStore* m_store;
  QPointer<CChildFrame> m_active;
  QList<QPointer<CChildFrame>> m_frames;
};
