#pragma once

// A geographic position: latitude then longitude, radians, north and east positive.
// Both exactly 0.0 stands for "no position" wherever a track sum has to skip a fix.
struct GeoPosition {
  double latitude = 0.0;
  double longitude = 0.0;

  bool IsMissing() const { return latitude == 0.0 && longitude == 0.0; }
};
