/*
 * Picks a reader kind from the path's ending alone, without opening the file: "scan.QSF"
 * lowercases to "qsf" and gives SCAN_KIND_NATIVE, and a path under three characters gives
 * SCAN_KIND_NONE.
 */
#include "scan/io/scan_file_kind.h"

#include <cctype>

ScanFileKind ScanFileKindOf(const std::string& path) {
  if (path.size() < 3) return SCAN_KIND_NONE;
  std::string ending = path.substr(path.size() - 3);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == "xtf") return SCAN_KIND_XTF;
  if (ending == "qsn" || ending == "qsf") return SCAN_KIND_NATIVE;
  if (ending == "sl2" || ending == "sl3") return SCAN_KIND_LOWRANCE;
  if (ending == "jsf") return SCAN_KIND_JSF;
  return SCAN_KIND_NONE;
}
