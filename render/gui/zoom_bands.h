#pragma once

class QPainter;

// The magnifier's scale: translucent bands along its edges with the across-track distance from the
// track (top), the across-track distance from the centre (bottom) and the along-track distance from
// the centre row (sides), in the length unit of the display formats. `left` and `right` are the
// across-track metres of the picture's edges (port negative); `metresPerPixel` runs along the track.
// The magnifier window and a contact's snapshot draw the very same bands.
void PaintZoomBands(QPainter& painter, int width, int height, double left, double right,
                    double metresPerPixel);

// Width of each band in pixels.
inline constexpr int kZoomBand = 20;
