#pragma once

#include <string>

// Why a file that opened without an operating-system error gave no scan lines, in words for the user
// ("the file is empty", "not an XTF file", "an XTF file without side-scan channels", ...). Looks only
// at the file's size and header, so it is cheap after a read that found nothing.
std::string NoLinesReason(const std::string& path);
