#pragma once

#include <QAbstractTableModel>
#include <QDockWidget>
#include <QStringList>
#include <vector>

#include "survey/survey_file.h"

class QTableView;
class CSurveySession;

// The open survey's recordings, one row each: name (the stored path), state ("missing", "changed",
// empty while the file is as it was added; beside the name, so that a narrow dock still shows it),
// lines, time span and track length.
class CSurveyTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { NAME, STATE, LINES, TIME, LENGTH, COLUMN_COUNT };

  explicit CSurveyTableModel(QObject* parent = nullptr);

  void SetEntries(std::vector<SurveyEntry> entries);
  const SurveyEntry* Entry(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<SurveyEntry> m_entries;
};

// The "Survey" dock: the recordings of the open survey. A double click opens a recording (or brings
// its open tab to the front); the context menu re-reads the chosen recordings into the survey. The
// title names the survey and says when it opened read-only.
class CSurveyDock : public QDockWidget {
  Q_OBJECT
 public:
  CSurveyDock(CSurveySession& session, QWidget* parent = nullptr);

  QTableView* Table() const { return m_table; }
  CSurveyTableModel* Model() const { return m_model; }

 protected:
  void changeEvent(QEvent* event) override;

 signals:
  // The recording's path as it is now (not as stored).
  void openRecordingRequested(const QString& path);
  void reReadRequested(const QStringList& paths);

 private:
  void Reload();
  void ShowContextMenu(const QPoint& point);

  CSurveySession& m_session;
  CSurveyTableModel* m_model;
  QTableView* m_table;
};
