#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QString>

// The progress dialog of one file open. It appears only when the open takes a while, keeps the
// main window painted meanwhile and lets the user cancel.
class COpenProgress {
 public:
  COpenProgress(QWidget* parent, const QString& fileName);

  // Takes the fraction read (0..1); answers false once the user pressed Cancel.
  bool Update(double fraction);
  // Takes the dialog away for good, before a question about the file that was read.
  void Hide();
  QProgressDialog& Dialog() { return m_dialog; }

 private:
  QProgressDialog m_dialog;
  QElapsedTimer m_sinceUpdate;
};
