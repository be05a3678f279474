#pragma once

// Universal Transverse Mercator on the WGS 84 ellipsoid, built on a general transverse Mercator
// projection. Angles in radians (north and east positive), lengths in metres.
//
// A projection is a value its caller keeps and hands in; no conversion keeps anything between calls,
// so any thread may convert at any time (opening, mosaics and surveys on worker threads).

// Bits returned by the two transverse Mercator operations; 0 is success.
enum TmError : int {
  TmLatitudeError = 0x0001,           // latitude outside +-89.99 degrees
  TmLongitudeError = 0x0002,          // more than 90 degrees from the central meridian
  TmOriginLatitudeError = 0x0010,     // latitude of origin outside -pi/2..pi/2
  TmCentralMeridianError = 0x0020,    // central meridian outside -pi..2pi
  TmSemiMajorAxisError = 0x0040,      // a <= 0
  TmInverseFlatteningError = 0x0080,  // 1/f outside 250..350
  TmScaleFactorError = 0x0100,        // k0 outside 0.3..3.0
  TmLongitudeWarning = 0x0200,        // converted, but more than 9 degrees from the central meridian
};

// Bits returned by ConvertGeodeticToUTM; 0 is success.
enum UtmError : int {
  UtmLatitudeError = 0x1,   // below 80.5 degrees south or above 84.5 degrees north
  UtmLongitudeError = 0x2,  // below -pi or above 2pi
  UtmEastingError = 0x4,    // easting outside 100000..900000 m
  UtmNorthingError = 0x8,   // northing outside 0..10000000 m
};

// One transverse Mercator projection: its parameters and the constants derived from them. All zero
// when default-made, which projects nothing useful; make one with SetTransverseMercatorParameters or
// UtmZoneProjection.
struct TransverseMercatorState {
  double a = 0, f = 0;         // semi-major axis (m), flattening
  double originLatitude = 0;   // phi0, radians
  double centralMeridian = 0;  // lambda0, radians in -pi..pi
  double falseEasting = 0, falseNorthing = 0;
  double scaleFactor = 0;                         // k0
  double e2 = 0, ePrime2 = 0;                     // first and second eccentricity squared
  double ap = 0, bp = 0, cp = 0, dp = 0, ep = 0;  // meridional-arc coefficients A'..E' (m)
};

// Validates a projection's parameters and, when all of them are valid, writes it into `projection`;
// on any error `projection` stays as it was. Returns TmError bits (only the parameter bits
// 0x0010..0x0100). A central meridian above pi is stored minus 2pi.
int SetTransverseMercatorParameters(TransverseMercatorState& projection, double a, double f,
                                    double originLatitude, double centralMeridian, double falseEasting,
                                    double falseNorthing, double scaleFactor);

// Projects a position with `projection`. Returns TmError bits; with TmLatitudeError or
// TmLongitudeError the outputs are not written, TmLongitudeWarning comes with valid outputs.
int ConvertGeodeticToTransverseMercator(const TransverseMercatorState& projection, double latitude,
                                        double longitude, double& easting, double& northing);

// The projection of UTM zone `zone` (1..60) in hemisphere 'N' or 'S' (false northing 10,000,000 m),
// the one ConvertGeodeticToUTM projects with.
TransverseMercatorState UtmZoneProjection(int zone, char hemisphere);

// Zone 1..60 (with the Norway and Svalbard exceptions), hemisphere 'N' or 'S', easting and northing.
// Returns UtmError bits. On a latitude or longitude error nothing is written; on an easting or
// northing error all four outputs have been written.
int ConvertGeodeticToUTM(double latitude, double longitude, int& zone, char& hemisphere, double& easting,
                         double& northing);
