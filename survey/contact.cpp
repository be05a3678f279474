/*
 * Fills a Contact record from a point picked on a scan line, optionally with a box around it, and
 * supplies the automatic name, current time and user name that go with it. PlaceContact checks
 * every line and column before touching the contact, returning an error message on failure. It
 * then derives side, ranges, altitude, heading, speed, ping time, geographic and UTM position and
 * the box's size, writing NAN or an empty string for whatever is unknown.
 */
#include "survey/contact.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/units.h"
#include "geo/utm.h"
#include "mosaic/ground_range.h"
#include "scan/line_geometry.h"
#include "scan/ping_time.h"

namespace {

// The sonar's height above the floor on one side of a line: the side's own pick first, as the mosaic
// and the coverage do; 0 when unknown.
float SideAltitude(std::span<const BottomPick> bottom, int line, bool port) {
  if (line < 0 || static_cast<size_t>(line) >= bottom.size()) return 0.0f;
  const BottomPick& pick = bottom[static_cast<size_t>(line)];
  const float own = port ? pick.port : pick.starboard;
  return own > 0.0f ? own : pick.Altitude();
}

// Metres across the floor from the track to row column `column` (port negative): the ground range
// where the altitude is known, the slant range otherwise.
double AcrossTrack(const CScanLine& line, std::span<const BottomPick> bottom, int index, int column) {
  const int centre = RowColumnOfStarboardSample(line, 0);
  const bool port = column < centre;
  const double slant = AcrossTrackDistance(line, column, centre);
  const float altitude = SideAltitude(bottom, index, port);
  const double across = altitude > 0.0f ? GroundRange(slant, altitude) : slant;
  return port ? -across : across;
}

}  // namespace

std::string AutomaticContactName(int64_t number) {
  char text[32];
  // %04lld zero-pads without truncating: 7 gives C0007, 12345 gives C12345.
  std::snprintf(text, sizeof text, "C%04lld", static_cast<long long>(number));
  return text;
}

bool PlaceContact(const CScanSet& set, std::span<const BottomPick> bottom, int index, int column,
                  const ContactBox* box, Contact& c, std::string& error) {
  const auto inside = [&](int l, int col, const char* what) {
    const CScanLine* line = set.Line(l);
    if (!line) {
      error = std::string(what) + " line " + std::to_string(l) +
              " is out of range: the recording has lines 0 to " + std::to_string(set.LineCount() - 1);
      return false;
    }
    if (col < 0 || col >= RowWidth(*line)) {
      error = std::string(what) + " column " + std::to_string(col) + " is out of range: line " +
              std::to_string(l) + " has columns 0 to " + std::to_string(RowWidth(*line) - 1);
      return false;
    }
    return true;
  };
  if (!inside(index, column, "the") || (box && (!inside(box->line1, box->column1, "the box's") ||
                                                !inside(box->line2, box->column2, "the box's"))))
    return false;

  const CScanLine& line = *set.Line(index);
  c.line = index;
  c.column = column;
  const int centre = RowColumnOfStarboardSample(line, 0);
  const bool port = column < centre;
  c.side = port ? "port" : "starboard";
  c.slantRange = AcrossTrackDistance(line, column, centre);
  const float altitude = SideAltitude(bottom, index, port);
  // Without a known altitude the ground range stays NAN, unlike AcrossTrack, which falls back to
  // the slant range.
  c.groundRange = altitude > 0.0f ? GroundRange(c.slantRange, altitude) : NAN;
  // The line's bottom pick comes first, then the altitude recorded with the ping, else NAN; index
  // is already known to be non-negative.
  const float lineAltitude =
      static_cast<size_t>(index) < bottom.size() ? bottom[static_cast<size_t>(index)].Altitude() : 0.0f;
  c.altitude =
      lineAltitude > 0.0f ? lineAltitude : (line.m_sensorAltitude > 0.0f ? line.m_sensorAltitude : NAN);
  c.heading = std::isfinite(line.m_nav.heading) ? line.m_nav.heading * kDegreesPerRadian : NAN;
  c.speed = std::isfinite(line.m_nav.speed) ? line.m_nav.speed : NAN;
  c.pingTime.clear();
  if (const PingTime t = PingTimeFromMilliseconds(line.m_pingTime); t.Known()) {
    // The recording's own clock: no zone is written, as the formats record none.
    const int64_t milliseconds = ((line.m_pingTime % 1000) + 1000) % 1000;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, static_cast<int>(milliseconds));
    c.pingTime = text;
  }

  const GeoPosition p = SamplePosition(line, column);
  c.noPosition = line.m_nav.Position().IsMissing() || !HasFiniteGeometry(line) ||
                 !std::isfinite(p.latitude) || !std::isfinite(p.longitude);
  c.latitude = c.longitude = c.utmEasting = c.utmNorthing = NAN;
  c.utmZone.clear();
  if (!c.noPosition) {
    c.latitude = p.latitude * kDegreesPerRadian;
    // std::remainder wraps the longitude into -pi..pi, so a longitude past 180 degrees is reported
    // as its equivalent.
    c.longitude = std::remainder(p.longitude, 2 * kPi) * kDegreesPerRadian;
    int zone = 0;
    char hemisphere = 'N';
    double easting = 0.0, northing = 0.0;
    // A nonzero result leaves the UTM fields NAN and the zone empty, while latitude and longitude
    // stay set.
    if (ConvertGeodeticToUTM(p.latitude, std::remainder(p.longitude, 2 * kPi), zone, hemisphere, easting,
                             northing) == 0) {
      c.utmZone = std::to_string(zone) + hemisphere;
      c.utmEasting = easting;
      c.utmNorthing = northing;
    }
  }

  c.length = c.width = NAN;
  c.boxLine1 = box ? box->line1 : -1;
  c.boxColumn1 = box ? box->column1 : -1;
  c.boxLine2 = box ? box->line2 : -1;
  c.boxColumn2 = box ? box->column2 : -1;
  if (box) {
    // Along the track: lines times the spacing of lines there; across: ground metres between the
    // box's columns on its first line.
    const double spacing = AlongTrackSpacing(set, (box->line1 + box->line2) / 2);
    if (spacing > 0.0) c.length = std::abs(box->line2 - box->line1) * spacing;
    const CScanLine& first = *set.Line(box->line1);
    // Signed distances make a box spanning the track add both sides: -12 and 8 give 20.
    c.width = std::abs(AcrossTrack(first, bottom, box->line1, box->column2) -
                       AcrossTrack(first, bottom, box->line1, box->column1));
  }
  return true;
}

std::string ContactTimeNow() {
  const time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string ContactUserName() {
  // The effective user's account name comes first, then the USER variable, then an empty string.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}
