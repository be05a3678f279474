#include "scan/io/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define QZ_OPEN(p) ::_open((p), _O_RDONLY | _O_BINARY)
#define QZ_CLOSE ::_close
#define QZ_LSEEK ::_lseeki64
static long long QzRead(int fd, void* d, size_t n) {
  return ::_read(fd, d, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
}
#else
#include <unistd.h>
#define QZ_OPEN(p) ::open((p), O_RDONLY | O_CLOEXEC)
#define QZ_CLOSE ::close
#define QZ_LSEEK ::lseek
static long long QzRead(int fd, void* d, size_t n) { return ::read(fd, d, n); }
#endif

namespace {

struct OpenErrorInjection {
  std::string path;
  int error = 0;
};

OpenErrorInjection& InjectedOpenError() {
  static OpenErrorInjection injection;
  return injection;
}

}  // namespace

void CFileReader::InjectOpenError(const std::string& path, int error) { InjectedOpenError() = {path, error}; }

CFileReader::CFileReader(size_t bufferSize) : m_bufferSize(std::max<size_t>(bufferSize, 4096)) {}

CFileReader::~CFileReader() { Close(); }

bool CFileReader::Open(const std::string& path) {
  Close();
  const OpenErrorInjection& injected = InjectedOpenError();
  const bool failOpen = !injected.path.empty() && injected.path == path;
  if (failOpen) errno = injected.error;
  int fd = failOpen ? -1 : QZ_OPEN(path.c_str());
  if (fd < 0) {
    m_error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    m_error = path + ": " + std::strerror(errno);
    QZ_CLOSE(fd);
    return false;
  }
  m_fd = fd;
  m_path = path;
  m_length = static_cast<uint64_t>(st.st_size);
  // A small file needs no more buffer than its own length.
  const size_t wanted = static_cast<size_t>(std::clamp<uint64_t>(m_length, 4096, m_bufferSize));
  if (wanted > m_bufferCapacity) {
    m_buffer.reset();
    m_buffer = std::make_unique_for_overwrite<uint8_t[]>(wanted);
    m_bufferCapacity = wanted;
  }
  return true;
}

void CFileReader::Close() {
  if (m_fd >= 0) QZ_CLOSE(m_fd);
  m_fd = -1;
  m_length = m_position = m_bufferStart = 0;
  m_bufferFill = 0;
  m_error.clear();
  m_path.clear();
}

bool CFileReader::Seek(uint64_t offset) {
  if (m_fd < 0) return false;
  // Offsets past the end are allowed (reads there simply return nothing), as with lseek.
  m_position = offset;
  return true;
}

void CFileReader::SetError(const std::string& what) {
  if (m_error.empty()) m_error = m_path + ": " + what;
}

// Reads up to n bytes at m_position into destination, past the buffer (which keeps what it holds).
size_t CFileReader::ReadDirect(uint8_t* destination, size_t n) {
  if (m_position >= m_failAt) {
    SetError("Input/output error");
    return 0;
  }
  if (QZ_LSEEK(m_fd, static_cast<off_t>(m_position), SEEK_SET) < 0) {
    SetError(std::strerror(errno));
    return 0;
  }
  size_t got = 0;
  while (got < n) {
    const long long part = QzRead(m_fd, destination + got, n - got);
    if (part < 0) {
      if (errno == EINTR) continue;
      SetError(std::strerror(errno));
      break;
    }
    if (part == 0) break;
    got += static_cast<size_t>(part);
  }
  if (m_failAt != UINT64_MAX && m_position + got > m_failAt) got = static_cast<size_t>(m_failAt - m_position);
  return got;
}

// Refills the buffer so that it starts at m_position. Returns false at end of file or on error.
bool CFileReader::Fill() {
  m_bufferStart = m_position;
  m_bufferFill = 0;
  if (m_position >= m_failAt) {
    SetError("Input/output error");
    return false;
  }
  if (QZ_LSEEK(m_fd, static_cast<off_t>(m_position), SEEK_SET) < 0) {
    SetError(std::strerror(errno));
    return false;
  }
  while (m_bufferFill < m_bufferCapacity) {
    long long got = QzRead(m_fd, m_buffer.get() + m_bufferFill, m_bufferCapacity - m_bufferFill);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetError(std::strerror(errno));
      break;
    }
    if (got == 0) break;
    m_bufferFill += static_cast<size_t>(got);
  }
  if (m_failAt != UINT64_MAX && m_bufferStart + m_bufferFill > m_failAt)
    m_bufferFill = static_cast<size_t>(m_failAt - m_bufferStart);
  return m_bufferFill > 0;
}

size_t CFileReader::Read(void* destination, size_t n) {
  if (m_fd < 0 || n == 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  size_t done = 0;
  while (done < n) {
    bool inBuffer = m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferFill;
    if (!inBuffer && n - done >= m_bufferCapacity) {
      // A request as large as the buffer gains nothing from it: read straight into the destination
      // and spare a copy of every byte of a long stream.
      const size_t got = ReadDirect(out + done, n - done);
      if (got == 0) break;
      done += got;
      m_position += got;
      continue;
    }
    if (!inBuffer && !Fill()) break;
    size_t offset = static_cast<size_t>(m_position - m_bufferStart);
    size_t take = std::min(n - done, m_bufferFill - offset);
    std::memcpy(out + done, m_buffer.get() + offset, take);
    done += take;
    m_position += take;
  }
  return done;
}

const uint8_t* CFileReader::Peek(size_t n) {
  if (m_fd < 0 || n > m_bufferCapacity) return nullptr;
  if (n == 0) return m_buffer.get();  // nothing to look at, and no read to fail
  const bool inBuffer = m_position >= m_bufferStart && m_position - m_bufferStart <= m_bufferFill &&
                        n <= m_bufferFill - (m_position - m_bufferStart);
  // Refilling from the position re-reads the few bytes the buffer held past it, once a buffer's worth.
  if (!inBuffer && (!Fill() || m_bufferFill < n)) return nullptr;
  return m_buffer.get() + (m_position - m_bufferStart);
}
