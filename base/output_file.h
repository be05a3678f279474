#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A file written under a temporary name and moved into place whole, so that its name shows either
// the complete new file or what was there before, never a cut-off one.
//
// The temporary file is new: made with a unique name in the target's own folder (so the final
// rename stays on one file system), created exclusively and never through a link, so nobody who can
// write to that folder can redirect the output onto another file. Every write is checked; Commit
// writes out what is buffered, checks the size, syncs the file to the disk, closes it and renames it
// over the target. Any failure removes the temporary file and leaves the target as it was.
//
// The name is used byte for byte, as given: no text encoding is assumed. Error() reads
// "cannot write NAME: REASON" with the system's reason, and never names the temporary file.
class COutputFile {
 public:
  COutputFile() = default;
  // Removes the temporary file when it was not committed.
  ~COutputFile();
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // Starts the file that is to replace `path`. False (see Error()) when `path` is a folder or the
  // temporary file cannot be made.
  bool Create(const std::string& path);
  // Writes at the current position and moves it past the bytes. False once anything failed.
  bool Write(const void* data, size_t n);
  bool Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Moves the position (a later write there overwrites; writing past the end leaves zero bytes).
  bool Seek(uint64_t offset);
  uint64_t Position() const { return m_position; }
  // Bytes in the file so far, counting those still buffered.
  uint64_t Size() const { return m_size; }
  // Reads back up to n bytes at `offset`, for formats that revisit what they wrote; returns how many.
  size_t ReadAt(uint64_t offset, void* data, size_t n);
  // Fails the file with `reason` (for a problem the writer found itself): Commit will refuse.
  void Fail(const std::string& reason);
  // Puts the complete file in place of the target; false (see Error()) when any step failed.
  bool Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

  bool Ok() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }
  const std::string& Path() const { return m_path; }

 private:
  bool FailWithErrno(int error);
  bool WriteThrough(const uint8_t* data, size_t n, uint64_t offset);
  bool WriteBuffer();
  void CloseAndRemove();

  std::string m_path;
  std::string m_temporaryPath;
  std::string m_error;
  int m_fd = -1;
  uint64_t m_position = 0;
  uint64_t m_size = 0;
  std::vector<uint8_t> m_buffer;  // bytes at m_bufferStart not yet handed to the system
  uint64_t m_bufferStart = 0;
};

// Writes `bytes` as the whole file at `path` through COutputFile; empty, or the reason it failed.
std::string WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);
std::string WriteWholeFile(const std::string& path, const std::string& text);

// "cannot write NAME: REASON" with the system's text for errno value `error`.
std::string CannotWriteMessage(const std::string& path, int error);
