// print: the viewer's printed page of a recording, written as a one-page PDF.
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/output_file.h"
#include "render/gui/output_device.h"
#include "render/gui/print_page.h"
#include "render/gui/ruler.h"
#include "tools/commands.h"
#include "tools/display_options.h"
#include "tools/gui_session.h"
#include "tools/recording.h"

namespace {

constexpr char kUsage[] =
    "qztool print FILE -o PAGE.pdf [--page A4|Letter] [--landscape] [--dpi N] [--line CENTRE] "
    "[--window-rows H] [--colormap NAME] [--length m|ft]";

// Below about 200 dots per inch the margin of a portrait page (a twentieth of its width) is too narrow
// for the ruler, which stands 80 device pixels tall above the lines.
constexpr long long kMinDpi = 200, kMaxDpi = 2400;

bool EndsWithPdf(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pdf";
}

QPageLayout PageLayout(const CArguments& args) {
  const std::string page = args.Value("--page").value_or("A4");
  QPageSize::PageSizeId id;
  if (page == "A4")
    id = QPageSize::A4;
  else if (page == "Letter")
    id = QPageSize::Letter;
  else
    throw UsageError("--page must be A4 or Letter, not \"" + page + "\"");
  // No margins of the PDF's own: the page keeps its margin of a twentieth of the width.
  return QPageLayout(QPageSize(id), args.Has("--landscape") ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0));
}

// The centre line: CENTRE, or the middle of a view of H rows scrolled to the newest lines (the
// middle of the whole recording when the view is taller than its lines).
int CentreLine(const LoadedRecording& rec, const CArguments& args) {
  const long long windowRows = args.IntOption("--window-rows", 0, 0, INT_MAX);
  const auto line = args.Value("--line");
  if (!line) return PrintCentreLine(rec.set->LineCount(), 0, static_cast<int>(windowRows), kRulerBandHeight);
  const auto centre = ParseInteger(*line);
  if (!centre || *centre < INT_MIN || *centre > INT_MAX)
    throw UsageError("--line must be a whole number, not \"" + *line + "\"");
  LineAt(rec, static_cast<int>(*centre));  // names the valid range when it is outside
  return static_cast<int>(*centre);
}

}  // namespace

int RunPrint(const std::vector<std::string>& argv) {
  CArguments args(argv,
                  WithDisplayOptions({"--frequency", "-o", "--page", "--dpi", "--line", "--window-rows",
                                      "--colormap", "--length"}),
                  WithDisplayFlags({"--landscape"}));
  args.ExpectPositionals(1, kUsage);
  const auto out = args.Value("-o");
  if (!out) throw UsageError("print needs -o PAGE.pdf");
  if (!EndsWithPdf(*out)) throw UsageError("the output file must end in .pdf: " + *out);
  const QPageLayout pageLayout = PageLayout(args);
  const int dpi = static_cast<int>(args.IntOption("--dpi", 300, kMinDpi, kMaxDpi));
  ApplyColorMap(args);
  ApplyLengthFormat(args);
  const LoadedRecording rec = LoadRecording(args.Text(0, "FILE"), args);
  const int centre = CentreLine(rec, args);
  const auto display = PrepareDisplay(*rec.set, args);

  const auto gui = StartGui("print");
  COutputFile file;
  if (!file.Create(*out)) throw InputError(file.Error());
  std::optional<PrintLayout> layout;
  {
    // The writer is told of no failed write (QPainter::end() answers true regardless); the file is.
    COutputDevice device(file);
    QPdfWriter writer(&device);
    writer.setResolution(dpi);
    writer.setPageLayout(pageLayout);
    writer.setCreator(QStringLiteral("qztool"));
    writer.setTitle(QFile::decodeName(std::filesystem::path(rec.path).filename().c_str()));
    layout = ComputePrintLayout(*rec.set, writer.width(), writer.height(), centre);
    QPainter painter;
    bool drawn = false;
    if (painter.begin(&writer)) {
      drawn = PrintPage(painter, *rec.set, centre, kPrintStripBandBytes, display.get());
      drawn = painter.end() && drawn;
    }
    if (!drawn) file.Fail("cannot write " + *out + ": the page could not be drawn");
  }
  CheckUnchanged(rec);  // before the page is put in place
  if (!file.Commit()) throw InputError(file.Error());
  std::printf("%s: lines %d to %d of %d\n", out->c_str(), layout->first, layout->last, rec.set->LineCount());
  return 0;
}
