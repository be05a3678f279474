/*
 * Carries out the survey menu commands on a shared CSurveySession. The *Interactively methods ask
 * for paths with file dialogs, then call OpenSurvey, Create or AddRecordings, which do the work
 * and report through message boxes and the statusMessage signal. New, Open and CreateSurvey ask
 * MayLeave first. AddRecordings runs the import on a worker thread while the GUI thread waits in a
 * local event loop with a polled progress dialog, and only the worker writes to the session until
 * that loop ends.
 */
#include "app/survey_commands.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/commands.h"
#include "app/survey_session.h"
#include "base/version.h"
#include "survey/survey_import.h"

namespace {

constexpr char kSurveyFilter[] = "Surveys (*.gpkg *.GPKG)";
constexpr int kMaxListedFailures = 10;

// The import takes std::string paths, so names are encoded to the file system's 8-bit form here
// and decoded back by FileName.
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FileName(const std::string& path) { return QFileInfo(QFile::decodeName(path.c_str())).fileName(); }

void Warn(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QString::fromLatin1(kProductName), text);
}

}  // namespace

CSurveyCommands::CSurveyCommands(CSurveySession& session, QWidget* window)
    : QObject(window), m_session(session), m_window(window) {}

bool CSurveyCommands::OnCommand(int id) {
  if (id == ID_FILE_NEW_SURVEY)
    NewSurveyInteractively();
  else if (id == ID_FILE_OPEN_SURVEY)
    OpenSurveyInteractively();
  else if (id == ID_FILE_ADD_TO_SURVEY)
    AddRecordingsInteractively();
  else
    return false;
  return true;
}

void CSurveyCommands::NewSurveyInteractively() {
  // The leave check comes before the dialog, so keeping the current survey asks nothing more.
  if (!MayLeave()) return;
  QString path = QFileDialog::getSaveFileName(m_window, QStringLiteral("New Survey"), m_lastFolder,
                                              QString::fromLatin1(kSurveyFilter));
  if (path.isEmpty()) return;
  // A name typed without a suffix gets one: "north" becomes "north.gpkg".
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".gpkg");
  m_lastFolder = QFileInfo(path).absolutePath();
  // The save dialog asked before replacing; a survey is never written over, so the old one goes first.
  if (QFileInfo::exists(path) && !QFile::remove(path)) {
    Warn(m_window, QStringLiteral("%1\nThe file could not be replaced.").arg(QDir::toNativeSeparators(path)));
    return;
  }
  // Create shows its own warning on failure; only a made survey goes on to the add dialog.
  if (Create(path)) AddRecordingsInteractively();
}

void CSurveyCommands::OpenSurveyInteractively() {
  const QString path = QFileDialog::getOpenFileName(m_window, QStringLiteral("Open Survey"), m_lastFolder,
                                                    QString::fromLatin1(kSurveyFilter));
  if (path.isEmpty()) return;
  m_lastFolder = QFileInfo(path).absolutePath();
  OpenSurvey(path);
}

void CSurveyCommands::AddRecordingsInteractively() {
  // With no open survey the command does nothing and shows nothing.
  if (!m_session.IsOpen()) return;
  const QStringList paths = QFileDialog::getOpenFileNames(
      m_window, QStringLiteral("Add Recordings to Survey"), QFileInfo(m_session.Path()).absolutePath(),
      QStringLiteral("Recordings (*.xtf *.qsn *.qsf *.XTF *.QSN *.QSF);;All Files (*)"));
  if (!paths.isEmpty()) AddRecordings(paths);
}

bool CSurveyCommands::OpenSurvey(const QString& path) {
  if (!MayLeave()) return false;
  QString error;
  if (!m_session.Open(path, error)) {
    Warn(m_window, error);
    return false;
  }
  const QString name = QFileInfo(path).fileName();
  emit statusMessage(
      m_session.IsReadOnly()
          ? QStringLiteral("Survey %1 opened read-only: %2.").arg(name, m_session.ReadOnlyReason())
          : QStringLiteral("Survey %1 opened.").arg(name));
  return true;
}

// MayLeave short-circuits, so Create never runs when the user keeps the current survey.
bool CSurveyCommands::CreateSurvey(const QString& path) { return MayLeave() && Create(path); }

bool CSurveyCommands::Create(const QString& path) {
  QString error;
  const bool made = m_session.Create(path, error);
  if (!made) Warn(m_window, error);
  return made;
}

int CSurveyCommands::AddRecordings(const QStringList& paths) {
  if (!m_session.IsOpen()) return 0;
  // A read-only survey is refused before any recording is read.
  if (m_session.IsReadOnly()) {
    Warn(m_window, QStringLiteral("%1\nThe survey opened read-only: %2.")
                       .arg(QDir::toNativeSeparators(m_session.Path()), m_session.ReadOnlyReason()));
    return 0;
  }
  std::vector<std::string> names;
  for (const QString& path : paths) names.push_back(Native(path));
  // Folders expand into their recordings here, so the progress maximum is the number of inputs,
  // not of paths given.
  const std::vector<SurveyInput> inputs = ExpandSurveyInputs(names);

  QProgressDialog progress(
      QStringLiteral("Adding recordings to %1...").arg(QFileInfo(m_session.Path()).fileName()),
      QStringLiteral("Cancel"), 0, static_cast<int>(inputs.size()), m_window);
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(500);
  progress.setValue(0);

  // The worker writes the survey while this thread only waits in the dialog: the survey file is
  // never used from two threads at once.
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  std::mutex mutex;
  QStringList failures;
  int added = 0;
  QEventLoop loop;
  // hardware_concurrency may answer 0; the max keeps at least one job.
  const int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::thread worker([&] {
    ReadSurveyRecordings(
        inputs, true, jobs,
        [&](const SurveyInput& in, SurveyReadOutcome& out) {
          QString error = QString::fromLocal8Bit(out.error.c_str());
          // A read error skips the write; a failed write fills error, so that recording also
          // counts as a failure.
          if (error.isEmpty() && !m_session.Add(out.recording, error)) {
            // One refused write refuses them all (locked, read-only, full): say it once.
            stop = true;
          }
          // added and failures are guarded by the mutex; the GUI thread reads them only after
          // join.
          const std::lock_guard lock(mutex);
          if (error.isEmpty())
            ++added;
          else
            failures.append(QStringLiteral("%1: %2").arg(FileName(in.path), error));
          ++done;
        },
        &stop);
    // The quit is queued to the GUI thread, so it takes effect even if it is posted before
    // loop.exec starts.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer poll;
  // The timer runs on the GUI thread, copying the atomic count into the dialog every 50 ms and
  // turning Cancel into the stop flag, so the worker never touches the dialog.
  connect(&poll, &QTimer::timeout, &progress, [&] {
    progress.setValue(done.load());
    if (progress.wasCanceled()) stop = true;
  });
  poll.start(50);
  loop.exec();
  // The loop quits only after ReadSurveyRecordings has returned, so this join waits only for the
  // thread to end.
  worker.join();
  poll.stop();
  progress.reset();

  // Refresh runs once the worker is done, on the GUI thread.
  m_session.Refresh();
  const QString survey = QFileInfo(m_session.Path()).fileName();
  emit statusMessage(
      QStringLiteral("%1 of %2 recordings added to %3.").arg(added).arg(inputs.size()).arg(survey));
  if (!failures.isEmpty()) {
    // With 13 failures, ten are listed, followed by "... and 3 more".
    QStringList listed = failures.mid(0, kMaxListedFailures);
    if (failures.size() > kMaxListedFailures)
      listed.append(QStringLiteral("... and %1 more").arg(failures.size() - kMaxListedFailures));
    Warn(m_window, QStringLiteral("%1 of %2 recordings could not be added to %3:\n%4")
                       .arg(failures.size())
                       .arg(inputs.size())
                       .arg(survey, listed.join(QLatin1Char('\n'))));
  }
  return added;
}
