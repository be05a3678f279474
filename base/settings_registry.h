#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/profile.h"

// Every value the viewer keeps in the per-user settings store, with its type and the value a first
// run (or a value that cannot be read) gives. Readers and writers go through the keys below, so a
// stored file from one version reads the same in the next: section and value names, types and the
// palette's length are part of that file's format.
enum class SettingType { Int, Bool, String, Binary };

struct SettingKey {
  std::string_view section;
  std::string_view name;
  SettingType type;
  int intDefault = 0;              // Int and Bool (0 or 1)
  std::string_view textDefault{};  // String
  size_t binaryLength = 0;         // Binary: the only length that reads back; 0 for any length
};

// The display formats shared by every window (values of LengthFormat and CoordinateFormat).
inline constexpr SettingKey kLengthFormatSetting{"GLOBAL", "Length", SettingType::Int, 0};
inline constexpr SettingKey kCoordinateFormatSetting{"GLOBAL", "Coordinates", SettingType::Int, 1};
inline constexpr SettingKey kSpeedFormatSetting{"GLOBAL", "Speed", SettingType::Int, 0};
// The colour map as 256 little-endian 32-bit palette entries; none stored means "Sepia".
inline constexpr SettingKey kPaletteSetting{"Colors", "ScanView", SettingType::Binary, 0, {}, 1024};
inline constexpr SettingKey kPlaybackSpeedSetting{"ScanView", "PlaybackSpeed", SettingType::Int, 5};
inline constexpr SettingKey kWebAddressSetting{"ScanView", "WebAddress", SettingType::String, 0,
                                               "www.velmorra.se"};
// The display controls of the last scan window they were changed in, which the next window starts with:
// brightness and contrast -100..100, gamma in hundredths (10..1000), the two switches.
inline constexpr SettingKey kBrightnessSetting{"Display", "Brightness", SettingType::Int, 0};
inline constexpr SettingKey kContrastSetting{"Display", "Contrast", SettingType::Int, 0};
inline constexpr SettingKey kGammaSetting{"Display", "Gamma", SettingType::Int, 100};
inline constexpr SettingKey kNormaliseSetting{"Display", "NormaliseAcrossTrack", SettingType::Bool, 0};
inline constexpr SettingKey kHideWaterColumnSetting{"Display", "HideWaterColumn", SettingType::Bool, 0};
// The look's command id (ID_VIEW_APPLOOK_OFF_2007_BLACK by default).
inline constexpr SettingKey kApplicationLookSetting{"Workspace", "ApplicationLook", SettingType::Int, 216};
// Window placement as the toolkit saves it; empty means the start-up size.
inline constexpr SettingKey kWindowGeometrySetting{"Workspace", "Geometry", SettingType::Binary};
inline constexpr SettingKey kWindowStateSetting{"Workspace", "WindowState", SettingType::Binary};
inline constexpr SettingKey kStatusBarSetting{"Workspace", "StatusBar", SettingType::Bool, 1};
// The recent files, newest first, in "File1" to "File4".
inline constexpr int kRecentFileSlots = 4;
inline constexpr SettingKey kRecentFileSettings[kRecentFileSlots] = {
    {"Recent File List", "File1", SettingType::String},
    {"Recent File List", "File2", SettingType::String},
    {"Recent File List", "File3", SettingType::String},
    {"Recent File List", "File4", SettingType::String},
};

// All of the keys above.
std::span<const SettingKey> AllSettings();
// The listed key of that section and name, or nullptr.
const SettingKey* FindSetting(std::string_view section, std::string_view name);

// Typed access by key. A missing value, or one that cannot be read as the key's type (or length),
// gives the key's default; the Read functions never fail.
int ReadIntSetting(Profile& profile, const SettingKey& key);
bool ReadBoolSetting(Profile& profile, const SettingKey& key);
std::string ReadStringSetting(Profile& profile, const SettingKey& key);
// The stored bytes, or nothing when none are stored or their length is not the key's.
std::optional<std::vector<uint8_t>> ReadBinarySetting(Profile& profile, const SettingKey& key);

void WriteIntSetting(Profile& profile, const SettingKey& key, int value);
void WriteBoolSetting(Profile& profile, const SettingKey& key, bool value);
void WriteStringSetting(Profile& profile, const SettingKey& key, const std::string& value);
void WriteBinarySetting(Profile& profile, const SettingKey& key, const std::vector<uint8_t>& bytes);
void RemoveSetting(Profile& profile, const SettingKey& key);
