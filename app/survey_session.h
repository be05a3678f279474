#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "survey/survey_file.h"

class QFileInfo;
class QLockFile;

// The survey the viewer has open: one at a time, shared by the survey dock, the track map and
// whatever else lists its recordings. They listen to the signals; the entries are read again (with
// each file's state) whenever the survey changes.
class CSurveySession : public QObject {
  Q_OBJECT
 public:
  explicit CSurveySession(QObject* parent = nullptr);
  ~CSurveySession() override;

  // Opens the survey at `path` in place of the open one. A survey another viewer has open, or one
  // that cannot be written (a read-only medium, no write permission), opens read-only and
  // ReadOnlyReason() says why. False with one message in `error` when it is no survey.
  bool Open(const QString& path, QString& error);
  // Makes a new, empty survey at `path` (which must not exist) and opens it.
  bool Create(const QString& path, QString& error);
  void Close();

  bool IsOpen() const { return m_file != nullptr; }
  // The open survey's file, or nullptr; writes go through Add so that the listeners hear of them.
  CSurveyFile* File() const { return m_file.get(); }
  const std::vector<SurveyEntry>& Entries() const { return m_entries; }
  // The absolute path of the open survey, empty when none is open.
  const QString& Path() const { return m_path; }
  bool IsReadOnly() const { return !m_readOnlyReason.isEmpty(); }
  // Why the survey opened read-only ("another viewer has it open", ...), empty when it can be written.
  const QString& ReadOnlyReason() const { return m_readOnlyReason; }

  // Writes one recording (a new one, or one read again) in one transaction; false with the reason.
  // Call Refresh() after a batch.
  bool Add(const SurveyRecording& recording, QString& error);
  // Reads the entries and the states of their files again and tells the listeners.
  void Refresh();

 signals:
  void surveyOpened();
  void surveyChanged();
  void surveyClosed();

 private:
  bool OpenFile(const QString& path, QString& error);

  std::unique_ptr<CSurveyFile> m_file;
  std::unique_ptr<QLockFile> m_lock;
  std::vector<SurveyEntry> m_entries;
  QString m_path;
  QString m_readOnlyReason;
};

// Why a survey file cannot be written where it is (a read-only medium, no permission for the file or
// for its folder, where SQLite writes its journal), or an empty text when it can.
QString SurveyWriteProblem(const QFileInfo& info);

// The message for a write the survey refused: another program holding it says so in plain words.
QString SurveyWriteMessage(const QString& surveyPath, const std::string& error);
