#pragma once

#include <cstdint>
#include <string>

#include "render/indexed_raster.h"

// Writes the raster to `path`: ".pgm" gives the raw colour indices as binary PGM, ".png" the picture in
// colour through the raster's colour table. The file appears complete or not at all (written beside
// it, then renamed). Throws UsageError for another ending and InputError when writing fails.
void WriteRaster(const CIndexedRaster& raster, const std::string& path);

// Writes a true-colour picture of 0xAARRGGBB pixels, row by row, to a ".png" file, complete or not at all.
void WritePicture(const uint32_t* pixels, int width, int height, const std::string& path);

// True for a path ending in ".png" (any case).
bool IsPngPath(const std::string& path);

// Checks the ending before any work is done.
void CheckImagePath(const std::string& path);
