#include "app/recent_file_list.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/settings_profile.h"

namespace {

constexpr char kSection[] = "Recent File List";
constexpr int kMenuTextLength = 60;

// The same file spelt two ways (relative, with "..") is one entry.
QString Normalized(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

CRecentFileList::CRecentFileList(int size) : m_size(size) {}

void CRecentFileList::Add(const QString& path) {
  const QString entry = Normalized(path);
  m_files.removeAll(entry);
  m_files.prepend(entry);
  while (m_files.size() > m_size) m_files.removeLast();
}

void CRecentFileList::Remove(const QString& path) { m_files.removeAll(Normalized(path)); }

void CRecentFileList::Load() {
  CAppSettings settings;
  settings.beginGroup(kSection);
  m_files.clear();
  for (int i = 1; i <= m_size; ++i) {
    const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
    if (!path.isEmpty() && !m_files.contains(path)) m_files.append(path);
  }
}

void CRecentFileList::Save() const {
  CAppSettings settings;
  settings.remove(kSection);
  settings.beginGroup(kSection);
  for (int i = 0; i < m_files.size(); ++i) settings.setValue(QStringLiteral("File%1").arg(i + 1), m_files[i]);
}

QString CRecentFileList::MenuText(int index, const QString& path) {
  QString shown = QDir::toNativeSeparators(path);
  if (shown.size() > kMenuTextLength) {
    // Keep the file name whole and as much of the folder's start as fits.
    const QString name = QFileInfo(path).fileName();
    const qsizetype head = std::max<qsizetype>(kMenuTextLength - name.size() - 4, 3);
    shown = shown.left(head) + QStringLiteral("...") + QDir::separator() + name;
  }
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));  // a literal '&' is no mnemonic
  return QStringLiteral("&%1 %2").arg(QString::number(index + 1), shown);
}
