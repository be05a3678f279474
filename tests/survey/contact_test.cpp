// Contacts in the survey GeoPackage and in their exports, read back through GDAL/OGR itself.
#include "survey/contact.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "scan/import_scan.h"
#include "scan/line_geometry.h"
#include "survey/contact_export.h"
#include "survey/survey_file.h"
#include "tests/support/temp_dir.h"
#include "tools/synth_writer.h"

namespace {

namespace fs = std::filesystem;

// Opens a path read-only as a GDAL vector dataset and closes it on destruction; `dataset` stays
// null when the open fails, which tests assert on. Copying is deleted so that no two owners close
// the same handle.
struct Dataset {
  explicit Dataset(const std::string& path) {
    GDALAllRegister();
    dataset = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  }
  ~Dataset() {
    if (dataset) GDALClose(dataset);
  }
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;
  GDALDataset* dataset = nullptr;
};

// A recording of `lines` lines, imported as the viewer imports it.
std::unique_ptr<CScanSet> Recording(const std::string& path, int lines = 300) {
  // Fixed options, seed included, so that each run writes the recording the same way.
  SynthOptions o;
  o.lines = lines;
  o.samples = 200;
  o.seed = 3;
  // An empty returned string is what the test takes as success.
  EXPECT_EQ(WriteSynthNative(path, o), "");
  auto set = std::make_unique<CScanSet>();
  // The callback answers true to whatever the import asks.
  EXPECT_EQ(ImportScan(*set, path, [](const std::string&) { return true; }).error, "");
  return set;
}

// Text that every format has to carry through unharmed.
const char* const kAwkward[] = {
    "Wreck \"Åsa\", bow; 北",
    "line one\nline two, \"quoted\"",
    "<b>&amp;</b> ]]> 'single' tab\there",
    "",
};

// The text a CDATA-based format hands back: a zero-width space goes after the "]]" of each "]]>".
// For "a]]>b" the match is at 1, the space goes in at 3, and the next search starts at 3, on the
// inserted character, so the same "]]>" is not found again.
std::string BrokenCdataEnds(std::string text) {
  for (size_t at = 0; (at = text.find("]]>", at)) != std::string::npos; at += 2)
    text.insert(at + 2, "\u200B");
  return text;
}

// Only the 8-byte signature is PNG; the 300 bytes after it follow the seed, so seeds 0, 1 and 2
// give blobs that differ at every byte and a swapped picture shows.
std::vector<uint8_t> FakePng(uint8_t seed) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  for (int k = 0; k < 300; ++k) png.push_back(static_cast<uint8_t>(seed + k * 7));
  return png;
}

// Three contacts on `set`: two placed, one on a line without navigation, names and notes awkward.
std::vector<Contact> SampleContacts(CScanSet& set) {
  set.Line(40)->m_nav.latitude = 0.0;
  set.Line(40)->m_nav.longitude = 0.0;
  // Each pair is a line and a column.
  const int places[][2] = {{10, 30}, {150, 350}, {40, 200}};
  std::vector<Contact> out;
  for (size_t k = 0; k < 3; ++k) {
    Contact c;
    std::string error;
    EXPECT_TRUE(PlaceContact(set, {}, places[k][0], places[k][1], nullptr, c, error)) << error;
    c.name = kAwkward[k];
    // Notes take kAwkward[1], [2] and [3], so the third contact's notes are the empty string.
    c.notes = kAwkward[(k + 1) % 4];
    c.classification = kContactClasses[k + 1];
    // A recording path with a space, to be carried as text.
    c.recording = "lines/a b.qsn";
    // The second contact keeps no snapshot, so the storage and export tests see contacts both with
    // and without a picture.
    if (k != 1) c.snapshot = FakePng(static_cast<uint8_t>(k));
    out.push_back(c);
  }
  return out;
}

}  // namespace

TEST(ContactPlace, SideRangesBoxAndPositionFollowTheRow) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  const CScanLine& line = *set->Line(100);
  // Columns 0..p-1 are port, p onward starboard, as the cases show: column p-1 is one sample from
  // the track, column 0 is p samples out, and column p is on the track.
  const int p = line.m_port.count;
  // A known altitude on each side gives the ground range beside the slant range.
  std::vector<BottomPick> bottom(static_cast<size_t>(set->LineCount()));
  // Altitudes of 6 m on port and 8 m on starboard, so a wrong side shows in the ground range.
  bottom[100] = {6.0f, 8.0f, BOTTOM_DETECTED};
  struct Case {
    int column;
    const char* side;
    int samplesFromTrack;
    float altitude;
  };
  const Case cases[] = {{p - 1, "port", 1, 6.0f},
                        {0, "port", p, 6.0f},
                        {p, "starboard", 0, 8.0f},
                        {p + 150, "starboard", 150, 8.0f}};
  for (const Case& k : cases) {
    Contact c;
    std::string error;
    ASSERT_TRUE(PlaceContact(*set, bottom, 100, k.column, nullptr, c, error)) << error;
    EXPECT_EQ(c.side, k.side) << k.column;
    const double slant = k.samplesFromTrack * static_cast<double>(line.m_sampleSpacing);
    EXPECT_NEAR(c.slantRange, slant, 1e-4) << k.column;
    // Ground range is the horizontal leg of the slant: a 10 m slant over 8 m altitude gives 6 m. A
    // slant no longer than the altitude, such as column p at 0 m, gives 0.
    if (slant > k.altitude)
      EXPECT_NEAR(c.groundRange, std::sqrt(slant * slant - k.altitude * k.altitude), 1e-3) << k.column;
    else
      EXPECT_EQ(c.groundRange, 0.0) << k.column;
    // The contact's altitude is 7 in every case, the mean of the two sides.
    EXPECT_NEAR(c.altitude, 7.0, 1e-6);
    EXPECT_FALSE(c.noPosition);
    const GeoPosition at = SamplePosition(line, k.column);
    // SamplePosition works in radians; the contact holds degrees.
    EXPECT_NEAR(c.latitude, at.latitude * 180 / M_PI, 1e-12);
    EXPECT_NEAR(c.longitude, at.longitude * 180 / M_PI, 1e-12);
    EXPECT_FALSE(c.utmZone.empty());
  }
  // Without a bottom track the ground range is unknown; a native recording times no ping.
  Contact c;
  std::string error;
  // An empty bottom vector leaves ground range NaN, and no box leaves length NaN.
  ASSERT_TRUE(PlaceContact(*set, {}, 100, p + 150, nullptr, c, error));
  EXPECT_TRUE(std::isnan(c.groundRange));
  EXPECT_TRUE(std::isnan(c.length));
  EXPECT_EQ(c.pingTime, "");
  // A ping time in milliseconds, as the ".250" of the expected text shows; it comes out as local
  // date-time text with milliseconds and no zone.
  set->Line(100)->m_pingTime = 1714731761250;  // 2024-05-03 10:22:41.250 on the recording's clock
  ASSERT_TRUE(PlaceContact(*set, {}, 100, p + 150, nullptr, c, error));
  EXPECT_EQ(c.pingTime, "2024-05-03T10:22:41.250");

  // A box: lines times their spacing along, ground metres between its columns across.
  const ContactBox box{90, p + 100, 110, p + 140};
  ASSERT_TRUE(PlaceContact(*set, bottom, 100, p + 120, &box, c, error)) << error;
  EXPECT_NEAR(c.length, 20 * AlongTrackSpacing(*set, 100), 1e-9);
  EXPECT_GT(c.length, 0.0);
  const auto ground = [&](int samples) {
    const double s = samples * static_cast<double>(set->Line(90)->m_sampleSpacing);
    return std::sqrt(s * s - 8.0 * 8.0);
  };
  bottom[90] = {6.0f, 8.0f, BOTTOM_DETECTED};
  ASSERT_TRUE(PlaceContact(*set, bottom, 100, p + 120, &box, c, error)) << error;
  EXPECT_NEAR(c.width, ground(140) - ground(100), 1e-3);
}

TEST(ContactPlace, OutsideTheRecordingIsRefusedAndAnUnnavigatedLineKeepsItsPlace) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  const int width = RowWidth(*set->Line(0));
  // The box reaches line LineCount, one past the last line, so it must be refused.
  const ContactBox badBox{0, 0, set->LineCount(), 0};
  struct Case {
    int line, column;
    const ContactBox* box;
    const char* reason;
  };
  // Each reason is a piece of text the error must contain.
  const Case cases[] = {{-1, 0, nullptr, "line -1"},
                        {set->LineCount(), 0, nullptr, "out of range"},
                        {0, width, nullptr, "column"},
                        {0, -1, nullptr, "column"},
                        {5, 5, &badBox, "box"}};
  for (const Case& k : cases) {
    Contact c;
    std::string error;
    EXPECT_FALSE(PlaceContact(*set, {}, k.line, k.column, k.box, c, error)) << k.line << " " << k.column;
    EXPECT_NE(error.find(k.reason), std::string::npos) << error;
  }
  // A line with 0,0 navigation still takes a contact: it keeps its line and column, with NaN
  // position and no UTM zone.
  set->Line(7)->m_nav.latitude = set->Line(7)->m_nav.longitude = 0.0;
  Contact c;
  std::string error;
  ASSERT_TRUE(PlaceContact(*set, {}, 7, 12, nullptr, c, error)) << error;
  EXPECT_TRUE(c.noPosition);
  EXPECT_EQ(c.line, 7);
  EXPECT_EQ(c.column, 12);
  EXPECT_TRUE(std::isnan(c.latitude) && std::isnan(c.longitude) && c.utmZone.empty());
}

TEST(ContactStorage, AddEditDeleteAsGdalReadsThem) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  std::string error;
  auto survey = CSurveyFile::Create(dir.File("s.gpkg"), error);
  ASSERT_NE(survey, nullptr) << error;
  std::vector<Contact> contacts = SampleContacts(*set);
  // An empty name is filled in by AddContact from a counter.
  contacts[0].name.clear();  // named automatically
  for (Contact& c : contacts) ASSERT_TRUE(survey->AddContact(c, error)) << error;
  EXPECT_EQ(contacts[0].name, "C0001");
  EXPECT_FALSE(contacts[0].created.empty());
  contacts[1].notes = "moved, \"again\"";
  contacts[1].height = 2.5;
  ASSERT_TRUE(survey->EditContact(contacts[1], error)) << error;
  ASSERT_TRUE(survey->DeleteContact(contacts[2].id, error)) << error;
  // Deleting the same id again must fail.
  EXPECT_FALSE(survey->DeleteContact(contacts[2].id, error));
  Contact fresh = contacts[2];
  fresh.id = 0;
  fresh.name.clear();
  ASSERT_TRUE(survey->AddContact(fresh, error)) << error;
  // Three contacts were added before, so the fourth number is used even though the third was
  // deleted.
  EXPECT_EQ(fresh.name, "C0004");  // a deleted contact's number is not given again
  // Closing the survey here is needed before its file header is read.
  survey.reset();
  // Closed, the survey is one file again: no write-ahead log beside it, none asked for in its header.
  EXPECT_FALSE(fs::exists(dir.File("s.gpkg-wal")));
  std::ifstream header(dir.File("s.gpkg"), std::ios::binary);
  char versions[20] = {};
  header.read(versions, sizeof versions);
  // Bytes 18 and 19 of an SQLite header are the write and read format versions; 1 means a rollback
  // journal, while 2 would mean a write-ahead log.
  EXPECT_EQ(versions[18], 1);
  EXPECT_EQ(versions[19], 1);

  Dataset gpkg(dir.File("s.gpkg"));
  ASSERT_NE(gpkg.dataset, nullptr);
  OGRLayer* layer = gpkg.dataset->GetLayerByName("contacts");
  ASSERT_NE(layer, nullptr);
  // Points whose X is longitude and Y latitude, as the checks below compare.
  EXPECT_EQ(wkbFlatten(layer->GetGeomType()), wkbPoint);
  ASSERT_NE(layer->GetSpatialRef(), nullptr);
  EXPECT_STREQ(layer->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
  // The two kept originals plus `fresh`; the deleted one is gone.
  EXPECT_EQ(layer->GetFeatureCount(), 3);
  OGRLayer* pictures = gpkg.dataset->GetLayerByName("contact_snapshots");
  ASSERT_NE(pictures, nullptr);
  const std::vector<const Contact*> expected = {&contacts[0], &contacts[1], &fresh};
  for (const Contact* c : expected) {
    // Feature ids are the Contact ids that AddContact assigned.
    std::unique_ptr<OGRFeature> f(layer->GetFeature(c->id));
    ASSERT_NE(f, nullptr) << c->id;
    EXPECT_EQ(f->GetFieldAsString("name"), c->name);
    EXPECT_EQ(f->GetFieldAsString("notes"), c->notes);
    EXPECT_EQ(f->GetFieldAsString("classification"), c->classification);
    EXPECT_EQ(f->GetFieldAsInteger("line"), c->line);
    const OGRGeometry* g = f->GetGeometryRef();
    if (c->noPosition) {
      EXPECT_TRUE(g == nullptr || g->IsEmpty());
      EXPECT_EQ(f->GetFieldAsInteger("no_position"), 1);
    } else {
      ASSERT_NE(g, nullptr);
      EXPECT_DOUBLE_EQ(g->toPoint()->getX(), c->longitude);
      EXPECT_DOUBLE_EQ(g->toPoint()->getY(), c->latitude);
    }
    std::unique_ptr<OGRFeature> picture(pictures->GetFeature(c->id));
    // A picture row exists just when the contact had a snapshot; contacts[1] had none.
    ASSERT_EQ(picture != nullptr, !c->snapshot.empty()) << c->id;
    if (picture) {
      int size = 0;
      const GByte* bytes = picture->GetFieldAsBinary(picture->GetFieldIndex("png"), &size);
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), c->snapshot);
      EXPECT_EQ(picture->GetFieldAsInteger64("contact_id"), c->id);
    }
  }
  std::unique_ptr<OGRFeature> edited(layer->GetFeature(contacts[1].id));
  EXPECT_DOUBLE_EQ(edited->GetFieldAsDouble("height_m"), 2.5);
  // contacts[1] has no box, so its width is stored as null rather than a number.
  EXPECT_FALSE(edited->IsFieldSetAndNotNull(edited->GetFieldIndex("width_m")));
  // The pictures left are those of contacts[0] and `fresh`.
  EXPECT_EQ(pictures->GetFeatureCount(), 2);  // the deleted contact's picture went with it
}

TEST(ContactStorage, AnOlderSurveyGetsTheLayerOnTheFirstContactAndReadsBackWhole) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  std::string error;
  ASSERT_NE(CSurveyFile::Create(dir.File("s.gpkg"), error), nullptr) << error;
  // Opened for update, unlike the read-only open further down.
  auto survey = CSurveyFile::Open(dir.File("s.gpkg"), true, error);
  ASSERT_NE(survey, nullptr) << error;
  EXPECT_TRUE(survey->Contacts(true).empty());
  {
    Dataset before(dir.File("s.gpkg"));
    // A freshly created survey has no contacts layer until the first contact is added.
    EXPECT_EQ(before.dataset->GetLayerByName("contacts"), nullptr);
  }
  std::vector<Contact> contacts = SampleContacts(*set);
  for (Contact& c : contacts) ASSERT_TRUE(survey->AddContact(c, error)) << error;
  survey.reset();
  auto again = CSurveyFile::Open(dir.File("s.gpkg"), false, error);
  ASSERT_NE(again, nullptr) << error;
  const std::vector<Contact> read = again->Contacts(true);
  ASSERT_EQ(read.size(), contacts.size());
  for (size_t k = 0; k < read.size(); ++k) {
    EXPECT_EQ(read[k].name, contacts[k].name);
    EXPECT_EQ(read[k].notes, contacts[k].notes);
    EXPECT_EQ(read[k].snapshot, contacts[k].snapshot);
    EXPECT_EQ(read[k].noPosition, contacts[k].noPosition);
    EXPECT_EQ(read[k].side, contacts[k].side);
    EXPECT_EQ(read[k].created, contacts[k].created);
    EXPECT_EQ(read[k].utmZone, contacts[k].utmZone);
    // NaN never equals NaN, so only whether each side is NaN is compared.
    EXPECT_EQ(std::isnan(read[k].latitude), std::isnan(contacts[k].latitude));
    if (!contacts[k].noPosition) {
      EXPECT_DOUBLE_EQ(read[k].latitude, contacts[k].latitude);
    }
    EXPECT_DOUBLE_EQ(read[k].slantRange, contacts[k].slantRange);
  }
  // Opened for reading, the survey refuses a contact with a reason rather than dropping it.
  Contact more = contacts[0];
  more.id = 0;
  EXPECT_FALSE(again->AddContact(more, error));
  EXPECT_FALSE(error.empty());
}

// A box's corners go into the survey and come back, null for a contact without one. A survey whose
// contacts layer was made before the corners were kept opens as it is, its contacts without a box,
// and gets the fields on its next write.
TEST(ContactStorage, BoxCornersRoundTripAndAnOlderContactsLayerGetsThem) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  const std::string path = dir.File("s.gpkg");
  std::string error;
  auto survey = CSurveyFile::Create(path, error);
  ASSERT_NE(survey, nullptr) << error;
  const ContactBox box{60, 90, 20, 30};  // corners in any order, as they were drawn
  Contact boxed, point;
  ASSERT_TRUE(PlaceContact(*set, {}, 40, 60, &box, boxed, error)) << error;
  ASSERT_TRUE(PlaceContact(*set, {}, 80, 100, nullptr, point, error)) << error;
  ASSERT_TRUE(survey->AddContact(boxed, error)) << error;
  ASSERT_TRUE(survey->AddContact(point, error)) << error;
  survey.reset();
  const char* const corners[] = {"box_line1", "box_column1", "box_line2", "box_column2"};
  {
    Dataset gpkg(path);
    OGRLayer* layer = gpkg.dataset->GetLayerByName("contacts");
    std::unique_ptr<OGRFeature> withBox(layer->GetFeature(boxed.id)), without(layer->GetFeature(point.id));
    ASSERT_TRUE(withBox && without);
    const int expected[] = {60, 90, 20, 30};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(corners[k]);
      EXPECT_TRUE(withBox->IsFieldSetAndNotNull(withBox->GetFieldIndex(corners[k])));
      EXPECT_EQ(withBox->GetFieldAsInteger(corners[k]), expected[k]);
      // A contact without a box still has the fields, set to null.
      EXPECT_GE(without->GetFieldIndex(corners[k]), 0);
      EXPECT_FALSE(without->IsFieldSetAndNotNull(without->GetFieldIndex(corners[k])));
    }
  }
  const auto boxes = [&](bool update) {
    auto file = CSurveyFile::Open(path, update, error);
    EXPECT_NE(file, nullptr) << error;
    std::vector<std::array<int, 4>> out;
    if (file)
      for (const Contact& c : file->Contacts(false))
        out.push_back(c.HasBox() ? std::array{c.boxLine1, c.boxColumn1, c.boxLine2, c.boxColumn2}
                                 : std::array{-1, -1, -1, -1});
    return out;
  };
  using Boxes = std::vector<std::array<int, 4>>;
  EXPECT_EQ(boxes(false), (Boxes{{60, 90, 20, 30}, {-1, -1, -1, -1}}));

  // As an older version left it: no corner fields.
  {
    // Deletes the corner fields through GDAL directly, leaving a layer without them.
    auto* old = static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
    ASSERT_NE(old, nullptr);
    OGRLayer* layer = old->GetLayerByName("contacts");
    for (const char* name : corners)
      ASSERT_EQ(layer->DeleteField(layer->GetLayerDefn()->GetFieldIndex(name)), OGRERR_NONE) << name;
    GDALClose(old);
  }
  // A read-only open still reads every contact, now all without a box.
  EXPECT_EQ(boxes(false), (Boxes{{-1, -1, -1, -1}, {-1, -1, -1, -1}}));
  auto writable = CSurveyFile::Open(path, true, error);
  ASSERT_NE(writable, nullptr) << error;
  ASSERT_EQ(writable->Contacts(false).size(), 2u);
  const ContactBox later{1, 2, 3, 4};
  Contact more;
  ASSERT_TRUE(PlaceContact(*set, {}, 2, 3, &later, more, error)) << error;
  // Adding a contact through a writable open brings the corner fields back; the two older contacts
  // stay null.
  ASSERT_TRUE(writable->AddContact(more, error)) << error;
  writable.reset();
  EXPECT_EQ(boxes(false), (Boxes{{-1, -1, -1, -1}, {-1, -1, -1, -1}, {1, 2, 3, 4}}));
}

TEST(ContactStorage, AKilledProgramKeepsEveryContactItWasToldWasAdded) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  std::string error;
  ASSERT_NE(CSurveyFile::Create(dir.File("s.gpkg"), error), nullptr) << error;
  const Contact sample = SampleContacts(*set)[0];
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // The child adds contacts until it is killed, sending one byte on the pipe after each AddContact
  // returns true; the parent counts those bytes, then kills the child without warning.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    std::string why;
    auto survey = CSurveyFile::Open(dir.File("s.gpkg"), true, why);
    for (int n = 0; survey; ++n) {
      Contact c = sample;
      // Formatted into a buffer: GCC 12's Release build warns of a false overlap in string appends here.
      char name[24];
      std::snprintf(name, sizeof name, "K%d", n);
      c.name = name;
      if (!survey->AddContact(c, why)) break;
      const char done = 1;
      // The byte is sent only after AddContact returned, so every acknowledged contact was
      // reported as added.
      if (::write(ready[1], &done, 1) != 1) break;
    }
    ::_exit(1);
  }
  ::close(ready[1]);
  char done = 0;
  int acknowledged = 0;
  // Each read blocks until a byte arrives; if the child stopped early, the read returns 0 and the
  // assertion fails.
  for (; acknowledged < 5; ++acknowledged) ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);

  Dataset gpkg(dir.File("s.gpkg"));
  ASSERT_NE(gpkg.dataset, nullptr);
  OGRLayer* layer = gpkg.dataset->GetLayerByName("contacts");
  ASSERT_NE(layer, nullptr);
  // At least as many as were acknowledged; the child may have added more before the kill reached
  // it.
  EXPECT_GE(layer->GetFeatureCount(), acknowledged);
  // The sample contact has a snapshot, so each kept contact must have kept its picture too.
  EXPECT_EQ(gpkg.dataset->GetLayerByName("contact_snapshots")->GetFeatureCount(), layer->GetFeatureCount());
  for (int n = 0; n < acknowledged; ++n) {
    layer->SetAttributeFilter(("name = 'K" + std::to_string(n) + "'").c_str());
    EXPECT_EQ(layer->GetFeatureCount(), 1) << n;
  }
}

TEST(ContactExport, EveryFormatCarriesTheTextAndPositionsAsGdalReadsThem) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  std::vector<Contact> contacts = SampleContacts(*set);
  // Ids 1 to 3 are assigned by hand, since these contacts never went into a survey.
  for (size_t k = 0; k < contacts.size(); ++k) contacts[k].id = static_cast<int64_t>(k + 1);
  struct Case {
    const char* file;
    const char* nameField;
    const char* notesField;
    bool geometry;  // the position as a point, else in the latitude and longitude columns only
    bool cdata;     // text in CDATA sections: a "]]>" keeps a zero-width space after its "]]"
    bool dbase;     // field names of ten characters at most
  };
  // Only the shapefile case truncates field names, and only the KMZ case uses CDATA.
  const Case cases[] = {{"out.csv", "name", "notes", false, false, false},
                        {"out.kmz", "name", "notes", true, true, false},
                        {"out.gpkg", "name", "notes", true, false, false},
                        {"out.geojson", "name", "notes", true, false, false},
                        {"out.shp", "name", "notes", true, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    const std::string path = dir.File(k.file);
    std::string error;
    ASSERT_TRUE(ExportContacts(contacts, path, error)) << error;
    Dataset out(path);
    ASSERT_NE(out.dataset, nullptr);
    ASSERT_EQ(out.dataset->GetLayerCount(), 1);
    OGRLayer* layer = out.dataset->GetLayer(0);
    ASSERT_EQ(layer->GetFeatureCount(), static_cast<GIntBig>(contacts.size()));
    layer->ResetReading();
    size_t k2 = 0;
    for (auto& f : *layer) {
      const Contact& c = contacts[k2++];
      EXPECT_EQ(f->GetFieldAsString(k.nameField), k.cdata ? BrokenCdataEnds(c.name) : c.name);
      EXPECT_EQ(f->GetFieldAsString(k.notesField), k.cdata ? BrokenCdataEnds(c.notes) : c.notes);
      const OGRGeometry* g = f->GetGeometryRef();
      if (c.noPosition) {
        // Empty, never 0,0; the line and column stay, and the flag says why.
        EXPECT_TRUE(g == nullptr || g->IsEmpty());
        // dBase field names hold at most ten characters, so "utm_easting" becomes "utm_east" and
        // "no_position" becomes "no_pos".
        const char* const empty[] = {"latitude", "longitude", "utm_zone",
                                     k.dbase ? "utm_east" : "utm_easting",
                                     k.dbase ? "utm_north" : "utm_northing"};
        for (const char* field : empty) {
          ASSERT_GE(f->GetFieldIndex(field), 0) << field;
          EXPECT_STREQ(f->GetFieldAsString(field), "") << field;
        }
        const char* flag = k.dbase ? "no_pos" : "no_position";
        ASSERT_GE(f->GetFieldIndex(flag), 0);
        EXPECT_EQ(f->GetFieldAsInteger(flag), 1);
        EXPECT_EQ(f->GetFieldAsInteger("line"), c.line);
        EXPECT_EQ(f->GetFieldAsInteger("column"), c.column);
      } else {
        // Read as text and parsed, so the same check covers formats that store the value as a
        // string.
        EXPECT_NEAR(std::atof(f->GetFieldAsString("latitude")), c.latitude, 1e-7);
        EXPECT_NEAR(std::atof(f->GetFieldAsString("longitude")), c.longitude, 1e-7);
        EXPECT_EQ(f->GetFieldAsString("utm_zone"), c.utmZone);
        if (k.geometry) {
          ASSERT_NE(g, nullptr);
          EXPECT_NEAR(g->toPoint()->getX(), c.longitude, 1e-7);
          EXPECT_NEAR(g->toPoint()->getY(), c.latitude, 1e-7);
        }
      }
    }
  }
  // The CSV starts with its header row and quotes what needs it.
  const std::string csv = [&] {
    std::ifstream in(dir.File("out.csv"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The header row begins with name, then classification.
  EXPECT_EQ(csv.rfind("name,classification,", 0), 0u) << csv.substr(0, 80);
  // The first name quoted as a whole, its own quotes doubled, because it holds quotes and a comma.
  EXPECT_NE(csv.find("\"Wreck \"\"Åsa\"\", bow; 北\""), std::string::npos);
  for (const char* column : {"latitude", "longitude", "utm_zone", "utm_easting", "utm_northing"})
    EXPECT_NE(csv.substr(0, csv.find('\n')).find(column), std::string::npos) << column;
}

TEST(ContactExport, TheKmzHoldsEscapedPlacemarksAndTheirPictures) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  std::vector<Contact> contacts = SampleContacts(*set);
  for (size_t k = 0; k < contacts.size(); ++k) contacts[k].id = static_cast<int64_t>(k + 1);
  const std::string kmz = dir.File("c.kmz");
  std::string error;
  ASSERT_TRUE(ExportContacts(contacts, kmz, error)) << error;
  const auto entry = [&](const std::string& name) {
    std::string text;
    // GDAL's /vsizip/ prefix reads one entry of the archive without unpacking it.
    VSILFILE* f = VSIFOpenL(("/vsizip/" + kmz + "/" + name).c_str(), "rb");
    if (!f) return std::string("<missing>");
    char buffer[4096];
    for (size_t got; (got = VSIFReadL(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    VSIFCloseL(f);
    return text;
  };
  const std::string kml = entry("contacts.kml");
  ASSERT_NE(kml, "<missing>");
  // The balloon is HTML: markup typed into a name or a note shows as text there, never as a tag.
  EXPECT_NE(kml.find("&lt;b&gt;&amp;amp;&lt;/b&gt; ]]&gt; 'single'"), std::string::npos);
  size_t placemarks = 0;
  // Counts opening tags; ++at moves past each match so it is not found twice.
  for (size_t at = 0; (at = kml.find("<Placemark", at)) != std::string::npos; ++at) ++placemarks;
  EXPECT_EQ(placemarks, contacts.size());
  for (const Contact& c : contacts) {
    // Each picture's entry name comes from the contact id.
    const std::string picture = "files/contact-" + std::to_string(c.id) + ".png";
    EXPECT_EQ(kml.find(picture) != std::string::npos, !c.snapshot.empty()) << picture;
    if (!c.snapshot.empty()) {
      EXPECT_EQ(entry(picture), std::string(c.snapshot.begin(), c.snapshot.end()));
    }
  }
}

TEST(ContactStorage, ManyContactsGoInTogetherOrNotAtAll) {
  TempDir dir;
  auto set = Recording(dir.File("a.qsn"));
  std::string error;
  auto survey = CSurveyFile::Create(dir.File("s.gpkg"), error);
  ASSERT_NE(survey, nullptr) << error;
  std::vector<Contact> first = SampleContacts(*set);
  // AddContacts assigns every contact an id.
  ASSERT_TRUE(survey->AddContacts(first, error)) << error;
  for (const Contact& c : first) EXPECT_GT(c.id, 0);
  // The last of these takes an id already in use: the whole batch is refused.
  std::vector<Contact> second = SampleContacts(*set);
  // The clash is on the last contact, so the rows before it must be undone as well.
  second.back().id = first.front().id;
  for (Contact& c : second) c.name = "second";
  EXPECT_FALSE(survey->AddContacts(second, error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  // The failed batch leaves the first contact's id unassigned.
  EXPECT_EQ(second.front().id, 0);
  survey.reset();
  Dataset gpkg(dir.File("s.gpkg"));
  OGRLayer* layer = gpkg.dataset->GetLayerByName("contacts");
  EXPECT_EQ(layer->GetFeatureCount(), static_cast<GIntBig>(first.size()));
  layer->SetAttributeFilter("name = 'second'");
  EXPECT_EQ(layer->GetFeatureCount(), 0);
  // The first batch brought two snapshots, and none came from the refused batch.
  EXPECT_EQ(gpkg.dataset->GetLayerByName("contact_snapshots")->GetFeatureCount(), 2);
}
