#include "app/settings_profile.h"

#include <QByteArray>

namespace {

QString Key(const std::string& section, const std::string& name) {
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(name);
}

}  // namespace

int CSettingsProfile::GetInt(const std::string& section, const std::string& name, int fallback) {
  bool ok = false;
  const int value = CAppSettings().value(Key(section, name)).toInt(&ok);
  // A value that is not a number (edited by hand, say) counts as missing.
  return ok ? value : fallback;
}

void CSettingsProfile::WriteInt(const std::string& section, const std::string& name, int value) {
  CAppSettings().setValue(Key(section, name), value);
}

std::optional<std::vector<uint8_t>> CSettingsProfile::GetBinary(const std::string& section,
                                                                const std::string& name) {
  const QVariant value = CAppSettings().value(Key(section, name));
  if (!value.isValid()) return std::nullopt;
  const QByteArray bytes = value.toByteArray();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void CSettingsProfile::WriteBinary(const std::string& section, const std::string& name,
                                   const std::vector<uint8_t>& bytes) {
  const QByteArray value(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  CAppSettings().setValue(Key(section, name), value);
}
