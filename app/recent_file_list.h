#pragma once

#include <QString>
#include <QStringList>

// The most recently opened files, newest first, kept in the settings as
// "Recent File List/File1".."File4" (the slots of the settings registry).
class CRecentFileList {
 public:
  explicit CRecentFileList(int size = 4);

  int Size() const { return m_size; }
  const QStringList& Files() const { return m_files; }

  // Moves path to the front (adding it when new), dropping the oldest beyond the list's size.
  void Add(const QString& path);
  void Remove(const QString& path);

  void Load();
  void Save() const;

  // The menu text of entry index (0-based): "&1 name", the path shortened to fit a menu.
  static QString MenuText(int index, const QString& path);

 private:
  int m_size;
  QStringList m_files;
};
