#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Prompts for the scan file to open, offering every kind the import reads in one filter.
class CMultExtDocManager {
 public:
  // The dialog's filters, the first one selected: all supported scan files, the native files and
  // all files. Patterns come in both cases since file names on Linux are case-sensitive.
  static QStringList FileFilters();

  // Shows the open dialog over parent, starting in folder (the current one when empty). Answers
  // the chosen paths; none when the user cancelled.
  QStringList DoPromptFileName(QWidget* parent, const QString& folder = QString()) const;
};
