/*
 * Writes contacts to a file whose ending picks a GDAL vector driver from kFormats, each paired
 * with the ContactTarget that decides field names and types. ExportContacts has the driver create
 * the output under a temporary name beside the target (a shapefile in place). WriteLayer adds the
 * contact fields and one feature per contact, and the dataset is closed before anything else
 * touches the file. For a KMZ, WriteLayer also fills a description balloon for each contact, and
 * AddSnapshots then puts each snapshot PNG into the closed archive at the path the balloon names.
 * The temporary file is renamed over the target only after every step succeeds.
 */
#include "survey/contact_export.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "mosaic/kml_writer.h"
#include "survey/contact_layer.h"
#include "survey/quiet_gdal.h"

namespace {

namespace fs = std::filesystem;

constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";

// One supported output: the lower-case ending that selects it, the GDAL driver name, and the field
// layout its layer gets.
struct ExportFormat {
  const char* ending;
  const char* driver;
  ContactTarget target;
};

const ExportFormat kFormats[] = {
    {".csv", "CSV", ContactTarget::EXPORT},
    {".kmz", "LIBKML", ContactTarget::EXPORT},
    {".gpkg", "GPKG", ContactTarget::EXPORT},
    {".geojson", "GeoJSON", ContactTarget::EXPORT},
    {".shp", "ESRI Shapefile", ContactTarget::SHAPEFILE},
};

// The extension is lower-cased before the comparison, so "Survey.KMZ" matches ".kmz". A path with
// no extension, or any other ending, gives null.
const ExportFormat* FormatOf(const std::string& path) {
  std::string ending = fs::path(path).extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const ExportFormat& f : kFormats)
    if (ending == f.ending) return &f;
  return nullptr;
}

// XML text with each newline as a line break of the balloon.
std::string Escaped(const std::string& text) {
  std::string out;
  // Escaping runs first and the newline swap after it, so the inserted "<br/>" is kept as markup
  // and not turned into escaped text.
  for (const char c : EscapeXml(text)) {
    if (c == '\n')
      out += "<br/>";
    else
      out += c;
  }
  return out;
}

// LIBKML writes text holding markup characters as one CDATA section, which a "]]>" in the text would
// end early, leaving a file no reader opens. A zero-width space after the "]]" keeps the file whole and
// the text as it reads on screen.
void BreakCdataEnds(OGRFeature& feature) {
  // Only string fields that are set and not null are looked at, and a field is rewritten only when
  // something was inserted into it.
  for (int i = 0; i < feature.GetFieldCount(); ++i) {
    if (feature.GetFieldDefnRef(i)->GetType() != OFTString || !feature.IsFieldSetAndNotNull(i)) continue;
    std::string text = feature.GetFieldAsString(i);
    bool changed = false;
    // For example, in "a]]>b" the match is at 1 and the space goes in at 3, between "]]" and ">".
    // The search then resumes at 3, past the broken sequence, so the same match is never found
    // again.
    for (size_t at = 0; (at = text.find("]]>", at)) != std::string::npos; at += 2) {
      text.insert(at + 2, kZeroWidthSpace);
      changed = true;
    }
    if (changed) feature.SetField(i, text.c_str());
  }
}

// The picture's path inside the KMZ. Balloon's img src and AddSnapshots both use it, so the two
// always agree; contact 7 gives "files/contact-7.png".
std::string SnapshotEntry(const Contact& c) { return "files/contact-" + std::to_string(c.id) + ".png"; }

// The balloon of a placemark: the snapshot above the fields a diver needs.
std::string Balloon(const Contact& c) {
  std::string html;
  // The picture is referenced only when a snapshot exists, which matches AddSnapshots skipping
  // empty ones.
  if (!c.snapshot.empty()) html += "<img src=\"" + SnapshotEntry(c) + "\"/><br/>";
  html += "<b>" + Escaped(c.name) + "</b> (" + Escaped(c.classification) + ")<br/>";
  if (!c.notes.empty()) html += Escaped(c.notes) + "<br/>";
  html += Escaped(c.recording) + ", line " + std::to_string(c.line) + ", column " + std::to_string(c.column);
  return html;
}

bool WriteLayer(GDALDataset& dataset, const ExportFormat& format, std::span<const Contact> contacts,
                std::string& error) {
  // Traditional GIS order keeps longitude as x, matching the OGRPoint(longitude, latitude) that
  // WriteContactFeature builds.
  OGRSpatialReference wgs84;
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (wgs84.importFromEPSG(4326) != OGRERR_NONE) {
    error = CQuietGdal::Last("the WGS 84 coordinate system (EPSG:4326) is unknown to GDAL");
    return false;
  }
  const bool csv = std::string(format.driver) == "CSV";
  const bool kml = std::string(format.driver) == "LIBKML";
  std::vector<const char*> options;
  if (csv) options.push_back("STRING_QUOTING=IF_NEEDED");
  if (format.target == ContactTarget::SHAPEFILE) options.push_back("ENCODING=UTF-8");
  if (std::string(format.driver) == "GeoJSON") options.push_back("RFC7946=YES");
  // GDAL reads the option list up to this null entry.
  options.push_back(nullptr);
  // CSV holds the position in its latitude and longitude columns; the others as a point.
  OGRLayer* layer = dataset.CreateLayer("contacts", csv ? nullptr : &wgs84, csv ? wkbNone : wkbPoint,
                                        const_cast<char**>(options.data()));
  if (!layer) {
    error = CQuietGdal::Last("cannot create the contacts layer");
    return false;
  }
  if (!CreateContactFields(*layer, format.target, error)) return false;
  // Only the KML layer gets a "description" field, which the LIBKML driver shows as the
  // placemark's balloon.
  if (kml) {
    OGRFieldDefn description("description", OFTString);
    if (layer->CreateField(&description) != OGRERR_NONE) {
      error = CQuietGdal::Last("cannot create the description field");
      return false;
    }
  }
  for (const Contact& c : contacts) {
    OGRFeature feature(layer->GetLayerDefn());
    WriteContactFeature(feature, c, format.target);
    if (kml) {
      feature.SetField("description", Balloon(c).c_str());
      // Runs after the balloon is set, so the balloon text is covered along with the contact
      // fields.
      BreakCdataEnds(feature);
    }
    if (layer->CreateFeature(&feature) != OGRERR_NONE) {
      error = CQuietGdal::Last("cannot write contact " + c.name);
      return false;
    }
  }
  return true;
}

// The snapshots into the KMZ archive GDAL wrote, beside its doc.kml.
bool AddSnapshots(const std::string& kmz, std::span<const Contact> contacts, std::string& error) {
  for (const Contact& c : contacts) {
    if (c.snapshot.empty()) continue;
    // The /vsizip/ prefix adds a new entry to the zip that GDAL wrote and closed.
    const std::string entry = "/vsizip/" + kmz + "/" + SnapshotEntry(c);
    VSILFILE* file = VSIFOpenL(entry.c_str(), "wb");
    const bool written =
        file && VSIFWriteL(c.snapshot.data(), 1, c.snapshot.size(), file) == c.snapshot.size();
    // Closing runs whenever the entry was opened, even after a short write. The step fails if
    // opening, writing every byte, or closing fails.
    if (!file || VSIFCloseL(file) != 0 || !written) {
      error = CQuietGdal::Last("cannot add the snapshot of " + c.name);
      return false;
    }
  }
  return true;
}

// Deletes the shapefile and its sidecar files of the same stem, ignoring any that do not exist.
void RemoveShapefile(const fs::path& shp) {
  std::error_code ec;
  for (const char* ending : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
    fs::remove(fs::path(shp).replace_extension(ending), ec);
}

}  // namespace

bool IsContactExportPath(const std::string& path) { return FormatOf(path) != nullptr; }

bool ExportContacts(std::span<const Contact> contacts, const std::string& path, std::string& error) {
  static std::once_flag once;
  // GDAL's drivers are registered once per process, by whichever thread exports first.
  std::call_once(once, [] { GDALAllRegister(); });
  const CQuietGdal quiet;
  const ExportFormat* format = FormatOf(path);
  if (!format) {
    error = "cannot tell the format of " + path + ": it must end in .csv, .kmz, .gpkg, .geojson or .shp";
    return false;
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format->driver);
  if (!driver) {
    error = std::string("GDAL was built without its ") + format->driver + " driver";
    return false;
  }
  const bool shapefile = format->target == ContactTarget::SHAPEFILE;
  // A shapefile is several files and is written in place; the others beside it, then renamed.
  const fs::path target(path);
  // For a target "contacts.kmz" in process 4242, the temporary name is ".part-4242-contacts.kmz"
  // in the same folder. The process id keeps two running programs from sharing one temporary file.
  const std::string partial = shapefile ? path
                                        : (target.parent_path() / (".part-" + std::to_string(::getpid()) +
                                                                   "-" + target.filename().string()))
                                              .string();
  std::error_code ec;
  // Leftovers of an earlier failed attempt are removed first, so GDAL starts from no file.
  if (shapefile)
    RemoveShapefile(target);
  else
    fs::remove(partial, ec);
  // A KMZ is a zip archive: GDAL writes the placemarks as contacts.kml at its root (no index
  // document linking to a layers folder), so that the balloons' picture paths hold from there.
  const bool kmz = std::string(format->driver) == "LIBKML";
  // The option is thread-local, so other threads using GDAL are unaffected; it is cleared again
  // right after the close.
  CPLSetThreadLocalConfigOption("LIBKML_USE_DOC.KML", kmz ? "NO" : nullptr);
  GDALDataset* dataset = driver->Create(partial.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!dataset) {
    error = "cannot write " + path + ": " + CQuietGdal::Last("GDAL gave no reason");
    return false;
  }
  bool ok = WriteLayer(*dataset, *format, contacts, error);
  // The error state is cleared before closing, so an error seen afterwards was raised while GDAL
  // finished the file on close; errors from WriteLayer are already held in `error`.
  CPLErrorReset();
  GDALClose(dataset);
  CPLSetThreadLocalConfigOption("LIBKML_USE_DOC.KML", nullptr);
  if (ok && CPLGetLastErrorType() >= CE_Failure) {
    error = CQuietGdal::Last("the file could not be finished");
    ok = false;
  }
  // The snapshots go in only after the close, once GDAL has written the whole archive.
  if (ok && kmz) ok = AddSnapshots(partial, contacts, error);
  // On any failure the partial output is deleted, so no half-written file is left behind.
  if (!ok) {
    if (shapefile)
      RemoveShapefile(target);
    else
      fs::remove(partial, ec);
    error = "cannot write " + path + ": " + error;
    return false;
  }
  if (!shapefile) {
    // The rename replaces an existing file at `path`, so readers see either the old file or the
    // new one whole.
    fs::rename(partial, path, ec);
    if (ec) {
      fs::remove(partial, ec);
      error = "cannot write " + path + ": " + ec.message();
      return false;
    }
  }
  return true;
}
