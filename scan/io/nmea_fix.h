#pragma once

#include <optional>
#include <string_view>

// A position read from one NMEA 0183 sentence, in degrees (north and east positive).
struct NmeaFix {
  double latitude = 0.0;
  double longitude = 0.0;
};

// The position of a GGA sentence with a fix or of an RMC sentence marked valid, from any talker
// ("$GPGGA", "$GNRMC", "$INGGA", ...). A sentence with a checksum must match it; one without is
// taken as it is, as many loggers drop it. Anything else, a sentence without a fix included, gives
// nothing.
std::optional<NmeaFix> ParseNmeaFix(std::string_view sentence);
