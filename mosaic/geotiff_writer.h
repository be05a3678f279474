#pragma once

#include <string>

#include "base/output_file.h"
#include "mosaic/mosaic.h"
#include "mosaic/mosaic_colors.h"

// Writes the mosaic as a GeoTIFF: 8-bit grey + alpha or RGB + alpha (unassociated, so empty cells are
// transparent in GIS software), deflate-compressed strips, georeferenced as WGS 84 / UTM of the
// mosaic's zone (its EPSG code) with one tie point at the north-west corner and the pixel size
// (pixels are areas). Writes into `file` (the caller commits it); returns an empty string, or why the
// file could not be written.
std::string WriteMosaicGeoTiff(const CMosaic& mosaic, const MosaicColors& colors, COutputFile& file);
