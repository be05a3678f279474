#pragma once

#include <string>

#include "base/output_file.h"
#include "mosaic/mosaic.h"
#include "mosaic/mosaic_colors.h"

// Writes the mosaic as an 8-bit PNG with alpha (grey + alpha or RGBA), empty cells transparent,
// compressing row by row, into `file` (the caller commits it). Returns an empty string, or why the file
// could not be written.
std::string WriteMosaicPng(const CMosaic& mosaic, const MosaicColors& colors, COutputFile& file);
