#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class CSurveySession;

// File > New Survey..., Open Survey... and Add Recordings to Survey...: the dialogs, and the import
// of recordings into the open survey on worker threads with a progress dialog, through the same
// reading qztool survey uses.
class CSurveyCommands : public QObject {
  Q_OBJECT
 public:
  CSurveyCommands(CSurveySession& session, QWidget* window);

  // Handles the survey commands; false for any other id.
  bool OnCommand(int id);
  void NewSurveyInteractively();
  void OpenSurveyInteractively();
  void AddRecordingsInteractively();

  // Opens the survey at `path`; a file that is no survey gives one message box. Read-only is said in
  // the status bar.
  bool OpenSurvey(const QString& path);
  // Makes the survey at `path` and opens it; the reason in a message box when that fails.
  bool CreateSurvey(const QString& path);
  // Asked before the open survey is left for another; false keeps it (the user cancelled).
  void SetLeaveCheck(std::function<bool()> check) { m_mayLeave = std::move(check); }
  // Reads the recordings (files, or folders for every recording below them) on one worker per core
  // and writes each into the open survey, in the order given; the progress dialog's Cancel stops
  // after the recording being written. The recordings not added are listed in one message box.
  // Answers how many were added.
  int AddRecordings(const QStringList& paths);

 signals:
  void statusMessage(const QString& text);

 private:
  CSurveySession& m_session;
  QWidget* m_window;
  bool Create(const QString& path);
  bool MayLeave() const { return !m_mayLeave || m_mayLeave(); }

  QString m_lastFolder;
  std::function<bool()> m_mayLeave;
};
