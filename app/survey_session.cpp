/*
 * Keeps one survey file open at a time together with its lock, its entries and the reason it
 * opened read-only, and tells listeners through signals. Open first closes the current survey,
 * then OpenFile settles whether writing is possible and keeps the lock only when it is. Refresh
 * then reads the entries and emits surveyChanged before surveyOpened. Create makes the file and
 * goes through Open. Add refuses to write on a read-only survey and turns a refused write into a
 * message, leaving Refresh to the caller.
 */
#include "app/survey_session.h"

#include <sys/statvfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

// CSurveyFile takes std::string paths, so paths are handed over in the file system's byte
// encoding, and its messages come back through the local 8-bit encoding.
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromNative(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

}  // namespace

// If statvfs fails, the medium check is skipped rather than reported, and the permission checks
// still run; the first problem found is the one returned.
QString SurveyWriteProblem(const QFileInfo& info) {
  struct statvfs medium {};
  if (statvfs(QFile::encodeName(info.absolutePath()).constData(), &medium) == 0 &&
      (medium.f_flag & ST_RDONLY))
    return QStringLiteral("it is on a read-only medium");
  // SQLite writes its journal beside the file, so the folder must take new files too.
  if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
    return QStringLiteral("it cannot be written here");
  // The empty text is what IsReadOnly reads as writable.
  return {};
}

CSurveySession::CSurveySession(QObject* parent) : QObject(parent) {}

CSurveySession::~CSurveySession() = default;

bool CSurveySession::Open(const QString& path, QString& error) {
  // Closing first means a failed open leaves no survey open, not the old one.
  Close();
  if (!OpenFile(path, error)) return false;
  // The entries are read before surveyOpened, so a listener handling that signal already finds
  // Entries() filled.
  Refresh();
  emit surveyOpened();
  return true;
}

bool CSurveySession::Create(const QString& path, QString& error) {
  Close();
  std::string reason;
  if (!CSurveyFile::Create(Native(path), reason)) {
    error = FromNative(reason);
    return false;
  }
  // Open's own Close does nothing here, since the Close above left nothing open.
  return Open(path, error);
}

bool CSurveySession::OpenFile(const QString& path, QString& error) {
  const QFileInfo info(path);
  const QString absolute = info.absoluteFilePath();
  // An empty text means writable so far; each later step can only fill it.
  QString readOnly = SurveyWriteProblem(info);
  // One viewer writes a survey at a time: a second one on the same survey reads it only. The lock is
  // a file beside the survey that names its holder; one left by a viewer that died is taken over.
  auto lock = std::make_unique<QLockFile>(absolute + QStringLiteral(".lock"));
  lock->setStaleLockTime(0);
  // The lock is tried only when nothing else already forces read-only, and tryLock(0) returns at
  // once instead of waiting.
  if (readOnly.isEmpty() && !lock->tryLock(0)) {
    qint64 pid = 0;
    QString host, application;
    // The holder's process and host appear only when the lock was refused because another holds it
    // and its info could be read; otherwise the plain message is used.
    readOnly = lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &application)
                   ? QStringLiteral("another viewer has it open (process %1 on %2)").arg(pid).arg(host)
                   : QStringLiteral("another viewer has it open");
  }
  std::string reason;
  m_file = CSurveyFile::Open(Native(absolute), readOnly.isEmpty(), reason);
  // The first attempt's reason is kept for the read-only text, and the fallback's own reason is
  // dropped.
  if (!m_file && readOnly.isEmpty()) {
    // Writable as far as the file system tells, yet refused for writing: read it at least.
    std::string readReason;
    m_file = CSurveyFile::Open(Native(absolute), false, readReason);
    if (m_file) readOnly = QStringLiteral("it could not be opened for writing: %1").arg(FromNative(reason));
  }
  if (!m_file) {
    // When both attempts fail, the message is the first attempt's reason.
    error = FromNative(reason);
    return false;
  }
  // Otherwise the lock is destroyed on return, so a lock taken before writing was refused is
  // released for another viewer.
  if (readOnly.isEmpty()) m_lock = std::move(lock);
  m_path = absolute;
  m_readOnlyReason = readOnly;
  return true;
}

void CSurveySession::Close() {
  // surveyClosed is emitted only when a survey really was open.
  if (!m_file) return;
  m_file.reset();
  // The file is closed before the lock is given up, so no other viewer gets the lock while this
  // one still has the file.
  m_lock.reset();  // unlocks
  m_entries.clear();
  m_path.clear();
  m_readOnlyReason.clear();
  emit surveyClosed();
}

bool CSurveySession::Add(const SurveyRecording& recording, QString& error) {
  // With nothing open this fails without setting `error`.
  if (!m_file) return false;
  if (IsReadOnly()) {
    error = QStringLiteral("%1\nThe survey opened read-only: %2.")
                .arg(QDir::toNativeSeparators(m_path), m_readOnlyReason);
    return false;
  }
  std::string reason;
  if (m_file->Add(recording, reason)) return true;
  error = SurveyWriteMessage(m_path, reason);
  return false;
}

void CSurveySession::Refresh() {
  // With nothing open there is no signal either.
  if (!m_file) return;
  m_entries = m_file->Entries();
  emit surveyChanged();
}

QString SurveyWriteMessage(const QString& surveyPath, const std::string& error) {
  const QString reason = FromNative(error);
  // A reason mentioning "locked" or "busy" in any case means another writer holds the survey; any
  // other reason is shown after the path as it came.
  if (reason.contains(QStringLiteral("locked"), Qt::CaseInsensitive) ||
      reason.contains(QStringLiteral("busy"), Qt::CaseInsensitive))
    return QStringLiteral(
               "%1\nAnother program is writing to the survey; nothing was changed. Try again later.")
        .arg(QDir::toNativeSeparators(surveyPath));
  return QStringLiteral("%1\nThe survey could not be written: %2")
      .arg(QDir::toNativeSeparators(surveyPath), reason);
}
