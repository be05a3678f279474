#pragma once

#include <string>

// The formats a recording can be read from; the reader a file gets is decided by its name alone.
enum ScanFileKind { SCAN_KIND_NONE, SCAN_KIND_NATIVE, SCAN_KIND_XTF };

// The reader a path gets, by its last three characters in any case: "xtf", "qsn" or "qsf".
ScanFileKind ScanFileKindOf(const std::string& path);
