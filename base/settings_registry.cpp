/*
 * Typed reads and writes of the listed setting keys through a Profile, with each key's default
 * filling in for a missing or unreadable value.
 */
#include "base/settings_registry.h"

#include <iterator>

namespace {

// AllSettings and FindSetting know only the keys listed here, so a new key in the header must be
// added here too.
constexpr SettingKey kAll[] = {
    kLengthFormatSetting,   kCoordinateFormatSetting, kSpeedFormatSetting,     kPaletteSetting,
    kPlaybackSpeedSetting,  kWebAddressSetting,       kApplicationLookSetting, kWindowGeometrySetting,
    kWindowStateSetting,    kStatusBarSetting,        kRecentFileSettings[0],  kRecentFileSettings[1],
    kRecentFileSettings[2], kRecentFileSettings[3],   kBrightnessSetting,      kContrastSetting,
    kGammaSetting,          kNormaliseSetting,        kHideWaterColumnSetting,
};

// Profile takes std::string, so each view is copied on every call.
std::string Text(std::string_view text) { return std::string(text); }

}  // namespace

std::span<const SettingKey> AllSettings() { return kAll; }

// Linear search; the first key matching both section and name wins.
const SettingKey* FindSetting(std::string_view section, std::string_view name) {
  for (const SettingKey& key : kAll)
    if (key.section == section && key.name == name) return &key;
  return nullptr;
}

int ReadIntSetting(Profile& profile, const SettingKey& key) {
  return profile.GetInt(Text(key.section), Text(key.name), key.intDefault);
}

bool ReadBoolSetting(Profile& profile, const SettingKey& key) {
  // A Bool key keeps its default in intDefault, any nonzero value meaning true.
  return profile.GetBool(Text(key.section), Text(key.name), key.intDefault != 0);
}

std::string ReadStringSetting(Profile& profile, const SettingKey& key) {
  return profile.GetString(Text(key.section), Text(key.name)).value_or(Text(key.textDefault));
}

std::optional<std::vector<uint8_t>> ReadBinarySetting(Profile& profile, const SettingKey& key) {
  auto bytes = profile.GetBinary(Text(key.section), Text(key.name));
  // A length mismatch reads as none: the palette key wants 1024 bytes, so a stored 1020 bytes
  // gives nothing, while keys of length 0 accept any.
  if (bytes && key.binaryLength != 0 && bytes->size() != key.binaryLength) return std::nullopt;
  return bytes;
}

void WriteIntSetting(Profile& profile, const SettingKey& key, int value) {
  profile.WriteInt(Text(key.section), Text(key.name), value);
}

void WriteBoolSetting(Profile& profile, const SettingKey& key, bool value) {
  profile.WriteBool(Text(key.section), Text(key.name), value);
}

void WriteStringSetting(Profile& profile, const SettingKey& key, const std::string& value) {
  profile.WriteString(Text(key.section), Text(key.name), value);
}

void WriteBinarySetting(Profile& profile, const SettingKey& key, const std::vector<uint8_t>& bytes) {
  profile.WriteBinary(Text(key.section), Text(key.name), bytes);
}

void RemoveSetting(Profile& profile, const SettingKey& key) {
  profile.Remove(Text(key.section), Text(key.name));
}
