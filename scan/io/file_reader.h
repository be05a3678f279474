#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Sequential-friendly reader of one file with 64-bit offsets and a bounded buffer.
// A short read is reported by the returned count; an operating-system failure additionally sets
// Error(), which stays set until the file is closed. Nothing here throws.
class CFileReader {
 public:
  explicit CFileReader(size_t bufferSize = 1 << 20);
  ~CFileReader();
  CFileReader(const CFileReader&) = delete;
  CFileReader& operator=(const CFileReader&) = delete;

  bool Open(const std::string& path);
  void Close();

  // Length of the file in bytes, taken when it was opened.
  uint64_t Length() const { return m_length; }
  uint64_t Position() const { return m_position; }
  bool Seek(uint64_t offset);
  // Reads up to n bytes at the current position; returns how many arrived.
  size_t Read(void* destination, size_t n);
  // The next n bytes inside the reader's own buffer, the position left where it is: valid until the
  // next call on the reader. Null when they cannot all be had there (the file ends or fails first, or
  // n is more than the buffer holds); Read then says how many there are and sets any error as before.
  // Spares a copy of every byte a caller only looks at.
  const uint8_t* Peek(size_t n);

  // Description of the first operating-system error since Open, empty when there was none.
  const std::string& Error() const { return m_error; }

  // Makes every read that reaches byte `offset` or beyond fail as an operating-system error would.
  // Tests use it; nothing else should. It lasts for the life of the reader.
  void InjectReadErrorAt(uint64_t offset) { m_failAt = offset; }
  // Makes every Open of `path`, in any reader, fail with the operating-system error `error` (an errno
  // value, such as EACCES for a file without read permission, which root would read anyway). An empty
  // path ends it. Tests use it; nothing else should.
  static void InjectOpenError(const std::string& path, int error);

 private:
  bool Fill();
  size_t ReadDirect(uint8_t* destination, size_t n);
  void SetError(const std::string& what);

  int m_fd = -1;
  uint64_t m_length = 0;
  uint64_t m_position = 0;      // logical position of the next byte to hand out
  uint64_t m_bufferStart = 0;   // file offset of m_buffer[0]
  size_t m_bufferFill = 0;      // valid bytes in m_buffer
  size_t m_bufferSize;          // the most the buffer may grow to
  size_t m_bufferCapacity = 0;  // what it holds now
  std::unique_ptr<uint8_t[]> m_buffer;
  std::string m_error;
  std::string m_path;
  uint64_t m_failAt = UINT64_MAX;
};
