#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The per-user settings store, by section and value name. The viewer implements it on QSettings;
// tests and qztool use MemoryProfile.
class Profile {
 public:
  virtual ~Profile() = default;
  virtual int GetInt(const std::string& section, const std::string& name, int fallback) = 0;
  virtual void WriteInt(const std::string& section, const std::string& name, int value) = 0;
  // The stored bytes, or nothing when the value is missing.
  virtual std::optional<std::vector<uint8_t>> GetBinary(const std::string& section,
                                                        const std::string& name) = 0;
  virtual void WriteBinary(const std::string& section, const std::string& name,
                           const std::vector<uint8_t>& bytes) = 0;
};

class MemoryProfile : public Profile {
 public:
  int GetInt(const std::string& section, const std::string& name, int fallback) override {
    auto it = m_ints.find({section, name});
    return it == m_ints.end() ? fallback : it->second;
  }
  void WriteInt(const std::string& section, const std::string& name, int value) override {
    m_ints[{section, name}] = value;
  }
  std::optional<std::vector<uint8_t>> GetBinary(const std::string& section,
                                                const std::string& name) override {
    auto it = m_binaries.find({section, name});
    if (it == m_binaries.end()) return std::nullopt;
    return it->second;
  }
  void WriteBinary(const std::string& section, const std::string& name,
                   const std::vector<uint8_t>& bytes) override {
    m_binaries[{section, name}] = bytes;
  }

 private:
  using Key = std::pair<std::string, std::string>;
  std::map<Key, int> m_ints;
  std::map<Key, std::vector<uint8_t>> m_binaries;
};
