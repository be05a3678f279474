#include "app/recent_file_list.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/settings_profile.h"
#include "base/settings_registry.h"

namespace {

constexpr int kMenuTextLength = 60;

// The same file spelt two ways (relative, with "..") is one entry.
QString Normalized(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

}  // namespace

// No more files than the settings have slots for.
CRecentFileList::CRecentFileList(int size) : m_size(std::clamp(size, 0, kRecentFileSlots)) {}

void CRecentFileList::Add(const QString& path) {
  const QString entry = Normalized(path);
  m_files.removeAll(entry);
  m_files.prepend(entry);
  while (m_files.size() > m_size) m_files.removeLast();
}

void CRecentFileList::Remove(const QString& path) { m_files.removeAll(Normalized(path)); }

void CRecentFileList::Load() {
  CSettingsProfile settings;
  m_files.clear();
  for (int i = 0; i < m_size; ++i) {
    const QString path = QString::fromStdString(ReadStringSetting(settings, kRecentFileSettings[i]));
    if (!path.isEmpty() && !m_files.contains(path)) m_files.append(path);
  }
}

void CRecentFileList::Save() const {
  CSettingsProfile settings;
  for (int i = 0; i < kRecentFileSlots; ++i) {
    // A slot left from a longer list goes, so it cannot come back on the next start.
    if (i < m_files.size())
      WriteStringSetting(settings, kRecentFileSettings[i], m_files[i].toStdString());
    else
      RemoveSetting(settings, kRecentFileSettings[i]);
  }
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
