// render, strip and zoom: the waterfall images and the magnifier's grid of the viewer, written to files.
#include <climits>
#include <cstdio>
#include <vector>

#include "render/color_map.h"
#include "render/waterfall_image.h"
#include "render/zoom_grid.h"
#include "tools/commands.h"
#include "tools/display_options.h"
#include "tools/image_output.h"
#include "tools/recording.h"

namespace {

// Splits at the first 'x', so "640x480" gives 640 and 480, while "640" has no 'x' and is refused.
void ParseSize(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  const auto w = x == std::string::npos ? std::nullopt : ParseInteger(text.substr(0, x));
  const auto h = x == std::string::npos ? std::nullopt : ParseInteger(text.substr(x + 1));
  // Each side is capped so that one raster stays within a few hundred megabytes.
  if (!w || !h || *w < 1 || *h < 1 || *w > 20000 || *h > 20000)
    throw UsageError("--size must be WIDTHxHEIGHT with sides from 1 to 20000, not \"" + text + "\"");
  // The casts cannot overflow, because each side has just been checked to lie between 1 and 20000.
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
}

}  // namespace

// Checks the output path, size, colour map and display values before the recording is loaded, so a
// usage error never costs a file read.
int RunRender(const std::vector<std::string>& argv) {
  CArguments args(argv, WithDisplayOptions({"--frequency", "-o", "--size", "--colormap"}),
                  WithDisplayFlags({"--ranges"}));
  args.ExpectPositionals(1, "qztool render FILE -o OUT.pgm|OUT.png --size WxH [--colormap NAME] [--ranges]");
  const auto out = args.Value("-o");
  const auto size = args.Value("--size");
  if (!out || !size) throw UsageError("render needs -o OUT and --size WxH");
  CheckImagePath(*out);
  int width = 0, height = 0;
  ParseSize(*size, width, height);
  ApplyColorMap(args);
  ParseDisplaySettings(args);  // a bad value is a usage error before the file is read
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const auto display = PrepareDisplay(*rec.set, args);

  CWaterfallImage image;
  image.SetDisplay(display.get());
  if (!image.Build(*rec.set, width, height)) throw InputError("cannot create a raster of " + *size);
  // Comes after the image is built and before anything is written, so nothing is written when it
  // throws.
  CheckUnchanged(rec);
  WriteRaster(image.Image(), *out);
  // With --ranges, prints one line per scan range after the file is written: first line, last
  // line, sample count, then the rectangle's left, top, right and bottom.
  if (args.Has("--ranges"))
    for (const ScanRange& r : image.Ranges())
      std::printf("%d %d %d %d %d %d %d\n", r.firstLine, r.lastLine, r.sampleCount, r.rect.left, r.rect.top,
                  r.rect.right, r.rect.bottom);
  return 0;
}

// Takes no --size, so the strip's extent comes from the line range. ParseLineRange runs after
// loading because it needs the recording. Display values are first checked inside PrepareDisplay,
// also after the load.
int RunStrip(const std::vector<std::string>& argv) {
  CArguments args(argv, WithDisplayOptions({"--frequency", "-o", "--first", "--last", "--colormap"}),
                  WithDisplayFlags({}));
  args.ExpectPositionals(1, "qztool strip FILE -o OUT.pgm|OUT.png [--first A] [--last B] [--colormap NAME]");
  const auto out = args.Value("-o");
  if (!out) throw UsageError("strip needs -o OUT");
  CheckImagePath(*out);
  ApplyColorMap(args);
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const auto [first, last] = ParseLineRange(rec, args);
  const auto display = PrepareDisplay(*rec.set, args);

  CWaterfallImage image;
  image.SetDisplay(display.get());
  if (!image.BuildStrip(*rec.set, first, last)) throw InputError("cannot create the strip raster");
  CheckUnchanged(rec);
  WriteRaster(image.Image(), *out);
  return 0;
}

int RunZoom(const std::vector<std::string>& argv) {
  CArguments args(argv, WithDisplayOptions({"--frequency", "-o", "--size", "--colormap"}),
                  WithDisplayFlags({}));
  args.ExpectPositionals(3, "qztool zoom FILE LINE COLUMN --size WxH -o OUT.pgm|OUT.png [--colormap NAME]");
  const auto out = args.Value("-o");
  const auto size = args.Value("--size");
  if (!out || !size) throw UsageError("zoom needs -o OUT and --size WxH");
  CheckImagePath(*out);
  int width = 0, height = 0;
  ParseSize(*size, width, height);
  // LINE and COLUMN are read as integers before the file is loaded; LineAt later checks LINE
  // against the recording.
  const int index = args.Int(1, "LINE");
  const int column = args.Int(2, "COLUMN");
  ApplyColorMap(args);
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  LineAt(rec, index);  // the viewer magnifies only where the pointer is on a line
  const auto display = PrepareDisplay(*rec.set, args);

  // The magnifier's client area of width x height pixels holds a cell for every 2 x 2 of them.
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  // Integer division drops any pixels left over after the last whole cell on each side.
  FillZoomGrid(*rec.set, index, column, width / kZoomFactor, height / kZoomFactor, grid, scratch,
               display.get());
  CheckUnchanged(rec);
  // A size smaller than one cell on either side gives zero cells, which leaves the grid without
  // storage.
  if (!grid.HasStorage()) throw InputError("a client area of " + *size + " holds no cells");
  // A PNG gets true colour by looking each cell up in g_palette. A PGM gets the grid's index bytes
  // as they are, in a raster carrying g_palette.
  if (IsPngPath(*out)) {
    // Casting to size_t before multiplying keeps a large grid's pixel count from overflowing int.
    std::vector<uint32_t> picture(static_cast<size_t>(grid.m_width) * grid.m_height);
    ZoomGridToPixels(grid, PaletteToArgb(g_palette), picture.data(), grid.m_width);
    WritePicture(picture.data(), grid.m_width, grid.m_height, *out);
  } else {
    CIndexedRaster raster;
    if (!raster.Create(grid.m_width, grid.m_height, g_palette))
      throw InputError("cannot create the grid raster");
    // Copies row by row, so it relies only on each row's start and not on either side's row
    // layout.
    for (int k = 0; k < grid.m_height; ++k) std::copy_n(grid.Row(k), grid.m_width, raster.Row(k));
    WriteRaster(raster, *out);
  }
  return 0;
}
