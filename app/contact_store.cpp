#include "app/contact_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUndoCommand>
#include <algorithm>
#include <filesystem>

#include "app/survey_session.h"
#include "render/gui/contact_snapshot.h"
#include "scan/bottom_track.h"
#include "scan/quorvane_zt_doc.h"
#include "survey/survey_file.h"
#include "survey/survey_recording.h"
#include "view/scan_view.h"

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Undo and redo of one change; the change itself was made before the command went on the stack, so
// the first redo (which QUndoStack::push calls) does nothing.
class CContactCommand : public QUndoCommand {
 public:
  enum Kind { ADD, EDIT, DELETE };
  CContactCommand(CContactStore& store, Kind kind, Contact before, Contact after)
      : m_store(store), m_kind(kind), m_before(std::move(before)), m_after(std::move(after)) {
    const Contact& named = kind == DELETE ? m_before : m_after;
    static const char* const verbs[] = {"Mark", "Edit", "Delete"};
    setText(QStringLiteral("%1 %2").arg(QLatin1String(verbs[kind]), FromUtf8(named.name)));
  }

  void redo() override {
    if (m_first) {
      m_first = false;
      return;
    }
    QString error;
    bool done = true;
    if (m_kind == ADD) done = m_store.DoAdd(m_after, error);
    if (m_kind == EDIT) done = m_store.DoEdit(m_after, error);
    if (m_kind == DELETE) done = m_store.DoDelete(m_before.id, error);
    if (!done) emit m_store.failed(error);
  }

  void undo() override {
    QString error;
    bool done = true;
    if (m_kind == ADD) done = m_store.DoDelete(m_after.id, error);
    if (m_kind == EDIT) done = m_store.DoEdit(m_before, error);
    if (m_kind == DELETE) done = m_store.DoAdd(m_before, error);  // under its old id again
    if (!done) emit m_store.failed(error);
  }

 private:
  CContactStore& m_store;
  Kind m_kind;
  Contact m_before;  // with its snapshot, to be restored whole
  Contact m_after;
  bool m_first = true;
};

}  // namespace

CContactStore::CContactStore(CSurveySession& session, QObject* parent) : QObject(parent), m_session(session) {
  connect(&session, &CSurveySession::surveyOpened, this, &CContactStore::FollowSession);
  connect(&session, &CSurveySession::surveyClosed, this, &CContactStore::FollowSession);
}

CContactStore::~CContactStore() = default;

QString CContactStore::SurveyPathBeside(const QString& recording) {
  const QFileInfo info(recording);
  return info.dir().filePath(info.completeBaseName() + QStringLiteral(".survey.gpkg"));
}

void CContactStore::FollowSession() {
  m_beside.reset();
  m_survey = m_session.File();
  m_surveyPath = m_survey ? m_session.Path() : QString();
  Reload();
  if (m_session.IsReadOnly())
    KeepInMemory(QStringLiteral("the survey is read-only: %1").arg(m_session.ReadOnlyReason()));
}

void CContactStore::Reload() {
  m_undo.clear();  // its commands belong to the survey left
  m_unwritable.clear();
  m_unsaved.clear();
  m_deletedSaved.clear();
  m_memorySnapshots.clear();
  m_contacts = m_survey ? m_survey->Contacts(false) : std::vector<Contact>{};
  m_savedIds.clear();
  for (const Contact& c : m_contacts) m_savedIds.insert(c.id);
  emit contactsChanged();
  emit surveySwitched();
}

void CContactStore::KeepInMemory(const QString& reason) {
  if (!m_unwritable.isEmpty()) return;
  m_unwritable = reason;
  // Past every id the survey gave, so that saving them elsewhere keeps each contact's number.
  m_nextId = m_survey ? m_survey->NextContactId() : 1;
  for (const Contact& c : m_contacts) m_nextId = std::max(m_nextId, c.id + 1);
}

void CContactStore::ShowContactsBeside(const QString& recording) {
  // Contacts only in memory stay shown until they are saved or discarded.
  if (m_session.IsOpen() || recording.isEmpty() || HasUnsaved()) return;
  const QString path = QFileInfo(SurveyPathBeside(recording)).absoluteFilePath();
  if (path == m_surveyPath || !QFileInfo::exists(path)) return;
  bool created = false;
  QString error;
  OpenBeside(path, created, error);  // a survey that cannot be read shows nothing; a mark will say why
}

bool CContactStore::OpenBeside(const QString& path, bool& created, QString& error) {
  created = false;
  const QFileInfo info(path);
  const QString absolute = info.absoluteFilePath();
  if (absolute == m_surveyPath && (m_survey || !m_unwritable.isEmpty())) return true;
  std::string why;
  std::unique_ptr<CSurveyFile> survey;
  QString unwritable;
  if (info.exists()) {
    unwritable = SurveyWriteProblem(info);
    survey = CSurveyFile::Open(Utf8(absolute), unwritable.isEmpty(), why);
    if (!survey && unwritable.isEmpty()) {
      // Writable as far as the file system tells, yet refused for writing: its contacts show at least.
      std::string readWhy;
      survey = CSurveyFile::Open(Utf8(absolute), false, readWhy);
      if (survey) unwritable = QStringLiteral("it could not be opened for writing: %1").arg(FromUtf8(why));
    }
    if (!survey) {
      error = FromUtf8(why);
      return false;
    }
    if (!unwritable.isEmpty())
      unwritable = QStringLiteral("%1 cannot be written: %2").arg(info.fileName(), unwritable);
  } else {
    survey = CSurveyFile::Create(Utf8(absolute), why);
    created = survey != nullptr;
    // No survey can be made there: the contacts are kept in memory, to be saved elsewhere.
    if (!survey) unwritable = QStringLiteral("%1 cannot be made: %2").arg(info.fileName(), FromUtf8(why));
  }
  m_beside = std::move(survey);
  m_survey = m_beside.get();
  m_surveyPath = absolute;
  Reload();
  if (!unwritable.isEmpty()) KeepInMemory(unwritable);
  return true;
}

bool CContactStore::Mark(const CQuorvaneZTDoc& document, const ContactMarkRequest& request,
                         QString& message) {
  Contact contact;
  std::string error;
  const std::vector<BottomPick>& bottom = BottomOf(document);
  const ContactBox box{request.line1, request.column1, request.line2, request.column2};
  if (!PlaceContact(document.m_scanSet, bottom, request.line, request.column, request.box ? &box : nullptr,
                    contact, error)) {
    message = QStringLiteral("No contact marked: %1").arg(FromUtf8(error));
    return false;
  }
  return Store(document, contact, message);
}

bool CContactStore::Keep(const CQuorvaneZTDoc& document, const KeptMeasurement& measurement,
                         QString& message) {
  Contact contact;
  std::string error;
  const std::vector<BottomPick>& bottom = BottomOf(document);
  if (!PlaceContact(document.m_scanSet, bottom, measurement.line, measurement.column, nullptr, contact,
                    error)) {
    message = QStringLiteral("No contact kept: %1").arg(FromUtf8(error));
    return false;
  }
  contact.length = measurement.length;
  contact.height = measurement.height;
  contact.shadowLength = measurement.shadowLength;
  return Store(document, contact, message);
}

bool CContactStore::Store(const CQuorvaneZTDoc& document, Contact& contact, QString& message) {
  const QString recording = QString::fromStdString(document.PathName());
  if (recording.isEmpty()) {
    message = QStringLiteral("No contact marked: the scan has no file to keep contacts beside");
    return false;
  }
  // The open survey keeps them; without one, the file beside the recording.
  bool created = false;
  QString error;
  if (m_session.IsOpen()) {
    if (m_survey != m_session.File()) FollowSession();
  } else if (!HasUnsaved() && !OpenBeside(SurveyPathBeside(recording), created, error)) {
    // (While some are only in memory, new ones join them, whichever recording they are on.)
    message = QStringLiteral("No contact marked: %1").arg(error);
    return false;
  }
  contact.recording = StoredPath(document.PathName());
  contact.frequency = document.Frequency();
  FileStamp(document.PathName(), contact.recordingBytes, contact.recordingModifiedNs);
  contact.snapshot =
      ContactSnapshotPng(document.m_scanSet, contact.line, contact.column, kContactSnapshotSize);
  // The recording belongs to the survey from its first contact on: its track goes on the report's map.
  bool known = !m_survey || !m_unwritable.isEmpty();
  if (!known)
    for (const SurveyEntry& entry : m_survey->Entries())
      known = known || entry.storedPath == contact.recording;
  std::string why;
  if (!known) {
    SurveyRecording entry;
    if (SurveyRecordingOfSet(document.m_scanSet, document.PathName(), document.LastImport(),
                             contact.frequency, BottomOf(document), entry, why)) {
      if (m_session.IsOpen()) {
        // Through the session, so that the survey dock lists it.
        if (m_session.Add(entry, error)) m_session.Refresh();
      } else {
        m_survey->Add(entry, why);
      }
    }
  }
  bool added = DoAdd(contact, error);
  if (!added && m_unwritable.isEmpty()) {
    // The survey refused the write: the contact is kept in memory rather than lost, and so are the
    // changes after it, until they are saved elsewhere.
    KeepInMemory(QStringLiteral("the survey could not be written: %1").arg(error));
    added = DoAdd(contact, error);
  }
  if (!added) {
    message = QStringLiteral("No contact marked: %1").arg(error);
    return false;
  }
  m_undo.push(new CContactCommand(*this, CContactCommand::ADD, {}, contact));
  if (!m_unwritable.isEmpty()) {
    message = QStringLiteral(
                  "Marked %1 at line %2, column %3, NOT SAVED (%4 unsaved): %5. Keep them with "
                  "File > Save Contacts As.")
                  .arg(FromUtf8(contact.name))
                  .arg(contact.line)
                  .arg(contact.column)
                  .arg(UnsavedCount())
                  .arg(m_unwritable);
    return true;
  }
  message = QStringLiteral("Marked %1 at line %2, column %3 in %4")
                .arg(FromUtf8(contact.name))
                .arg(contact.line)
                .arg(contact.column)
                .arg(QFileInfo(m_surveyPath).fileName());
  if (created) message += QStringLiteral(" (a new survey beside the recording)");
  return true;
}

const std::vector<BottomPick>& CContactStore::BottomOf(const CQuorvaneZTDoc& document) {
  // Tracking reads every line: once per recording, again only when lines were added.
  if (m_bottomSet != &document.m_scanSet || m_bottomLines != document.m_scanSet.LineCount() ||
      m_bottomPath != document.PathName()) {
    m_bottom = TrackBottom(document.m_scanSet);
    m_bottomPath = document.PathName();
    m_bottomSet = &document.m_scanSet;
    m_bottomLines = document.m_scanSet.LineCount();
  }
  return m_bottom;
}

const Contact* CContactStore::Find(int64_t id) const {
  for (const Contact& c : m_contacts)
    if (c.id == id) return &c;
  return nullptr;
}

std::string CContactStore::StoredPath(const std::string& recording) const {
  return SurveyStoredPath(QFile::encodeName(QFileInfo(m_surveyPath).absolutePath()).toStdString(), recording);
}

std::vector<ContactMark> CContactStore::MarksOf(const std::string& recording) const {
  std::vector<ContactMark> marks;
  if (m_surveyPath.isEmpty()) return marks;
  const std::string stored = StoredPath(recording);
  for (const Contact& c : m_contacts) {
    if (c.recording != stored) continue;
    // A box is drawn by its corners; a contact marked with a click as a ring round its point.
    if (c.HasBox())
      marks.push_back(ContactMark{c.boxLine1, c.boxLine2, c.boxColumn1, c.boxColumn2, FromUtf8(c.name)});
    else
      marks.push_back(ContactMark{c.line, c.line, c.column, c.column, FromUtf8(c.name)});
  }
  return marks;
}

QString CContactStore::RecordingPath(const Contact& contact) const {
  if (m_surveyPath.isEmpty()) return {};
  const std::filesystem::path stored(contact.recording);
  const std::filesystem::path folder(QFile::encodeName(QFileInfo(m_surveyPath).absolutePath()).toStdString());
  return QFile::decodeName((stored.is_absolute() ? stored : folder / stored).string().c_str());
}

std::vector<uint8_t> CContactStore::SnapshotOf(int64_t id) const {
  if (const auto kept = m_memorySnapshots.find(id); kept != m_memorySnapshots.end()) return kept->second;
  return m_survey && !m_deletedSaved.count(id) ? m_survey->Snapshot(id) : std::vector<uint8_t>{};
}

bool CContactStore::Edit(const Contact& changed, QString& error) {
  const Contact* old = Find(changed.id);
  if (!old) {
    error = QStringLiteral("no such contact");
    return false;
  }
  Contact before = *old;
  before.snapshot = SnapshotOf(before.id);
  Contact after = changed;
  after.snapshot = before.snapshot;  // an edit rewrites the snapshot too: keep it
  if (!DoEdit(after, error)) return false;
  m_undo.push(new CContactCommand(*this, CContactCommand::EDIT, std::move(before), std::move(after)));
  return true;
}

bool CContactStore::Delete(int64_t id, QString& error) {
  const Contact* old = Find(id);
  if (!old) {
    error = QStringLiteral("no such contact");
    return false;
  }
  Contact before = *old;
  before.snapshot = SnapshotOf(id);
  if (!DoDelete(id, error)) return false;
  m_undo.push(new CContactCommand(*this, CContactCommand::DELETE, std::move(before), {}));
  return true;
}

void CContactStore::Insert(Contact contact) {
  contact.snapshot.clear();
  const auto at = std::lower_bound(m_contacts.begin(), m_contacts.end(), contact.id,
                                   [](const Contact& c, int64_t id) { return c.id < id; });
  m_contacts.insert(at, std::move(contact));
}

bool CContactStore::DoAdd(Contact& contact, QString& error) {
  if (!m_unwritable.isEmpty()) return AddInMemory(contact, error);
  std::string why;
  if (!m_survey || !m_survey->AddContact(contact, why)) {
    error = m_survey ? FromUtf8(why) : QStringLiteral("no survey");
    return false;
  }
  Insert(contact);
  emit contactsChanged();
  return true;
}

bool CContactStore::AddInMemory(Contact& contact, QString& error) {
  if (contact.id > 0 && Find(contact.id)) {
    error = QStringLiteral("contact %1 already exists").arg(contact.id);
    return false;
  }
  if (contact.id <= 0) contact.id = m_nextId;
  m_nextId = std::max(m_nextId, contact.id + 1);
  if (contact.name.empty()) contact.name = AutomaticContactName(contact.id);
  // As the survey stamps them; a contact brought back by an undo keeps when it was made.
  const std::string now = ContactTimeNow(), user = ContactUserName();
  if (contact.created.empty()) contact.created = now, contact.createdBy = user;
  contact.modified = now;
  contact.modifiedBy = user;
  m_memorySnapshots[contact.id] = contact.snapshot;
  m_unsaved.insert(contact.id);
  m_deletedSaved.erase(contact.id);
  Insert(contact);
  emit contactsChanged();
  return true;
}

bool CContactStore::EditInMemory(Contact& contact, QString& error) {
  const auto kept = std::find_if(m_contacts.begin(), m_contacts.end(),
                                 [&](const Contact& c) { return c.id == contact.id; });
  if (kept == m_contacts.end()) {
    error = QStringLiteral("there is no contact %1").arg(contact.id);
    return false;
  }
  contact.modified = ContactTimeNow();
  contact.modifiedBy = ContactUserName();
  m_memorySnapshots[contact.id] = contact.snapshot;
  m_unsaved.insert(contact.id);
  *kept = contact;
  kept->snapshot.clear();
  emit contactsChanged();
  return true;
}

bool CContactStore::DeleteInMemory(int64_t id, QString& error) {
  if (!Find(id)) {
    error = QStringLiteral("there is no contact %1").arg(id);
    return false;
  }
  std::erase_if(m_contacts, [id](const Contact& c) { return c.id == id; });
  m_unsaved.erase(id);
  m_memorySnapshots.erase(id);
  if (m_savedIds.count(id)) m_deletedSaved.insert(id);
  emit contactsChanged();
  return true;
}

bool CContactStore::SaveAs(const QString& path, QString& error) {
  const QFileInfo info(path);
  const QString absolute = info.absoluteFilePath();
  if (info.exists()) {
    error = QStringLiteral("%1 exists already: contacts are saved into a new survey").arg(absolute);
    return false;
  }
  const std::filesystem::path folder(QFile::encodeName(info.absolutePath()).toStdString());
  // Every contact with its snapshot, its recording's path made relative to the new survey's folder.
  std::vector<Contact> all;
  std::vector<std::pair<std::string, bool>> recordings;  // path, and whether the low frequency is kept
  for (const Contact& c : m_contacts) {
    Contact copy = c;
    copy.snapshot = SnapshotOf(c.id);
    const std::string where = QFile::encodeName(RecordingPath(c)).toStdString();
    copy.recording = SurveyStoredPath(folder, where);
    const std::pair<std::string, bool> recording{where, c.frequency != "high"};
    if (std::find(recordings.begin(), recordings.end(), recording) == recordings.end())
      recordings.push_back(recording);
    all.push_back(std::move(copy));
  }
  std::string why;
  auto survey = CSurveyFile::Create(QFile::encodeName(absolute).toStdString(), why);
  if (!survey) {
    error = FromUtf8(why);
    return false;
  }
  // The recordings go in with their tracks, for the report's map; one that cannot be read (moved,
  // removed) leaves its contacts under their path, as a survey lists a missing recording.
  for (const auto& [where, keepLow] : recordings) {
    SurveyRecording recording;
    std::string ignored;
    if (ReadSurveyRecording(where, keepLow, recording, ignored)) survey->Add(recording, ignored);
  }
  if (!survey->AddContacts(all, why)) {
    survey.reset();
    QFile::remove(absolute);
    error = FromUtf8(why);
    return false;
  }
  survey.reset();
  // Opened as the survey of the session: the contacts are read back from the file just written.
  return m_session.Open(absolute, error);
}

bool CContactStore::DoEdit(Contact& contact, QString& error) {
  if (!m_unwritable.isEmpty()) return EditInMemory(contact, error);
  std::string why;
  if (!m_survey || !m_survey->EditContact(contact, why)) {
    error = m_survey ? FromUtf8(why) : QStringLiteral("no survey");
    return false;
  }
  for (Contact& c : m_contacts)
    if (c.id == contact.id) {
      c = contact;
      c.snapshot.clear();
    }
  emit contactsChanged();
  return true;
}

bool CContactStore::DoDelete(int64_t id, QString& error) {
  if (!m_unwritable.isEmpty()) return DeleteInMemory(id, error);
  std::string why;
  if (!m_survey || !m_survey->DeleteContact(id, why)) {
    error = m_survey ? FromUtf8(why) : QStringLiteral("no survey");
    return false;
  }
  std::erase_if(m_contacts, [id](const Contact& c) { return c.id == id; });
  emit contactsChanged();
  return true;
}
