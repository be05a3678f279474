#pragma once

#include <string>

#include "render/indexed_raster.h"

// Writes the raster to `path`: ".pgm" gives the raw colour indices as binary PGM, ".png" the picture in
// colour through the raster's colour table. The file appears complete or not at all (written beside
// it, then renamed). Throws UsageError for another ending and InputError when writing fails.
void WriteRaster(const CIndexedRaster& raster, const std::string& path);

// Checks the ending before any work is done.
void CheckImagePath(const std::string& path);
