// info, lines, row, position, measure, height: looking inside a recording through the viewer's own code.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/string_printf.h"
#include "geo/coordinate_format.h"
#include "geo/measure_label.h"
#include "render/display_formats.h"
#include "scan/bottom_track.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "tools/commands.h"
#include "tools/display_options.h"
#include "tools/recording.h"
#include "tools/text_output.h"

namespace {

// The valued option set for commands taking only --frequency; RunRow extends it with the display
// options.
const std::set<std::string> kFrequency = {"--frequency"};

// The minimums start at the type's largest value and the maximums at 0, so the first line measured
// sets both.
struct Ranges {
  int minPort = INT_MAX, maxPort = 0, minStarboard = INT_MAX, maxStarboard = 0;
  float minSpacing = FLT_MAX, maxSpacing = 0;
};

Ranges MeasureRanges(const CScanSet& set) {
  Ranges r;
  for (int i = 0; i < set.LineCount(); ++i) {
    const CScanLine* line = set.Line(i);
    r.minPort = std::min(r.minPort, line->m_port.count);
    r.maxPort = std::max(r.maxPort, line->m_port.count);
    r.minStarboard = std::min(r.minStarboard, line->m_starboard.count);
    r.maxStarboard = std::max(r.maxStarboard, line->m_starboard.count);
    // A line without finite geometry still counts toward the port and starboard sample counts, but
    // not toward the spacing.
    if (!HasFiniteGeometry(*line)) continue;  // counted apart, in the set's summary
    r.minSpacing = std::min(r.minSpacing, line->m_sampleSpacing);
    r.maxSpacing = std::max(r.maxSpacing, line->m_sampleSpacing);
  }
  // For example, if every line lacks finite geometry, minSpacing stays at FLT_MAX above maxSpacing
  // 0, and both become 0.
  if (r.minSpacing > r.maxSpacing) r.minSpacing = r.maxSpacing = 0;  // no line had a finite spacing
  return r;
}

// A damaged file's non-finite position is no position: the summary shows none rather than "inf".
bool HasPosition(const GeoPosition& p) { return std::isfinite(p.latitude) && std::isfinite(p.longitude); }

// Formats latitude and longitude in the current coordinate format, joins them with two spaces, and
// converts the result from Windows-1252 to UTF-8.
std::string PositionText(const GeoPosition& p) {
  if (!HasPosition(p)) return "unknown";
  return Windows1252ToUtf8(FormatLatitude(p, g_displayFormats.coordinates) + "  " +
                           FormatLongitude(p, g_displayFormats.coordinates));
}

std::string JsonPosition(const GeoPosition& p) {
  if (!HasPosition(p)) return "null";
  return "{\"lat\":" + JsonNumber(p.latitude) + ",\"lon\":" + JsonNumber(p.longitude) + "}";
}

// Prints one JSON object on a single line, with frequency null when no frequency was chosen. It
// reads the first and last line, so the set must hold at least one line.
void PrintInfoJson(const LoadedRecording& rec, const Ranges& r) {
  const CScanSet& set = *rec.set;
  std::printf(
      "{\"file\":%s,\"kind\":\"%s\",\"frequency\":%s,\"bothFrequencies\":%s,\"lines\":%d,\"maxSampleCount\":%"
      "d,"
      "\"maxSwathWidth\":%s,\"trackLength\":%s,\"firstPosition\":%s,\"lastPosition\":%s,"
      "\"portCount\":{\"min\":%d,\"max\":%d},\"starboardCount\":{\"min\":%d,\"max\":%d},"
      "\"spacing\":{\"min\":%s,\"max\":%s},\"linesWithoutGeometry\":%d}\n",
      JsonString(rec.path).c_str(), rec.kind.c_str(),
      rec.frequency.empty() ? "null" : JsonString(rec.frequency).c_str(),
      rec.bothFrequencies ? "true" : "false", set.LineCount(), set.m_maxSampleCount,
      JsonNumber(set.m_maxSwathWidth).c_str(), JsonNumber(set.m_trackLength).c_str(),
      JsonPosition(set.Line(0)->m_nav.Position()).c_str(),
      JsonPosition(set.Line(set.LineCount() - 1)->m_nav.Position()).c_str(), r.minPort, r.maxPort,
      r.minStarboard, r.maxStarboard, JsonNumber(r.minSpacing).c_str(), JsonNumber(r.maxSpacing).c_str(),
      set.m_linesWithoutGeometry);
}

void PrintInfoText(const LoadedRecording& rec, const Ranges& r) {
  const CScanSet& set = *rec.set;
  std::printf("file:              %s\n", rec.path.c_str());
  // Any kind other than the three named ones is labelled a native scan file.
  const char* kind = rec.kind == "xtf"        ? "XTF"
                     : rec.kind == "jsf"      ? "EdgeTech JSF"
                     : rec.kind == "lowrance" ? "Lowrance sonar log"
                                              : "native scan file";
  std::printf("kind:              %s%s\n", kind,
              rec.frequency.empty() ? "" : (", " + rec.frequency + " frequency of two").c_str());
  std::printf("lines:             %d\n", set.LineCount());
  std::printf("max sample count:  %d\n", set.m_maxSampleCount);
  std::printf("max swath width:   %s\n",
              Windows1252ToUtf8(FormatLength(set.m_maxSwathWidth, g_displayFormats.length)).c_str());
  std::printf("track length:      %s\n",
              Windows1252ToUtf8(FormatLength(set.m_trackLength, g_displayFormats.length)).c_str());
  std::printf("first position:    %s\n", PositionText(set.Line(0)->m_nav.Position()).c_str());
  std::printf("last position:     %s\n",
              PositionText(set.Line(set.LineCount() - 1)->m_nav.Position()).c_str());
  std::printf("port samples:      %d to %d\n", r.minPort, r.maxPort);
  std::printf("starboard samples: %d to %d\n", r.minStarboard, r.maxStarboard);
  std::printf("sample spacing:    %s to %s m\n", JsonNumber(r.minSpacing).c_str(),
              JsonNumber(r.maxSpacing).c_str());
  // This line appears only when some lines were left out of the spacing range.
  if (set.m_linesWithoutGeometry > 0)
    std::printf("left out above:    %s with an infinite or undefined spacing or position\n",
                CountText(set.m_linesWithoutGeometry, "line", "lines").c_str());
}

// The channel's sample count with its gain; floor is printed as an integer, and slope and level
// through JsonNumber.
std::string JsonGain(int count, const ChannelGain& g) {
  return "{\"count\":" + std::to_string(count) + ",\"floor\":" + std::to_string(g.floor) +
         ",\"slope\":" + JsonNumber(g.slope) + ",\"level\":" + JsonNumber(g.level) + "}";
}

// Each global format changes only when its option is given. --coords must match one of the four
// names exactly, and the length format follows through ApplyLengthFormat.
void ApplyFormats(const CArguments& args) {
  if (auto coords = args.Value("--coords")) {
    static const std::pair<const char*, CoordinateFormat> kNames[] = {
        {"dms", COORD_DMS}, {"ddm", COORD_DDM}, {"dd", COORD_DD}, {"utm", COORD_UTM}};
    auto it = std::find_if(std::begin(kNames), std::end(kNames), [&](auto& n) { return *coords == n.first; });
    if (it == std::end(kNames)) throw UsageError("--coords must be dms, ddm, dd or utm");
    g_displayFormats.coordinates = it->second;
  }
  ApplyLengthFormat(args);
}

}  // namespace

int RunInfo(const std::vector<std::string>& argv) {
  CArguments args(argv, kFrequency, {"--json"});
  args.ExpectPositionals(1, "qztool info FILE [--json] [--frequency low|high]");
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const Ranges ranges = MeasureRanges(*rec.set);
  // --json chooses the single-line JSON summary; without it the aligned text form is printed.
  args.Has("--json") ? PrintInfoJson(rec, ranges) : PrintInfoText(rec, ranges);
  return 0;
}

namespace {

// "altitude" is the tracked height above the sea floor (null when unknown), with where it came from and
// the sensor's own altitude (null when the recording holds none).
std::string JsonBottom(const BottomPick& pick, float sensorAltitude) {
  // Indexed by pick.source, so the names must stay in the order none, detected, sensor.
  static const char* const kSources[] = {"none", "detected", "sensor"};
  // A value of zero or below is printed as null, standing for unknown.
  const auto metres = [](float value) { return value > 0.0f ? JsonNumber(value) : std::string("null"); };
  return "\"altitude\":" + metres(pick.Altitude()) + ",\"altitudeSource\":\"" + kSources[pick.source] +
         "\",\"bottomPort\":" + metres(pick.port) + ",\"bottomStarboard\":" + metres(pick.starboard) +
         ",\"sensorAltitude\":" + metres(sensorAltitude);
}

}  // namespace

// Prints one JSON object per line for every index from first to last inclusive, with navigation,
// spacing, both channels' gains and the bottom pick.
int RunLines(const std::vector<std::string>& argv) {
  CArguments args(argv, {"--frequency", "--first", "--last"}, {});
  args.ExpectPositionals(1, "qztool lines FILE [--first A] [--last B] [--frequency low|high]");
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const auto [first, last] = ParseLineRange(rec, args);
  // The whole set is tracked: each pick is smoothed over its neighbours, also beyond the range shown.
  const std::vector<BottomPick> bottom = TrackBottom(*rec.set);
  CheckUnchanged(rec);
  for (int i = first; i <= last; ++i) {
    const CScanLine& l = *rec.set->Line(i);
    std::printf(
        "{\"index\":%d,\"lat\":%s,\"lon\":%s,\"speed\":%s,\"heading\":%s,\"spacing\":%s,\"port\":%s,"
        "\"starboard\":%s,%s}\n",
        i, JsonNumber(l.m_nav.latitude).c_str(), JsonNumber(l.m_nav.longitude).c_str(),
        JsonNumber(l.m_nav.speed).c_str(), JsonNumber(l.m_nav.heading).c_str(),
        JsonNumber(l.m_sampleSpacing).c_str(), JsonGain(l.m_port.count, l.m_portGain).c_str(),
        JsonGain(l.m_starboard.count, l.m_starboardGain).c_str(),
        JsonBottom(bottom[static_cast<size_t>(i)], l.m_sensorAltitude).c_str());
  }
  return 0;
}

// Renders one line through the display settings into RowWidth bytes and prints them as decimal
// values separated by single spaces.
int RunRow(const std::vector<std::string>& argv) {
  CArguments args(argv, WithDisplayOptions(kFrequency), WithDisplayFlags({}));
  args.ExpectPositionals(2,
                         "qztool row FILE LINE [--frequency low|high] [--brightness B] [--contrast C] "
                         "[--gamma G] [--normalise] [--hide-water-column]");
  const int index = args.Int(1, "LINE");
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const CScanLine& line = LineAt(rec, index);
  const ScanSamples samples = SamplesAt(rec, index);
  std::vector<uint8_t> row(static_cast<size_t>(RowWidth(line)));
  // The rendering is prepared, used for this single row and released at the end of the statement.
  // Unlike RunRender, display values are checked here, after the load.
  PrepareDisplay(*rec.set, args)->RenderRow(line, index, samples, row.data());
  std::string text;
  for (size_t c = 0; c < row.size(); ++c) {
    if (c) text += ' ';
    text += std::to_string(row[c]);
  }
  std::printf("%s\n", text.c_str());
  return 0;
}

// Formats are applied before the load, so a bad --coords or --length fails before the file is
// read.
int RunPosition(const std::vector<std::string>& argv) {
  CArguments args(argv, {"--frequency", "--coords", "--length"}, {});
  args.ExpectPositionals(3, "qztool position FILE LINE COLUMN [--coords dms|ddm|dd|utm] [--length m|ft]");
  const int index = args.Int(1, "LINE");
  const int column = args.Int(2, "COLUMN");
  ApplyFormats(args);
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  // Prints "unknown" when the sample's computed position is not finite.
  std::printf("%s\n", PositionText(SamplePosition(LineAt(rec, index), column)).c_str());
  return 0;
}

// The two points may lie on different lines; LineAt checks each line index on its own before the
// label is formatted in the chosen length unit.
int RunMeasure(const std::vector<std::string>& argv) {
  CArguments args(argv, {"--frequency", "--length"}, {});
  args.ExpectPositionals(5, "qztool measure FILE LINE1 COLUMN1 LINE2 COLUMN2 [--length m|ft]");
  const int line1 = args.Int(1, "LINE1"), column1 = args.Int(2, "COLUMN1");
  const int line2 = args.Int(3, "LINE2"), column2 = args.Int(4, "COLUMN2");
  ApplyFormats(args);
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const GeoPosition a = SamplePosition(LineAt(rec, line1), column1);
  const GeoPosition b = SamplePosition(LineAt(rec, line2), column2);
  std::printf("%s\n", Windows1252ToUtf8(FormatMeasureLabel(a, b, g_displayFormats.length)).c_str());
  return 0;
}

// Takes only the length format, since the label holds distances and no coordinates.
int RunHeight(const std::vector<std::string>& argv) {
  CArguments args(argv, {"--frequency", "--length"}, {});
  args.ExpectPositionals(
      5, "qztool height FILE LINE BOTTOM_COLUMN SHADOW_START_COLUMN SHADOW_END_COLUMN [--length m|ft]");
  const int index = args.Int(1, "LINE");
  const int bottom = args.Int(2, "BOTTOM_COLUMN");
  const int start = args.Int(3, "SHADOW_START_COLUMN");
  const int end = args.Int(4, "SHADOW_END_COLUMN");
  ApplyLengthFormat(args);
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  // The label of the height measurement's last step with the pointer at the shadow's end on LINE.
  const ShadowDistances distances = MeasureShadow(LineAt(rec, index), bottom, start, end);
  std::printf("%s\n", Windows1252ToUtf8(FormatShadowEndLabel(distances, g_displayFormats.length)).c_str());
  return 0;
}
