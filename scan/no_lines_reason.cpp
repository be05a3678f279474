/*
 * Puts into words why a scan file yielded no lines, checking the cheapest causes first. The name's
 * kind comes first, then the size, then an empty file; only after that is one header per format
 * read. Each format helper rejects a file shorter than its header before opening it. A short file
 * therefore reads "too short" rather than "could not be read", and a header that passes its
 * format's check leaves only "no side-scan data" as the reason.
 */
#include "scan/no_lines_reason.h"

#include <filesystem>

#include "base/version.h"
#include "scan/io/byte_order.h"
#include "scan/io/file_reader.h"
#include "scan/io/jsf_format.h"
#include "scan/io/lowrance_format.h"
#include "scan/io/scan_file.h"
#include "scan/io/scan_file_kind.h"
#include "scan/io/xtf_format.h"

namespace {

// Only the first byte is compared with the XTF format byte; nothing beyond it is read.
std::string XtfReason(const std::string& path, uint64_t size) {
  if (size < kXtfFileHeaderSize) return "the file is too short for an XTF file";
  CFileReader file(4096);
  uint8_t format = 0;
  if (!file.Open(path) || file.Read(&format, 1) != 1) return "the file could not be read";
  if (format != kXtfFormatByte) return "not an XTF file";
  return "an XTF file without side-scan channels";
}

// Every kind other than XTF, Lowrance and JSF ends here. A header that CScanFile accepts yet
// produced no lines means the file is too short for one record.
std::string NativeReason(const std::string& path, uint64_t size) {
  if (size < static_cast<uint64_t>(CScanFile::kHeaderSize)) return "the file is too short for a scan file";
  // The reader's own header check; a file without lines costs it no more than the header.
  CScanFile file;
  if (!file.OpenHeader(path)) return "not a " QZ_PRODUCT_NAME " scan file";
  return "the file is too short to hold a scan line";
}

// "SL2" or "SL3", by the name's ending.
std::string LowranceName(const std::string& path) { return path.back() == '3' ? "SL3" : "SL2"; }

// The "not an" message names the kind from the file name's last character. The final message names
// the kind the header's format field reports, so a header's SL3 wins over a .sl2 name.
std::string LowranceReason(const std::string& path, uint64_t size) {
  const std::string name = LowranceName(path);
  if (size < kSlFileHeaderSize) return "the file is too short for an " + name + " file";
  CFileReader file(4096);
  uint8_t header[kSlFileHeaderSize];
  if (!file.Open(path) || file.Read(header, sizeof header) != sizeof header)
    return "the file could not be read";
  const uint16_t format = ReadLE<uint16_t>(header + kSlFormatOffset);
  if (format != kSlFormatSl2 && format != kSlFormatSl3) return "not an " + name + " file";
  return std::string("an ") + (format == kSlFormatSl3 ? "SL3" : "SL2") + " file without side-scan frames";
}

std::string JsfReason(const std::string& path, uint64_t size) {
  if (size < kJsfMessageHeaderSize) return "the file is too short for a JSF file";
  CFileReader file(4096);
  uint8_t header[kJsfMessageHeaderSize];
  if (!file.Open(path) || file.Read(header, sizeof header) != sizeof header)
    return "the file could not be read";
  if (ReadLE<uint16_t>(header + kJsfMarkerOffset) != kJsfMarker) return "not a JSF file";
  return "a JSF file without side-scan pings";
}

}  // namespace

std::string NoLinesReason(const std::string& path) {
  const ScanFileKind kind = ScanFileKindOf(path);
  if (kind == SCAN_KIND_NONE) return "the name does not end in .xtf, .jsf, .sl2, .sl3, .qsn or .qsf";
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) return "the file could not be read";
  if (size == 0) return "the file is empty";
  switch (kind) {
    case SCAN_KIND_XTF:
      return XtfReason(path, size);
    case SCAN_KIND_LOWRANCE:
      return LowranceReason(path, size);
    case SCAN_KIND_JSF:
      return JsfReason(path, size);
    default:
      return NativeReason(path, size);
  }
}
