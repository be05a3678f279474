#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

// While it lives, no file of this process may grow past `bytes`: a write beyond fails with EFBIG
// ("File too large"), as a full disk fails with ENOSPC. A real failure of the system, made where a
// small file system cannot be mounted, and it binds root too. The signal the system sends on such a
// write is ignored meanwhile, as a shell's `trap '' XFSZ` does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes) {
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    rlimit limit = m_previous;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Active() const { return m_active; }

  // The same limit for a command run by the shell: `ShellPrefix(4096) + "qztool ..."` (prlimit is
  // part of util-linux; an ignored signal stays ignored across exec).
  static std::string ShellPrefix(uint64_t bytes) {
    return "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) + " ";
  }

 private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
  bool m_active = false;
};

// True when the process may write where its permissions say it may not (root), so a read-only
// folder proves nothing.
inline bool IgnoresFilePermissions() { return ::geteuid() == 0; }
