#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "scan/bottom_track.h"
#include "survey/contact.h"

class CQuorvaneZTDoc;
class CSurveyFile;
class CSurveySession;
struct ContactMark;
struct ContactMarkRequest;
struct KeptMeasurement;

// The contacts the viewer marks, kept in one survey at a time: the open survey of the session, else
// the survey file beside the recording ("NAME.survey.gpkg", made on the first mark). Every add, edit
// and delete is committed to the file at once and goes on the undo stack; the contacts are kept in
// memory too, so the views and the dock never read the file for a repaint.
//
// A survey that cannot be written (read-only, or a write refused) loses nothing: from then on every
// change is kept in memory only, flagged unsaved, until SaveAs writes them all into a new survey.
class CContactStore : public QObject {
  Q_OBJECT
 public:
  explicit CContactStore(CSurveySession& session, QObject* parent = nullptr);
  ~CContactStore() override;

  // The survey file a recording's contacts go to when no survey is open.
  static QString SurveyPathBeside(const QString& recording);

  // The survey the contacts are in now, or none before the first mark.
  CSurveyFile* Survey() const { return m_survey; }
  const QString& SurveyPath() const { return m_surveyPath; }

  // Makes the survey file at `path` beside a recording the current one (opened, or made when there is
  // no file). `created` says a new file was made.
  // The undo history of another survey is dropped.
  bool OpenBeside(const QString& path, bool& created, QString& error);
  // A recording opened while no survey is: the survey beside it, when there is one, shows its contacts.
  void ShowContactsBeside(const QString& recording);

  // Places a contact of `document` where the view asked, takes its snapshot and stores it; says what
  // happened in `message` (for the status bar) either way.
  bool Mark(const CQuorvaneZTDoc& document, const ContactMarkRequest& request, QString& message);
  // Keeps a distance or height measurement as a contact with its length or height.
  bool Keep(const CQuorvaneZTDoc& document, const KeptMeasurement& measurement, QString& message);

  // Every contact of the current survey by id, without snapshots.
  const std::vector<Contact>& Contacts() const { return m_contacts; }
  // Why changes stay in memory (the survey cannot be written), or empty when they go to the file.
  const QString& UnwritableReason() const { return m_unwritable; }
  // True while a change is only in memory: a contact added or edited, or one deleted.
  bool HasUnsaved() const { return !m_unsaved.empty() || !m_deletedSaved.empty(); }
  bool IsUnsaved(int64_t id) const { return m_unsaved.count(id) != 0; }
  int UnsavedCount() const { return static_cast<int>(m_unsaved.size() + m_deletedSaved.size()); }
  // Writes every contact (with its snapshot and its recording) into a new survey at `path`, which
  // must not exist, and opens that survey in the session: it is where the contacts go from then on.
  bool SaveAs(const QString& path, QString& error);
  // A contact's snapshot, from memory or from the survey.
  std::vector<uint8_t> SnapshotOf(int64_t id) const;
  const Contact* Find(int64_t id) const;
  // The marks a view of the recording at `recording` draws.
  std::vector<ContactMark> MarksOf(const std::string& recording) const;
  // The recording of a contact as a path the viewer opens.
  QString RecordingPath(const Contact& contact) const;

  // Edits and deletes through the undo stack.
  bool Edit(const Contact& changed, QString& error);
  bool Delete(int64_t id, QString& error);

  QUndoStack* UndoStack() { return &m_undo; }

  // Used by the undo commands: the change itself, with the memory copy kept in step.
  bool DoAdd(Contact& contact, QString& error);
  bool DoEdit(Contact& contact, QString& error);
  bool DoDelete(int64_t id, QString& error);

 signals:
  void contactsChanged();
  // Another survey's contacts (or none) are shown now.
  void surveySwitched();
  // Something went wrong where nobody waits for an answer (an undo, a redo).
  void failed(const QString& message);

 private:
  bool Store(const CQuorvaneZTDoc& document, Contact& contact, QString& message);
  // The session opened or closed a survey: its contacts replace those shown, the undo history goes.
  void FollowSession();
  void Reload();
  // The survey cannot be written: changes stay in memory from now on.
  void KeepInMemory(const QString& reason);
  bool AddInMemory(Contact& contact, QString& error);
  bool EditInMemory(Contact& contact, QString& error);
  bool DeleteInMemory(int64_t id, QString& error);
  void Insert(Contact contact);
  // A recording's path as the current survey stores it (relative to its folder).
  std::string StoredPath(const std::string& recording) const;
  const std::vector<BottomPick>& BottomOf(const CQuorvaneZTDoc& document);

  CSurveySession& m_session;
  std::unique_ptr<CSurveyFile> m_beside;  // the survey beside a recording, while no survey is open
  CSurveyFile* m_survey = nullptr;        // m_beside's or the session's
  QString m_surveyPath;
  std::vector<Contact> m_contacts;
  QUndoStack m_undo;
  // While the survey cannot be written: why, what differs from the file, and the snapshots of the
  // contacts kept in memory.
  QString m_unwritable;
  std::set<int64_t> m_unsaved;       // added or edited in memory
  std::set<int64_t> m_deletedSaved;  // in the file, deleted in memory
  std::set<int64_t> m_savedIds;      // in the file
  std::map<int64_t, std::vector<uint8_t>> m_memorySnapshots;
  int64_t m_nextId = 1;  // the next id given in memory
  // The sea floor of the recording marked last, the altitude of its contacts.
  std::vector<BottomPick> m_bottom;
  const void* m_bottomSet = nullptr;  // only compared
  int m_bottomLines = -1;
  std::string m_bottomPath;
};
