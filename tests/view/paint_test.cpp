// What the scan view paints: rows in place per fit mode, the row cache and its palette key, the Fit
// All image kept per size, the ruler band and the empty-state screen.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"
#include "render/waterfall_image.h"
#include "scan/display_adjust.h"
#include "scan/import_scan.h"
#include "scan/io/sample_cache.h"
#include "scan/io/scan_file_writer.h"
#include "scan/line_gain.h"
#include "scan/line_geometry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_test_support.h"
#include "view/contact_marks.h"
#include "view/empty_state.h"

namespace {

const QRgb kBand = qRgb(30, 30, 50);

// Each test starts from the Gray map and leaves the palette as it found it.
class ScanViewPaint : public ::testing::Test {
 protected:
  ScanViewPaint() : m_saved(g_palette) { BuildColorMap(MAP_GRAY, g_palette); }
  ~ScanViewPaint() override { g_palette = m_saved; }

  void Show(const CScanSet* set, int width, int height, FitMode mode) {
    m_view = std::make_unique<TestScanView>(set);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->resize(width, height);
    m_view->SetFitMode(mode);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
  }

  // The row RenderLineRow (or `display`, each sample through its table) makes of line i, in the
  // current palette's colours.
  static std::vector<QRgb> RowColours(const CScanSet& set, int i,
                                      const CDisplayRendering* display = nullptr) {
    const CScanLine& line = *set.Line(i);
    std::vector<uint8_t> bytes(RowWidth(line));
    RenderDisplayRow(display, line, i, set.Samples(i), bytes.data());
    const ArgbTable table = PaletteToArgb(g_palette);
    std::vector<QRgb> colours;
    for (uint8_t b : bytes) colours.push_back(table[b]);
    return colours;
  }

  Palette m_saved;
  std::unique_ptr<TestScanView> m_view;
};

// Every sample of every line scaled down, as if the recording had changed behind the view's back.
void DimAllSamples(CScanSet& set) {
  CScanSet dimmed;
  for (int i = 0; i < set.LineCount(); ++i) {
    auto line = std::make_unique<CScanLine>(*set.Line(i));
    const ScanSamples samples = set.Samples(i);
    line->m_port.Resize(static_cast<int32_t>(samples.Port().size()));
    line->m_starboard.Resize(static_cast<int32_t>(samples.Starboard().size()));
    std::ranges::transform(samples.Port(), line->m_port.begin(), [](uint8_t v) { return v / 3; });
    std::ranges::transform(samples.Starboard(), line->m_starboard.begin(), [](uint8_t v) { return v / 3; });
    dimmed.Append(std::move(line));
  }
  set.MoveLinesFrom(dimmed);
}

TEST_F(ScanViewPaint, ActualSizeDrawsEachColumnOnceCentredNewestLineOnTop) {
  const auto set = MakeScanSet(30, 100, 100);
  Show(set.get(), 400, 100, FIT_ACTUAL_SIZE);
  const QImage shot = Shot(*m_view);
  for (int row : {20, 21, 49}) {
    const std::vector<QRgb> expected = RowColours(*set, 49 - row);
    for (int c = 0; c < 200; ++c)
      ASSERT_EQ(shot.pixel(100 + c, row), expected[c]) << "row " << row << " column " << c;
    EXPECT_EQ(shot.pixel(99, row), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(300, row), qRgb(0, 0, 0));
  }
  for (int x : {0, 150, 399}) EXPECT_EQ(shot.pixel(x, 50), qRgb(0, 0, 0)) << "below the oldest line";
}

TEST_F(ScanViewPaint, FitWidthStretchesEveryRowOverTheWholeClient) {
  const auto set = MakeScanSet(10, 50, 50);
  Show(set.get(), 200, 60, FIT_WIDTH);  // two pixels per row column
  const QImage shot = Shot(*m_view);
  const std::vector<QRgb> expected = RowColours(*set, 9);
  for (int x = 0; x < 200; ++x) ASSERT_EQ(shot.pixel(x, 20), expected[x / 2]) << x;
}

// The window composes brightness, contrast and gamma into its colours rather than into each sample;
// what it shows must be the colours of the bytes each sample's table gives, also where the hidden
// water column has to borrow an index of the table.
TEST_F(ScanViewPaint, DisplayControlsShowTheColoursOfTheRowsBytes) {
  const auto set = MakeScanSet(40, 100, 100);
  for (int i = 0; i < set->LineCount(); ++i) set->Line(i)->m_sensorAltitude = 2.0f;
  const DisplaySettings cases[] = {
      {40, 0, 1.0, false, true},     // black lifted and white doubled
      {0, -100, 1.0, true, true},    // black lifted and doubled
      {-30, -90, 1.0, false, true},  // neither end doubled
      {25, 30, 1.6, true, true},     // every control
  };
  for (const FitMode mode : {FIT_ACTUAL_SIZE, FIT_WIDTH}) {
    Show(set.get(), 400, 80, mode);  // two pixels per row column in Fit Width
    for (const DisplaySettings& settings : cases) {
      SCOPED_TRACE(::testing::Message() << mode << ": " << settings.brightness << " " << settings.contrast);
      m_view->SetDisplaySettings(settings);
      const QImage shot = Shot(*m_view);
      const CDisplayRendering display(*set, settings);
      for (int row : {m_view->RulerHeight(), 30, 39 + m_view->RulerHeight()}) {
        const std::vector<QRgb> expected = RowColours(*set, 39 - (row - m_view->RulerHeight()), &display);
        for (int x = 0; x < 400; ++x) {
          const int column = mode == FIT_WIDTH ? x / 2 : x - 100;
          if (column < 0 || column >= 200) continue;
          ASSERT_EQ(shot.pixel(x, row), expected[static_cast<size_t>(column)]) << "row " << row << " x " << x;
        }
      }
    }
  }
}

TEST_F(ScanViewPaint, SameAreaIsRepaintedFromTheCacheUntilThePaletteChanges) {
  auto set = MakeScanSet(200, 150, 150);
  Show(set.get(), 320, 240, FIT_WIDTH);
  const QImage first = Shot(*m_view);
  DimAllSamples(*set);
  EXPECT_EQ(Shot(*m_view), first) << "an unchanged area must come from the cache";
  m_view->viewport()->repaint(0, 0, 320, m_view->RulerHeight());  // band only: no rows drawn
  EXPECT_EQ(Shot(*m_view), first);

  BuildColorMap(MAP_COPPER, g_palette);
  const QImage recoloured = Shot(*m_view);
  EXPECT_NE(recoloured, first);
  const std::vector<QRgb> expected = RowColours(*set, 199);  // the dimmed samples, in copper
  EXPECT_EQ(recoloured.pixel(0, 20), qRgb(qRed(expected[0]), qGreen(expected[0]), qBlue(expected[0])));
}

TEST_F(ScanViewPaint, ADifferentAreaOrAnUpdateDrawsTheRowsAgain) {
  auto set = MakeScanSet(200, 150, 150);
  Show(set.get(), 320, 240, FIT_WIDTH);
  const QImage first = Shot(*m_view);
  DimAllSamples(*set);
  m_view->OnUpdate();
  const QImage updated = Shot(*m_view);
  EXPECT_NE(updated, first);
  EXPECT_EQ(updated.pixel(0, 20), RowColours(*set, 199)[0]);
}

TEST_F(ScanViewPaint, FitModeSwitchDropsTheCache) {
  auto set = MakeScanSet(50, 160, 160);
  Show(set.get(), 320, 100, FIT_WIDTH);
  const QImage before = Shot(*m_view);
  DimAllSamples(*set);
  m_view->SetFitMode(FIT_ACTUAL_SIZE);
  m_view->SetFitMode(FIT_WIDTH);
  EXPECT_NE(Shot(*m_view), before);
}

TEST_F(ScanViewPaint, FitAllKeepsItsImageWhileTheSizeStays) {
  auto set = MakeScanSet(400, 100, 100);
  m_view = std::make_unique<TestScanView>(set.get());
  m_view->SetFitMode(FIT_ALL);
  EXPECT_FALSE(m_view->HitTest({100, 100})) << "no image before the first paint";
  Show(set.get(), 300, 200, FIT_ALL);
  const QImage first = Shot(*m_view);
  CWaterfallImage reference;
  ASSERT_TRUE(reference.Build(*set, 300, 200));
  ASSERT_FALSE(reference.Ranges().empty());
  const RasterRect strip = reference.Ranges()[0].rect;
  const QPoint inside((strip.left + strip.right) / 2, (strip.top + strip.bottom) / 2);
  int line = -1, column = -1;
  ASSERT_TRUE(reference.LocatePoint(inside.x(), inside.y(), line, column));
  const auto hit = m_view->HitTest(inside);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->line, line);
  EXPECT_EQ(hit->column, column);

  DimAllSamples(*set);
  EXPECT_EQ(Shot(*m_view), first) << "same size: the image is reused, not rebuilt";

  // Grown but not yet painted: points are scaled into the old image.
  m_view->resize(600, 200);
  const auto scaled = m_view->HitTest({inside.x() * 2, inside.y()});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->line, line);
  EXPECT_EQ(scaled->column, column);

  const QImage grown = Shot(*m_view);
  ASSERT_EQ(grown.size(), QSize(600, 200));
  CWaterfallImage rebuilt;
  ASSERT_TRUE(rebuilt.Build(*set, 600, 200));
  for (int y = 0; y < 200; y += 3)
    for (int x = 0; x < 600; x += 3)
      ASSERT_EQ(grown.pixel(x, y), rebuilt.Image().GetArgbColorTable()[rebuilt.Image().Pixel(x, y)])
          << "rebuilt at the new size from the dimmed samples, at " << x << "," << y;
}

TEST_F(ScanViewPaint, ActualSizeBandHasDarkMarginsBesideANarrowLine) {
  const auto set = MakeScanSet(30, 300, 300);  // 30 m each side at 0.1 m
  Show(set.get(), 800, 200, FIT_ACTUAL_SIZE);
  QImage shot = Shot(*m_view);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 800; x += 7) ASSERT_EQ(shot.pixel(x, y), kBand) << "no line yet: an empty band";

  MoveMouse(*m_view, {400, 30});
  shot = Shot(*m_view);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(shot.pixel(x, y), kBand) << x << "," << y;
    for (int x = 700; x < 800; ++x) ASSERT_EQ(shot.pixel(x, y), kBand) << x << "," << y;
  }
  // The ruler spans 100..700 for -30..30 m; 0 sits at pixel 100 + trunc(30 x 599 / 60) = 399, its
  // triangle pointing down at the band's bottom row.
  const QRgb white = qRgb(255, 255, 255);
  EXPECT_EQ(shot.pixel(399, 19), white);
  EXPECT_NE(shot.pixel(398, 19), white);
  for (int x = 395; x <= 403; ++x) EXPECT_EQ(shot.pixel(x, 15), white) << x;
}

TEST_F(ScanViewPaint, ActualSizeBandSpansAWideLineFromTheScrollAreaOrigin) {
  const auto set = MakeScanSet(30, 500, 500);
  Show(set.get(), 800, 200, FIT_ACTUAL_SIZE);
  MoveMouse(*m_view, {400, 30});
  // -50..50 m over 0..999: 0 at trunc(50 x 999 / 100) = 499.
  const QImage shot = Shot(*m_view);
  EXPECT_EQ(shot.pixel(499, 19), qRgb(255, 255, 255));
  EXPECT_NE(shot.pixel(500, 19), qRgb(255, 255, 255));
}

TEST_F(ScanViewPaint, FitWidthBandSpansTheWholeClient) {
  const auto set = MakeScanSet(30, 300, 300);
  Show(set.get(), 600, 200, FIT_WIDTH);
  MoveMouse(*m_view, {10, 25});
  const QImage shot = Shot(*m_view);
  EXPECT_EQ(shot.pixel(299, 19), qRgb(255, 255, 255));  // trunc(30 x 599 / 60)
}

// White pixels on the band's bottom row: the points of the major triangles.
std::vector<int> BandApexes(const QImage& shot) {
  std::vector<int> xs;
  for (int x = 0; x < shot.width(); ++x)
    if (shot.pixel(x, 19) == qRgb(255, 255, 255)) xs.push_back(x);
  return xs;
}

// A channel's range is its count times the single-precision spacing, so 300 x 0.1 m is exactly 30 m:
// the start of the span is not labelled and the end lands on the last pixel. The widths keep the
// ruler at its eight intervals whatever the label font.
TEST_F(ScanViewPaint, BandRangeIsTheCountTimesTheSingleSpacing) {
  struct Case {
    int port, starboard;
    LengthFormat format;
    int width;
    std::vector<int> apexes;
  } cases[] = {
      // -30 .. 30 m over 0 .. 799: every 10 m.
      {300, 300, LENGTH_METERS, 800, {133, 266, 399, 532, 665, 799}},
      // -164.04199475065616 .. 131.23359580052494 ft over 0 .. 1125: every 20 ft from -160.
      {500,
       400,
       LENGTH_FEET,
       1126,
       {15, 91, 167, 243, 320, 396, 472, 548, 625, 701, 777, 853, 929, 1006, 1082}},
  };
  const LengthFormat saved = g_displayFormats.length;
  for (const Case& c : cases) {
    g_displayFormats.length = c.format;
    const auto set = MakeScanSet(30, c.port, c.starboard);
    Show(set.get(), c.width, 100, FIT_WIDTH);
    MoveMouse(*m_view, {10, 25});
    EXPECT_EQ(BandApexes(Shot(*m_view)), c.apexes) << c.port << " + " << c.starboard;
  }
  g_displayFormats.length = saved;
}

TEST(EmptyState, LinesAreCentredAThirdOfTheWayToTheMiddle) {
  const auto lines = EmptyStateLayout(QRect(0, 0, 500, 600), QStringLiteral("www.example.org"));
  EXPECT_EQ(lines[0].text, QStringLiteral("Quorvane ZT 3.0"));
  EXPECT_EQ(lines[1].text, QStringLiteral("by Velmorra AB"));
  EXPECT_EQ(lines[2].text, QStringLiteral("www.example.org"));
  EXPECT_EQ(lines[0].anchor, QPoint(250, 100));
  EXPECT_EQ(lines[1].anchor, QPoint(250, 120));
  EXPECT_EQ(lines[2].anchor, QPoint(250, 160));
  EXPECT_EQ(lines[2].color, QColor(80, 80, 80));
  EXPECT_EQ(EmptyStateLayout(QRect(0, 0, 301, 59), {})[0].anchor, QPoint(150, 9));
}

// Rows of the image with anything but black in them, with their leftmost and rightmost ink.
QRect InkBetween(const QImage& image, int top, int bottom) {
  QRect ink;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(0, 0, 0)) ink |= QRect(x, y, 1, 1);
  return ink;
}

int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) count += image.pixel(x, y) == colour;
  return count;
}

TEST_F(ScanViewPaint, EmptySetShowsTheThreeLinesOnBlackInEveryMode) {
  CScanSet empty;
  for (FitMode mode : {FIT_WIDTH, FIT_ACTUAL_SIZE, FIT_ALL}) {
    Show(&empty, 500, 600, mode);
    m_view->SetWebAddress(QStringLiteral("www.example.org"));
    const QImage shot = Shot(*m_view);
    EXPECT_TRUE(InkBetween(shot, 0, 100).isEmpty()) << mode;  // the band too is covered
    const QRect title = InkBetween(shot, 100, 120), maker = InkBetween(shot, 120, 140);
    const QRect web = InkBetween(shot, 160, 180);
    for (const QRect& ink : {title, maker, web}) {
      ASSERT_FALSE(ink.isEmpty()) << mode;
      EXPECT_NEAR(ink.center().x(), 250, 3) << mode;
    }
    EXPECT_TRUE(InkBetween(shot, 140, 160).isEmpty());
    EXPECT_TRUE(InkBetween(shot, 180, 600).isEmpty());
    EXPECT_GT(CountPixels(shot, title, qRgb(255, 255, 255)), 0) << "the title is white";
    EXPECT_GT(CountPixels(shot, web, qRgb(80, 80, 80)), 0) << "the address is dark grey";
    EXPECT_EQ(CountPixels(shot, web, qRgb(255, 255, 255)), 0);
  }
}

// A view in Fit All whose first paint draws one slice of the image: every recording counts as long and a
// slice is one batch of rows. No event is processed after it, so the rest is still to draw.
std::unique_ptr<TestScanView> ShowFitAllInSlices(const CScanSet* set, int width, int height) {
  auto view = std::make_unique<TestScanView>(set);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->SetFitAllSlicing(std::chrono::milliseconds(0), 0);
  view->resize(width, height);
  view->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  view->SetFitMode(FIT_ALL);  // repaints at once
  return view;
}

// Every pixel of the view's client against a raster built in one go from the same set at the same size.
void ExpectShowsTheRasterOf(CScanView& view, const CScanSet& set) {
  const QImage shot = Shot(view);
  CWaterfallImage reference;
  ASSERT_TRUE(reference.Build(set, shot.width(), shot.height()));
  const ArgbTable& colours = reference.Image().GetArgbColorTable();
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      ASSERT_EQ(shot.pixel(x, y), colours[reference.Image().Pixel(x, y)]) << x << "," << y;
}

TEST_F(ScanViewPaint, FitAllOfALongRecordingIsDrawnInSlicesAndEndsAsInOneGo) {
  auto set = MakeScanSet(600, 120, 120);
  m_view = ShowFitAllInSlices(set.get(), 300, 400);
  // The first paint drew one slice and went back to the event loop with the rest still to draw.
  EXPECT_TRUE(m_view->FitAllPending());
  EXPECT_TRUE(m_view->HitTest({150, 200})) << "the strips are laid out before they are drawn";
  QTRY_VERIFY_WITH_TIMEOUT(!m_view->FitAllPending(), 20000);
  ExpectShowsTheRasterOf(*m_view, *set);
}

TEST_F(ScanViewPaint, FitAllBuildInProgressStartsAgainForANewSizeOrAnUpdatedSet) {
  auto set = MakeScanSet(600, 120, 120);
  m_view = ShowFitAllInSlices(set.get(), 300, 400);
  ASSERT_TRUE(m_view->FitAllPending());
  m_view->resize(260, 380);
  DimAllSamples(*set);
  m_view->OnUpdate();
  m_view->viewport()->repaint();
  ASSERT_TRUE(m_view->FitAllPending());
  QTRY_VERIFY_WITH_TIMEOUT(!m_view->FitAllPending(), 20000);
  ExpectShowsTheRasterOf(*m_view, *set);  // the new size, the dimmed samples

  // Another mode while drawing: the build waits and carries on when Fit All is shown again.
  m_view->resize(280, 360);
  m_view->viewport()->repaint();
  ASSERT_TRUE(m_view->FitAllPending());
  m_view->SetFitMode(FIT_WIDTH);
  QTest::qWait(20);
  EXPECT_TRUE(m_view->FitAllPending());
  m_view->SetFitMode(FIT_ALL);
  QTRY_VERIFY_WITH_TIMEOUT(!m_view->FitAllPending(), 20000);
  ExpectShowsTheRasterOf(*m_view, *set);
}

TEST_F(ScanViewPaint, ClosingAViewWhileItsFitAllIsBeingDrawnStopsReadingTheSet) {
  // A recording whose samples stay in the file, so the cache counts every read of the set.
  TempDir dir;
  const std::string path = dir.File("long.qsn");
  {
    CScanFileWriter writer;
    ASSERT_TRUE(writer.Open(path, {0.1f, 1.0f, 150, true, true}));
    std::vector<uint8_t> samples(150);
    for (int i = 0; i < 3000; ++i) {
      for (int j = 0; j < 150; ++j) samples[j] = static_cast<uint8_t>(20 + (i * 7 + j * 3) % 200);
      ASSERT_TRUE(writer.WriteLine({0.5 + i * 1e-7, 0.1, 1.5f, 0.0f}, samples.data(), samples.data()));
    }
    ASSERT_TRUE(writer.Close());
  }
  CScanSet set;
  ImportScan(set, path, nullptr);
  ASSERT_EQ(set.LineCount(), 3000);
  ASSERT_TRUE(set.SampleCache());
  set.SampleCache()->SetBound(1);  // every block read again once released
  m_view = ShowFitAllInSlices(&set, 300, 400);
  ASSERT_TRUE(m_view->FitAllPending());
  const uint64_t readsWhileOpen = set.SampleCache()->BlockReads();
  EXPECT_GT(readsWhileOpen, 0u);
  m_view.reset();
  QTest::qWait(50);  // a slice still scheduled would read the set now
  EXPECT_EQ(set.SampleCache()->BlockReads(), readsWhileOpen);
}

// Only the marks that reach the lines in the window are drawn, whatever the order of the list: a point
// in it, a tall box that begins below the window and ends above it, but not a box that ends just below
// it or a point just above it.
TEST(ContactMarksPaint, MarksReachingTheWindowAreDrawnWhateverTheirOrder) {
  const auto set = MakeScanSet(2000, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  h.SetPosition(800);
  const auto top = h.view.HitTest({200, h.view.RulerHeight()}), bottom = h.view.HitTest({200, 299});
  ASSERT_TRUE(top && bottom);
  const int newest = top->line, oldest = bottom->line;
  const auto markPixels = [&] {
    const QImage shot = Shot(h.view);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) count += QColor(shot.pixel(x, y)) == kContactMarkColor;
    return count;
  };
  const ContactMark farBelow{10, 12, 50, 60, "far below"}, farAbove{1990, 1990, 300, 300, "far above"};
  const struct {
    const char* what;
    ContactMark mark;
    bool drawn;
  } cases[] = {
      {"a point in the window", {oldest + 30, oldest + 30, 100, 100, "C1"}, true},
      {"a box over the whole window", {oldest - 400, newest + 400, 100, 300, "C2"}, true},
      {"a box ending 20 lines below the window", {oldest - 200, oldest - 20, 100, 300, "C3"}, false},
      {"a point 20 lines above the window", {newest + 20, newest + 20, 200, 200, "C4"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The mark among others off the window, before and after it in the list.
    h.view.SetContactMarks({farAbove, c.mark, farBelow});
    const int alone = markPixels();
    EXPECT_EQ(alone > 0, c.drawn) << alone;
    h.view.SetContactMarks({farBelow, farAbove, c.mark});
    EXPECT_EQ(markPixels(), alone);
  }
  h.view.SetContactMarks({farBelow, farAbove});
  EXPECT_EQ(markPixels(), 0);
}

}  // namespace
