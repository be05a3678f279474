#pragma once

#include <span>
#include <string>

#include "survey/contact.h"

// Writes `contacts` to `path` through GDAL/OGR, the format by the ending: ".csv" (UTF-8, a header
// row, decimal degrees and UTM columns), ".kmz" (placemarks whose balloon shows the snapshot, the
// pictures inside the archive), ".gpkg", ".geojson" or ".shp" (points in WGS 84, without a point where
// the line had no position). An existing file is replaced; a single-file output appears whole or
// not at all. False with the reason in `error`.
bool ExportContacts(std::span<const Contact> contacts, const std::string& path, std::string& error);

// True when `path` ends in an ending ExportContacts writes (any case).
bool IsContactExportPath(const std::string& path);
