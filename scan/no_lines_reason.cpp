#include "scan/no_lines_reason.h"

#include <filesystem>

#include "scan/io/file_reader.h"
#include "scan/io/scan_file.h"
#include "scan/io/scan_file_kind.h"
#include "scan/io/xtf_format.h"

namespace {

std::string XtfReason(const std::string& path, uint64_t size) {
  if (size < kXtfFileHeaderSize) return "the file is too short for an XTF file";
  CFileReader file(4096);
  uint8_t format = 0;
  if (!file.Open(path) || file.Read(&format, 1) != 1) return "the file could not be read";
  if (format != kXtfFormatByte) return "not an XTF file";
  return "an XTF file without side-scan channels";
}

std::string NativeReason(const std::string& path, uint64_t size) {
  if (size < static_cast<uint64_t>(CScanFile::kHeaderSize)) return "the file is too short for a scan file";
  // The reader's own header check; a file without lines costs it no more than the header.
  CScanFile file;
  if (!file.OpenHeader(path)) return "not a Quorvane ZT scan file";
  return "the file is too short to hold a scan line";
}

}  // namespace

std::string NoLinesReason(const std::string& path) {
  const ScanFileKind kind = ScanFileKindOf(path);
  if (kind == SCAN_KIND_NONE) return "the name does not end in .xtf, .qsn or .qsf";
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) return "the file could not be read";
  if (size == 0) return "the file is empty";
  return kind == SCAN_KIND_XTF ? XtfReason(path, size) : NativeReason(path, size);
}
