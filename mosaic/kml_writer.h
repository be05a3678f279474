#pragma once

#include <string>

#include "base/output_file.h"
#include "mosaic/mosaic_grid.h"

// Text with &, <, > and " written as XML entities, for element text and attribute values.
std::string EscapeXml(const std::string& text);

// A KML ground overlay for Google Earth: the mosaic's PNG (`imageHref`, a path relative to the KML
// file) pinned at the geographic positions of its four corners. The grid is north-up in UTM, so
// in latitude and longitude it is a slightly turned quadrilateral (gx:LatLonQuad, which Google Earth
// draws); the LatLonBox around it is for GDAL and QGIS, which read no quad.
// Writes into `file` (the caller commits it); returns an empty string, or why the file could not be
// written.
std::string WriteMosaicKml(const MosaicGrid& grid, const std::string& name, const std::string& imageHref,
                           COutputFile& file);

// Whether the grid's corners lie on both sides of 180 degrees of longitude.
bool CrossesAntimeridian(const MosaicGrid& grid);

// The geographic position (radians) of grid point (easting, northing) in the grid's UTM zone; false
// when the point lies outside the projection's reach.
bool GridToGeodetic(const MosaicGrid& grid, double easting, double northing, double& latitude,
                    double& longitude);
