/*
 * Splits one command's arguments into positionals, valued options and flags, then turns
 * positionals and option values into integers on request. The constructor does all the parsing in
 * a single pass and throws UsageError for an unknown option, for a flag given "=value" and for a
 * valued option with nothing after it. The accessors only read the three containers it fills.
 * ParseInteger does the number checks and also decides that an argument such as "-50" is a
 * positional rather than an option.
 */
#include "tools/arguments.h"

#include <charconv>
#include <cstdint>

// std::from_chars accepts a leading '-' but not '+' or whitespace, and ptr != end rejects trailing
// text. So "-50" gives -50, while "+5", "12x", "0x10" and "" give nullopt. A value beyond long
// long sets result_out_of_range, which also gives nullopt.
std::optional<long long> ParseInteger(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

namespace {
// A lone "-" is one character long, so it is kept as a positional.
bool LooksLikeOption(const std::string& arg) {
  // "-50" is a number, not an option: columns to port of a narrow row are negative.
  return arg.size() > 1 && arg[0] == '-' && !ParseInteger(arg);
}
}  // namespace

CArguments::CArguments(const std::vector<std::string>& args, const std::set<std::string>& valued,
                       const std::set<std::string>& flags) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // After "--", every argument is a positional, even one such as "--name".
    if (arg == "--") {
      m_positionals.insert(m_positionals.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (!LooksLikeOption(arg)) {
      m_positionals.push_back(arg);
      continue;
    }
    std::string value;
    bool hasInlineValue = false;
    // The split is at the first '=', so "--notes=a=b" gives the value "a=b" and "--name=" gives an
    // empty value.
    if (auto eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    if (valued.count(arg)) {
      if (!hasInlineValue) {
        if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
        // The next argument is taken as the value even when it looks like an option: "--name
        // --json" sets --name to "--json".
        value = args[++i];
      }
      // When an option is repeated, the last value given wins.
      m_values[arg] = value;
    } else if (flags.count(arg) && !hasInlineValue) {
      m_flags.insert(arg);
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
}

// True for a valued option even when its value is empty.
bool CArguments::Has(const std::string& option) const {
  return m_flags.count(option) || m_values.count(option);
}

std::optional<std::string> CArguments::Value(const std::string& option) const {
  auto it = m_values.find(option);
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

void CArguments::ExpectPositionals(size_t count, const char* usage) const {
  if (m_positionals.size() != count) throw UsageError(std::string("usage: ") + usage);
}

const std::string& CArguments::Text(size_t i, const char* what) const {
  if (i >= m_positionals.size()) throw UsageError(std::string("missing ") + what);
  return m_positionals[i];
}

// The text must parse as a long long and also fit 32 bits: "3000000000" parses but is rejected
// with UsageError.
int CArguments::Int(size_t i, const char* what) const {
  const auto value = ParseInteger(Text(i, what));
  if (!value || *value < INT32_MIN || *value > INT32_MAX)
    throw UsageError(std::string(what) + " must be an integer, not \"" + Text(i, what) + "\"");
  return static_cast<int>(*value);
}

// The fallback is returned without the range check, so a caller can use a value outside [lo, hi],
// such as -1, to mean the option was absent.
long long CArguments::IntOption(const std::string& option, long long fallback, long long lo,
                                long long hi) const {
  const auto text = Value(option);
  if (!text) return fallback;
  const auto value = ParseInteger(*text);
  if (!value || *value < lo || *value > hi)
    throw UsageError(option + " must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
  return *value;
}
