#pragma once

#include <string>

#include "base/output_file.h"

// A regionated KMZ for Google Earth made from the mosaic's GeoTIFF at `tifPath` through GDAL: the
// mosaic warped to WGS 84 longitude and latitude and cut into PNG tiles (transparent where there is no
// data) at several levels, each twice the detail of the one above, linked by Regions and NetworkLinks so
// that Google Earth loads only the tiles in view at the detail the view needs. `name` names the overlay,
// `jobs` threads warp. Writes into `file` (the caller commits it); returns an empty string, or why the
// file could not be written.
std::string WriteMosaicKmz(const std::string& tifPath, const std::string& name, COutputFile& file,
                           int jobs = 1);
