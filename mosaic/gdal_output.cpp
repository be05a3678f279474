/*
 * Shared plumbing for the GDAL writers. It registers GDAL's drivers once with a bounded block
 * cache and trims GDAL's messages to their reason. It makes uniquely named scratch files and
 * folders beside the output, each removed when its object is destroyed, and copies a finished
 * scratch file into the output file in 1 MiB chunks. A writer has GDAL write to the scratch name
 * and copies the result into the output only once it is complete.
 */
#include "mosaic/gdal_output.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

void RegisterGdal() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    GDALAllRegister();
    // GDAL's block cache defaults to a twentieth of the machine's memory, which writing a large mosaic
    // filled (1.2 GB of 24 GB) although each block is read once; a GDAL_CACHEMAX of the user's still wins.
    if (!CPLGetConfigOption("GDAL_CACHEMAX", nullptr)) GDALSetCacheMax64(int64_t{64} << 20);
  });
}

std::string GdalReason(std::string message) {
  // The prefix is dropped only when everything before the first colon is letters, digits or
  // underscores, so "_tiffWriteProc:File too large" becomes "File too large", while a message
  // whose first colon follows a space keeps its text.
  const size_t colon = message.find(':');
  if (colon != std::string::npos && colon > 0 &&
      message.find_first_not_of("_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == colon)
    message.erase(0, colon + 1);
  return message.empty() ? "GDAL failed" : message;
}

CScratchFile::CScratchFile(const std::string& path, const std::string& tag) : m_path(path) {
  m_path += tag;
  m_path += "-XXXXXX";
  // mkstemp replaces the six X's in place, which writes through data(). Only the name is kept, so
  // the descriptor is closed at once.
  const int fd = mkstemp(m_path.data());
  m_ok = fd >= 0;
  if (m_ok) close(fd);
}

CScratchFile::~CScratchFile() {
  // m_ok guards the removal, so a name that mkstemp never created is never deleted.
  if (m_ok) std::remove(m_path.c_str());
}

CScratchFolder::CScratchFolder(const std::string& path, const std::string& tag) : m_path(path) {
  m_path += tag;
  m_path += "-XXXXXX";
  m_ok = mkdtemp(m_path.data()) != nullptr;
}

CScratchFolder::~CScratchFolder() {
  std::error_code ignored;
  if (m_ok) std::filesystem::remove_all(m_path, ignored);
}

bool CopyFileInto(const std::string& from, COutputFile& file) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  std::vector<uint8_t> buffer(size_t{1} << 20);
  size_t got = 0;
  bool ok = true;
  // Stops at the first failed write, or when fread returns 0 at end of file or on a read error.
  while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    ok = file.Write(buffer.data(), got);
  // A short read at end of file is success, so ferror tells a read failure from a normal end.
  ok = ok && !std::ferror(in);
  std::fclose(in);
  return ok;
}
