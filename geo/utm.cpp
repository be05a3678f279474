/*
 * Projects geodetic positions in radians to transverse Mercator and UTM grid coordinates.
 * MakeState builds a TransverseMercatorState from checked parameters; it holds the ellipsoid's
 * derived constants and the meridional-arc coefficients. ConvertGeodeticToTransverseMercator
 * computes the latitude terms once, then evaluates power series in the longitude offset from the
 * central meridian. ConvertGeodeticToUTM picks the zone and hemisphere, builds that zone's
 * projection and checks the grid values that come out. Errors are bit flags OR-ed together, so one
 * call can report several at once.
 */
#include "geo/utm.h"

#include <cmath>

#include "base/units.h"

namespace {

// All limits are in radians.
constexpr double kMaxTmLatitude = 1.570621793869697;        // 89.99 degrees
constexpr double kWarnLongitudeSpan = 0.15707963267948966;  // 9 degrees
constexpr double kMinUtmLatitude = -1.4049900478554351;     // 80.5 degrees south
constexpr double kMaxUtmLatitude = 1.4748032179352084;      // 84.5 degrees north

// Distance along the meridian from the equator to latitude phi, metres.
double MeridionalArc(const TransverseMercatorState& s, double phi) {
  // The coefficients ap to ep come from SetArcCoefficients; the result is in the units of the
  // semi-major axis.
  return s.ap * phi - s.bp * std::sin(2 * phi) + s.cp * std::sin(4 * phi) - s.dp * std::sin(6 * phi) +
         s.ep * std::sin(8 * phi);
}

// Returns the OR of every failed check, or 0 when all pass: f = 1/298.257 passes with an inverse
// of 298.257, while f = 0 gives an infinite inverse and sets the flattening flag.
int ParameterErrors(double a, double f, double originLatitude, double centralMeridian, double scaleFactor) {
  int error = 0;
  // Written as "not inside" so that a NaN fails every check.
  if (!(a > 0)) error |= TmSemiMajorAxisError;
  const double inverseFlattening = 1 / f;
  if (!(inverseFlattening >= 250 && inverseFlattening <= 350)) error |= TmInverseFlatteningError;
  if (!(originLatitude >= -kPi / 2 && originLatitude <= kPi / 2)) error |= TmOriginLatitudeError;
  // The accepted range runs to 2pi; MakeState then folds a meridian above pi into -pi..pi.
  if (!(centralMeridian >= -kPi && centralMeridian <= 2 * kPi)) error |= TmCentralMeridianError;
  if (!(scaleFactor >= 0.3 && scaleFactor <= 3.0)) error |= TmScaleFactorError;
  return error;
}

void SetArcCoefficients(TransverseMercatorState& s) {
  const double b = s.a * (1 - s.f);
  // n is (a - b) / (a + b), and every arc coefficient below is a series in n cut off after n^5.
  const double n = (s.a - b) / (s.a + b);
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n;
  s.ap = s.a * (1 - n + 5.0 / 4.0 * (n2 - n3) + 81.0 / 64.0 * (n4 - n5));
  s.bp = 3 * s.a / 2 * (n - n2 + 7.0 / 8.0 * (n3 - n4) + 55.0 / 64.0 * n5);
  s.cp = 15 * s.a / 16 * (n2 - n3 + 3.0 / 4.0 * (n4 - n5));
  s.dp = 35 * s.a / 48 * (n3 - n4 + 11.0 / 16.0 * n5);
  s.ep = 315 * s.a / 512 * (n4 - n5);
}

// Whether the longitude lies within 90 degrees of the central meridian, also after taking both
// into 0..2pi (so a meridian near 180 degrees accepts longitudes on either side of it).
bool LongitudeInRange(double lon, double lon0) {
  if (std::isnan(lon)) return false;
  // The second test catches points across ±180 degrees from the meridian. With lon0 = 3.0 and lon
  // = -3.0 the first test fails, but lon wraps to about 3.28, which lies 0.28 from 3.0.
  if (lon >= lon0 - kPi / 2 && lon <= lon0 + kPi / 2) return true;
  const double lonWrapped = lon < 0 ? lon + 2 * kPi : lon;
  const double lon0Wrapped = lon0 < 0 ? lon0 + 2 * kPi : lon0;
  return lonWrapped >= lon0Wrapped - kPi / 2 && lonWrapped <= lon0Wrapped + kPi / 2;
}

// The power-series terms of one latitude, shared by northing and easting.
struct SeriesTerms {
  double s, c, c3, c5, c7, t2, t4, t6, eta, eta2, eta3, eta4, nk;  // nk = N * k0
};

SeriesTerms TermsAt(const TransverseMercatorState& st, double phi) {
  SeriesTerms r;
  r.s = std::sin(phi);
  r.c = std::cos(phi);
  const double t = std::tan(phi);
  const double c2 = r.c * r.c;
  r.c3 = c2 * r.c;
  r.c5 = r.c3 * c2;
  r.c7 = r.c5 * c2;
  r.t2 = t * t;
  r.t4 = r.t2 * r.t2;
  r.t6 = r.t4 * r.t2;
  // eta holds e'^2 cos^2 phi, and eta2 to eta4 are its powers, used in the higher series terms.
  r.eta = st.ePrime2 * c2;
  r.eta2 = r.eta * r.eta;
  r.eta3 = r.eta2 * r.eta;
  r.eta4 = r.eta3 * r.eta;
  // nk is the prime-vertical radius of curvature at phi, times the scale factor.
  r.nk = st.a / std::sqrt(1 - st.e2 * r.s * r.s) * st.scaleFactor;
  return r;
}

double Northing(const TransverseMercatorState& st, const SeriesTerms& x, double phi, double dl) {
  // t1 is the scaled meridional arc from the origin latitude; for UTM the origin is the equator,
  // whose arc is 0.
  const double t1 = (MeridionalArc(st, phi) - MeridionalArc(st, st.originLatitude)) * st.scaleFactor;
  const double t2 = x.nk * x.s * x.c / 2;
  const double t3 = x.nk * x.s * x.c3 * (5 - x.t2 + 9 * x.eta + 4 * x.eta2) / 24;
  const double t4 = x.nk * x.s * x.c5 *
                    (61 - 58 * x.t2 + x.t4 + 270 * x.eta - 330 * x.t2 * x.eta + 445 * x.eta2 + 324 * x.eta3 -
                     680 * x.t2 * x.eta2 + 88 * x.eta4 - 600 * x.t2 * x.eta3 - 192 * x.t2 * x.eta4) /
                    720;
  const double t5 = x.nk * x.s * x.c7 * (1385 - 3111 * x.t2 + 543 * x.t4 - x.t6) / 40320;
  const double dl2 = dl * dl;
  // Only even powers of dl enter, so positions mirrored about the central meridian get the same
  // northing.
  return st.falseNorthing + t1 + dl2 * t2 + std::pow(dl, 4) * t3 + std::pow(dl, 6) * t4 +
         std::pow(dl, 8) * t5;
}

double Easting(const TransverseMercatorState& st, const SeriesTerms& x, double dl) {
  const double t6 = x.nk * x.c;
  const double t7 = x.nk * x.c3 * (1 - x.t2 + x.eta) / 6;
  const double t8 = x.nk * x.c5 *
                    (5 - 18 * x.t2 + x.t4 + 14 * x.eta - 58 * x.t2 * x.eta + 13 * x.eta2 + 4 * x.eta3 -
                     64 * x.t2 * x.eta2 - 24 * x.t2 * x.eta3) /
                    120;
  const double t9 = x.nk * x.c7 * (61 - 479 * x.t2 + 179 * x.t4 - x.t6) / 5040;
  // Only odd powers of dl enter, so a point on the central meridian (dl = 0) lands exactly on the
  // false easting.
  return st.falseEasting + dl * t6 + std::pow(dl, 3) * t7 + std::pow(dl, 5) * t8 + std::pow(dl, 7) * t9;
}

// Zone of a longitude in 0..2pi, before the Norway and Svalbard exceptions.
int PlainZone(double lon) {
  const double degrees = lon * 180 / kPi;
  // Longitudes below pi count up from zone 31, and those from pi to 2pi (western longitudes
  // already wrapped) count up from zone 1. For example, 3 degrees east gives int(31.5) = 31, and
  // 357 degrees (3 degrees west) gives int(59.5 - 29) = 30.
  int zone = lon < kPi ? static_cast<int>(31 + degrees / 6) : static_cast<int>(degrees / 6 - 29);
  return zone > 60 ? 1 : zone;
}

// The widened zones of south-west Norway and Svalbard, on whole degrees truncated toward zero.
int ZoneWithExceptions(int zone, int latDegrees, int lonDegrees) {
  // The degrees are truncated, so the Norway rules cover 56 up to just under 64 degrees north, and
  // the Svalbard rules start at 72 degrees north. Their longitude ranges do not overlap, so the
  // order of the tests does not matter.
  if (latDegrees > 55 && latDegrees < 64 && lonDegrees >= 0 && lonDegrees <= 2) zone = 31;
  if (latDegrees > 55 && latDegrees < 64 && lonDegrees >= 3 && lonDegrees <= 11) zone = 32;
  if (latDegrees > 71 && lonDegrees >= 0 && lonDegrees <= 8) zone = 31;
  if (latDegrees > 71 && lonDegrees >= 9 && lonDegrees <= 20) zone = 33;
  if (latDegrees > 71 && lonDegrees >= 21 && lonDegrees <= 32) zone = 35;
  if (latDegrees > 71 && lonDegrees >= 33 && lonDegrees <= 41) zone = 37;
  return zone;
}

}  // namespace

namespace {

// Builds a projection from checked parameters.
TransverseMercatorState MakeState(double a, double f, double originLatitude, double centralMeridian,
                                  double falseEasting, double falseNorthing, double scaleFactor) {
  TransverseMercatorState s;
  s.a = a;
  s.f = f;
  s.originLatitude = originLatitude;
  s.falseEasting = falseEasting;
  s.falseNorthing = falseNorthing;
  s.scaleFactor = scaleFactor;
  // A meridian in pi..2pi is stored as its -pi..pi equivalent, the range the longitude checks
  // compare against.
  s.centralMeridian = centralMeridian > kPi ? centralMeridian - 2 * kPi : centralMeridian;
  // e2 is the first eccentricity squared, and ePrime2 the second: e2 / (1 - e2).
  s.e2 = 2 * f - f * f;
  s.ePrime2 = 1 / (1 - s.e2) - 1;
  SetArcCoefficients(s);
  return s;
}

// Zone 31 centres on 3 degrees east (6*31 - 183). Zone 1 gives 183 degrees, which MakeState folds
// to -177.
double ZoneCentralMeridian(int zone) { return (zone >= 31 ? 6 * zone - 183 : 6 * zone + 177) * kPi / 180; }

}  // namespace

int SetTransverseMercatorParameters(TransverseMercatorState& projection, double a, double f,
                                    double originLatitude, double centralMeridian, double falseEasting,
                                    double falseNorthing, double scaleFactor) {
  const int error = ParameterErrors(a, f, originLatitude, centralMeridian, scaleFactor);
  if (error != 0) return error;
  projection = MakeState(a, f, originLatitude, centralMeridian, falseEasting, falseNorthing, scaleFactor);
  return 0;
}

TransverseMercatorState UtmZoneProjection(int zone, char hemisphere) {
  // The false northing of 10000000 m in the south keeps southern northings positive; the scale on
  // the central meridian is 0.9996.
  return MakeState(kWgs84SemiMajorAxis, 1 / kWgs84InverseFlattening, 0, ZoneCentralMeridian(zone), 500000,
                   hemisphere == 'S' ? 10000000 : 0, 0.9996);
}

int ConvertGeodeticToTransverseMercator(const TransverseMercatorState& tm, double latitude, double longitude,
                                        double& easting, double& northing) {
  int error = 0;
  if (!(latitude >= -kMaxTmLatitude && latitude <= kMaxTmLatitude)) error |= TmLatitudeError;
  // Longitudes above pi are brought into -pi..pi before they are compared with the central
  // meridian.
  if (longitude > kPi) longitude -= 2 * kPi;
  if (!LongitudeInRange(longitude, tm.centralMeridian)) error |= TmLongitudeError;
  if (error != 0) return error;

  double dl = longitude - tm.centralMeridian;
  // The warning is decided before dl is wrapped, and it is the return value even when the
  // projection succeeds, so a nonzero result need not mean failure.
  const int warning = std::fabs(dl) > kWarnLongitudeSpan ? TmLongitudeWarning : 0;
  if (dl > kPi) dl -= 2 * kPi;
  if (dl < -kPi) dl += 2 * kPi;
  // Snapping a tiny offset to exactly 0 puts a point on the meridian exactly on the false easting.
  if (std::fabs(dl) < 2e-10) dl = 0;

  const SeriesTerms terms = TermsAt(tm, latitude);
  northing = Northing(tm, terms, latitude, dl);
  easting = Easting(tm, terms, dl);
  return warning;
}

int ConvertGeodeticToUTM(double latitude, double longitude, int& zone, char& hemisphere, double& easting,
                         double& northing) {
  int error = 0;
  // NaN (a corrupt navigation record) fails both range checks.
  if (!(latitude >= kMinUtmLatitude && latitude <= kMaxUtmLatitude)) error |= UtmLatitudeError;
  if (!(longitude >= -kPi && longitude <= 2 * kPi)) error |= UtmLongitudeError;
  if (error != 0) return error;

  if (latitude > -1e-9 && latitude < 0) latitude = 0;  // a hair south of the equator is the equator
  // Negative longitudes move into pi..2pi with a 1e-10 nudge, so that PlainZone and the truncated
  // degrees see one range: -3 degrees becomes about 357.
  if (longitude < 0) longitude += 2 * kPi + 1e-10;

  // Both are truncated toward zero, so southern latitudes give negative degrees, and these match
  // none of the exception rules.
  const int latDegrees = static_cast<int>(latitude * 180 / kPi);
  const int lonDegrees = static_cast<int>(longitude * 180 / kPi);
  // The zone's parameters are always valid, and the checks above keep the position within reach of
  // the projection.
  zone = ZoneWithExceptions(PlainZone(longitude), latDegrees, lonDegrees);
  hemisphere = latitude < 0 ? 'S' : 'N';
  // The zone's parameters are always valid, and the checks above keep the position within its reach.
  ConvertGeodeticToTransverseMercator(UtmZoneProjection(zone, hemisphere), latitude, longitude, easting,
                                      northing);

  // Easting and northing are already written when these flags are set, so a caller still receives
  // the projected values together with the error.
  if (easting < 100000 || easting > 900000) error |= UtmEastingError;
  if (northing < 0 || northing > 10000000) error |= UtmNorthingError;
  return error;
}
