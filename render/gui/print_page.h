#pragma once

#include <QRect>
#include <QSize>
#include <cstddef>
#include <optional>

#include "render/indexed_raster.h"
#include "scan/display_adjust.h"

class CScanSet;
class QPainter;

// Where the printed page puts things, in device pixels of the printable area, and which lines it shows.
struct PrintLayout {
  int margin = 0;         // width / 20, on all four sides
  QRect stripRect;        // (m, m) - (W - m, H - m): the lines, stretched; shorter when they take
                          // less than that at the along-track scale the width sets
  QSize rulerImageSize;   // ((W - 2m) / 4) x 20: the ruler is drawn this small ...
  QRect rulerRect;        // ... and stretched to (m, m - 80) - (W - m, m), right above the lines
  int linesPerPage = 0;   // N, at least 1 and at most the set's line count
  int first = 0;          // the oldest line, in the bottom row of the strip
  int last = 0;           // the newest line, in the top row
  double portExtent = 0;  // metres: the ruler runs from -portExtent to +starboardExtent
  double starboardExtent = 0;
};

// The line at the middle of a view scrolled to scrollY with a client area clientHeight rows high (the
// ruler band of rulerHeight rows included); it may lie a little outside the set when the view is
// scrolled to its end. When the lines end above the window's bottom row (a short recording in a tall
// window), the middle of the lines the window shows instead: the page shows those lines, not the
// empty rows below them.
int PrintCentreLine(int count, int scrollY, int clientHeight, int rulerHeight);

// Lines per page N: as many lines as, at the scale where the widest swath (metres) fills the strip's
// width, the track fills its height. A track length of 0 counts as count / 5 metres; with that 0 as
// well the scale is undefined and the page shows the whole set. Never below 1 nor above count.
int LinesPerPage(int width, int height, int count, double trackLength, double swathWidth);

// The page of a width x height printable area for the set, centred on centreLine. The lines shown
// stay inside the set: the newest line is the top row when the page would reach past it, the oldest
// the bottom row when it would reach below it. A set shorter than a page keeps the along-track scale
// the width sets: its strip starts under the ruler and the rest of the page stays blank. None for a
// set without lines or an empty area.
std::optional<PrintLayout> ComputePrintLayout(const CScanSet& set, int width, int height, int centreLine);

// The most bytes of the full-resolution strip held at once while a page is built; a longer strip is
// built and reduced in bands of lines.
constexpr size_t kPrintStripBandBytes = size_t{16} << 20;

// Lines first..last at one raster row per line (BuildStrip), averaged down by area wherever the strip
// is larger than maxSize, so the result never has more pixels either way than maxSize. Built in bands of
// at most bandBytes (but always at least one line), so a strip of any length needs no more than that.
// False when the set is empty of samples or memory runs out.
// `display` (may be null: the plain gain) draws the lines through the display controls.
bool BuildReducedStrip(const CScanSet& set, int first, int last, QSize maxSize, CIndexedRaster& out,
                       size_t bandBytes = kPrintStripBandBytes, const CDisplayRendering* display = nullptr);

// Draws the printed page on any paint device (printer, PDF, image): lines stretched smoothly into the
// margins, the across-track ruler over them at four times its size, in feet when the length format
// says so. False, drawing nothing, for a set without lines or a device too small for a page.
bool PrintPage(QPainter& painter, const CScanSet& set, int centreLine,
               size_t bandBytes = kPrintStripBandBytes, const CDisplayRendering* display = nullptr);
