// Runs the built qztool as a user would and checks its output against the core's own answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/units.h"
#include "geo/coordinate_format.h"
#include "geo/great_circle.h"
#include "geo/measure_label.h"
#include "render/display_formats.h"
#include "render/zoom_grid.h"
#include "scan/bottom_track.h"
#include "scan/import_scan.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "tests/support/temp_dir.h"
#include "tests/tool/tool_runner.h"

namespace {

// Splits at each newline; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The raw value of the first "name": found anywhere in the text, at any depth of nesting: strings
// keep their quotes, and "<missing>" makes an absent field show in the failure.
std::string Field(const std::string& json, const std::string& name) {
  std::smatch m;
  const std::regex re("\"" + name + "\":(-?[0-9.eE+-]+|\"[^\"]*\"|null|true|false)");
  return std::regex_search(json, m, re) ? m[1].str() : std::string("<missing>");
}

// Two recordings: a native one of 60 lines with 64 samples per side, and a two-frequency 16-bit
// XTF of 50 pings with 48 samples. m_set is the core's own import of the native one, against which
// the tool's answers are checked.
class QztoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_qsn = m_dir.File("survey.qsn");
    m_xtf = m_dir.File("survey.xtf");
    ASSERT_EQ(Qztool("synth " + m_qsn + " --lines 60 --samples 64 --seed 3", m_dir).status, 0);
    ASSERT_EQ(Qztool("synth " + m_xtf + " --lines 50 --samples 48 --frequencies 2 --bits 16", m_dir).status,
              0);
    ImportScan(m_set, m_qsn, nullptr);
  }
  TempDir m_dir;
  std::string m_qsn, m_xtf;
  CScanSet m_set;
};

TEST_F(QztoolTest, InfoJsonMatchesTheImport) {
  const ToolRun run = Qztool("info " + m_qsn + " --json", m_dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // The native file written with --samples 64 has 64 samples per side, 128 in all.
  EXPECT_EQ(Field(run.out, "lines"), "60");
  EXPECT_EQ(Field(run.out, "maxSampleCount"), "128");
  // Shortest round-trip form: the text reads back to exactly the double the import computed.
  EXPECT_EQ(std::stod(Field(run.out, "trackLength")), m_set.m_trackLength);
  EXPECT_EQ(std::stod(Field(run.out, "maxSwathWidth")), m_set.m_maxSwathWidth);
  EXPECT_EQ(Field(run.out, "kind"), "\"native\"");

  const ToolRun text = Qztool("info " + m_qsn, m_dir);
  // The label is padded with spaces so the values line up.
  EXPECT_NE(text.out.find("lines:             60"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\xC2\xB0"), std::string::npos);  // degree sign as UTF-8
}

TEST_F(QztoolTest, LinesAreJsonLinesThatReadBackExactly) {
  const ToolRun run = Qztool("lines " + m_qsn + " --first 10 --last 12", m_dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u);
  const CScanLine& line = *m_set.Line(11);
  EXPECT_EQ(Field(lines[1], "index"), "11");
  EXPECT_EQ(std::stod(Field(lines[1], "lat")), line.m_nav.latitude);
  EXPECT_EQ(std::stof(Field(lines[1], "heading")), line.m_nav.heading);
  EXPECT_EQ(std::stod(Field(lines[1], "level")), line.m_portGain.level);
  EXPECT_NE(lines[1].find("\"starboard\":{\"count\":64,"), std::string::npos);
  const BottomPick pick = TrackBottom(m_set)[11];
  EXPECT_EQ(Field(lines[1], "altitudeSource"), "\"detected\"");
  EXPECT_EQ(std::stof(Field(lines[1], "altitude")), pick.Altitude());
  EXPECT_EQ(Field(lines[1], "sensorAltitude"), "null") << "native files record no altitude";
}

TEST_F(QztoolTest, RowIsTheRenderedLine) {
  const ToolRun run = Qztool("row " + m_qsn + " 5", m_dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // One byte per sample across both sides, 64 + 64.
  std::vector<uint8_t> row(128);
  // The import keeps native samples in the file; they come back through the set.
  RenderLineRow(*m_set.Line(5), m_set.Samples(5), row.data());
  std::string expected;
  // Appended piecewise: a temporary " " + to_string trips GCC 12's -Wrestrict at -O3.
  for (size_t c = 0; c < row.size(); ++c) {
    if (c) expected += ' ';
    expected += std::to_string(row[c]);
  }
  // The tool prints the row as the same 128 numbers separated by spaces, ending in a newline.
  EXPECT_EQ(run.out, expected + "\n");
}

TEST_F(QztoolTest, RenderAndStripWriteImagesOfTheRightShape) {
  // "P5\n300 200\n255\n" is 15 bytes, followed by one byte per pixel.
  const ToolRun pgm =
      Qztool("render " + m_qsn + " -o " + m_dir.File("fit.pgm") + " --size 300x200 --ranges", m_dir);
  ASSERT_EQ(pgm.status, 0) << pgm.err;
  const std::string image = ReadAll(m_dir.File("fit.pgm"));
  EXPECT_EQ(image.substr(0, 15), "P5\n300 200\n255\n");
  EXPECT_EQ(image.size(), 15u + 300 * 200);
  const auto ranges = Lines(pgm.out);
  ASSERT_FALSE(ranges.empty());
  // With --ranges each line printed is seven integers separated by spaces.
  EXPECT_TRUE(std::regex_match(ranges[0], std::regex("-?\\d+( -?\\d+){6}"))) << ranges[0];

  ASSERT_EQ(Qztool("render " + m_xtf + " -o " + m_dir.File("fit.png") + " --size 64x48 --colormap Jet", m_dir)
                .status,
            0);
  // A PNG file begins with one byte and then "PNG".
  EXPECT_EQ(ReadAll(m_dir.File("fit.png")).substr(1, 3), "PNG");

  ASSERT_EQ(Qztool("strip " + m_qsn + " -o " + m_dir.File("s.pgm") + " --first 5 --last 24", m_dir).status,
            0);
  EXPECT_EQ(ReadAll(m_dir.File("s.pgm")).substr(0, 14), "P5\n128 20\n255\n");
}

TEST_F(QztoolTest, PositionAndMeasureUseTheViewerTexts) {
  const ToolRun position = Qztool("position " + m_qsn + " 10 -50 --coords dd", m_dir);
  ASSERT_EQ(position.status, 0) << position.err;
  // Decimal degrees with five places and the degree sign in UTF-8.
  EXPECT_TRUE(
      std::regex_match(position.out, std::regex("\\d+\\.\\d{5}\xC2\xB0 N  \\d+\\.\\d{5}\xC2\xB0 E\n")))
      << position.out;
  const ToolRun utm = Qztool("position " + m_qsn + " 10 3 --coords utm", m_dir);
  // In UTM the zone printed is 32.
  EXPECT_TRUE(std::regex_match(utm.out, std::regex("Y:\\d+ N  X:\\d+ Zn:32\n"))) << utm.out;

  const ToolRun measure = Qztool("measure " + m_qsn + " 0 0 40 127 --length ft", m_dir);
  ASSERT_EQ(measure.status, 0) << measure.err;
  // With --length ft the length is in feet, to one decimal place, followed by an angle in degrees.
  EXPECT_TRUE(std::regex_match(measure.out, std::regex("\\d+\\.\\d ft  \\d+\\.\\d deg\n"))) << measure.out;
}

TEST_F(QztoolTest, TwoFrequenciesNoteTheDefaultAndHonourTheChoice) {
  const ToolRun low = Qztool("info " + m_xtf + " --json", m_dir);
  const ToolRun high = Qztool("info " + m_xtf + " --json --frequency high", m_dir);
  ASSERT_EQ(low.status, 0) << low.err;
  ASSERT_EQ(high.status, 0) << high.err;
  // Without --frequency the tool picks low and says so on standard error; an explicit choice
  // brings no note.
  EXPECT_NE(low.err.find("using low"), std::string::npos);
  EXPECT_TRUE(high.err.empty()) << high.err;
  EXPECT_EQ(Field(low.out, "lines"), "50");  // the first ping is kept
  EXPECT_EQ(Field(high.out, "frequency"), "\"high\"");
  EXPECT_EQ(Field(low.out, "maxSwathWidth"), "120");  // 60 m per side at low frequency
  EXPECT_EQ(Field(high.out, "maxSwathWidth"), "60");
}

TEST_F(QztoolTest, SynthIsDeterministicForASeed) {
  ASSERT_EQ(Qztool("synth " + m_dir.File("again.qsn") + " --lines 60 --samples 64 --seed 3", m_dir).status,
            0);
  ASSERT_EQ(Qztool("synth " + m_dir.File("other.qsn") + " --lines 60 --samples 64 --seed 4", m_dir).status,
            0);
  // The same seed gives byte-for-byte the same file; another seed changes it.
  EXPECT_EQ(ReadAll(m_dir.File("again.qsn")), ReadAll(m_qsn));
  EXPECT_NE(ReadAll(m_dir.File("other.qsn")), ReadAll(m_qsn));
}

// Each case fails with status 1 when the input or the data is at fault, and 2 when the command
// line is wrong; either way it writes one line to standard error and nothing to standard output.
TEST_F(QztoolTest, ErrorsAreOneLineWithTheirExitStatus) {
  std::ofstream(m_dir.File("noise.xtf")) << "this is not sonar data";
  std::ofstream(m_dir.File("empty.qsn")).flush();
  std::filesystem::create_directory(m_dir.File("folder.xtf"));
  // A named pipe with a recording's ending: the tool must refuse it as not a regular file.
  ASSERT_EQ(::mkfifo(m_dir.File("pipe.qsn").c_str(), 0600), 0);
  // A link to a device, which the tool must refuse in the same way.
  std::filesystem::create_symlink("/dev/zero", m_dir.File("device.xtf"));
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"info " + m_dir.File("missing.qsn"), 1, "no such file"},
      {"info " + m_dir.File("noise.xtf"), 1,
       "no scan lines could be read from " + m_dir.File("noise.xtf") +
           ": the file is too short for an XTF file"},
      {"info " + m_dir.File("empty.qsn"), 1, "empty.qsn: the file is empty"},
      {"info " + m_dir.File("folder.xtf"), 1, "folder.xtf: it is a folder"},
      {"info " + m_dir.File("pipe.qsn"), 1, "pipe.qsn: it is not a regular file"},
      {"row " + m_dir.File("device.xtf") + " 0", 1, "device.xtf: it is not a regular file"},
      {"info " + m_dir.File("notes.txt"), 1, "must end in .qsn, .qsf, .xtf, .jsf, .sl2 or .sl3"},
      {"row " + m_qsn + " 60", 1, "line 60 is out of range"},
      {"row " + m_qsn + " five", 2, "LINE must be an integer"},
      {"render " + m_qsn + " -o x.pgm --size 0x5", 2, "--size"},
      {"render " + m_qsn + " -o x.bmp --size 5x5", 2, "must end in .pgm or .png"},
      {"render " + m_qsn + " -o x.pgm --size 5x5 --colormap gray", 2, "unknown colour map"},
      {"info " + m_qsn + " --bogus", 2, "unknown option --bogus"},
      {"info " + m_xtf + " --frequency middle", 2, "--frequency must be low or high"},
      {"frobnicate", 2, "unknown command"},
      {"synth " + m_dir.File("x.qsn") + " --frequencies 2", 2, "one frequency"},
      {"synth " + m_dir.File("x.xtf") + " --recordings 2", 2, "go with --survey DIR"},
      {"synth --survey " + m_dir.File("s") + " --lines 20", 2, "takes --lines-per-recording"},
      {"synth --survey " + m_dir.File("s") + " " + m_dir.File("x.xtf"), 2, "usage:"},
      {"synth --survey " + m_dir.File("s") + " --bits 32", 2, "8- or 16-bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = Qztool(c.args, m_dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The message is exactly one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_TRUE(run.out.empty());
  }
}

// The output's folder does not exist, so writing fails, and neither the output nor its temporary
// .partial file may be left.
TEST_F(QztoolTest, FailedWriteLeavesNoFileBehind) {
  const std::string out = m_dir.File("no-such-dir/fit.pgm");
  const ToolRun run = Qztool("render " + m_qsn + " -o " + out + " --size 30x20", m_dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".partial"));
}

// A binary PGM as written by pdftoppm -gray.
struct GrayImage {
  // Row-major, width bytes per row; At reads a byte as unsigned, so values above 127 come back as
  // 128 to 255.
  int width = 0, height = 0;
  std::string pixels;
  int At(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]);
  }
};

// Reads the four header fields as text, assuming a header without comments and a maximum value of
// at most 255, so that there is one byte per pixel.
GrayImage ReadPgm(const std::string& path) {
  std::istringstream in(ReadAll(path));
  std::string magic;
  int maxValue = 0;
  GrayImage image;
  in >> magic >> image.width >> image.height >> maxValue;
  // Skips the single whitespace byte that ends the header; without this step the first pixel would
  // be that newline and every pixel after it would shift by one.
  in.get();
  image.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
  return image;
}

// The printed page from the command line: one A4 page at 300 dpi (2480 x 3508 device pixels, margin
// 124), the lines between the margins at the scale the width sets, the ruler's dark band in the 80
// pixels above them, nothing else.
TEST_F(QztoolTest, PrintMakesAOnePagePdfWithTheLinesInsideTheMargins) {
  const std::string pdf = m_dir.File("page.pdf");
  const ToolRun run = Qztool("print " + m_qsn + " -o " + pdf, m_dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  // The tool reports which lines of the recording the page shows.
  EXPECT_EQ(run.out, pdf + ": lines 0 to 59 of 60\n");

  const ToolRun info = RunCommand("pdfinfo " + pdf, m_dir);
  ASSERT_EQ(info.status, 0) << "pdfinfo (poppler-utils, from scripts/install-deps.sh): " << info.err;
  EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;

  // -singlefile writes page.pgm with no page number in the name; at 50 dpi an A4 page is about 413
  // pixels wide, hence the check for more than 400.
  ASSERT_EQ(RunCommand("pdftoppm -r 50 -gray -singlefile " + pdf + " " + m_dir.File("page"), m_dir).status,
            0);
  const GrayImage page = ReadPgm(m_dir.File("page.pgm"));
  ASSERT_GT(page.width, 400);
  const double s = page.width / 2480.0;  // raster pixels per device pixel
  // The 60 lines take far less than a page at the scale where the widest swath fills the width: they
  // keep that scale from the top of the strip, and the page below them stays white.
  SpanSummary summary;
  ASSERT_TRUE(SummarizeSpan(m_set, 0, m_set.LineCount() - 1, summary));
  // The width between the margins, 2480 - 248 = 2232, over the widest total swath sets the scale.
  // For example, a 60 m track with a 120 m swath would give 60 * 2232 / 120 = 1116 device pixels.
  const double stripHeight =
      summary.trackLength * (2480 - 248) / (summary.maxPortExtent + summary.maxStarboardExtent);
  ASSERT_GT(stripHeight, 100);
  // The strip must leave at least 1000 device pixels of white below it on the page.
  ASSERT_LT(stripHeight, 3508 - 248 - 1000);
  const double left = 124 * s, right = (2480 - 124) * s, top = 124 * s, bottom = (124 + stripHeight) * s;
  // The ruler's band takes the 80 device pixels above the top of the strip.
  const double rulerTop = (124 - 80) * s;
  int drawnOutside = 0, whiteInside = 0, inside = 0, darkRuler = 0, ruler = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const int v = page.At(x, y);
      // Each edge has a band of 1.5 pixels on either side for antialiasing; pixels in those bands
      // are counted nowhere.
      if (x < left - 1.5 || x > right + 1.5 || y < rulerTop - 1.5 || y > bottom + 1.5) {
        // Outside the ruler and the strip the page must be pure white.
        drawnOutside += v != 255;
      } else if (x > left + 1.5 && x < right - 1.5 && y > top + 1.5 && y < bottom - 1.5) {
        ++inside;
        whiteInside += v >= 250;
      } else if (x > left + 1.5 && x < right - 1.5 && y > rulerTop + 1.5 && y < top - 1.5) {
        ++ruler;
        darkRuler += v < 60;
      }
    }
  }
  EXPECT_EQ(drawnOutside, 0);
  // Fewer than one pixel in 20 inside the strip may be near white.
  EXPECT_LT(whiteInside, inside / 20);
  // More than eight in ten pixels of the ruler's band must be dark.
  EXPECT_GT(darkRuler, ruler * 8 / 10);
}

// Pages for a report: centred on a chosen line, or on the middle of a view of H rows at the top.
TEST_F(QztoolTest, PrintChoosesTheLinesOfThePage) {
  const std::string survey = m_dir.File("long.qsn");
  ASSERT_EQ(Qztool("synth " + survey + " --lines 3000 --samples 200 --seed 3", m_dir).status, 0);
  // Prints with `options` and returns the first and last line from the tool's "lines A to B of
  // 3000".
  auto lines = [&](const std::string& options) {
    const ToolRun run = Qztool("print " + survey + " -o " + m_dir.File("p.pdf") + " " + options, m_dir);
    EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.out, m, std::regex("lines (\\d+) to (\\d+) of 3000"))) << run.out;
    return std::pair(std::stoi(m[1]), std::stoi(m[2]));
  };
  // By default the page ends at the newest line; `half` is half the number of lines the page
  // holds.
  const auto [first, last] = lines("");
  EXPECT_EQ(last, 2999) << "the newest line is the top row";
  const int half = (last - first) / 2;
  ASSERT_GT(half, 10);
  ASSERT_LT(half, 1000);
  // A chosen line in the middle of the recording is the page's middle line.
  EXPECT_EQ(lines("--line 1500"), std::pair(1500 - half, 1500 + half));
  EXPECT_EQ(lines("--line 3"), std::pair(0, 2 * half)) << "the oldest line is the bottom row";
  // A view 2000 rows high at the top has (2 x 3000 - 1 - 2000) / 2 = 1999 in its middle.
  EXPECT_EQ(lines("--window-rows 2000"), std::pair(1999 - half, 1999 + half));
  // A view taller than the recording shows all 3000 lines: the page takes the middle ones, 1499 and round it.
  EXPECT_EQ(lines("--window-rows 4000"), std::pair(1499 - half, 1499 + half));
  // A wider page at the same resolution holds fewer lines of the same swath; Letter is wider than A4.
  const auto [landscapeFirst, landscapeLast] = lines("--landscape --page Letter --dpi 200");
  EXPECT_EQ(landscapeLast, 2999);
  EXPECT_LT(landscapeLast - landscapeFirst, last - first);
}

// Status 2 for an option that is malformed, 1 for a valid line that is out of range or a page that
// cannot be written.
TEST_F(QztoolTest, PrintRefusesBadOptions) {
  struct Case {
    std::string options;
    int status;
    std::string message;
  } cases[] = {
      {"", 2, "print needs -o PAGE.pdf"},
      {"-o x.png", 2, "must end in .pdf"},
      {"-o x.pdf --page A3", 2, "--page must be A4 or Letter"},
      {"-o x.pdf --dpi 72", 2, "--dpi"},
      {"-o x.pdf --window-rows -1", 2, "--window-rows"},
      {"-o x.pdf --line 60", 1, "line 60 is out of range"},
      {"-o x.pdf --line middle", 2, "--line must be a whole number"},
      {"-o x.pdf --length yards", 2, "--length must be m or ft"},
      {"-o " + m_dir.File("no-such-dir/x.pdf"), 1, "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const ToolRun run = Qztool("print " + m_qsn + " " + c.options, m_dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  }
  // The failed write must not leave its temporary file.
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("no-such-dir/x.pdf.partial")));
}

TEST_F(QztoolTest, MosaicWritesAGeoTiffAndOnRequestAKmlOverlay) {
  const ToolRun run =
      Qztool("mosaic " + m_xtf + " -o " + m_dir.File("m.tif") + " --gray --kml --frequency high", m_dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // EPSG:32632 is WGS 84 / UTM zone 32N, the zone the position test also prints.
  EXPECT_NE(run.out.find("EPSG:32632"), std::string::npos) << run.out;
  // All 50 pings of the high-frequency channel are placed.
  EXPECT_NE(run.out.find("50 placed"), std::string::npos) << run.out;
  // "II*\0" begins a little-endian TIFF.
  EXPECT_EQ(ReadAll(m_dir.File("m.tif")).substr(0, 4), std::string("II*\0", 4));
  EXPECT_EQ(ReadAll(m_dir.File("m.png")).substr(1, 3), "PNG");
  const std::string kml = ReadAll(m_dir.File("m.kml"));
  // The overlay names the image by its file name alone, so the three files can be moved together.
  EXPECT_NE(kml.find("<href>m.png</href>"), std::string::npos) << kml;
  // KML writes longitude before latitude, so the first corner begins with longitude 11.7.
  EXPECT_NE(kml.find("<gx:LatLonQuad><coordinates>11.7"), std::string::npos) << kml;
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("m.tif.partial")));
}

TEST_F(QztoolTest, MosaicRefusesWhatItCannotDo) {
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  // Every option error is status 2; a resolution the tool cannot handle and a folder that does not
  // exist are status 1.
  const Case cases[] = {
      {"mosaic " + m_qsn + " -o " + m_dir.File("m.png"), 2, "GeoTIFF"},
      {"mosaic " + m_qsn + " -o " + m_dir.File("m.tif") + " --resolution 0", 2, "--resolution"},
      {"mosaic " + m_qsn + " -o " + m_dir.File("m.tif") + " --resolution abc", 2, "--resolution"},
      {"mosaic " + m_qsn + " -o " + m_dir.File("m.tif") + " --gray --colormap Jet", 2, "exclude"},
      {"mosaic " + m_qsn + " -o " + m_dir.File("m.tif") + " --colormap Nope", 2, "unknown colour map"},
      {"mosaic " + m_qsn + " -o " + m_dir.File("m.tif") + " --resolution 0.001", 1, "coarser"},
      {"mosaic " + m_qsn + " -o " + m_dir.File("no/such/dir/m.tif"), 1, "cannot"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Qztool(c.args, m_dir);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
  }
  // None of the refused runs may leave a mosaic.
  EXPECT_FALSE(std::filesystem::exists(m_dir.File("m.tif")));
}

}  // namespace

TEST_F(QztoolTest, HeightPrintsTheLabelOfTheShadowEndStep) {
  const CScanLine& line = *m_set.Line(10);
  // Columns count from the port end, so centre + 10 is the tenth starboard column.
  const int centre = line.m_port.count;  // the first starboard column
  for (const char* length : {"m", "ft"}) {
    const LengthFormat saved = g_displayFormats.length;
    // The expected text is built by the core with the same unit, and the global is restored before
    // the tool runs so that later tests see it unchanged.
    g_displayFormats.length = std::string(length) == "ft" ? LENGTH_FEET : LENGTH_METERS;
    const std::string expected =
        FormatShadowEndLabel(MeasureShadow(line, centre + 10, centre + 20, centre + 30),
                             g_displayFormats.length) +
        "\n";
    g_displayFormats.length = saved;
    const ToolRun run =
        Qztool("height " + m_qsn + " 10 " + std::to_string(centre + 10) + " " + std::to_string(centre + 20) +
                   " " + std::to_string(centre + 30) + " --length " + length,
               m_dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_NE(run.out.find("Shadow End  Height:"), std::string::npos);
  }
  // The shadow's end on the bottom line's column: no height.
  EXPECT_EQ(Qztool("height " + m_qsn + " 10 5 3 5", m_dir).out, "Shadow End\n");
  EXPECT_EQ(Qztool("height " + m_qsn + " 60 5 3 1", m_dir).status, 1);  // no line 60
  // Three numbers after the line instead of four is a usage error.
  EXPECT_EQ(Qztool("height " + m_qsn + " 10 5 3", m_dir).status, 2);
}

TEST_F(QztoolTest, ZoomWritesTheMagnifiersGrid) {
  const std::string pgm = m_dir.File("zoom.pgm");
  const ToolRun run = Qztool("zoom " + m_qsn + " 30 -5 --size 41x20 -o " + pgm, m_dir);
  ASSERT_EQ(run.status, 0) << run.err;
  CFEGrid<unsigned char> grid;
  std::vector<uint8_t> scratch;
  FillZoomGrid(m_set, 30, -5, 20, 10, grid, scratch);  // 41 x 20 pixels hold 20 x 10 cells
  const std::string header = "P5\n20 10\n255\n";
  const std::string bytes = ReadAll(pgm);
  // 20 x 10 cells, one byte each, after the header.
  ASSERT_EQ(bytes.size(), header.size() + 200);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // Compares all 200 bytes from the first row on, so the grid's rows must lie one after another in
  // memory.
  EXPECT_EQ(bytes.substr(header.size()), std::string(reinterpret_cast<const char*>(grid.Row(0)), 200));
  EXPECT_EQ(bytes[header.size()], 0);  // left of the port end: empty

  const std::string png = m_dir.File("zoom.png");
  ASSERT_EQ(Qztool("zoom " + m_qsn + " 30 40 --size 64x32 -o " + png + " --colormap Jet", m_dir).status, 0);
  const std::string picture = ReadAll(png);
  ASSERT_GT(picture.size(), 24u);
  EXPECT_EQ(picture.substr(1, 3), "PNG");
  // The PNG stores width and height as big-endian 32-bit values at bytes 16 and 20, so bytes 19
  // and 23 hold their low bytes: 64 x 32 pixels give 32 x 16 cells, as 41 x 20 gave 20 x 10.
  EXPECT_EQ(static_cast<unsigned char>(picture[19]), 32);  // IHDR width
  EXPECT_EQ(static_cast<unsigned char>(picture[23]), 16);  // and height

  // One pixel wide holds no cell.
  EXPECT_EQ(Qztool("zoom " + m_qsn + " 30 40 --size 1x9 -o " + png, m_dir).status, 1);  // no cells
  EXPECT_EQ(Qztool("zoom " + m_qsn + " 99 40 --size 64x32 -o " + png, m_dir).status, 1);
  // Leaving out --size is a usage error.
  EXPECT_EQ(Qztool("zoom " + m_qsn + " 30 40 -o " + png, m_dir).status, 2);
}

namespace {

// A demo survey: K XTF lines of N pings side by side over the same targets, 35 m apart to starboard,
// and the survey file that lists them; a survey is refused where one already is.
TEST_F(QztoolTest, SynthSurveyWritesParallelLinesAndTheSurveyFile) {
  const std::string dir = m_dir.File("demo");
  const std::string make =
      "synth --survey " + dir + " --lines-per-recording 120 --recordings 3 --samples 100";
  const ToolRun run = Qztool(make, m_dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // The listing has one JSON line per recording, in order.
  const ToolRun list = Qztool("survey list " + dir + "/survey.gpkg --json", m_dir);
  ASSERT_EQ(list.status, 0) << list.err;
  const std::vector<std::string> rows = Lines(list.out);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<GeoPosition> starts;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // The names are line01.xtf, line02.xtf and line03.xtf.
    const std::string name = "line0" + std::to_string(k + 1) + ".xtf";
    EXPECT_EQ(Field(rows[static_cast<size_t>(k)], "path"), "\"" + name + "\"");
    EXPECT_EQ(Field(rows[static_cast<size_t>(k)], "lines"), "120");
    const ToolRun first = Qztool("lines " + dir + "/" + name + " --first 0 --last 0", m_dir);
    ASSERT_EQ(first.status, 0) << first.err;
    starts.push_back({std::stod(Field(first.out, "lat")), std::stod(Field(first.out, "lon"))});
    // Every line runs at a heading of 35 degrees.
    EXPECT_NEAR(std::stod(Field(first.out, "heading")), 35 * kRadiansPerDegree, 1e-6);
  }
  for (int k = 1; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Each line starts 35 m further from the first than the line before, to within 5 cm.
    EXPECT_NEAR(GreatCircleDistance(starts[0], starts[static_cast<size_t>(k)]), 35.0 * k, 0.05);
    // 125 degrees is the heading of 35 degrees plus 90, that is, square to starboard.
    EXPECT_NEAR(InitialBearing(starts[0], starts[static_cast<size_t>(k)]), 125 * kRadiansPerDegree, 1e-3)
        << "not abeam to starboard";
  }
  const ToolRun again = Qztool(make, m_dir);
  // The second run fails with status 1 because the survey already exists.
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
}

}  // namespace
