#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "mosaic/mosaic.h"
#include "mosaic/mosaic_colors.h"

// What the GeoTIFF says about itself besides its pixels and georeferencing.
struct MosaicTiffInfo {
  std::vector<std::string> sources;  // the recordings drawn, by file name
  int jobs = 1;                      // threads compressing the file
  bool cloudOptimized = true;        // false: plain DEFLATE strips without overviews (for comparison)
  // How much of the file GDAL has written (0..1); false stops the writing, which then fails. May be empty.
  std::function<bool(double)> progress;
};

// Writes the mosaic as a Cloud-Optimized GeoTIFF through GDAL: 8-bit grey + alpha or RGB + alpha
// (unassociated, so empty cells are transparent in GIS software), 512-pixel tiles compressed with
// DEFLATE and a horizontal predictor (empty tiles too, a few bytes each: readers other than GDAL take
// a tile left out for a damaged file), internal overviews averaged over the cells with data, georeferenced as
// WGS 84 / UTM of the mosaic's zone (its EPSG code), pixels as areas. Metadata name the recordings, the
// resolution, where the altitude came from and what the values mean. The same mosaic gives the same bytes
// whatever `info.jobs`. Writes into `file` (the caller commits it); returns an empty string, or why the file
// could not be written.
std::string WriteMosaicGeoTiff(const CMosaic& mosaic, const MosaicColors& colors, COutputFile& file,
                               const MosaicTiffInfo& info = {});

// Joins mosaics written apart on one grid (the parts of a survey's mosaic, qztool mosaic --part) into
// one Cloud-Optimized GeoTIFF as WriteMosaicGeoTiff writes it, with the first part's metadata. Parts of
// different resolutions or coordinate systems are refused. Writes into `file` (the caller commits it);
// returns an empty string, or why it could not.
std::string MergeMosaicParts(const std::vector<std::string>& parts, COutputFile& file, int jobs = 1);
