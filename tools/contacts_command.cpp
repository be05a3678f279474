// qztool contacts: marking contacts in a survey, listing them, exporting them and reporting them, through
// the code the viewer marks them with.
#include <unistd.h>

#include <QDate>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/output_file.h"
#include "render/gui/contact_report.h"
#include "render/gui/contact_snapshot.h"
#include "render/gui/output_device.h"
#include "scan/bottom_track.h"
#include "survey/contact_export.h"
#include "survey/survey_file.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/display_options.h"
#include "tools/gui_session.h"
#include "tools/recording.h"
#include "tools/text_output.h"

namespace {

namespace fs = std::filesystem;

// This text is printed after "usage: " when the positional count is wrong, and again when the
// action is unknown.
constexpr char kUsage[] =
    "contacts add SURVEY.gpkg FILE LINE COLUMN [--name N] [--class C] [--confidence P] [--notes T] "
    "[--box L1,C1,L2,C2] [--colormap NAME]  |  contacts list SURVEY.gpkg [--json]  |  contacts export "
    "SURVEY.gpkg -o OUT.csv|OUT.kmz|OUT.gpkg|OUT.geojson|OUT.shp  |  contacts report SURVEY.gpkg -o "
    "REPORT.pdf";

// Each of the first three parts ends at the next comma, and the fourth runs to the end of the
// text. So "1,2,3,4,5" fails, because "4,5" does not parse, and a missing comma (npos) or an empty
// part also fails. "10,-5,20,30" gives line1 10, column1 -5, line2 20 and column2 30.
ContactBox ParseBox(const std::string& text) {
  ContactBox box;
  int* parts[] = {&box.line1, &box.column1, &box.line2, &box.column2};
  size_t start = 0;
  for (size_t k = 0; k < 4; ++k) {
    const size_t comma = k < 3 ? text.find(',', start) : text.size();
    const auto value =
        comma == std::string::npos ? std::nullopt : ParseInteger(text.substr(start, comma - start));
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
      throw UsageError("--box must be L1,C1,L2,C2 (four whole numbers), not \"" + text + "\"");
    *parts[k] = static_cast<int>(*value);
    start = comma + 1;
  }
  return box;
}

// The survey for writing: made when it is not there yet. A survey the user may not write to is said so
// plainly, before GDAL would call it damaged.
std::unique_ptr<CSurveyFile> WritableSurvey(const std::string& path) {
  std::string error;
  std::error_code ec;
  // The error_code overload does not throw: when existence cannot be checked, it reports false and
  // a create is attempted.
  if (!fs::exists(path, ec)) {
    auto made = CSurveyFile::Create(path, error);
    if (!made) throw InputError(error);
    return made;
  }
  if (::access(path.c_str(), W_OK) != 0)
    throw InputError(path + " is read-only: nothing was added; copy the survey to a place you may write to");
  auto survey = CSurveyFile::Open(path, true, error);
  if (!survey) throw InputError(error);
  return survey;
}

std::unique_ptr<CSurveyFile> ReadSurvey(const std::string& path) {
  std::string error;
  // Opened with false, unlike WritableSurvey, which passes true.
  auto survey = CSurveyFile::Open(path, false, error);
  if (!survey) throw InputError(error);
  return survey;
}

int AddContact(const CArguments& args) {
  // The action word is positional 0, so "add" needs five positionals: add, survey, file, line and
  // column.
  args.ExpectPositionals(5, kUsage);
  const std::string surveyPath = args.Text(1, "SURVEY.gpkg");
  const std::string recordingPath = args.Text(2, "FILE");
  const int line = args.Int(3, "LINE");
  const int column = args.Int(4, "COLUMN");
  const auto boxText = args.Value("--box");
  // Argument errors in --box and --confidence are raised before the recording is loaded and before
  // the survey is opened or created.
  const std::optional<ContactBox> box = boxText ? std::optional(ParseBox(*boxText)) : std::nullopt;
  // -1 stands for no confidence given; the JSON listing prints any negative confidence as null.
  const int confidence = static_cast<int>(args.IntOption("--confidence", -1, 0, 100));
  ApplyColorMap(args);
  const LoadedRecording rec = LoadRecording(recordingPath, args);
  auto survey = WritableSurvey(surveyPath);

  Contact contact;
  std::string error;
  const std::vector<BottomPick> bottom = TrackBottom(*rec.set);
  if (!PlaceContact(*rec.set, bottom, line, column, box ? &*box : nullptr, contact, error))
    throw InputError(error);
  contact.name = args.Value("--name").value_or("");
  // An absent --class becomes "unknown", but an explicit empty value, as in "--class=", is a usage
  // error.
  contact.classification = args.Value("--class").value_or("unknown");
  if (contact.classification.empty()) throw UsageError("--class must not be empty");
  contact.confidence = confidence;
  contact.notes = args.Value("--notes").value_or("");
  contact.recording = survey->StoredPath(recordingPath);
  contact.frequency = rec.frequency;
  FileStamp(recordingPath, contact.recordingBytes, contact.recordingModifiedNs);
  {
    const auto gui = StartGui("contacts");
    const auto display = PrepareDisplay(*rec.set, args);
    contact.snapshot = ContactSnapshotPng(*rec.set, line, column, kContactSnapshotSize, display.get());
  }
  CheckUnchanged(rec);
  // A contact's recording belongs to the survey: its track goes on the report's map.
  bool known = false;
  // Entries are matched on the stored path that StoredPath produced for the contact.
  for (const SurveyEntry& e : survey->Entries()) known = known || e.storedPath == contact.recording;
  // A recording that is not yet in the survey is read and added before the contact is written, so
  // every contact added here refers to a survey entry.
  if (!known) {
    SurveyRecording recording;
    if (!ReadSurveyRecording(recordingPath, rec.frequency != "high", recording, error) ||
        !survey->Add(recording, error))
      throw InputError("cannot add " + recordingPath + " to " + surveyPath + ": " + error);
    std::printf("added %s to the survey\n", contact.recording.c_str());
  }
  if (!survey->AddContact(contact, error))
    throw InputError("cannot add the contact to " + surveyPath + ": " + error);
  // A contact with noPosition prints a note instead of its latitude and longitude.
  std::printf("added %s (id %lld) at line %d, column %d: %s\n", contact.name.c_str(),
              static_cast<long long>(contact.id), line, column,
              contact.noPosition
                  ? "no position (the line has no navigation)"
                  : (JsonNumber(contact.latitude) + " " + JsonNumber(contact.longitude)).c_str());
  return 0;
}

// An empty text becomes JSON null; any other text becomes a quoted JSON string.
std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// The corners of the box drawn round a contact, [line1,column1,line2,column2], or null.
std::string BoxJson(const Contact& c) {
  if (!c.HasBox()) return "null";
  std::string json = "[";
  for (int value : {c.boxLine1, c.boxColumn1, c.boxLine2, c.boxColumn2}) {
    // The check json.size() > 1 is true once a number follows "[", so commas go only between
    // values: [10,-5,20,30].
    if (json.size() > 1) json += ',';
    json += std::to_string(value);
  }
  return json + "]";
}

int ListContacts(const CArguments& args) {
  args.ExpectPositionals(2, kUsage);
  const auto survey = ReadSurvey(args.Text(1, "SURVEY.gpkg"));
  const bool json = args.Has("--json");
  // The header is printed only for the table; with --json, each contact becomes one JSON object on
  // its own line.
  if (!json)
    std::printf("%6s  %-10s  %-14s  %7s  %6s  %12s  %12s  %s\n", "id", "name", "class", "line", "column",
                "latitude", "longitude", "recording");
  for (const Contact& c : survey->Contacts(false)) {
    if (json) {
      std::printf(
          "{\"id\":%lld,\"name\":%s,\"classification\":%s,\"confidence\":%s,\"notes\":%s,\"recording\":%s,"
          "\"frequency\":%s,\"line\":%d,\"column\":%d,\"side\":%s,\"slant_range_m\":%s,\"ground_range_m\":%s,"
          "\"lat\":%s,\"lon\":%s,\"utm_zone\":%s,\"utm_easting\":%s,\"utm_northing\":%s,\"length_m\":%s,"
          "\"width_m\":%s,\"box\":%s,\"height_m\":%s,\"altitude_m\":%s,\"heading_deg\":%s,\"no_position\":%s,"
          "\"recording_changed\":%s,\"created\":%s,\"created_by\":%s,\"modified\":%s,\"modified_by\":%s}\n",
          static_cast<long long>(c.id), JsonString(c.name).c_str(), JsonString(c.classification).c_str(),
          c.confidence < 0 ? "null" : std::to_string(c.confidence).c_str(), JsonString(c.notes).c_str(),
          JsonString(c.recording).c_str(), OrNull(c.frequency).c_str(), c.line, c.column,
          JsonString(c.side).c_str(), JsonNumber(c.slantRange).c_str(), JsonNumber(c.groundRange).c_str(),
          JsonNumber(c.latitude).c_str(), JsonNumber(c.longitude).c_str(), OrNull(c.utmZone).c_str(),
          JsonNumber(c.utmEasting).c_str(), JsonNumber(c.utmNorthing).c_str(), JsonNumber(c.length).c_str(),
          JsonNumber(c.width).c_str(), BoxJson(c).c_str(), JsonNumber(c.height).c_str(),
          JsonNumber(c.altitude).c_str(), JsonNumber(c.heading).c_str(), c.noPosition ? "true" : "false",
          c.recordingChanged ? "true" : "false", OrNull(c.created).c_str(), JsonString(c.createdBy).c_str(),
          OrNull(c.modified).c_str(), JsonString(c.modifiedBy).c_str());
    } else {
      // A missing position or a non-finite value prints as "-"; std::to_string prints six
      // decimals.
      const auto degrees = [&](double v) {
        return c.noPosition || !std::isfinite(v) ? std::string("-") : std::to_string(v);
      };
      std::printf("%6lld  %-10s  %-14s  %7d  %6d  %12s  %12s  %s%s\n", static_cast<long long>(c.id),
                  c.name.c_str(), c.classification.c_str(), c.line, c.column, degrees(c.latitude).c_str(),
                  degrees(c.longitude).c_str(), c.recording.c_str(), c.recordingChanged ? "  (changed)" : "");
    }
  }
  return 0;
}

int ExportCommand(const CArguments& args) {
  args.ExpectPositionals(2, kUsage);
  // The output path is checked before the survey is opened, so a bad -o fails without touching any
  // file.
  const auto out = args.Value("-o");
  if (!out) throw UsageError("export needs -o OUT.csv|OUT.kmz|OUT.gpkg|OUT.geojson|OUT.shp");
  if (!IsContactExportPath(*out))
    throw UsageError("the output must end in .csv, .kmz, .gpkg, .geojson or .shp: " + *out);
  const auto survey = ReadSurvey(args.Text(1, "SURVEY.gpkg"));
  const std::vector<Contact> contacts = survey->Contacts(true);
  std::string error;
  if (!ExportContacts(contacts, *out, error)) throw InputError(error);
  std::printf("%s: %zu contact%s\n", out->c_str(), contacts.size(), contacts.size() == 1 ? "" : "s");
  return 0;
}

bool EndsWithPdf(const std::string& path) {
  std::string ending = fs::path(path).extension().string();
  // The extension is lower-cased first, so "REPORT.PDF" is accepted and a path with no extension
  // is rejected.
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".pdf";
}

int ReportCommand(const CArguments& args) {
  args.ExpectPositionals(2, kUsage);
  const auto out = args.Value("-o");
  if (!out) throw UsageError("report needs -o REPORT.pdf");
  if (!EndsWithPdf(*out)) throw UsageError("the output file must end in .pdf: " + *out);
  const std::string surveyPath = args.Text(1, "SURVEY.gpkg");
  const auto survey = ReadSurvey(surveyPath);
  ContactReport report;
  report.surveyName = fs::path(surveyPath).stem().string();
  for (const SurveyEntry& e : survey->Entries()) report.recordings.push_back(e.storedPath);
  for (SurveyTrack& t : survey->MapTracks()) report.tracks.push_back(std::move(t.track));
  report.contacts = survey->Contacts(true);

  // The GUI session is started before the PDF is written and is kept until the command returns.
  const auto gui = StartGui("contacts");
  report.date = QDate::currentDate().toString(Qt::ISODate).toStdString();
  std::string error;
  if (!WriteContactReportPdf(report, *out, "qztool", error)) throw InputError(error);
  // The page count is one more than the number of contacts, and the plural "s" depends only on
  // whether there are any contacts: zero contacts prints "1 page", one contact prints "2 pages".
  std::printf("%s: %zu page%s\n", out->c_str(), report.contacts.size() + 1,
              report.contacts.empty() ? "" : "s");
  return 0;
}

}  // namespace

int RunContacts(const std::vector<std::string>& raw) {
  // All four actions share one option set, so an option that an action never reads is still
  // accepted.
  const CArguments args(
      raw, {"--name", "--class", "--confidence", "--notes", "--box", "--frequency", "--colormap", "-o"},
      {"--json"});
  // Positional 0 is the action; a missing action raises a UsageError that names the four actions.
  const std::string& action = args.Text(0, "action (add, list, export or report)");
  if (action == "add") return AddContact(args);
  if (action == "list") return ListContacts(args);
  if (action == "export") return ExportCommand(args);
  if (action == "report") return ReportCommand(args);
  throw UsageError("unknown action \"" + action + "\"; usage: " + kUsage);
}
