#include "app/settings_profile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

namespace {

// Settings are a few kilobytes; a file far larger is no file this viewer wrote, and reading it
// whole, as QSettings does, would hold up the start for as long as it takes.
constexpr qint64 kMaxSettingsFileBytes = qint64{1} << 20;

QString Key(const std::string& section, const std::string& name) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(name);
}

// The files QSettings reads for the store: the viewer's own and the organisation's, in the user's and
// in the system's folder. Their folders are learnt from a store of a name nobody uses, which has no
// file to read: merely making a QSettings on ours would read it, and a pipe there would block.
QStringList StoreFiles() {
  const QString organization = QStringLiteral("Ormel-settings-location");
  const QString application = QStringLiteral("probe");
  const QString tail =
      QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".conf");
  QStringList files;
  for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
    const QString probe = QSettings(QSettings::NativeFormat, scope, organization, application).fileName();
    if (!probe.endsWith(tail)) continue;  // a registry or a property list: no file of ours to check
    const QString folder = probe.chopped(tail.size()) + QLatin1Char('/');
    files << folder + QLatin1String(kSettingsOrganization) + QLatin1Char('/') +
                 QString::fromLatin1(kSettingsApplication) + QStringLiteral(".conf")
          << folder + QLatin1String(kSettingsOrganization) + QStringLiteral(".conf");
  }
  return files;
}

// Values of a session whose settings file is not read: kept for the run, written nowhere.
struct SessionStore {
  QString problem;  // why the file is refused; the values belong to that refusal
  QHash<QString, QVariant> values;
};

SessionStore& Session() {
  static SessionStore session;
  return session;
}

QHash<QString, QVariant>& SessionValues() { return Session().values; }

// True while the settings file is refused; the session's values then stand in for it.
bool UsesSessionValues() {
  const QString problem = SettingsFileProblem();
  if (problem != Session().problem) Session() = {problem, {}};
  return !problem.isEmpty();
}

QVariant Value(const std::string& section, const std::string& name) {
  if (UsesSessionValues()) return SessionValues().value(Key(section, name));
  return QSettings(kSettingsOrganization, kSettingsApplication).value(Key(section, name));
}

void SetValue(const std::string& section, const std::string& name, const QVariant& value) {
  if (UsesSessionValues()) {
    SessionValues().insert(Key(section, name), value);
    return;
  }
  QSettings(kSettingsOrganization, kSettingsApplication).setValue(Key(section, name), value);
}

}  // namespace

QString SettingsFileProblem() {
  for (const QString& file : StoreFiles()) {
    const QFileInfo info(file);  // through links, as QSettings reads
    if (!info.exists()) continue;
    if (!info.isFile()) return QStringLiteral("%1 is not a regular file").arg(file);
    if (info.size() > kMaxSettingsFileBytes) return QStringLiteral("%1 is larger than 1 MiB").arg(file);
  }
  return {};
}

int CSettingsProfile::GetInt(const std::string& section, const std::string& name, int fallback) {
  bool ok = false;
  const int value = Value(section, name).toInt(&ok);
  // A value that is not a number (edited by hand, say) counts as missing.
  return ok ? value : fallback;
}

void CSettingsProfile::WriteInt(const std::string& section, const std::string& name, int value) {
  SetValue(section, name, value);
}

bool CSettingsProfile::GetBool(const std::string& section, const std::string& name, bool fallback) {
  const QVariant value = Value(section, name);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // An INI file gives text; anything but these words (a hand-edited "yes", say) counts as missing.
  const QString text = value.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
  if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
  return fallback;
}

void CSettingsProfile::WriteBool(const std::string& section, const std::string& name, bool value) {
  SetValue(section, name, value);
}

std::optional<std::string> CSettingsProfile::GetString(const std::string& section, const std::string& name) {
  const QVariant value = Value(section, name);
  // A list (an unquoted comma in an INI file) or a byte array is no text this viewer wrote.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

void CSettingsProfile::WriteString(const std::string& section, const std::string& name,
                                   const std::string& value) {
  SetValue(section, name, QString::fromStdString(value));
}

std::optional<std::vector<uint8_t>> CSettingsProfile::GetBinary(const std::string& section,
                                                                const std::string& name) {
  const QVariant value = Value(section, name);
  if (!value.isValid()) return std::nullopt;
  const QByteArray bytes = value.toByteArray();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void CSettingsProfile::WriteBinary(const std::string& section, const std::string& name,
                                   const std::vector<uint8_t>& bytes) {
  SetValue(section, name,
           QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

void CSettingsProfile::Remove(const std::string& section, const std::string& name) {
  if (UsesSessionValues())
    SessionValues().remove(Key(section, name));
  else
    QSettings(kSettingsOrganization, kSettingsApplication).remove(Key(section, name));
}
