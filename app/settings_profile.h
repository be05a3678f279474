#pragma once

#include <QString>

#include "base/profile.h"
#include "base/version.h"

// Where the viewer keeps its per-user settings: the registry key Software\Ormel\Quorvane ZT on
// Windows, an INI file under the user's configuration folder elsewhere.
inline constexpr char kSettingsOrganization[] = "Ormel";
inline constexpr const char* kSettingsApplication = kProductName;

// The viewer's one settings store, the Profile of the core over QSettings: value "name" of section
// "section" is the key "section/name". Each call opens the store afresh, so every part of the
// viewer sees what any other part wrote last. Reach it through the keys of base/settings_registry.h.
// While the settings file is refused (see SettingsFileProblem) the store starts empty, so every key
// reads its default, and keeps what is written for the run only, leaving the file alone.
class CSettingsProfile : public Profile {
 public:
  int GetInt(const std::string& section, const std::string& name, int fallback) override;
  void WriteInt(const std::string& section, const std::string& name, int value) override;
  bool GetBool(const std::string& section, const std::string& name, bool fallback) override;
  void WriteBool(const std::string& section, const std::string& name, bool value) override;
  std::optional<std::string> GetString(const std::string& section, const std::string& name) override;
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override;
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& section, const std::string& name) override;
  void WriteBinary(const std::string& section, const std::string& name,
                   const std::vector<uint8_t>& bytes) override;
  void Remove(const std::string& section, const std::string& name) override;
};

// Why the settings file is not read, naming it ("... is not a regular file", "... is larger than
// 1 MiB"), or an empty text when it is read. A pipe would block the start for good, and a huge
// file hold it up for as long as reading it takes.
QString SettingsFileProblem();
