#pragma once

// The north-up grid of a mosaic in one UTM zone (WGS 84): pixel (x, y) covers eastings
// west + x..x+1 resolutions and northings north - y..y+1.
struct MosaicGrid {
  int zone = 0;           // UTM zone 1..60
  char hemisphere = 'N';  // 'N' or 'S' (false northing 10,000,000 m)
  double west = 0.0;      // easting of the left edge of column 0, metres
  double north = 0.0;     // northing of the top edge of row 0, metres
  double resolution = 0;  // metres per pixel, both axes
  int width = 0;
  int height = 0;

  // The EPSG code of WGS 84 / UTM in this zone: 32600 + zone in the north, 32700 + zone in the south.
  int Epsg() const { return (hemisphere == 'S' ? 32700 : 32600) + zone; }
};
