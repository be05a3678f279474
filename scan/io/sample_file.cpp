/*
 * Reads a recording by position and refuses once the file differs from what Open recorded. Open
 * stores the size, both parts of the modification time, and the device and inode numbers. Each
 * ReadAt compares the open descriptor and the path's current target against those, then reads
 * until all bytes have arrived. The first failure reason is kept under a mutex, and the atomic
 * flag makes every later read fail at once.
 */
#include "scan/io/sample_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

int64_t MtimeSeconds(const struct stat& st) {
#ifdef _WIN32
  return static_cast<int64_t>(st.st_mtime);
#else
  return static_cast<int64_t>(st.st_mtim.tv_sec);
#endif
}

// Windows gives no nanoseconds here, so both sides of every comparison see 0.
int64_t MtimeNanoseconds([[maybe_unused]] const struct stat& st) {
#ifdef _WIN32
  return 0;
#else
  return static_cast<int64_t>(st.st_mtim.tv_nsec);
#endif
}

#ifdef _WIN32
long long ReadAtOffset(int fd, void* d, size_t n, uint64_t offset) {
  // No positioned read in the C run-time: seek and read under one lock held by the caller.
  if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd, d, static_cast<unsigned>(n));
}
#else
// pread leaves the descriptor's offset alone, so reads from several threads do not disturb each
// other.
long long ReadAtOffset(int fd, void* d, size_t n, uint64_t offset) {
  return ::pread(fd, d, n, static_cast<off_t>(offset));
}
#endif

// A function-local static, shared by every CSampleFile.
std::function<void(const std::string&)>& BeforeReadHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

void CSampleFile::CallBeforeEachRead(std::function<void(const std::string& path)> hook) {
  BeforeReadHook() = std::move(hook);
}

CSampleFile::~CSampleFile() {
#ifdef _WIN32
  if (m_fd >= 0) ::_close(m_fd);
#else
  if (m_fd >= 0) ::close(m_fd);
#endif
}

bool CSampleFile::Open(const std::string& path) {
#ifdef _WIN32
  m_fd = ::_open(path.c_str(), _O_RDONLY | _O_BINARY);
#else
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  // The path is stored even on failure, so the message names it.
  m_path = path;
  struct stat st {};
  // A failed open is recorded like a change, so every later ReadAt fails at its first check.
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
    MarkChanged(path + ": " + std::strerror(errno));
    return false;
  }
  m_size = static_cast<uint64_t>(st.st_size);
  m_mtimeSeconds = MtimeSeconds(st);
  m_mtimeNanoseconds = MtimeNanoseconds(st);
  m_device = static_cast<uint64_t>(st.st_dev);
  m_inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool CSampleFile::StillTheSame() {
  struct stat open {};
  struct stat named {};
  // First the open descriptor itself: a change in size or modification time means the recording
  // was written to.
  if (::fstat(m_fd, &open) != 0 || static_cast<uint64_t>(open.st_size) != m_size ||
      MtimeSeconds(open) != m_mtimeSeconds || MtimeNanoseconds(open) != m_mtimeNanoseconds)
    return false;
  // A file moved over the path (an editor's save) leaves ours intact but is no longer the recording.
  return ::stat(m_path.c_str(), &named) == 0 && static_cast<uint64_t>(named.st_dev) == m_device &&
         static_cast<uint64_t>(named.st_ino) == m_inode && static_cast<uint64_t>(named.st_size) == m_size &&
         MtimeSeconds(named) == m_mtimeSeconds && MtimeNanoseconds(named) == m_mtimeNanoseconds;
}

bool CSampleFile::ReadAt(uint64_t offset, void* destination, size_t n) {
  if (Changed()) return false;
  if (const auto& hook = BeforeReadHook()) hook(m_path);
  if (!StillTheSame()) {
    MarkChanged(m_path + " changed on disk after it was opened");
    return false;
  }
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  // A positioned read may return fewer bytes than asked, so it is repeated from where it stopped.
  // An interrupted call is retried, and 0 means the file ended early.
  while (done < n) {
    const long long got = ReadAtOffset(m_fd, out + done, n - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      MarkChanged(got < 0 ? m_path + ": " + std::strerror(errno)
                          : m_path + " is shorter than when it was opened");
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

// Only the first reason is kept. The release store pairs with the acquire load in Changed, so a
// thread that sees the flag also sees the reason.
void CSampleFile::MarkChanged(const std::string& why) {
  std::lock_guard<std::mutex> lock(m_problemMutex);
  if (m_problem.empty()) m_problem = why;
  m_changed.store(true, std::memory_order_release);
}

std::string CSampleFile::Problem() const {
  std::lock_guard<std::mutex> lock(m_problemMutex);
  return m_problem;
}
