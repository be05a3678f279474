/*
 * Keeps a survey in one GeoPackage. A recordings table holds one row per recording, and track and
 * coverage layers link to it by recording_id; contacts and their PNG snapshots live in two more
 * tables, made on first use. Create builds the layers under a temporary name, renames the finished
 * file into place and reopens it. Open checks every layer and field and switches a writable
 * connection to write-ahead logging, which the destructor undoes. Each change runs through
 * InTransaction, so a recording or contact is stored with its dependent rows or not at all. Reads
 * compare each stored recording's size and modification time with the file on disk.
 */
#include "survey/survey_file.h"

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "survey/contact_layer.h"
#include "survey/quiet_gdal.h"

namespace {

namespace fs = std::filesystem;

// Registers GDAL's drivers once per process, whichever of Create or Open runs first.
void RegisterDrivers() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

// One field of a survey layer, with the text stored as its alias.
struct FieldSpec {
  const char* name;
  OGRFieldType type;
  const char* description;  // shown by GIS programs as the field's alias
};

// Fields of the recordings table, which has no geometry. The size and modification time recorded
// here are what Entries compares with the file on disk.
const FieldSpec kRecordingFields[] = {
    {"path", OFTString, "recording file, relative to the survey file's folder"},
    {"format", OFTString, "recording format: xtf or native"},
    {"frequency", OFTString, "frequency kept from a two-frequency file: low or high; empty for one"},
    {"line_count", OFTInteger, "scan lines (pings) in the recording"},
    {"navigated_lines", OFTInteger, "scan lines with a position"},
    {"first_ping_time", OFTDateTime, "time of the first ping as recorded (empty where the format has none)"},
    {"last_ping_time", OFTDateTime, "time of the last ping as recorded (empty where the format has none)"},
    {"file_size_bytes", OFTInteger64, "size of the recording file in bytes when it was added"},
    {"file_mtime_ns", OFTInteger64,
     "modification time of the recording file, nanoseconds since 1970-01-01 UTC"},
    {"file_mtime_utc", OFTDateTime, "modification time of the recording file, UTC"},
    {"track_length_m", OFTReal, "length of the track in metres"},
    {"max_swath_m", OFTReal, "widest swath (port plus starboard slant range) in metres"},
};

// recording_id holds the recordings table's fid and is the link that WriteRecording and MapTracks
// follow.
const FieldSpec kTrackFields[] = {
    {"recording_id", OFTInteger64, "fid of the recording in the recordings layer"},
    {"first_line", OFTInteger, "line index of the first vertex"},
    {"last_line", OFTInteger, "line index of the last vertex"},
    {"vertex_count", OFTInteger, "vertices kept; the M value of each is its line index"},
    {"length_m", OFTReal, "track length in metres"},
    {"tolerance_m", OFTReal, "largest distance in metres of a dropped ping from the kept track"},
};

const FieldSpec kCoverageFields[] = {
    {"recording_id", OFTInteger64, "fid of the recording in the recordings layer"},
    {"ground_range_lines", OFTInteger,
     "lines whose swath edge is a ground range (altitude known); the others use slant range"},
    {"slant_range_lines", OFTInteger, "lines whose swath edge is the slant range (altitude unknown)"},
};

struct LayerSpec {
  const char* name;
  OGRwkbGeometryType geometry;
  const char* description;
  std::span<const FieldSpec> fields;
};

// The layers Create makes and Open requires, each with every field of its spec.
const LayerSpec kLayers[] = {
    {kRecordingsLayer, wkbNone, "Side-scan recordings of the survey, one row per file", kRecordingFields},
    {kTracksLayer, wkbLineStringM,
     "Track of each recording (WGS 84); M holds the line index of each vertex, pings thinned to 0.5 m",
     kTrackFields},
    {kCoverageLayer, wkbPolygon,
     "Swath outline of each recording on the sea floor (WGS 84): ground ranges where the altitude is known",
     kCoverageFields},
};

bool CreateLayers(GDALDataset& dataset, std::string& error) {
  OGRSpatialReference wgs84;
  // Longitude goes first, matching the addPoint(longitude, latitude) calls that build the tracks
  // and coverage.
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  if (wgs84.importFromEPSG(4326) != OGRERR_NONE) {
    error = CQuietGdal::Last("the WGS 84 coordinate system (EPSG:4326) is unknown to GDAL");
    return false;
  }
  for (const LayerSpec& definition : kLayers) {
    const std::string description = std::string("DESCRIPTION=") + definition.description;
    // "FID=fid" names the key column. DESCRIPTION is stored as the layer's description. The option
    // list ends with a null entry.
    const char* options[] = {"FID=fid", description.c_str(), nullptr};
    // A layer without geometry gets no coordinate system.
    OGRLayer* layer = dataset.CreateLayer(definition.name, definition.geometry == wkbNone ? nullptr : &wgs84,
                                          definition.geometry, const_cast<char**>(options));
    if (!layer) {
      error = CQuietGdal::Last(std::string("cannot create the layer ") + definition.name);
      return false;
    }
    for (const FieldSpec& f : definition.fields) {
      OGRFieldDefn field(f.name, f.type);
      // The alias reaches the file from GDAL 3.7 on; the layer's metadata carries it in every version.
      field.SetAlternativeName(f.description);
      layer->SetMetadataItem((std::string("FIELD_") + f.name).c_str(), f.description);
      if (layer->CreateField(&field) != OGRERR_NONE) {
        error = CQuietGdal::Last(std::string("cannot create the field ") + f.name);
        return false;
      }
    }
  }
  return true;
}

// An unknown ping time is stored as null rather than as a made-up date.
void SetTime(OGRFeature& feature, const char* field, const PingTime& t) {
  if (!t.Known()) {
    feature.SetFieldNull(feature.GetFieldIndex(field));
    return;
  }
  // The hundredths are folded into the seconds, so second 7 with hundredths 25 becomes 7.25. The
  // time-zone flag 0 means unknown, so IsoTime writes no "Z" for it.
  feature.SetField(field, t.year, t.month, t.day, t.hour, t.minute,
                   static_cast<float>(t.second + t.hundredths / 100.0), 0);
}

// Turns nanoseconds since 1970 into a UTC date-time.
void SetUtcTime(OGRFeature& feature, const char* field, int64_t ns) {
  // For example, 1500000000 ns gives 1 second and a fraction of 0.5, stored as 1.5 s. The fraction
  // is cut to milliseconds, and flag 100 marks the value as UTC.
  const time_t seconds = static_cast<time_t>(ns / 1000000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  const double fraction = static_cast<double>(ns % 1000000000) / 1e9;
  feature.SetField(field, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                   static_cast<float>(utc.tm_sec + std::floor(fraction * 1000.0) / 1000.0), 100);
}

// Returns empty when the field is absent, null or not a date-time.
std::string IsoTime(const OGRFeature& feature, const char* name) {
  const int i = feature.GetFieldIndex(name);
  if (i < 0 || !feature.IsFieldSetAndNotNull(i)) return {};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
  float s = 0.0f;
  if (!feature.GetFieldAsDateTime(i, &y, &mo, &d, &h, &mi, &s, &tz)) return {};
  char text[40];
  // "%05.2f" always prints two decimals with a leading zero, so 7.5 s becomes "07.50".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%05.2f%s", y, mo, d, h, mi,
                static_cast<double>(s), tz == 100 ? "Z" : "");
  return text;
}

// Makes a single-quoted SQL literal for an attribute filter by doubling each quote: it's becomes
// 'it''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Deletes every feature of `layer` that `filter` selects.
bool DeleteWhere(OGRLayer& layer, const std::string& filter) {
  // A rejected filter returns false without a message, and callers take GDAL's own.
  if (layer.SetAttributeFilter(filter.c_str()) != OGRERR_NONE) return false;
  // The ids are collected first and the filter is cleared before any delete, so no feature is
  // deleted while the filtered reading is still running.
  std::vector<GIntBig> ids;
  layer.ResetReading();
  for (auto& feature : layer) ids.push_back(feature->GetFID());
  layer.SetAttributeFilter(nullptr);
  for (const GIntBig id : ids)
    if (layer.DeleteFeature(id) != OGRERR_NONE) return false;
  return true;
}

void RunPragma(GDALDataset& dataset, const char* pragma) {
  if (OGRLayer* result = dataset.ExecuteSQL(pragma, nullptr, nullptr)) dataset.ReleaseResultSet(result);
}

}  // namespace

// PRESENT, and any value outside the three cases, gives "present".
const char* SurveyStateName(SurveyEntry::State state) {
  switch (state) {
    case SurveyEntry::MISSING:
      return "missing";
    case SurveyEntry::CHANGED:
      return "changed";
    case SurveyEntry::PRESENT:
      break;
  }
  return "present";
}

CSurveyFile::CSurveyFile(GDALDataset* dataset, fs::path folder)
    : m_dataset(dataset), m_folder(std::move(folder)) {}

CSurveyFile::~CSurveyFile() {
  const CQuietGdal quiet;
  // Back to a plain rollback journal, so that the closed survey is one self-contained file that any
  // SQLite reader opens, also from a read-only medium.
  if (m_dataset->GetAccess() == GA_Update) RunPragma(*m_dataset, "PRAGMA journal_mode=DELETE");
  GDALClose(m_dataset);
}

// Refuses an existing path, so no survey is ever overwritten.
std::unique_ptr<CSurveyFile> CSurveyFile::Create(const std::string& path, std::string& error) {
  RegisterDrivers();
  const CQuietGdal quiet;
  std::error_code ec;
  if (fs::exists(path, ec)) {
    error = path + " already exists";
    return nullptr;
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (!driver) {
    error = "GDAL was built without its GeoPackage driver";
    return nullptr;
  }
  // Built whole under another name, so that a survey file is never one without its layers.
  const std::string partial = path + ".part-" + std::to_string(::getpid());
  // A leftover from a failed Create in a process with the same id is removed first.
  fs::remove(partial, ec);
  GDALDataset* dataset = driver->Create(partial.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!dataset) {
    error = "cannot create " + path + ": " + CQuietGdal::Last("GDAL gave no reason");
    return nullptr;
  }
  const bool made = CreateLayers(*dataset, error);
  // The error state is reset before the close, so an error seen afterwards comes from closing,
  // where the GeoPackage finishes writing.
  CPLErrorReset();
  GDALClose(dataset);
  const bool closed = CPLGetLastErrorType() < CE_Failure;
  if (!made || !closed) {
    // When the layers were made, the failure came from closing and GDAL's message explains it;
    // otherwise CreateLayers has already set `error`.
    if (made) error = CQuietGdal::Last("cannot write the survey");
    fs::remove(partial, ec);
    error = "cannot create " + path + ": " + error;
    return nullptr;
  }
  fs::rename(partial, path, ec);
  if (ec) {
    fs::remove(partial, ec);
    error = "cannot create " + path + ": " + ec.message();
    return nullptr;
  }
  // The new survey is reopened for update, so it gets the same checks and journal settings as any
  // other.
  return Open(path, true, error);
}

std::unique_ptr<CSurveyFile> CSurveyFile::Open(const std::string& path, bool update, std::string& error) {
  RegisterDrivers();
  const CQuietGdal quiet;
  std::error_code ec;
  // A directory or a path that does not exist is reported before GDAL sees it.
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot open the survey " + path + ": " + (fs::exists(path, ec) ? "not a file" : "no such file");
    return nullptr;
  }
  // Only the GeoPackage driver is tried, so a file of another format is not opened as a survey.
  const char* drivers[] = {"GPKG", nullptr};
  auto* dataset = static_cast<GDALDataset*>(
      GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY), drivers,
                 nullptr, nullptr));
  if (!dataset) {
    // SQLite waits a few seconds for another program's write to end before it gives up.
    const std::string reason = CQuietGdal::Last("");
    // A "locked" message from GDAL tells a busy database apart from a file that is not a survey.
    error = reason.find("locked") != std::string::npos
                ? path + " is in use by another program (the database is locked); try again when it is done"
                : path + " is not a survey: not a GeoPackage, or a damaged one";
    return nullptr;
  }
  for (const LayerSpec& definition : kLayers) {
    OGRLayer* layer = dataset->GetLayerByName(definition.name);
    bool complete = layer != nullptr;
    // Every field in the spec must exist, while extra fields are accepted. The contact tables are
    // not checked here; EnsureContactLayers looks after them.
    for (size_t k = 0; complete && k < definition.fields.size(); ++k)
      complete = layer->GetLayerDefn()->GetFieldIndex(definition.fields[k].name) >= 0;
    if (!complete) {
      GDALClose(dataset);
      error = path + " is not a survey: a GeoPackage without the survey's " + definition.name + " layer";
      return nullptr;
    }
  }
  if (update) {
    // While open for writing, commits go to a write-ahead log that is synced at checkpoints rather
    // than at every commit: a committed change is in the operating system's hands when the commit
    // returns, so a killed program loses nothing, and a change costs a fraction of a disk sync.
    // Only a power cut could lose the last changes, never the file's consistency.
    RunPragma(*dataset, "PRAGMA journal_mode=WAL");
    RunPragma(*dataset, "PRAGMA synchronous=NORMAL");
  }
  // The folder is the survey file's absolute parent, the base that stored recording paths are
  // relative to.
  return std::unique_ptr<CSurveyFile>(new CSurveyFile(dataset, fs::absolute(path, ec).parent_path()));
}

// Stores a path relative to the survey folder when that can be written. For example, with folder
// /data/survey, /data/survey/rec/a.xtf becomes "rec/a.xtf" and /data/other/b.xtf becomes
// "../other/b.xtf".
std::string SurveyStoredPath(const fs::path& folder, const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::weakly_canonical(fs::absolute(path, ec), ec);
  const fs::path relative = absolute.lexically_relative(fs::weakly_canonical(folder, ec));
  // lexically_relative is empty when no relative path exists, such as across different root names,
  // and then the absolute path is kept. generic_string uses "/" separators.
  return (relative.empty() ? absolute : relative).generic_string();
}

std::string CSurveyFile::StoredPath(const std::string& path) const {
  return SurveyStoredPath(m_folder, path);
}

// Runs `change` in one transaction. When `change` returns false, the work is rolled back and the
// error it set is kept.
template <typename Change>
bool CSurveyFile::InTransaction(Change change, std::string& error) {
  // FALSE asks for the driver's own transaction rather than an emulated one.
  if (m_dataset->StartTransaction(FALSE) != OGRERR_NONE) {
    error = CQuietGdal::Last("cannot start a transaction");
    return false;
  }
  if (!change()) {
    m_dataset->RollbackTransaction();
    return false;
  }
  if (m_dataset->CommitTransaction() != OGRERR_NONE) {
    error = CQuietGdal::Last("cannot commit");
    return false;
  }
  return true;
}

// The recording's row, track and coverage are committed together or not at all.
bool CSurveyFile::Add(const SurveyRecording& recording, std::string& error) {
  const CQuietGdal quiet;
  return InTransaction([&] { return WriteRecording(recording, error); }, error);
}

bool CSurveyFile::WriteRecording(const SurveyRecording& r, std::string& error) {
  OGRLayer* recordings = m_dataset->GetLayerByName(kRecordingsLayer);
  OGRLayer* tracks = m_dataset->GetLayerByName(kTracksLayer);
  OGRLayer* coverage = m_dataset->GetLayerByName(kCoverageLayer);
  // The stored path identifies the recording, so adding the same file twice replaces its earlier
  // rows.
  const std::string stored = StoredPath(r.path);

  // A recording added again replaces what the survey held of it.
  recordings->SetAttributeFilter(("path = " + Quoted(stored)).c_str());
  // Collects the fids of earlier rows with this path, then clears the filter before deleting
  // anything.
  std::vector<GIntBig> old;
  recordings->ResetReading();
  for (auto& f : *recordings) old.push_back(f->GetFID());
  recordings->SetAttributeFilter(nullptr);
  // Each old recording's track and coverage rows are deleted before the recording row itself.
  for (const GIntBig id : old) {
    const std::string filter = "recording_id = " + std::to_string(id);
    if (!DeleteWhere(*tracks, filter) || !DeleteWhere(*coverage, filter) ||
        recordings->DeleteFeature(id) != OGRERR_NONE) {
      error = CQuietGdal::Last("cannot replace the recording");
      return false;
    }
  }

  OGRFeature row(recordings->GetLayerDefn());
  row.SetField("path", stored.c_str());
  row.SetField("format", r.format.c_str());
  row.SetField("frequency", r.frequency.c_str());
  row.SetField("line_count", r.lineCount);
  row.SetField("navigated_lines", r.navigatedLines);
  SetTime(row, "first_ping_time", r.firstPingTime);
  SetTime(row, "last_ping_time", r.lastPingTime);
  // The file's size and modification time when added, which Entries later compares with the file
  // on disk.
  row.SetField("file_size_bytes", static_cast<GIntBig>(r.fileBytes));
  row.SetField("file_mtime_ns", static_cast<GIntBig>(r.fileModifiedNs));
  // The same modification time, also stored as a UTC date-time for GIS readers.
  SetUtcTime(row, "file_mtime_utc", r.fileModifiedNs);
  row.SetField("track_length_m", r.trackLengthMetres);
  row.SetField("max_swath_m", r.maxSwathMetres);
  if (recordings->CreateFeature(&row) != OGRERR_NONE) {
    error = CQuietGdal::Last("cannot write the recording");
    return false;
  }
  // The new recording's fid links its track and coverage rows.
  const GIntBig id = row.GetFID();

  // Lines without navigation have no place on a map: a recording without any has no track.
  if (!r.track.empty()) {
    OGRFeature feature(tracks->GetLayerDefn());
    feature.SetField("recording_id", id);
    feature.SetField("first_line", r.track.front().line);
    feature.SetField("last_line", r.track.back().line);
    feature.SetField("vertex_count", static_cast<int>(r.track.size()));
    feature.SetField("length_m", r.trackLengthMetres);
    feature.SetField("tolerance_m", kSurveyThinningMetres);
    auto line = std::make_unique<OGRLineString>();
    for (const SurveyVertex& v : r.track) line->addPointM(v.longitude, v.latitude, v.line);
    // A single ping still makes a two-vertex line, so that every GIS reads the geometry.
    if (r.track.size() == 1) line->addPointM(r.track[0].longitude, r.track[0].latitude, r.track[0].line);
    feature.SetGeometryDirectly(line.release());
    if (tracks->CreateFeature(&feature) != OGRERR_NONE) {
      error = CQuietGdal::Last("cannot write the track");
      return false;
    }
  }
  // A closed linear ring needs at least four points, so a shorter outline is not written.
  if (r.coverage.size() >= 4) {
    OGRFeature feature(coverage->GetLayerDefn());
    feature.SetField("recording_id", id);
    feature.SetField("ground_range_lines", r.groundRangeLines);
    // Navigated lines without a ground range used the slant range: 1000 navigated lines with 800
    // ground-range lines gives 200.
    feature.SetField("slant_range_lines", r.navigatedLines - r.groundRangeLines);
    auto ring = std::make_unique<OGRLinearRing>();
    for (const SurveyVertex& v : r.coverage) ring->addPoint(v.longitude, v.latitude);
    auto polygon = std::make_unique<OGRPolygon>();
    polygon->addRingDirectly(ring.release());
    feature.SetGeometryDirectly(polygon.release());
    if (coverage->CreateFeature(&feature) != OGRERR_NONE) {
      error = CQuietGdal::Last("cannot write the coverage");
      return false;
    }
  }
  return true;
}

std::vector<SurveyEntry> CSurveyFile::Entries() const {
  const CQuietGdal quiet;
  OGRLayer* recordings = m_dataset->GetLayerByName(kRecordingsLayer);
  OGRLayer* tracks = m_dataset->GetLayerByName(kTracksLayer);
  std::vector<SurveyEntry> entries;
  // The filter is cleared first, so the scan covers every recording whatever filter an earlier
  // call left behind.
  recordings->SetAttributeFilter(nullptr);
  recordings->ResetReading();
  for (auto& f : *recordings) {
    SurveyEntry e;
    e.id = f->GetFID();
    e.storedPath = f->GetFieldAsString("path");
    // A relative stored path is resolved against the survey's folder; lexically_normal removes "."
    // and ".." steps.
    e.path = (fs::path(e.storedPath).is_absolute() ? fs::path(e.storedPath) : m_folder / e.storedPath)
                 .lexically_normal()
                 .string();
    e.format = f->GetFieldAsString("format");
    e.frequency = f->GetFieldAsString("frequency");
    e.lineCount = f->GetFieldAsInteger("line_count");
    e.firstPingTime = IsoTime(*f, "first_ping_time");
    e.lastPingTime = IsoTime(*f, "last_ping_time");
    e.fileBytes = static_cast<uint64_t>(f->GetFieldAsInteger64("file_size_bytes"));
    e.fileModifiedNs = f->GetFieldAsInteger64("file_mtime_ns");
    e.trackLengthMetres = f->GetFieldAsDouble("track_length_m");
    uint64_t bytes = 0;
    int64_t modified = 0;
    // MISSING when FileStamp cannot read the file, and CHANGED when its size or modification time
    // differs from the stored stamp.
    if (!FileStamp(e.path, bytes, modified))
      e.state = SurveyEntry::MISSING;
    else if (bytes != e.fileBytes || modified != e.fileModifiedNs)
      e.state = SurveyEntry::CHANGED;
    entries.push_back(std::move(e));
  }
  // A separate pass, so the recordings scan has finished before the tracks layer is filtered and
  // read.
  for (SurveyEntry& e : entries) {
    tracks->SetAttributeFilter(("recording_id = " + std::to_string(e.id)).c_str());
    tracks->ResetReading();
    // trackVertices is set only when the recording has a track row.
    for (auto& f : *tracks) e.trackVertices = f->GetFieldAsInteger("vertex_count");
  }
  // Cleared so that later reads of the tracks layer see every row.
  tracks->SetAttributeFilter(nullptr);
  return entries;
}

std::vector<SurveyTrack> CSurveyFile::MapTracks() const {
  // Maps each recording's fid to its index in `tracks`.
  std::map<int64_t, size_t> byId;
  std::vector<SurveyTrack> tracks;
  for (const SurveyEntry& e : Entries()) {
    byId[e.id] = tracks.size();
    tracks.push_back(SurveyTrack{e.path, {}, {}});
  }
  const CQuietGdal quiet;
  OGRLayer* trackLayer = m_dataset->GetLayerByName(kTracksLayer);
  trackLayer->SetAttributeFilter(nullptr);
  trackLayer->ResetReading();
  for (auto& f : *trackLayer) {
    // Rows of an unknown recording, or with no line geometry, are skipped.
    const auto at = byId.find(f->GetFieldAsInteger64("recording_id"));
    const OGRGeometry* geometry = f->GetGeometryRef();
    if (at == byId.end() || !geometry || wkbFlatten(geometry->getGeometryType()) != wkbLineString) continue;
    const auto* line = geometry->toLineString();
    std::vector<SurveyVertex>& out = tracks[at->second].track;
    for (int i = 0; i < line->getNumPoints(); ++i) {
      // The M value stored by WriteRecording is rounded back to the line index.
      const int index = static_cast<int>(std::lround(line->getM(i)));
      // The second vertex of a one-ping track repeats the first.
      if (!out.empty() && out.back().line == index) continue;
      out.push_back(SurveyVertex{line->getX(i), line->getY(i), index});
    }
  }
  OGRLayer* coverageLayer = m_dataset->GetLayerByName(kCoverageLayer);
  coverageLayer->SetAttributeFilter(nullptr);
  coverageLayer->ResetReading();
  for (auto& f : *coverageLayer) {
    const auto at = byId.find(f->GetFieldAsInteger64("recording_id"));
    const OGRGeometry* geometry = f->GetGeometryRef();
    if (at == byId.end() || !geometry || wkbFlatten(geometry->getGeometryType()) != wkbPolygon) continue;
    const OGRLinearRing* ring = geometry->toPolygon()->getExteriorRing();
    if (!ring) continue;
    std::vector<SurveyVertex>& out = tracks[at->second].coverage;
    for (int i = 0; i < ring->getNumPoints(); ++i)
      out.push_back(SurveyVertex{ring->getX(i), ring->getY(i), 0});
  }
  // A recording without navigation has nothing to draw.
  std::erase_if(tracks, [](const SurveyTrack& t) { return t.track.empty(); });
  return tracks;
}

// Returns true at once when both tables exist with every contact field, even on a read-only
// survey. Otherwise it creates or upgrades them, which needs update access.
bool CSurveyFile::EnsureContactLayers(std::string& error) {
  OGRLayer* existing = m_dataset->GetLayerByName(kContactsLayer);
  if (existing && m_dataset->GetLayerByName(kSnapshotsLayer) && !ContactFieldsMissing(*existing)) return true;
  if (!m_dataset->GetAccess() || m_dataset->GetAccess() != GA_Update) {
    error = "the survey is open for reading only";
    return false;
  }
  if (existing && m_dataset->GetLayerByName(kSnapshotsLayer))
    // A survey of an older version: the fields it lacks are added, null in its contacts.
    return InTransaction([&] { return AddMissingContactFields(*existing, error); }, error);
  return InTransaction(
      [&] {
        OGRSpatialReference wgs84;
        wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (wgs84.importFromEPSG(4326) != OGRERR_NONE) {
          error = CQuietGdal::Last("the WGS 84 coordinate system (EPSG:4326) is unknown to GDAL");
          return false;
        }
        const char* contactOptions[] = {
            "FID=fid",
            "DESCRIPTION=Contacts marked on the recordings (WGS 84); no point where the line had no position",
            nullptr};
        // The contacts layer may exist without the snapshots table; each table is created only if
        // it is absent.
        OGRLayer* contacts = m_dataset->GetLayerByName(kContactsLayer);
        if (!contacts) {
          contacts =
              m_dataset->CreateLayer(kContactsLayer, &wgs84, wkbPoint, const_cast<char**>(contactOptions));
          if (!contacts || !CreateContactFields(*contacts, ContactTarget::SURVEY, error)) {
            if (!contacts) error = CQuietGdal::Last("cannot create the contacts layer");
            return false;
          }
        }
        // A snapshot row's fid equals its contact's fid, which is how WriteSnapshot, Snapshot and
        // DeleteContact find it.
        const char* snapshotOptions[] = {"FID=fid",
                                         "DESCRIPTION=PNG picture of the waterfall round each contact; fid "
                                         "and contact_id are the contact's fid",
                                         nullptr};
        if (!m_dataset->GetLayerByName(kSnapshotsLayer)) {
          OGRLayer* snapshots =
              m_dataset->CreateLayer(kSnapshotsLayer, nullptr, wkbNone, const_cast<char**>(snapshotOptions));
          OGRFieldDefn id("contact_id", OFTInteger64);
          OGRFieldDefn png("png", OFTBinary);
          if (!snapshots || snapshots->CreateField(&id) != OGRERR_NONE ||
              snapshots->CreateField(&png) != OGRERR_NONE) {
            error = CQuietGdal::Last("cannot create the contact_snapshots table");
            return false;
          }
        }
        return true;
      },
      error);
}

bool CSurveyFile::WriteSnapshot(const Contact& c, std::string& error) {
  OGRLayer* snapshots = m_dataset->GetLayerByName(kSnapshotsLayer);
  // An existing picture is deleted before a new one is written, because the new row reuses the
  // same fid.
  std::unique_ptr<OGRFeature> old(snapshots->GetFeature(c.id));
  if (old && snapshots->DeleteFeature(c.id) != OGRERR_NONE) {
    error = CQuietGdal::Last("cannot replace the snapshot");
    return false;
  }
  // An empty snapshot leaves no row, so Snapshot returns empty for this contact.
  if (c.snapshot.empty()) return true;
  OGRFeature row(snapshots->GetLayerDefn());
  // The fid equals the contact's id, so GetFeature(c.id) finds the snapshot.
  row.SetFID(c.id);
  row.SetField("contact_id", static_cast<GIntBig>(c.id));
  // GDAL's binary field setter takes the size as an int.
  row.SetField(row.GetFieldIndex("png"), static_cast<int>(c.snapshot.size()), c.snapshot.data());
  if (snapshots->CreateFeature(&row) != OGRERR_NONE) {
    error = CQuietGdal::Last("cannot write the snapshot");
    return false;
  }
  return true;
}

bool CSurveyFile::WriteContact(Contact& c, bool add, std::string& error) {
  OGRLayer* contacts = m_dataset->GetLayerByName(kContactsLayer);
  // An edit must target a contact that exists; SetFeature would otherwise have no row to
  // overwrite.
  if (!add) {
    std::unique_ptr<OGRFeature> old(contacts->GetFeature(c.id));
    if (!old) {
      error = "there is no contact " + std::to_string(c.id);
      return false;
    }
  }
  OGRFeature feature(contacts->GetLayerDefn());
  // An add with a given id is refused if that id is taken. An id of 0 lets SQLite pick the key.
  if (add && c.id > 0) {
    std::unique_ptr<OGRFeature> taken(contacts->GetFeature(c.id));
    if (taken) {
      error = "contact " + std::to_string(c.id) + " already exists";
      return false;
    }
  }
  if (c.id > 0) feature.SetFID(c.id);
  WriteContactFeature(feature, c, ContactTarget::SURVEY);
  // CreateFeature inserts a new row, while SetFeature overwrites the whole existing row.
  const OGRErr written = add ? contacts->CreateFeature(&feature) : contacts->SetFeature(&feature);
  if (written != OGRERR_NONE) {
    error = CQuietGdal::Last("cannot write the contact");
    return false;
  }
  // The id given by the database goes back into `c`.
  c.id = feature.GetFID();
  // An unnamed contact is written first to learn its id, then named from it by a second write in
  // the same transaction: id 12 gives "C0012".
  if (c.name.empty()) {
    // The automatic name is the contact's own number, never reused after a delete.
    c.name = AutomaticContactName(c.id);
    feature.SetField("name", c.name.c_str());
    if (contacts->SetFeature(&feature) != OGRERR_NONE) {
      error = CQuietGdal::Last("cannot name the contact");
      return false;
    }
  }
  // The snapshot is written last, within the same transaction as the contact.
  return WriteSnapshot(c, error);
}

bool CSurveyFile::AddContact(Contact& contact, std::string& error) {
  const CQuietGdal quiet;
  if (!EnsureContactLayers(error)) return false;
  // Works on a copy, so the caller's contact is unchanged on failure and gets the id, name and
  // times only after the commit.
  Contact c = contact;
  c.created = c.modified = ContactTimeNow();
  c.createdBy = c.modifiedBy = ContactUserName();
  if (!InTransaction([&] { return WriteContact(c, true, error); }, error)) return false;
  contact = std::move(c);
  return true;
}

bool CSurveyFile::AddContacts(std::span<Contact> contacts, std::string& error) {
  const CQuietGdal quiet;
  if (!EnsureContactLayers(error)) return false;
  std::vector<Contact> written(contacts.begin(), contacts.end());
  // One time and one user name stamp the whole batch.
  const std::string now = ContactTimeNow(), user = ContactUserName();
  const bool done = InTransaction(
      [&] {
        for (Contact& c : written) {
          // Times already present are kept, and only empty ones are stamped.
          if (c.created.empty()) c.created = now, c.createdBy = user;
          if (c.modified.empty()) c.modified = now, c.modifiedBy = user;
          // A failure on any contact rolls back the whole batch.
          if (!WriteContact(c, true, error)) return false;
        }
        return true;
      },
      error);
  // The written contacts, with their ids and names, replace the caller's only on success.
  if (done) std::move(written.begin(), written.end(), contacts.begin());
  return done;
}

bool CSurveyFile::EditContact(Contact& contact, std::string& error) {
  const CQuietGdal quiet;
  if (!EnsureContactLayers(error)) return false;
  Contact c = contact;
  // The creation stamp stays as it was; only the modification time and user change.
  c.modified = ContactTimeNow();
  c.modifiedBy = ContactUserName();
  if (!InTransaction([&] { return WriteContact(c, false, error); }, error)) return false;
  contact = std::move(c);
  return true;
}

bool CSurveyFile::DeleteContact(int64_t id, std::string& error) {
  const CQuietGdal quiet;
  OGRLayer* contacts = m_dataset->GetLayerByName(kContactsLayer);
  OGRLayer* snapshots = m_dataset->GetLayerByName(kSnapshotsLayer);
  // A survey without the contact tables is reported as having no such contact; the tables are not
  // created here.
  if (!contacts || !snapshots) {
    error = "there is no contact " + std::to_string(id);
    return false;
  }
  return InTransaction(
      [&] {
        std::unique_ptr<OGRFeature> old(contacts->GetFeature(id));
        if (!old) {
          error = "there is no contact " + std::to_string(id);
          return false;
        }
        // A contact may have no snapshot row, in which case only the contact is deleted.
        std::unique_ptr<OGRFeature> picture(snapshots->GetFeature(id));
        if (contacts->DeleteFeature(id) != OGRERR_NONE ||
            (picture && snapshots->DeleteFeature(id) != OGRERR_NONE)) {
          error = CQuietGdal::Last("cannot delete the contact");
          return false;
        }
        return true;
      },
      error);
}

std::vector<Contact> CSurveyFile::Contacts(bool withSnapshots) const {
  const CQuietGdal quiet;
  std::vector<Contact> out;
  OGRLayer* contacts = m_dataset->GetLayerByName(kContactsLayer);
  if (!contacts) return out;
  contacts->SetAttributeFilter(nullptr);
  contacts->ResetReading();
  for (auto& f : *contacts) {
    Contact c = ReadContactFeature(*f);
    // A relative recording path is resolved against the survey's folder.
    const fs::path stored(c.recording);
    uint64_t bytes = 0;
    int64_t modified = 0;
    // Marked changed when the file cannot be read, or when its size or modification time differs
    // from the stamp taken when the contact was marked.
    c.recordingChanged =
        !FileStamp((stored.is_absolute() ? stored : m_folder / stored).string(), bytes, modified) ||
        bytes != c.recordingBytes || modified != c.recordingModifiedNs;
    out.push_back(std::move(c));
  }
  if (withSnapshots)
    for (Contact& c : out) c.snapshot = Snapshot(c.id);
  return out;
}

// Returns at least 1: the larger of the highest fid plus one and SQLite's last given key plus one.
// With contacts 1 and 2 left after deleting 3, it gives 4.
int64_t CSurveyFile::NextContactId() const {
  const CQuietGdal quiet;
  int64_t next = 1;
  OGRLayer* contacts = m_dataset->GetLayerByName(kContactsLayer);
  if (!contacts) return next;
  contacts->SetAttributeFilter(nullptr);
  contacts->ResetReading();
  for (auto& f : *contacts) next = std::max<int64_t>(next, f->GetFID() + 1);
  // SQLite remembers the largest key it gave, so that a deleted contact's number is not given again.
  if (OGRLayer* seq = m_dataset->ExecuteSQL("SELECT seq FROM sqlite_sequence WHERE name = 'contacts'",
                                            nullptr, nullptr)) {
    // SQLite has a sequence row only once it has given a key; with no row, or a null value, the
    // fid-based value stands.
    if (std::unique_ptr<OGRFeature> row(seq->GetNextFeature()); row && row->IsFieldSetAndNotNull(0))
      next = std::max<int64_t>(next, row->GetFieldAsInteger64(0) + 1);
    m_dataset->ReleaseResultSet(seq);
  }
  return next;
}

std::vector<uint8_t> CSurveyFile::Snapshot(int64_t id) const {
  const CQuietGdal quiet;
  OGRLayer* snapshots = m_dataset->GetLayerByName(kSnapshotsLayer);
  if (!snapshots) return {};
  std::unique_ptr<OGRFeature> row(snapshots->GetFeature(id));
  if (!row) return {};
  int size = 0;
  const GByte* bytes = row->GetFieldAsBinary(row->GetFieldIndex("png"), &size);
  // Empty when the table, the row or the picture bytes are absent.
  if (!bytes || size <= 0) return {};
  return {bytes, bytes + size};
}
