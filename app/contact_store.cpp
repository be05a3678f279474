#include "app/contact_store.h"

#include <QDir>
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
}

void CContactStore::Reload() {
  m_undo.clear();  // its commands belong to the survey left
  m_contacts = m_survey ? m_survey->Contacts(false) : std::vector<Contact>{};
  emit contactsChanged();
  emit surveySwitched();
}

void CContactStore::ShowContactsBeside(const QString& recording) {
  if (m_session.IsOpen() || recording.isEmpty()) return;
  const QString path = SurveyPathBeside(recording);
  if (path == m_surveyPath || !QFileInfo::exists(path)) return;
  bool created = false;
  QString error;
  OpenBeside(path, created, error);  // a survey that cannot be read shows nothing; a mark will say why
}

bool CContactStore::OpenBeside(const QString& path, bool& created, QString& error) {
  created = false;
  if (m_survey && path == m_surveyPath) return true;
  std::string why;
  std::unique_ptr<CSurveyFile> survey;
  if (QFileInfo::exists(path)) {
    survey = CSurveyFile::Open(Utf8(path), true, why);
  } else {
    survey = CSurveyFile::Create(Utf8(path), why);
    created = survey != nullptr;
  }
  if (!survey) {
    error = FromUtf8(why);
    return false;
  }
  m_beside = std::move(survey);
  m_survey = m_beside.get();
  m_surveyPath = path;
  Reload();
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
    if (m_session.IsReadOnly()) {
      message =
          QStringLiteral("No contact marked: the survey is read-only (%1)").arg(m_session.ReadOnlyReason());
      return false;
    }
  } else if (!OpenBeside(SurveyPathBeside(recording), created, error)) {
    message = QStringLiteral("No contact marked: %1").arg(error);
    return false;
  }
  contact.recording = m_survey->StoredPath(document.PathName());
  FileStamp(document.PathName(), contact.recordingBytes, contact.recordingModifiedNs);
  contact.snapshot =
      ContactSnapshotPng(document.m_scanSet, contact.line, contact.column, kContactSnapshotSize);
  // The recording belongs to the survey from its first contact on: its track goes on the report's map.
  bool known = false;
  for (const SurveyEntry& entry : m_survey->Entries()) known = known || entry.storedPath == contact.recording;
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
  if (!DoAdd(contact, error)) {
    message = QStringLiteral("No contact marked: %1").arg(error);
    return false;
  }
  m_undo.push(new CContactCommand(*this, CContactCommand::ADD, {}, contact));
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

std::vector<ContactMark> CContactStore::MarksOf(const std::string& recording) const {
  std::vector<ContactMark> marks;
  if (!m_survey) return marks;
  const std::string stored = m_survey->StoredPath(recording);
  for (const Contact& c : m_contacts) {
    if (c.recording != stored) continue;
    // The survey keeps a box's measures, not its corners: every contact shows as a ring.
    marks.push_back(ContactMark{c.line, c.line, c.column, c.column, FromUtf8(c.name)});
  }
  return marks;
}

QString CContactStore::RecordingPath(const Contact& contact) const {
  if (!m_survey) return {};
  const std::filesystem::path stored(contact.recording);
  return QString::fromStdString((stored.is_absolute() ? stored : m_survey->Folder() / stored).string());
}

bool CContactStore::Edit(const Contact& changed, QString& error) {
  const Contact* old = Find(changed.id);
  if (!old || !m_survey) {
    error = QStringLiteral("no such contact");
    return false;
  }
  Contact before = *old;
  before.snapshot = m_survey->Snapshot(before.id);
  Contact after = changed;
  after.snapshot = before.snapshot;  // an edit rewrites the snapshot too: keep it
  if (!DoEdit(after, error)) return false;
  m_undo.push(new CContactCommand(*this, CContactCommand::EDIT, std::move(before), std::move(after)));
  return true;
}

bool CContactStore::Delete(int64_t id, QString& error) {
  const Contact* old = Find(id);
  if (!old || !m_survey) {
    error = QStringLiteral("no such contact");
    return false;
  }
  Contact before = *old;
  before.snapshot = m_survey->Snapshot(id);
  if (!DoDelete(id, error)) return false;
  m_undo.push(new CContactCommand(*this, CContactCommand::DELETE, std::move(before), {}));
  return true;
}

bool CContactStore::DoAdd(Contact& contact, QString& error) {
  std::string why;
  if (!m_survey || !m_survey->AddContact(contact, why)) {
    error = m_survey ? FromUtf8(why) : QStringLiteral("no survey");
    return false;
  }
  Contact kept = contact;
  kept.snapshot.clear();
  const auto at = std::lower_bound(m_contacts.begin(), m_contacts.end(), kept.id,
                                   [](const Contact& c, int64_t id) { return c.id < id; });
  m_contacts.insert(at, std::move(kept));
  emit contactsChanged();
  return true;
}

bool CContactStore::DoEdit(Contact& contact, QString& error) {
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
  std::string why;
  if (!m_survey || !m_survey->DeleteContact(id, why)) {
    error = m_survey ? FromUtf8(why) : QStringLiteral("no survey");
    return false;
  }
  std::erase_if(m_contacts, [id](const Contact& c) { return c.id == id; });
  emit contactsChanged();
  return true;
}
