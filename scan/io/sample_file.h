#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The file of an opened recording, read back by position after the import. It remembers the file
// as the import found it (size, modification time, identity) and refuses every read once the file,
// or whatever its path names now, differs from that, or once a read comes up short: from then on the
// recording reads nothing more, so nothing that the import did not see is ever shown. Reads may come
// from several threads at once.
class CSampleFile {
 public:
  CSampleFile() = default;
  ~CSampleFile();
  CSampleFile(const CSampleFile&) = delete;
  CSampleFile& operator=(const CSampleFile&) = delete;

  bool Open(const std::string& path);
  // Reads exactly n bytes at offset into destination; false when it cannot (see above).
  bool ReadAt(uint64_t offset, void* destination, size_t n);
  // Marks the file as changed: a record read back did not match what the import saw.
  void MarkChanged(const std::string& why);

  bool Changed() const { return m_changed.load(std::memory_order_acquire); }
  // Why reading stopped, empty while it has not.
  std::string Problem() const;
  const std::string& Path() const { return m_path; }

  // Calls `hook` with the file's path at the start of every read back, in any sample file, until it
  // is given an empty function; it may be called from several threads at once. Tests use it to
  // change a recording under a reader at a known moment; nothing else should.
  static void CallBeforeEachRead(std::function<void(const std::string& path)> hook);

 private:
  bool StillTheSame();

  int m_fd = -1;
  std::string m_path;
  uint64_t m_size = 0;
  int64_t m_mtimeSeconds = 0;
  int64_t m_mtimeNanoseconds = 0;
  uint64_t m_device = 0;
  uint64_t m_inode = 0;
  std::atomic<bool> m_changed{false};
  mutable std::mutex m_problemMutex;
  std::string m_problem;
};
