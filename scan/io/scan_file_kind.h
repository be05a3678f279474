#pragma once

#include <string>

// The formats a recording can be read from; the reader a file gets is decided by its name alone.
enum ScanFileKind { SCAN_KIND_NONE, SCAN_KIND_NATIVE, SCAN_KIND_XTF, SCAN_KIND_LOWRANCE, SCAN_KIND_JSF };

// The reader a path gets, by its last three characters in any case: "xtf", "qsn" or "qsf", "sl2" or
// "sl3" (Lowrance logs), "jsf" (EdgeTech).
ScanFileKind ScanFileKindOf(const std::string& path);
