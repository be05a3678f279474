/*
 * An in-memory settings store that forwards each typed read and write to MemoryProfile after first
 * checking the section and name against the registry's list. Every typed call and Remove go
 * through Check, which counts the access and records a message when the key is unlisted or is used
 * under another type. Binary writes are also checked against the listed length. Messages pile up
 * in one list that the test reads after driving the code under test; an empty list means every
 * access matched the registry.
 */
#pragma once

#include <string>
#include <vector>

#include "base/profile.h"
#include "base/settings_registry.h"

// An in-memory settings store that notes every access to a value the registry does not list, or
// under another type than the registry gives it. A test drives code over it and expects no notes.
class RecordingProfile : public MemoryProfile {
 public:
  // Messages in the order the accesses happened; the same key misused twice gives two entries.
  const std::vector<std::string>& Unlisted() const { return m_unlisted; }
  // Lets a test confirm the code actually touched settings, so that an empty Unlisted() is not
  // trivially true.
  int Accesses() const { return m_accesses; }

  int GetInt(const std::string& section, const std::string& name, int fallback) override {
    Check(section, name, SettingType::Int);
    return MemoryProfile::GetInt(section, name, fallback);
  }
  void WriteInt(const std::string& section, const std::string& name, int value) override {
    Check(section, name, SettingType::Int);
    MemoryProfile::WriteInt(section, name, value);
  }
  bool GetBool(const std::string& section, const std::string& name, bool fallback) override {
    Check(section, name, SettingType::Bool);
    return MemoryProfile::GetBool(section, name, fallback);
  }
  void WriteBool(const std::string& section, const std::string& name, bool value) override {
    Check(section, name, SettingType::Bool);
    MemoryProfile::WriteBool(section, name, value);
  }
  std::optional<std::string> GetString(const std::string& section, const std::string& name) override {
    Check(section, name, SettingType::String);
    return MemoryProfile::GetString(section, name);
  }
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override {
    Check(section, name, SettingType::String);
    MemoryProfile::WriteString(section, name, value);
  }
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& section,
                                                const std::string& name) override {
    Check(section, name, SettingType::Binary);
    return MemoryProfile::GetBinary(section, name);
  }
  void WriteBinary(const std::string& section, const std::string& name,
                   const std::vector<uint8_t>& bytes) override {
    Check(section, name, SettingType::Binary);
    // A listed binaryLength of 0 accepts any size; otherwise a write of, say, 12 bytes to a
    // 16-byte key adds a message.
    const SettingKey* key = FindSetting(section, name);
    if (key && key->binaryLength != 0 && bytes.size() != key->binaryLength)
      m_unlisted.push_back(section + "/" + name + " written with " + std::to_string(bytes.size()) + " bytes");
    MemoryProfile::WriteBinary(section, name, bytes);
  }
  void Remove(const std::string& section, const std::string& name) override {
    const SettingKey* key = FindSetting(section, name);
    // For an unlisted key the type passed does not matter, since Check records "not listed" before
    // it compares types.
    Check(section, name, key ? key->type : SettingType::Int);
    MemoryProfile::Remove(section, name);
  }

 private:
  // Counts first, so every checked access counts even when it adds a message.
  void Check(const std::string& section, const std::string& name, SettingType type) {
    ++m_accesses;
    const SettingKey* key = FindSetting(section, name);
    if (key == nullptr)
      m_unlisted.push_back(section + "/" + name + " is not listed");
    else if (key->type != type)
      m_unlisted.push_back(section + "/" + name + " used as another type");
  }

  std::vector<std::string> m_unlisted;
  int m_accesses = 0;
};
