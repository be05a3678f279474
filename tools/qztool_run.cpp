/*
 * Dispatches a qztool command line to the matching entry of a fixed command table, prints the
 * general or per-command help, and maps the outcome to an exit status. A command runs with the
 * arguments after its name; UsageError becomes status 2, InputError and running out of memory
 * become 1, and other exceptions are not caught. Before a status of success or failure is
 * returned, Delivered flushes standard output, so output that could not be written turns the exit
 * status into 1 with a message on standard error.
 */
#include "tools/qztool_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/version.h"
#include "tools/arguments.h"
#include "tools/commands.h"

namespace {

// One table entry: the name typed after qztool, the function it runs, the usage line shown for
// --help, and the one-line description in the general help.
struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>&);
  const char* usage;
  const char* help;
};

// What every command that draws takes to adjust the picture; all left out draw it as the viewer does.
#define QZ_PICTURE_OPTIONS " [--brightness B] [--contrast C] [--gamma G] [--normalise] [--hide-water-column]"

// Searched in order by exact name; the order is also the order of the general help.
const Command kCommands[] = {
    {"info", RunInfo, "info FILE [--json]",
     "summary of a recording: lines, widest swath, track length, positions"},
    {"lines", RunLines, "lines FILE [--first A] [--last B]",
     "one JSON object per line after preparation: navigation, spacing and gains"},
    {"row", RunRow, "row FILE LINE" QZ_PICTURE_OPTIONS, "the display bytes of one line, port far end first"},
    {"render", RunRender,
     "render FILE -o OUT.pgm|OUT.png --size WxH [--colormap NAME] [--ranges]" QZ_PICTURE_OPTIONS,
     "the \"Fit All\" waterfall at that size; --ranges prints each strip"},
    {"strip", RunStrip,
     "strip FILE -o OUT.pgm|OUT.png [--first A] [--last B] [--colormap NAME]" QZ_PICTURE_OPTIONS,
     "lines A..B at full resolution, newest at the top"},
    {"print", RunPrint,
     "print FILE -o PAGE.pdf [--page A4|Letter] [--landscape] [--dpi N] [--line CENTRE] [--window-rows H] "
     "[--colormap NAME] [--length m|ft]" QZ_PICTURE_OPTIONS,
     "the viewer's printed page as a one-page PDF, centred on line CENTRE (default: the newest lines at the "
     "top, as a view of H rows scrolled to the top)"},
    {"position", RunPosition, "position FILE LINE COLUMN [--coords dms|ddm|dd|utm] [--length m|ft]",
     "the position of a row column (negative or beyond the row extrapolates across track)"},
    {"measure", RunMeasure, "measure FILE LINE1 COLUMN1 LINE2 COLUMN2 [--length m|ft]",
     "distance and bearing between two row columns, as the measuring tool shows them"},
    {"height", RunHeight,
     "height FILE LINE BOTTOM_COLUMN SHADOW_START_COLUMN SHADOW_END_COLUMN [--length m|ft]",
     "a target's height from its shadow, as the height measurement shows it at the shadow's end"},
    {"zoom", RunZoom,
     "zoom FILE LINE COLUMN --size WxH -o OUT.pgm|OUT.png [--colormap NAME]" QZ_PICTURE_OPTIONS,
     "the magnifier's grid for a client area of WxH around a row column (PGM: cells, PNG: picture)"},
    {"mosaic", RunMosaic,
     "mosaic FILE|FOLDER...|--survey SURVEY.gpkg -o OUT.tif [--resolution M] [--epsg N] "
     "[--overlap nadir|newest|mean] [--jobs N] [--part I/N] [--colormap NAME|--gray] [--first A] [--last B] "
     "[--kml]" QZ_PICTURE_OPTIONS "  |  mosaic --merge PART.tif... -o OUT.tif",
     "a georeferenced GeoTIFF of the sea floor (UTM) of one recording or a survey on one grid, bottom "
     "tracked and slant-range corrected"},
    {"survey", RunSurvey,
     "survey create|add SURVEY.gpkg FILE|FOLDER... [--jobs N] [--frequency low|high]  |  survey list "
     "SURVEY.gpkg "
     "[--json]",
     "a survey GeoPackage of recordings, tracks and coverage: make it, add to it, list it"},
    {"contacts", RunContacts,
     "contacts add SURVEY.gpkg FILE LINE COLUMN [--name N] [--class C] [--confidence P] [--notes T] "
     "[--box L1,C1,L2,C2] [--colormap NAME]  |  contacts list SURVEY.gpkg [--json]  |  contacts export "
     "SURVEY.gpkg -o OUT.csv|OUT.kmz|OUT.gpkg|OUT.geojson|OUT.shp  |  contacts report SURVEY.gpkg -o "
     "REPORT.pdf",
     "contacts of a survey: mark one at a row column (a box gives its length along and width across the "
     "track), list them, export them, or write a PDF report"},
    {"synth", RunSynth,
     "synth OUT.qsn|OUT.xtf|OUT.jsf|OUT.sl2|OUT.sl3 [--lines N] [--samples N] [--frequencies 1|2] "
     "[--bits 8|16|32] [--seed S] [--track meander|straight|turn] [--origin LAT,LON] [--sides "
     "composite|split] [--falloff PERCENT]  |  synth --survey DIR [--lines-per-recording N] [--recordings K]",
     "writes a synthetic survey recording (deterministic for a seed)"},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: qztool COMMAND ARGS...  (qztool COMMAND --help for one command)\n"
               "       qztool -h|--help | --version\n\ncommands:\n");
  // Names are left-aligned and padded to nine columns so the descriptions line up.
  for (const Command& c : kCommands) std::fprintf(out, "  %-9s %s\n", c.name, c.help);
  std::fprintf(out,
               "\nFILE is a .qsn, .qsf, .xtf, .jsf, .sl2 or .sl3 recording. For XTF and JSF files with two\n"
               "frequencies every command that reads one takes --frequency low|high (default low).\n"
               "Exit status: 0 done, 1 input not usable, 2 usage error.\n");
}

// Standard output was a file that filled up, or a device that takes nothing (/dev/full): what was
// printed is lost, and the command must not end as if it had been delivered. The C library keeps what
// it could not write and tries again here, so the reason comes from this last flush.
std::string StandardOutputError() {
  // errno is cleared so that a failing flush is seen with its own reason and not a stale one.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  // The error flag of stdout also counts, so a write that failed before this flush is reported
  // even when the flush itself succeeds.
  if (flushed && !std::ferror(stdout)) return {};
  // When no errno was left, EIO supplies a reason so the message is never without one.
  return std::string("cannot write standard output: ") + std::strerror(error != 0 ? error : EIO);
}

// A finished command's status, 1 when its output did not arrive.
int Delivered(const char* command, int status) {
  const std::string error = StandardOutputError();
  if (error.empty()) return status;
  // An empty command name gives "qztool: ..." with no space, as for --help and --version.
  std::fprintf(stderr, "qztool%s%s: %s\n", *command ? " " : "", command, error.c_str());
  return 1;
}

}  // namespace

int RunQztool(const std::vector<std::string>& args) {
  // With no arguments the help goes to standard error and the status is 2, since nothing was
  // asked; an explicit help request prints to standard output and returns 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintHelp(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : Delivered("", 0);
  }
  if (args[0] == "--version") {
    std::printf("qztool (%s) %s\n", kProductName, kProductVersion);
    return Delivered("", 0);
  }
  for (const Command& c : kCommands) {
    if (args[0] != c.name) continue;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // --help or -h anywhere after the command, even where it would be an option's value, prints
    // that command's usage and runs nothing.
    for (const std::string& a : rest)
      if (a == "--help" || a == "-h") {
        std::printf("usage: qztool %s\n%s\n", c.usage, c.help);
        return Delivered(c.name, 0);
      }
    try {
      // Only a command that returns has its standard output checked; an exception skips that
      // check.
      return Delivered(c.name, c.run(rest));
    } catch (const UsageError& e) {
      std::fprintf(stderr, "qztool %s: %s\n", c.name, e.what());
      // A usage error is status 2 and an unusable input is 1, matching the statuses that the help
      // text lists.
      return 2;
    } catch (const InputError& e) {
      std::fprintf(stderr, "qztool %s: %s\n", c.name, e.what());
      return 1;
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "qztool %s: out of memory\n", c.name);
      return 1;
    }
  }
  // No table entry matched the first argument.
  std::fprintf(stderr, "qztool: unknown command \"%s\" (qztool --help lists them)\n", args[0].c_str());
  return 2;
}
