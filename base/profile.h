#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The per-user settings store, by section and value name. The viewer implements it on QSettings;
// tests and qztool use MemoryProfile. Code reaches it through the keys of base/settings_registry.h.
// A value that is missing or cannot be read as the asked type gives the fallback (or nothing).
class Profile {
 public:
  virtual ~Profile() = default;
  virtual int GetInt(const std::string& section, const std::string& name, int fallback) = 0;
  virtual void WriteInt(const std::string& section, const std::string& name, int value) = 0;
  virtual bool GetBool(const std::string& section, const std::string& name, bool fallback) = 0;
  virtual void WriteBool(const std::string& section, const std::string& name, bool value) = 0;
  // UTF-8 text.
  virtual std::optional<std::string> GetString(const std::string& section, const std::string& name) = 0;
  virtual void WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
  // The stored bytes, or nothing when the value is missing.
  virtual std::optional<std::vector<uint8_t>> GetBinary(const std::string& section,
                                                        const std::string& name) = 0;
  virtual void WriteBinary(const std::string& section, const std::string& name,
                           const std::vector<uint8_t>& bytes) = 0;
  virtual void Remove(const std::string& section, const std::string& name) = 0;
};

class MemoryProfile : public Profile {
 public:
  int GetInt(const std::string& section, const std::string& name, int fallback) override {
    return Get<int>(section, name).value_or(fallback);
  }
  void WriteInt(const std::string& section, const std::string& name, int value) override {
    m_values[{section, name}] = value;
  }
  bool GetBool(const std::string& section, const std::string& name, bool fallback) override {
    return Get<bool>(section, name).value_or(fallback);
  }
  void WriteBool(const std::string& section, const std::string& name, bool value) override {
    m_values[{section, name}] = value;
  }
  std::optional<std::string> GetString(const std::string& section, const std::string& name) override {
    return Get<std::string>(section, name);
  }
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override {
    m_values[{section, name}] = value;
  }
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& section,
                                                const std::string& name) override {
    return Get<std::vector<uint8_t>>(section, name);
  }
  void WriteBinary(const std::string& section, const std::string& name,
                   const std::vector<uint8_t>& bytes) override {
    m_values[{section, name}] = bytes;
  }
  void Remove(const std::string& section, const std::string& name) override {
    m_values.erase({section, name});
  }

 private:
  using Key = std::pair<std::string, std::string>;
  using Value = std::variant<int, bool, std::string, std::vector<uint8_t>>;

  // A value stored as another type counts as missing.
  template <typename T>
  std::optional<T> Get(const std::string& section, const std::string& name) const {
    auto it = m_values.find({section, name});
    if (it == m_values.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
    return std::get<T>(it->second);
  }

  std::map<Key, Value> m_values;
};
