#include "mosaic/kml_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "base/units.h"
#include "geo/utm.h"

std::string EscapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// A relative URL for a file name: everything but unreserved characters and '/' percent-encoded.
std::string EncodeHref(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

// The north-up box (degrees) around the quad's corners. GDAL and QGIS place a ground overlay by its
// LatLonBox alone, Google Earth by the exact quad. A quad across 180 degrees gets a box whose west edge
// lies east of its east edge, as KML draws boxes across the antimeridian.
struct GeoBox {
  double north, south, east, west;
};
GeoBox BoxAround(const double (&longitudes)[4], const double (&latitudes)[4]) {
  const auto [lowLon, highLon] = std::minmax_element(std::begin(longitudes), std::end(longitudes));
  const auto [lowLat, highLat] = std::minmax_element(std::begin(latitudes), std::end(latitudes));
  GeoBox box{*highLat, *lowLat, *highLon, *lowLon};
  if (*highLon - *lowLon > 180) {  // the corners straddle 180 degrees, not the whole globe
    box.west = 180;
    box.east = -180;
    for (double lon : longitudes) {
      if (lon >= 0) box.west = std::min(box.west, lon);
      if (lon < 0) box.east = std::max(box.east, lon);
    }
  }
  return box;
}

}  // namespace

bool GridToGeodetic(const MosaicGrid& grid, double easting, double northing, double& latitude,
                    double& longitude) {
  const TransverseMercatorState tm = UtmZoneProjection(grid.zone, grid.hemisphere);
  // Newton's method on the forward projection, from a spherical first guess; a few steps reach
  // well below a millimetre.
  double lat = (northing - tm.falseNorthing) / kEarthRadiusSphere;
  double lon = tm.centralMeridian + (easting - tm.falseEasting) / (kEarthRadiusSphere * std::cos(lat));
  constexpr double kDelta = 1e-7;
  for (int iteration = 0; iteration < 20; ++iteration) {
    double e = 0, n = 0, eLat = 0, nLat = 0, eLon = 0, nLon = 0;
    const int bad = TmLatitudeError | TmLongitudeError;
    if ((ConvertGeodeticToTransverseMercator(tm, lat, lon, e, n) & bad) ||
        (ConvertGeodeticToTransverseMercator(tm, lat + kDelta, lon, eLat, nLat) & bad) ||
        (ConvertGeodeticToTransverseMercator(tm, lat, lon + kDelta, eLon, nLon) & bad))
      return false;
    const double a = (eLat - e) / kDelta, b = (eLon - e) / kDelta;  // d(easting)/d(lat), d(easting)/d(lon)
    const double c = (nLat - n) / kDelta, d = (nLon - n) / kDelta;
    const double det = a * d - b * c;
    if (!(std::abs(det) > 0)) return false;
    const double de = easting - e, dn = northing - n;
    const double dLat = (d * de - b * dn) / det, dLon = (a * dn - c * de) / det;
    lat += dLat;
    lon += dLon;
    if (std::abs(dLat) < 1e-12 && std::abs(dLon) < 1e-12) break;
  }
  if (lon > kPi) lon -= 2 * kPi;
  if (lon < -kPi) lon += 2 * kPi;
  latitude = lat;
  longitude = lon;
  return std::isfinite(lat) && std::isfinite(lon);
}

namespace {

// The positions (degrees) of the grid's corners, counter-clockwise from the lower left as Google Earth
// takes them; false when one lies outside the projection's reach.
bool GridCorners(const MosaicGrid& grid, double (&longitudes)[4], double (&latitudes)[4]) {
  const double east = grid.west + grid.width * grid.resolution;
  const double south = grid.north - grid.height * grid.resolution;
  const double corners[4][2] = {
      {grid.west, south}, {east, south}, {east, grid.north}, {grid.west, grid.north}};
  for (int k = 0; k < 4; ++k) {
    double lat = 0, lon = 0;
    if (!GridToGeodetic(grid, corners[k][0], corners[k][1], lat, lon)) return false;
    longitudes[k] = lon * 180 / kPi;
    latitudes[k] = lat * 180 / kPi;
  }
  return true;
}

}  // namespace

bool CrossesAntimeridian(const MosaicGrid& grid) {
  double longitudes[4], latitudes[4];
  if (!GridCorners(grid, longitudes, latitudes)) return false;
  const auto [low, high] = std::minmax_element(std::begin(longitudes), std::end(longitudes));
  return *high - *low > 180;
}

std::string WriteMosaicKml(const MosaicGrid& grid, const std::string& name, const std::string& imageHref,
                           COutputFile& file) {
  double longitudes[4], latitudes[4];
  if (!GridCorners(grid, longitudes, latitudes)) return "the mosaic's corners lie outside its UTM zone";
  std::string coordinates;
  for (int k = 0; k < 4; ++k) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.9f,%.9f", coordinates.empty() ? "" : " ", longitudes[k],
                  latitudes[k]);
    coordinates += buffer;
  }
  const GeoBox box = BoxAround(longitudes, latitudes);
  char boxText[256];
  std::snprintf(boxText, sizeof boxText,
                "<LatLonBox><north>%.9f</north><south>%.9f</south><east>%.9f</east><west>%.9f</west>"
                "<rotation>0</rotation></LatLonBox>",
                box.north, box.south, box.east, box.west);
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
      << "  <GroundOverlay>\n"
      << "    <name>" << EscapeXml(name) << "</name>\n"
      << "    <Icon><href>" << EscapeXml(EncodeHref(imageHref)) << "</href></Icon>\n"
      << "    " << boxText << "\n"
      << "    <gx:LatLonQuad><coordinates>" << coordinates << "</coordinates></gx:LatLonQuad>\n"
      << "  </GroundOverlay>\n"
      << "</kml>\n";
  file.Write(out.str());
  return file.Error();
}
