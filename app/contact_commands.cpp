/*
 * Joins the contact store, which is created here over the given survey session, to the command
 * actions, the status bar and the scan views. Mark requests from views and the Keep as Contact
 * command go into the store. Each contactsChanged from the store is pushed back out as marks on
 * every attached view and as the enabled states of the contact commands. A frame gets marks only
 * after AttachFrame, and Keep reads the frame given to SetActiveFrame. The file commands ask for a
 * path, add a missing suffix, and report success in the status bar and failure in a message box.
 */
#include "app/contact_commands.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <cmath>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/contact_store.h"
#include "base/version.h"
#include "render/gui/contact_report.h"
#include "scan/quorvane_zt_doc.h"
#include "survey/contact_export.h"
#include "survey/survey_file.h"
#include "view/scan_view.h"

namespace {

// Long enough to read a sentence; the position under the pointer comes back after it.
constexpr int kMessageMs = 8000;

}  // namespace

CContactCommands::CContactCommands(CCommandActions& actions, QStatusBar& statusBar, CSurveySession& session,
                                   QObject* parent)
    : QObject(parent), m_actions(actions), m_statusBar(statusBar), m_store(new CContactStore(session, this)) {
  // Both slots hang on the same signal, and Qt calls them in the order they were connected, so
  // marks are refreshed before the action states.
  connect(m_store, &CContactStore::contactsChanged, this, &CContactCommands::RefreshMarks);
  connect(m_store, &CContactStore::contactsChanged, this, &CContactCommands::UpdateStates);
  // Store errors go to the status bar rather than a dialog.
  connect(m_store, &CContactStore::failed, this, &CContactCommands::Say);
  QUndoStack* undo = m_store->UndoStack();
  connect(undo, &QUndoStack::canUndoChanged, this, &CContactCommands::UpdateStates);
  connect(undo, &QUndoStack::canRedoChanged, this, &CContactCommands::UpdateStates);
  // Sets the actions once now, since no signal has fired yet; with no active frame, Keep as
  // Contact starts disabled.
  UpdateStates();
}

void CContactCommands::AttachFrame(CChildFrame* frame) {
  // The frame is listed even when it has no scan view. RefreshMarks skips such frames later.
  m_frames.append(frame);
  CScanView* view = frame->ScanView();
  if (!view) return;
  connect(view, &CScanView::contactMarkRequested, this,
          [this, frame](const ContactMarkRequest& request) { OnMarkRequested(frame, request); });
  if (!frame->Document()) return;
  // The store is told about the document's path before MarksOf is read for that same path.
  m_store->ShowContactsBeside(QString::fromStdString(frame->Document()->PathName()));
  view->SetContactMarks(m_store->MarksOf(frame->Document()->PathName()));
}

void CContactCommands::SetActiveFrame(CChildFrame* frame) {
  m_active = frame;
  UpdateStates();
}

// Returns true only for the six contact commands, so the caller can pass every other id on.
bool CContactCommands::OnCommand(int id) {
  switch (id) {
    case ID_EDIT_UNDO:
      m_store->UndoStack()->undo();
      return true;
    case ID_EDIT_REDO:
      m_store->UndoStack()->redo();
      return true;
    case ID_KEEP_AS_CONTACT:
      KeepMeasurement();
      return true;
    case ID_FILE_SAVE_CONTACTS_AS:
      SaveContactsAsInteractively();
      return true;
    case ID_FILE_EXPORT_CONTACTS:
      ExportContactsInteractively();
      return true;
    case ID_FILE_CONTACT_REPORT:
      WriteReportInteractively();
      return true;
    default:
      return false;
  }
}

void CContactCommands::OnMarkRequested(CChildFrame* frame, const ContactMarkRequest& request) {
  if (!frame->Document()) return;
  QString message;
  // Mark fills the message, and it is shown whether the mark succeeded or failed.
  m_store->Mark(*frame->Document(), request, message);
  Say(message);
}

void CContactCommands::KeepMeasurement() {
  // Keeping needs an active frame with both a document and a scan view; without them the command
  // does nothing and says nothing.
  if (!m_active || !m_active->Document() || !m_active->ScanView()) return;
  const std::optional<KeptMeasurement> kept = m_active->ScanView()->LastMeasurement();
  if (!kept) {
    Say(QStringLiteral("Nothing to keep: measure a distance or a height first"));
    return;
  }
  QString message;
  m_store->Keep(*m_active->Document(), *kept, message);
  Say(message);
}

// Returns true only when the contacts were actually written. MayDropUnsaved relies on this to let
// a close go ahead.
bool CContactCommands::SaveContactsAsInteractively() {
  QWidget* parent = m_statusBar.window();
  // The dialog opens in the current survey's folder, or at its default place when there is no
  // survey.
  const QString folder =
      m_store->SurveyPath().isEmpty() ? QString() : QFileInfo(m_store->SurveyPath()).absolutePath();
  QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save Contacts As"), folder,
                                              QStringLiteral("Surveys (*.gpkg *.GPKG)"));
  if (path.isEmpty()) return false;
  // A name typed without a suffix, such as "bay", becomes "bay.gpkg".
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".gpkg");
  const auto refuse = [&](const QString& why) {
    QMessageBox::warning(parent, QString::fromLatin1(kProductName),
                         QStringLiteral("The contacts were not saved in %1:\n%2").arg(path, why));
    return false;
  };
  // Saving into the survey already open is refused, because the old file would be removed before
  // the save.
  if (QFileInfo(path).absoluteFilePath() == m_store->SurveyPath())
    return refuse(QStringLiteral("it is the survey they are in now; choose a new file."));
  // The save dialog asked before replacing; contacts go into a new survey, so the old file goes first.
  if (QFileInfo::exists(path) && !QFile::remove(path))
    return refuse(QStringLiteral("the file could not be replaced."));
  // The count is taken before SaveAs, so the message gives the number that was written.
  const size_t count = m_store->Contacts().size();
  QString error;
  if (!m_store->SaveAs(path, error)) return refuse(error);
  Say(QStringLiteral("Saved %1 contacts in %2, now the open survey")
          .arg(count)
          .arg(QFileInfo(path).fileName()));
  return true;
}

std::vector<Contact> CContactCommands::ContactsWithSnapshots() const {
  std::vector<Contact> contacts = m_store->Contacts();
  // Each contact is a copy with the store's snapshot filled in, which the export and the report
  // need.
  for (Contact& c : contacts) c.snapshot = m_store->SnapshotOf(c.id);
  return contacts;
}

QString CContactCommands::SuggestedPath(const QString& suffix) const {
  const QFileInfo survey(m_store->SurveyPath());
  // With no survey this gives an empty path, so the dialogs start at their default place. A survey
  // "/data/bay.gpkg" with "-contacts.csv" gives "/data/bay-contacts.csv".
  if (m_store->SurveyPath().isEmpty()) return QString();
  QString stem = survey.fileName();
  // ".gpkg" is checked before ".survey", so "bay.survey.gpkg" loses both endings and gives "bay".
  for (const QString& ending : {QStringLiteral(".gpkg"), QStringLiteral(".survey")})
    if (stem.endsWith(ending, Qt::CaseInsensitive)) stem.chop(ending.size());
  return survey.absolutePath() + QLatin1Char('/') + stem + suffix;
}

bool CContactCommands::ExportContactsInteractively() {
  QWidget* parent = m_statusBar.window();
  const QString csv = QStringLiteral("CSV (*.csv)");
  const QStringList filters = {csv, QStringLiteral("Google Earth KMZ (*.kmz)"),
                               QStringLiteral("GeoPackage (*.gpkg)"), QStringLiteral("GeoJSON (*.geojson)"),
                               QStringLiteral("Shapefile (*.shp)")};
  QString chosen = csv;
  QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Contacts"),
                                              SuggestedPath(QStringLiteral("-contacts.csv")),
                                              filters.join(QStringLiteral(";;")), &chosen);
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) {
    // The type the filter names, when the name has none: "(*.kmz)" gives ".kmz".
    const int star = chosen.indexOf(QLatin1String("*."));
    // The length stops one character before the end, which drops the closing parenthesis; this
    // only works because every filter above ends in "(*.ext)".
    path += chosen.mid(star + 1, chosen.size() - star - 2);
  }
  // The path is converted to the local file-name encoding, because the export takes a std::string.
  const std::string out = QFile::encodeName(path).toStdString();
  // The check runs after the suffix is completed, so a name the user gave as ".txt" is refused
  // here.
  if (!IsContactExportPath(out)) {
    QMessageBox::warning(
        parent, QStringLiteral("Export Contacts"),
        QStringLiteral("The name must end in .csv, .kmz, .gpkg, .geojson or .shp:\n%1").arg(path));
    return false;
  }
  const std::vector<Contact> contacts = ContactsWithSnapshots();
  std::string error;
  if (!ExportContacts(contacts, out, error)) {
    QMessageBox::warning(parent, QStringLiteral("Export Contacts"), QString::fromStdString(error));
    return false;
  }
  Say(QStringLiteral("Exported %1 contact(s) to %2").arg(contacts.size()).arg(QFileInfo(path).fileName()));
  return true;
}

bool CContactCommands::WriteReportInteractively() {
  QWidget* parent = m_statusBar.window();
  QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Contact Report"),
                                              SuggestedPath(QStringLiteral("-report.pdf")),
                                              QStringLiteral("PDF (*.pdf)"));
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
  ContactReport report;
  // An empty suffix gives the survey's stem, such as "bay". With no survey it is empty.
  QString name = QFileInfo(SuggestedPath(QString())).fileName();
  report.surveyName = name.toStdString();
  report.date = QDate::currentDate().toString(Qt::ISODate).toStdString();
  // With no survey, the report lists no recordings and no tracks, only the contacts.
  if (const CSurveyFile* survey = m_store->Survey()) {
    for (const SurveyEntry& e : survey->Entries()) report.recordings.push_back(e.storedPath);
    for (SurveyTrack& t : survey->MapTracks()) report.tracks.push_back(std::move(t.track));
  }
  report.contacts = ContactsWithSnapshots();
  std::string error;
  if (!WriteContactReportPdf(report, QFile::encodeName(path).toStdString(), kProductName, error)) {
    QMessageBox::warning(parent, QStringLiteral("Contact Report"), QString::fromStdString(error));
    return false;
  }
  Say(QStringLiteral("Wrote the report of %1 contact(s) to %2")
          .arg(report.contacts.size())
          .arg(QFileInfo(path).fileName()));
  return true;
}

// Returns true when the caller may go on: nothing is unsaved, the user chose Discard, or Save
// Contacts As succeeded. Cancel, closing the box, or a failed save gives false.
bool CContactCommands::MayDropUnsaved(const QString& what) {
  if (!m_store->HasUnsaved()) return true;
  QMessageBox box(
      QMessageBox::Warning, QString::fromLatin1(kProductName),
      QStringLiteral("%1 change(s) to the contacts are not saved, because %2.\n\nSave every contact "
                     "into a new survey before %3?")
          .arg(m_store->UnsavedCount())
          .arg(m_store->UnwritableReason(), what),
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_statusBar.window());
  box.button(QMessageBox::Save)->setText(QStringLiteral("Save Contacts As..."));
  box.setDefaultButton(QMessageBox::Save);
  // Escape or closing the box lands in the default case and stops the caller.
  switch (box.exec()) {
    case QMessageBox::Save:
      return SaveContactsAsInteractively();
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

void CContactCommands::RefreshMarks() {
  // The frames are held by QPointer, which becomes null once a frame is deleted; closed frames are
  // therefore dropped here before the loop reads them.
  m_frames.removeAll(nullptr);
  for (const QPointer<CChildFrame>& frame : m_frames)
    if (CScanView* view = frame->ScanView(); view && frame->Document())
      view->SetContactMarks(m_store->MarksOf(frame->Document()->PathName()));
}

void CContactCommands::UpdateStates() {
  m_actions.Action(ID_EDIT_UNDO)->setEnabled(m_store->UndoStack()->canUndo());
  m_actions.Action(ID_EDIT_REDO)->setEnabled(m_store->UndoStack()->canRedo());
  // Keep is enabled for any active frame, even without a measurement; KeepMeasurement then says
  // there is nothing to keep.
  m_actions.Action(ID_KEEP_AS_CONTACT)->setEnabled(m_active != nullptr);
  // Save As stays enabled with no contacts left while changes are unsaved, for example after the
  // last contact was deleted but not written.
  m_actions.Action(ID_FILE_SAVE_CONTACTS_AS)
      ->setEnabled(!m_store->Contacts().empty() || m_store->HasUnsaved());
  m_actions.Action(ID_FILE_EXPORT_CONTACTS)->setEnabled(!m_store->Contacts().empty());
  m_actions.Action(ID_FILE_CONTACT_REPORT)->setEnabled(!m_store->Contacts().empty());
}

// The message clears after kMessageMs, 8 seconds.
void CContactCommands::Say(const QString& message) { m_statusBar.showMessage(message, kMessageMs); }
