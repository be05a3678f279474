#pragma once

#include <QSettings>

#include "base/profile.h"
#include "base/version.h"

// Where the viewer keeps its per-user settings: the registry key Software\Ormel\Quorvane ZT on
// Windows, an INI file under the user's configuration folder elsewhere.
inline constexpr char kSettingsOrganization[] = "Ormel";
inline constexpr const char* kSettingsApplication = kProductName;

// The Profile of the core over QSettings: a value "name" of section "section" is the key
// "section/name". Each call opens the store afresh, so values written elsewhere in the viewer
// (recent files, window layout) and values written here never get out of step.
class CSettingsProfile : public Profile {
 public:
  int GetInt(const std::string& section, const std::string& name, int fallback) override;
  void WriteInt(const std::string& section, const std::string& name, int value) override;
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& section, const std::string& name) override;
  void WriteBinary(const std::string& section, const std::string& name,
                   const std::vector<uint8_t>& bytes) override;
};

// The viewer's settings store; every part of the viewer reads and writes through one of these.
class CAppSettings : public QSettings {
 public:
  CAppSettings() : QSettings(kSettingsOrganization, kSettingsApplication) {}
};
