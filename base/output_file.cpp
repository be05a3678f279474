/*
 * Writes a file under a random dot-prefixed name in the target's folder and renames it over the
 * target only in Commit. Write gathers small writes in a buffer that begins at m_bufferStart and
 * sends large ones straight to their offset; ReadAt and Commit flush that buffer first. The first
 * failure stays in m_error and makes every later step fail, and Discard, the destructor, a new
 * Create and a failed Commit each remove the temporary file.
 */
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <io.h>

#include <filesystem>
#else
#include <unistd.h>
#endif

namespace {

// 256 KiB (262144 bytes): writes smaller than this are gathered, those at or above it go out
// directly.
constexpr size_t kBufferBytes = size_t{256} << 10;
constexpr int kNameAttempts = 100;
// Room for the dot, the random part and ".partial" within the usual 255-byte limit of a file name.
constexpr size_t kMaxStemBytes = 200;

#ifdef _WIN32
constexpr int kCreateFlags = _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY;
int CloseFd(int fd) { return ::_close(fd); }
int SyncFd(int fd) { return ::_commit(fd); }
long long WriteAt(int fd, const void* data, size_t n, uint64_t offset) {
  if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  // _write takes an unsigned count, so one call hands over at most 1 GiB; WriteThrough loops for
  // the rest.
  return ::_write(fd, data, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
}
long long ReadAtOffset(int fd, void* data, size_t n, uint64_t offset) {
  if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd, data, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
}
int RenameOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);  // replaces an existing file, unlike rename() here
  if (ec) errno = ec.value();
  return ec ? -1 : 0;
}
void SyncFolder(const std::string&) {}
#else
// Exclusive creation never follows a link planted at the name; O_NOFOLLOW says so twice.
constexpr int kCreateFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
int CloseFd(int fd) { return ::close(fd); }
int SyncFd(int fd) { return ::fsync(fd); }
long long WriteAt(int fd, const void* data, size_t n, uint64_t offset) {
  return ::pwrite(fd, data, n, static_cast<off_t>(offset));
}
long long ReadAtOffset(int fd, void* data, size_t n, uint64_t offset) {
  return ::pread(fd, data, n, static_cast<off_t>(offset));
}
int RenameOver(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }
// The rename itself reaches the disk with the folder; a folder that cannot be synced (some file
// systems refuse) still holds the complete file.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
#endif

// "out.bin" gives ".", "/out.bin" gives "/" and "a/b/out.bin" gives "a/b", so the stem never lacks
// a folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomPart(std::mt19937_64& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string part(8, ' ');
  for (char& c : part) c = kLetters[random() % (sizeof kLetters - 1)];
  return part;
}

}  // namespace

std::string CannotWriteMessage(const std::string& path, int error) {
  return "cannot write " + path + ": " + std::strerror(error);
}

COutputFile::~COutputFile() { CloseAndRemove(); }

bool COutputFile::Create(const std::string& path) {
  // A second Create drops any earlier temporary file and error, so one object can write several
  // files in turn.
  CloseAndRemove();
  m_path = path;
  m_error.clear();
  m_position = m_size = m_bufferStart = 0;
  m_buffer.clear();
  const std::string name = NameOf(path);
  if (path.empty()) return FailWithErrno(ENOENT);
  struct stat st {};
  // Found now rather than after all the work: the rename at the end could not replace a folder.
  if (name.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return FailWithErrno(EISDIR);
  // For "/data/out.xtf" the stem is "/data/.out.xtf."; names over 200 bytes are cut here only,
  // never in the target.
  const std::string stem = FolderOf(path) + "/." + name.substr(0, kMaxStemBytes) + ".";
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = stem + RandomPart(random) + ".partial";
    m_fd = ::open(candidate.c_str(), kCreateFlags, 0666);
    if (m_fd >= 0) {
      m_temporaryPath = candidate;
      m_buffer.reserve(kBufferBytes);
      return true;
    }
    // Any error but a taken name, such as a missing folder or no permission, ends the search at
    // once.
    if (errno != EEXIST) return FailWithErrno(errno);
  }
  return FailWithErrno(EEXIST);
}

bool COutputFile::FailWithErrno(int error) {
  // Only the first error is kept, so Error() reports the cause and not a later consequence.
  if (m_error.empty()) m_error = CannotWriteMessage(m_path, error);
  return false;
}

void COutputFile::Fail(const std::string& reason) {
  // An empty reason still fails the file, reported as an I/O error.
  if (m_error.empty()) m_error = reason.empty() ? CannotWriteMessage(m_path, EIO) : reason;
}

bool COutputFile::WriteThrough(const uint8_t* data, size_t n, uint64_t offset) {
  // Retries interrupted writes and advances past partial ones until all n bytes are in or one
  // fails.
  while (n > 0 && Ok()) {
    const long long wrote = WriteAt(m_fd, data, n, offset);
    if (wrote < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error would repeat forever: the disk is full.
    if (wrote <= 0) return FailWithErrno(wrote < 0 ? errno : ENOSPC);
    data += wrote;
    n -= static_cast<size_t>(wrote);
    offset += static_cast<uint64_t>(wrote);
  }
  return Ok();
}

bool COutputFile::WriteBuffer() {
  const bool ok = WriteThrough(m_buffer.data(), m_buffer.size(), m_bufferStart);
  // The buffer counts as handed over even when its write failed; the kept error stops every later
  // write.
  m_bufferStart += m_buffer.size();
  m_buffer.clear();
  return ok;
}

bool COutputFile::Write(const void* data, size_t n) {
  if (m_fd < 0 || !Ok()) return FailWithErrno(EBADF);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Flush when the position no longer continues the buffer or the block would overflow it: with
  // 100 bytes buffered at 0, Seek(10) then Write(4) flushes and restarts the buffer at 10.
  if (m_position != m_bufferStart + m_buffer.size() || m_buffer.size() + n > kBufferBytes) {
    if (!WriteBuffer()) return false;
    m_bufferStart = m_position;
  }
  if (n >= kBufferBytes) {
    // Large blocks go out directly rather than through the buffer.
    if (!WriteThrough(bytes, n, m_position)) return false;
    // The empty buffer now begins where the block ended, so a following small write extends it.
    m_bufferStart = m_position + n;
  } else {
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
  }
  m_position += n;
  m_size = std::max(m_size, m_position);
  return true;
}

bool COutputFile::Seek(uint64_t offset) {
  if (m_fd < 0) return FailWithErrno(EBADF);
  m_position = offset;
  return Ok();
}

size_t COutputFile::ReadAt(uint64_t offset, void* data, size_t n) {
  // Flushing first lets the read see bytes still buffered; a failed flush reads nothing. Fewer
  // than n come back at the end of the file.
  if (m_fd < 0 || !WriteBuffer()) return 0;
  auto* out = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    const long long got = ReadAtOffset(m_fd, out + done, n - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool COutputFile::Commit() {
  if (m_fd < 0) return FailWithErrno(EBADF);
  struct stat st {};
  // Steps run in order: flush, fsync, size check, close, rename; fsync and rename are skipped once
  // an earlier step failed, the close never.
  if (WriteBuffer() && SyncFd(m_fd) != 0) FailWithErrno(errno);
  // Every byte handed over must be in the file: anything less is a file cut off.
  if (Ok() && (::fstat(m_fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != m_size)) FailWithErrno(EIO);
  const int fd = m_fd;
  m_fd = -1;
  if (CloseFd(fd) != 0) FailWithErrno(errno);
  if (Ok() && RenameOver(m_temporaryPath, m_path) != 0) FailWithErrno(errno);
  // On any failure the temporary file goes and the target keeps its old contents.
  if (!Ok()) {
    std::remove(m_temporaryPath.c_str());
    m_temporaryPath.clear();
    return false;
  }
  m_temporaryPath.clear();
  SyncFolder(FolderOf(m_path));
  return true;
}

void COutputFile::Discard() { CloseAndRemove(); }

void COutputFile::CloseAndRemove() {
  if (m_fd >= 0) CloseFd(m_fd);
  m_fd = -1;
  if (!m_temporaryPath.empty()) std::remove(m_temporaryPath.c_str());
  m_temporaryPath.clear();
  m_buffer.clear();
}

std::string WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  COutputFile file;
  // When Create or Write fails, Commit is skipped and the destructor removes the temporary file;
  // an empty result means the file is in place.
  if (file.Create(path) && file.Write(bytes)) file.Commit();
  return file.Error();
}

std::string WriteWholeFile(const std::string& path, const std::string& text) {
  return WriteWholeFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}
