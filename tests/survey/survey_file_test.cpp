// The survey GeoPackage as other programs see it: read back through GDAL/OGR itself, and made with
// qztool as a user makes it.
#include "survey/survey_file.h"

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/units.h"
#include "scan/import_scan.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"
#include "tools/synth_writer.h"

namespace {

namespace fs = std::filesystem;

// Splits text at each newline with getline, so a trailing newline adds no empty last entry and
// empty text gives no entries; the tests count stdout and stderr lines this way.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The value of "name" in a flat JSON object, as its text.
std::string Field(const std::string& json, const std::string& name) {
  // The key pattern includes the colon, so "path" matches only a key, not the same word inside a
  // value.
  const std::string key = "\"" + name + "\":";
  const size_t at = json.find(key);
  // "<absent>" stands in for a missing key, so a line without a path still lands in the map under
  // that key.
  if (at == std::string::npos) return "<absent>";
  // A quoted value keeps both of its quotes: on {"path":"a.qsn","state":"present"}, begin is the
  // opening quote and end is one past the closing one, giving "\"a.qsn\"". An unquoted value such
  // as 80} stops before the comma or brace, giving "80".
  size_t begin = at + key.size(), end = begin;
  if (json[begin] == '"')
    end = json.find('"', begin + 1) + 1;
  else
    while (end < json.size() && json[end] != ',' && json[end] != '}') ++end;
  return json.substr(begin, end - begin);
}

// Recording path -> state, from `survey list --json`.
std::map<std::string, std::string> States(const std::string& survey, const TempDir& dir) {
  // Each stdout line is taken as one flat JSON object describing one recording.
  const ToolRun run = Qztool("survey list " + survey + " --json", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> states;
  // Keys and values keep their JSON quotes from Field, which is why every expected map below
  // spells them with escaped quotes; a repeated path keeps the last state.
  for (const std::string& line : Lines(run.out)) states[Field(line, "path")] = Field(line, "state");
  return states;
}

// Every synthetic recording has 200 samples per line; only the line count, seed and track shape
// vary between tests.
SynthOptions Synth(int lines, uint64_t seed, SynthTrack track = TRACK_MEANDER) {
  SynthOptions o;
  o.lines = lines;
  o.samples = 200;
  o.seed = seed;
  o.track = track;
  return o;
}

// Owns a dataset opened through GDALOpenEx and closes it once on destruction; copying is deleted
// so that close cannot run twice.
struct GdalDataset {
  explicit GdalDataset(const std::string& path, unsigned flags = GDAL_OF_VECTOR | GDAL_OF_READONLY) {
    GDALAllRegister();
    // dataset stays null when the open fails, so each test asserts on it before use.
    dataset = static_cast<GDALDataset*>(GDALOpenEx(path.c_str(), flags, nullptr, nullptr, nullptr));
  }
  ~GdalDataset() {
    if (dataset) GDALClose(dataset);
  }
  GdalDataset(const GdalDataset&) = delete;
  GdalDataset& operator=(const GdalDataset&) = delete;
  GDALDataset* dataset = nullptr;
};

}  // namespace

// One two-frequency XTF on a turning track and one native recording are put in a folder, and the
// survey is made from that folder as a user would.
TEST(SurveyGeoPackage, GdalReadsTheLayersGeometriesCrsAndFields) {
  TempDir dir;
  fs::create_directories(dir.Path() / "lines");
  const std::string a = dir.File("lines/a.xtf"), b = dir.File("lines/b.qsn");
  SynthOptions two = Synth(900, 5, TRACK_TURN);
  two.frequencies = 2;
  ASSERT_EQ(WriteSynthXtf(a, two), "");
  ASSERT_EQ(WriteSynthNative(b, Synth(700, 6)), "");
  const std::string survey = dir.File("s.gpkg");
  const ToolRun made = Qztool("survey create " + survey + " " + dir.File("lines"), dir);
  ASSERT_EQ(made.status, 0) << made.err;

  GdalDataset gpkg(survey);
  ASSERT_NE(gpkg.dataset, nullptr);
  // The description check confirms GDAL picked its GeoPackage driver rather than merely opening
  // the file as SQLite.
  EXPECT_STREQ(gpkg.dataset->GetDriver()->GetDescription(), "GPKG");
  struct LayerCase {
    const char* name;
    OGRwkbGeometryType geometry;
    std::vector<std::pair<const char*, OGRFieldType>> fields;
  };
  // The schema the survey promises: recordings carries no geometry, tracks are measured lines and
  // coverage is polygons, each with the listed fields and OGR types.
  const LayerCase layers[] = {
      {"recordings",
       wkbNone,
       {{"path", OFTString},
        {"format", OFTString},
        {"frequency", OFTString},
        {"line_count", OFTInteger},
        {"first_ping_time", OFTDateTime},
        {"last_ping_time", OFTDateTime},
        {"file_size_bytes", OFTInteger64},
        {"file_mtime_ns", OFTInteger64},
        {"track_length_m", OFTReal}}},
      {"tracks", wkbLineStringM, {{"recording_id", OFTInteger64}, {"length_m", OFTReal}}},
      {"coverage", wkbPolygon, {{"recording_id", OFTInteger64}, {"ground_range_lines", OFTInteger}}},
  };
  for (const LayerCase& c : layers) {
    SCOPED_TRACE(c.name);
    OGRLayer* layer = gpkg.dataset->GetLayerByName(c.name);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetGeomType(), c.geometry);
    // Two recordings were added, so each layer holds exactly one feature per recording.
    EXPECT_EQ(layer->GetFeatureCount(), 2);
    if (c.geometry != wkbNone) {
      const OGRSpatialReference* srs = layer->GetSpatialRef();
      ASSERT_NE(srs, nullptr);
      // Both geometry layers must be in EPSG:4326, so coordinates are longitude and latitude in
      // degrees.
      EXPECT_STREQ(srs->GetAuthorityName(nullptr), "EPSG");
      EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "4326");
    }
    for (const auto& [name, type] : c.fields) {
      const int i = layer->GetLayerDefn()->GetFieldIndex(name);
      ASSERT_GE(i, 0) << name;
      EXPECT_EQ(layer->GetLayerDefn()->GetFieldDefn(i)->GetType(), type) << name;
      // Each field must carry a description in the layer metadata under FIELD_<name>; the length
      // check rejects an empty or placeholder text.
      const char* description = layer->GetMetadataItem((std::string("FIELD_") + name).c_str());
      ASSERT_NE(description, nullptr) << name;
      EXPECT_GT(std::string(description).size(), 10u) << name;
    }
  }

  // Each track vertex is the position of the line its M value names, as the import reads it.
  OGRLayer* recordings = gpkg.dataset->GetLayerByName("recordings");
  OGRLayer* tracks = gpkg.dataset->GetLayerByName("tracks");
  OGRLayer* coverage = gpkg.dataset->GetLayerByName("coverage");
  for (auto& row : *recordings) {
    const std::string path = row->GetFieldAsString("path");
    SCOPED_TRACE(path);
    // Paths are stored relative to the folder given to create, not as absolute paths.
    EXPECT_TRUE(path == "lines/a.xtf" || path == "lines/b.qsn");
    CScanSet set;
    // The recording is imported again here so the stored row can be compared with what the import
    // itself yields.
    const ImportResult imported = ImportScan(set, dir.File(path), nullptr);
    EXPECT_EQ(row->GetFieldAsInteger("line_count"), set.LineCount());
    EXPECT_EQ(row->GetFieldAsInteger64("file_size_bytes"),
              static_cast<GIntBig>(fs::file_size(dir.File(path))));
    EXPECT_EQ(row->IsFieldSetAndNotNull(row->GetFieldIndex("first_ping_time")),
              imported.firstPingTime.Known());
    // Only the two-frequency XTF records a frequency, "low"; the single-frequency native file
    // stores an empty string.
    EXPECT_STREQ(row->GetFieldAsString("frequency"), path == "lines/a.xtf" ? "low" : "");
    if (imported.lastPingTime.Known()) {
      // Only the time of day is compared, and the seconds are truncated to whole seconds before
      // comparison.
      int y, mo, d, h, mi, tz;
      float s;
      ASSERT_TRUE(
          row->GetFieldAsDateTime(row->GetFieldIndex("last_ping_time"), &y, &mo, &d, &h, &mi, &s, &tz));
      EXPECT_EQ(h, imported.lastPingTime.hour);
      EXPECT_EQ(mi, imported.lastPingTime.minute);
      EXPECT_EQ(static_cast<int>(s), imported.lastPingTime.second);
    }

    // recording_id in tracks holds the FID of the recordings row, so the filter selects this
    // recording's track.
    tracks->SetAttributeFilter(("recording_id = " + std::to_string(row->GetFID())).c_str());
    tracks->ResetReading();
    std::unique_ptr<OGRFeature> track(tracks->GetNextFeature());
    ASSERT_NE(track, nullptr);
    const auto* line = track->GetGeometryRef()->toLineString();
    ASSERT_GE(line->getNumPoints(), 2);
    // Thinning must leave fewer vertices than a quarter of the lines: for the 900-line file, fewer
    // than 225.
    EXPECT_LT(line->getNumPoints(), set.LineCount() / 4) << "the track was not thinned";
    EXPECT_EQ(line->getM(0), 0.0);
    EXPECT_EQ(line->getM(line->getNumPoints() - 1), set.LineCount() - 1.0);
    for (int k = 0; k < line->getNumPoints(); ++k) {
      // Each M value is turned back into a line index, so every vertex must name a line that
      // exists.
      const CScanLine* ping = set.Line(static_cast<int>(line->getM(k)));
      ASSERT_NE(ping, nullptr);
      // Navigation is held in radians and the track in degrees, so the exact match within 1e-9
      // shows each vertex is that ping's own position, with X as longitude and Y as latitude.
      EXPECT_NEAR(line->getY(k), ping->m_nav.latitude * kDegreesPerRadian, 1e-9);
      EXPECT_NEAR(line->getX(k), ping->m_nav.longitude * kDegreesPerRadian, 1e-9);
    }

    // The swath outline holds the whole track, and the synthetic recordings know their altitude.
    coverage->SetAttributeFilter(("recording_id = " + std::to_string(row->GetFID())).c_str());
    coverage->ResetReading();
    std::unique_ptr<OGRFeature> outline(coverage->GetNextFeature());
    ASSERT_NE(outline, nullptr);
    const OGRPolygon* polygon = outline->GetGeometryRef()->toPolygon();
    ASSERT_NE(polygon->getExteriorRing(), nullptr);
    EXPECT_TRUE(polygon->getExteriorRing()->get_IsClosed());
    // For these synthetic recordings every line has a ground range, so the count equals the line
    // count.
    EXPECT_EQ(outline->GetFieldAsInteger("ground_range_lines"), set.LineCount());
    // Only the interior vertices, k from 1 to n-2, are tested for containment inside the outline.
    for (int k = 1; k + 1 < line->getNumPoints(); ++k) {
      OGRPoint p(line->getX(k), line->getY(k));
      EXPECT_TRUE(polygon->Contains(&p)) << "vertex " << k;
    }
  }
}

TEST(SurveyGeoPackage, RelativePathsSurviveMovingTheFolder) {
  TempDir dir;
  // The survey file sits inside the folder it lists, so renaming the folder moves the survey and
  // its recordings together.
  const fs::path before = dir.Path() / "before", after = dir.Path() / "moved" / "after";
  fs::create_directories(before / "day1");
  ASSERT_EQ(WriteSynthNative((before / "day1" / "a.qsn").string(), Synth(100, 1)), "");
  ASSERT_EQ(WriteSynthNative((before / "b.qsn").string(), Synth(100, 2)), "");
  ASSERT_EQ(Qztool("survey create " + (before / "s.gpkg").string() + " " + before.string(), dir).status, 0);
  fs::create_directories(after.parent_path());
  // After the rename the absolute paths seen at create time no longer exist; only relative paths
  // can still resolve.
  fs::rename(before, after);
  const auto states = States((after / "s.gpkg").string(), dir);
  // The nested recording keeps its subfolder, and both are found as present at the new place.
  const std::map<std::string, std::string> expected = {{"\"day1/a.qsn\"", "\"present\""},
                                                       {"\"b.qsn\"", "\"present\""}};
  EXPECT_EQ(states, expected);
}

TEST(SurveyGeoPackage, ListFlagsMissingAndChangedRecordingsAndReaddingRefreshes) {
  TempDir dir;
  for (const char* name : {"keep.qsn", "gone.qsn", "grown.qsn", "rewritten.qsn"})
    ASSERT_EQ(WriteSynthNative(dir.File(name), Synth(80, 3)), "");
  const std::string survey = dir.File("s.gpkg");
  // All four recordings are added, as the four-entry expected map confirms.
  ASSERT_EQ(Qztool("survey create " + survey + " " + dir.File("*.qsn"), dir).status, 0);
  fs::remove(dir.File("gone.qsn"));
  // Appending one byte changes the file size, which list reports as changed.
  std::ofstream(dir.File("grown.qsn"), std::ios::app) << "x";
  // Same size, a later time: a rewritten file.
  fs::last_write_time(dir.File("rewritten.qsn"),
                      fs::last_write_time(dir.File("rewritten.qsn")) + std::chrono::seconds(5));
  std::map<std::string, std::string> expected = {{"\"keep.qsn\"", "\"present\""},
                                                 {"\"gone.qsn\"", "\"missing\""},
                                                 {"\"grown.qsn\"", "\"changed\""},
                                                 {"\"rewritten.qsn\"", "\"changed\""}};
  EXPECT_EQ(States(survey, dir), expected);
  // The plain-text listing must show the missing state as well as the JSON form.
  const ToolRun text = Qztool("survey list " + survey, dir);
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("missing"), std::string::npos);

  // Adding a changed recording again reads it again and replaces its row.
  ASSERT_EQ(Qztool("survey add " + survey + " " + dir.File("rewritten.qsn"), dir).status, 0);
  expected["\"rewritten.qsn\""] = "\"present\"";
  EXPECT_EQ(States(survey, dir), expected);
  GdalDataset gpkg(survey);
  ASSERT_NE(gpkg.dataset, nullptr);
  EXPECT_EQ(gpkg.dataset->GetLayerByName("recordings")->GetFeatureCount(), 4);
  EXPECT_EQ(gpkg.dataset->GetLayerByName("tracks")->GetFeatureCount(), 4);
}

TEST(SurveyGeoPackage, AFailingRecordingIsNamedAndTheOthersAreAddedWhateverTheJobs) {
  TempDir dir;
  fs::create_directories(dir.Path() / "in");
  // Five valid recordings with distinct line counts (60, 70, … 100) and seeds.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(WriteSynthNative(dir.File("in/r" + std::to_string(i) + ".qsn"), Synth(60 + 10 * i, 10 + i)),
              "");
  // A file with the .xtf extension but text content, which no scan line can be read from.
  std::ofstream(dir.File("in/broken.xtf")) << "not an xtf file at all";
  std::string lists[2];
  const int jobs[2] = {1, 3};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(testing::Message() << "--jobs " << jobs[k]);
    const std::string survey = dir.File("s" + std::to_string(k) + ".gpkg");
    const ToolRun run = Qztool("survey create " + survey + " " + dir.File("in") + " " +
                                   dir.File("absent.qsn") + " --jobs " + std::to_string(jobs[k]),
                               dir);
    // Exit status 1 signals that some inputs were not added, even though the others were.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("broken.xtf: no scan lines could be read"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("absent.qsn: no such file"), std::string::npos) << run.err;
    // Two are not added: the broken XTF and the nonexistent file.
    EXPECT_NE(run.err.find("2 recordings not added"), std::string::npos) << run.err;
    // stdout has one line per recording added, five here.
    EXPECT_EQ(Lines(run.out).size(), 5u) << run.out;
    lists[k] = Qztool("survey list " + survey + " --json", dir).out;
    EXPECT_EQ(Lines(lists[k]).size(), 5u);
  }
  // The listing is identical for one job and three, so the stored order does not depend on how
  // many jobs ran.
  EXPECT_EQ(lists[0], lists[1]);
}

TEST(SurveyGeoPackage, ADamagedOrForeignFileGivesOneClearMessage) {
  TempDir dir;
  ASSERT_EQ(WriteSynthNative(dir.File("a.qsn"), Synth(60, 1)), "");
  ASSERT_EQ(Qztool("survey create " + dir.File("good.gpkg") + " " + dir.File("a.qsn"), dir).status, 0);
  std::ifstream good(dir.File("good.gpkg"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(good)), {});
  // The first 1500 bytes of a real survey: a truncated database.
  std::ofstream(dir.File("cut.gpkg"), std::ios::binary) << bytes.substr(0, 1500);
  std::string scrambled = bytes;
  // XOR-ing every seventh byte from offset 100 on leaves the 100-byte SQLite header whole, so the
  // damage lies inside the pages rather than in the header.
  for (size_t i = 100; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
  std::ofstream(dir.File("scrambled.gpkg"), std::ios::binary) << scrambled;
  std::ofstream(dir.File("text.gpkg")) << "hello";
  // The temporary stream creates the file and closes it at once, leaving it zero bytes long.
  std::ofstream(dir.File("empty.gpkg"));
  {  // A GeoPackage of someone else's: valid, but no survey.
    GDALAllRegister();
    // A valid GeoPackage with one unrelated layer; the zero sizes and GDT_Unknown make a
    // vector-only file.
    GDALDataset* other = GetGDALDriverManager()->GetDriverByName("GPKG")->Create(
        dir.File("other.gpkg").c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->CreateLayer("roads", nullptr, wkbLineString, nullptr), nullptr);
    GDALClose(other);
  }
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {{"cut.gpkg", "is not a survey"},
                        {"scrambled.gpkg", "is not a survey"},
                        {"text.gpkg", "is not a survey"},
                        {"empty.gpkg", "is not a survey"},
                        {"other.gpkg", "without the survey's recordings layer"},
                        {"absent.gpkg", "no such file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // add takes a recording argument as well; both commands must reject the file in the same way.
    for (const char* action : {"list ", "add "}) {
      const ToolRun run = Qztool(std::string("survey ") + action + dir.File(c.file) +
                                     (action[0] == 'a' ? " " + dir.File("a.qsn") : std::string()),
                                 dir);
      EXPECT_EQ(run.status, 1);
      // Each failure is a single stderr line that gives the reason and names the file.
      ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
    }
  }
  // Create refuses an existing file and exits 1; the list that follows shows the good survey still
  // opens.
  EXPECT_EQ(Qztool("survey create " + dir.File("good.gpkg") + " " + dir.File("a.qsn"), dir).status, 1)
      << "an existing survey is not made anew";
  EXPECT_EQ(Qztool("survey list " + dir.File("good.gpkg"), dir).status, 0);
}

TEST(SurveyGeoPackage, AKilledAddLeavesASurveyThatOpensWithWhatWasCommitted) {
  TempDir dir;
  ASSERT_EQ(WriteSynthNative(dir.File("a.qsn"), Synth(3000, 7)), "");
  SurveyRecording recording;
  std::string error;
  // The recording is read once here; each add in the child writes this same value under a new
  // path.
  ASSERT_TRUE(ReadSurveyRecording(dir.File("a.qsn"), true, recording, error)) << error;
  // A long track, so that each add takes a while and the kill lands inside one.
  for (int i = 0; i < 20000; ++i) recording.track.push_back({11.7 + i * 1e-5, 57.7 + (i % 2) * 1e-4, i});
  const std::string survey = dir.File("s.gpkg");
  // An empty survey is made first so the child only has to open it.
  ASSERT_NE(CSurveyFile::Create(survey, error), nullptr) << error;

  // The child writes one byte to this pipe after each add returns, letting the parent count
  // finished adds.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child loop runs until an add or the pipe write fails, or until it is killed.
  if (child == 0) {
    ::close(ready[0]);
    std::string why;
    auto file = CSurveyFile::Open(survey, true, why);
    for (int n = 0; file; ++n) {
      // Distinct names, so each add is a new row rather than a replacement.
      recording.path = dir.File("copy" + std::to_string(n) + ".qsn");
      if (!file->Add(recording, why)) break;
      const char done = 1;
      if (::write(ready[1], &done, 1) != 1) break;
    }
    ::_exit(1);
  }
  ::close(ready[1]);
  char done = 0;
  // After three bytes at least three adds have returned, and the kill then falls during a later
  // one.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);

  GdalDataset gpkg(survey, GDAL_OF_VECTOR | GDAL_OF_UPDATE);
  ASSERT_NE(gpkg.dataset, nullptr);
  // SQLite's integrity check returns a single row reading "ok" for an undamaged database.
  OGRLayer* integrity = gpkg.dataset->ExecuteSQL("PRAGMA integrity_check", nullptr, nullptr);
  ASSERT_NE(integrity, nullptr);
  std::unique_ptr<OGRFeature> verdict(integrity->GetNextFeature());
  ASSERT_NE(verdict, nullptr);
  EXPECT_STREQ(verdict->GetFieldAsString(0), "ok");
  gpkg.dataset->ReleaseResultSet(integrity);
  const GIntBig rows = gpkg.dataset->GetLayerByName("recordings")->GetFeatureCount();
  // At least the three adds the parent waited for must be present after reopening.
  EXPECT_GE(rows, 3);
  // Every committed recording came with its track and its coverage, never one without the other.
  EXPECT_EQ(gpkg.dataset->GetLayerByName("tracks")->GetFeatureCount(), rows);
  EXPECT_EQ(gpkg.dataset->GetLayerByName("coverage")->GetFeatureCount(), rows);
  // Every track has the full vertex count, so no committed track was cut short.
  for (auto& track : *gpkg.dataset->GetLayerByName("tracks"))
    EXPECT_EQ(track->GetGeometryRef()->toLineString()->getNumPoints(),
              static_cast<int>(recording.track.size()));
}

// Another program in the middle of a write (an exclusive SQLite transaction). While a survey is open
// for writing it keeps a write-ahead log, so others still read what was committed last; an add through
// it is refused whole, and once the other program is done the survey holds what it held and takes the
// add. A closed survey (back to a plain journal) held that way is reported in use, not damaged.
TEST(SurveyGeoPackage, ASurveyAnotherProgramHoldsIsReportedInUseAndLeftWhole) {
  TempDir dir;
  ASSERT_EQ(WriteSynthNative(dir.File("a.qsn"), Synth(60, 1)), "");
  ASSERT_EQ(WriteSynthNative(dir.File("b.qsn"), Synth(60, 2)), "");
  const std::string survey = dir.File("s.gpkg");
  ASSERT_EQ(Qztool("survey create " + survey + " " + dir.File("a.qsn"), dir).status, 0);
  // Opens a second SQLite connection and takes an exclusive transaction, as another program
  // writing the file would.
  const auto hold = [&] {
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open(survey.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    return other;
  };
  // Rolling back discards nothing, since the holding connection writes nothing; it only releases
  // the lock.
  const auto release = [](sqlite3* other) {
    EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
  };

  sqlite3* other = hold();
  // The survey is closed here, so list meets the lock directly and must report it as in use.
  const ToolRun held = Qztool("survey list " + survey, dir);
  EXPECT_EQ(held.status, 1);
  EXPECT_NE(held.err.find("in use by another program"), std::string::npos) << held.err;
  EXPECT_EQ(held.err.find("not a survey"), std::string::npos) << held.err;
  release(other);

  std::string error;
  // From here on a writer has the survey open, which changes how the held lock affects readers.
  const auto writer = CSurveyFile::Open(survey, true, error);
  ASSERT_NE(writer, nullptr) << error;
  SurveyRecording b;
  ASSERT_TRUE(ReadSurveyRecording(dir.File("b.qsn"), true, b, error)) << error;
  other = hold();
  std::map<std::string, std::string> expected = {{"\"a.qsn\"", "\"present\""}};
  // Taken while the other connection still holds the file: readers still see the committed a.qsn.
  EXPECT_EQ(States(survey, dir), expected);
  // The add fails while the lock is held, and its error mentions the lock.
  EXPECT_FALSE(writer->Add(b, error));
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  release(other);

  // Once the lock is released the survey is unchanged, and the same writer can then add b.qsn.
  EXPECT_EQ(States(survey, dir), expected);
  EXPECT_TRUE(writer->Add(b, error)) << error;
  expected["\"b.qsn\""] = "\"present\"";
  EXPECT_EQ(States(survey, dir), expected);
}

// A recording the viewer holds open gives the survey what reading its file again would give, whether
// the caller tracked its bottom already or not, and for either frequency of a two-frequency file.
TEST(SurveyRecording, ARecordingReadAlreadyGivesWhatReadingItsFileGives) {
  TempDir dir;
  SynthOptions two = Synth(900, 5, TRACK_TURN);
  two.frequencies = 2;
  ASSERT_EQ(WriteSynthXtf(dir.File("two.xtf"), two), "");
  ASSERT_EQ(WriteSynthNative(dir.File("one.qsn"), Synth(700, 6)), "");
  const struct {
    const char* name;
    bool keepLow;
    const char* frequency;
  } cases[] = {{"two.xtf", true, "low"}, {"two.xtf", false, "high"}, {"one.qsn", true, ""}};
  // Vertices are compared exactly, with no tolerance, since both paths must compute identical
  // values.
  const auto same = [](const std::vector<SurveyVertex>& a, const std::vector<SurveyVertex>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].longitude != b[i].longitude || a[i].latitude != b[i].latitude || a[i].line != b[i].line)
        return false;
    return true;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.keepLow ? " low" : " high"));
    const std::string path = dir.File(c.name);
    std::string error;
    SurveyRecording read;
    ASSERT_TRUE(ReadSurveyRecording(path, c.keepLow, read, error)) << error;
    EXPECT_EQ(read.frequency, c.frequency);
    CScanSet set;
    // The callback answers the importer's frequency choice with keepLow, matching what
    // ReadSurveyRecording was given.
    const ImportResult import = ImportScan(set, path, [&](const std::string&) { return c.keepLow; });
    ASSERT_TRUE(import.error.empty());
    for (const bool tracked : {false, true}) {
      SCOPED_TRACE(tracked ? "bottom given" : "bottom tracked here");
      // An empty bottom list leaves the bottom tracking to SurveyRecordingOfSet; the other pass
      // supplies a bottom already tracked.
      const std::vector<BottomPick> bottom = tracked ? TrackBottom(set) : std::vector<BottomPick>{};
      SurveyRecording kept;
      ASSERT_TRUE(SurveyRecordingOfSet(set, path, import, c.frequency, bottom, kept, error)) << error;
      EXPECT_EQ(kept.path, read.path);
      EXPECT_EQ(kept.format, read.format);
      EXPECT_EQ(kept.frequency, read.frequency);
      EXPECT_EQ(kept.lineCount, read.lineCount);
      EXPECT_EQ(kept.navigatedLines, read.navigatedLines);
      // Ping times are compared through their text form.
      EXPECT_EQ(PingTimeText(kept.firstPingTime), PingTimeText(read.firstPingTime));
      EXPECT_EQ(PingTimeText(kept.lastPingTime), PingTimeText(read.lastPingTime));
      EXPECT_EQ(kept.fileBytes, read.fileBytes);
      EXPECT_EQ(kept.fileModifiedNs, read.fileModifiedNs);
      EXPECT_EQ(kept.trackLengthMetres, read.trackLengthMetres);
      EXPECT_EQ(kept.maxSwathMetres, read.maxSwathMetres);
      EXPECT_TRUE(same(kept.track, read.track));
      EXPECT_TRUE(same(kept.coverage, read.coverage));
      EXPECT_EQ(kept.groundRangeLines, read.groundRangeLines);
    }
  }
  // A set without lines, and a file gone since it was read, give nothing.
  std::string error;
  SurveyRecording kept;
  // An empty set fails with a "no scan lines" error, whatever the path.
  EXPECT_FALSE(SurveyRecordingOfSet(CScanSet{}, dir.File("one.qsn"), ImportResult{}, "", {}, kept, error));
  EXPECT_NE(error.find("no scan lines"), std::string::npos) << error;
  CScanSet set;
  ASSERT_TRUE(ImportScan(set, dir.File("one.qsn"), nullptr).error.empty());
  // The set still holds its lines, but its path no longer exists once the file is renamed.
  fs::rename(dir.File("one.qsn"), dir.File("moved.qsn"));
  EXPECT_FALSE(SurveyRecordingOfSet(set, dir.File("one.qsn"), ImportResult{}, "", {}, kept, error));
  // The error is exactly "no such file", so SurveyRecordingOfSet checks the file on disk and does
  // not rely on the set alone.
  EXPECT_EQ(error, "no such file");
}
