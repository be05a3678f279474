#pragma once

#include <string>

#include "base/output_file.h"

// What the mosaic's GDAL writers share: GDAL writes to a file of its own beside the output, which is
// then copied into the output file, so that the output still appears whole or not at all.

// Registers GDAL's drivers, once.
void RegisterGdal();

// GDAL's message without the name of the function that failed ("_tiffWriteProc:File too large"), so
// that a system error reads in the system's words.
std::string GdalReason(std::string message);

// A new empty file named beside `path` (its name, `tag` and a unique ending), removed again when this
// goes.
class CScratchFile {
 public:
  CScratchFile(const std::string& path, const std::string& tag);
  ~CScratchFile();
  CScratchFile(const CScratchFile&) = delete;
  CScratchFile& operator=(const CScratchFile&) = delete;
  bool Ok() const { return m_ok; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  bool m_ok = false;
};

// A new empty folder named `path` and `tag` with a unique ending, removed with all it holds when this goes:
// for writers that must create their file themselves under a name of a given ending.
class CScratchFolder {
 public:
  CScratchFolder(const std::string& path, const std::string& tag);
  ~CScratchFolder();
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;
  bool Ok() const { return m_ok; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
  bool m_ok = false;
};

// Copies the finished file at `from` into `file`; false when it cannot be read whole.
bool CopyFileInto(const std::string& from, COutputFile& file);
