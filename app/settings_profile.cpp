#include "app/settings_profile.h"

#include <QByteArray>
#include <QSettings>

namespace {

QString Key(const std::string& section, const std::string& name) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(name);
}

QVariant Value(const std::string& section, const std::string& name) {
  return QSettings(kSettingsOrganization, kSettingsApplication).value(Key(section, name));
}

void SetValue(const std::string& section, const std::string& name, const QVariant& value) {
  QSettings(kSettingsOrganization, kSettingsApplication).setValue(Key(section, name), value);
}

}  // namespace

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
  QSettings(kSettingsOrganization, kSettingsApplication).remove(Key(section, name));
}
