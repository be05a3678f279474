#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// A usage error: reported on one line and ends the program with status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An input that could not be used (missing file, not a recording, index out of range): status 1.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Command-line arguments of one command: positionals (negative numbers included) and --options.
class CArguments {
 public:
  // `valued` lists the options that take a value, `flags` those that do not; anything else is an error.
  CArguments(const std::vector<std::string>& args, const std::set<std::string>& valued,
             const std::set<std::string>& flags);

  bool Has(const std::string& option) const;
  std::optional<std::string> Value(const std::string& option) const;

  // Positional i (0-based) as text or integer; `what` names it in the error message.
  const std::string& Text(size_t i, const char* what) const;
  int Int(size_t i, const char* what) const;
  void ExpectPositionals(size_t count, const char* usage) const;
  size_t PositionalCount() const { return m_positionals.size(); }

  // Option value as an integer within [lo, hi], or `fallback` when absent.
  long long IntOption(const std::string& option, long long fallback, long long lo, long long hi) const;

 private:
  std::vector<std::string> m_positionals;
  std::map<std::string, std::string> m_values;
  std::set<std::string> m_flags;
};

// Parses a whole decimal integer; nothing else (no trailing text, no overflow).
std::optional<long long> ParseInteger(const std::string& text);
