// The left button's three modes driven like a user would: the distance drag, the three-click height
// measurement and the magnifier, with their labels and the overlays they invert on the screen.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include "geo/coordinate_format.h"
#include "geo/measure_label.h"
#include "render/display_formats.h"
#include "scan/line_gain.h"
#include "tests/support/view_test_support.h"
#include "view/contact_marks.h"
#include "view/zoom_wnd.h"

namespace {

// How many pixels of a horizontal run of `image` differ from `reference`.
int ChangedOnRow(const QImage& image, const QImage& reference, int y, int x0, int x1) {
  int changed = 0;
  for (int x = x0; x <= x1; ++x) changed += image.pixel(x, y) != reference.pixel(x, y);
  return changed;
}

bool Inverted(const QImage& image, const QImage& reference, QPoint p) {
  return (image.pixel(p) & 0xFFFFFF) == (~reference.pixel(p) & 0xFFFFFF);
}

struct LengthFormatScope {
  explicit LengthFormatScope(LengthFormat format) : saved(g_displayFormats.length) {
    g_displayFormats.length = format;
  }
  ~LengthFormatScope() { g_displayFormats.length = saved; }
  LengthFormat saved;
};

}  // namespace

TEST(MeasureMode, DragShowsDistanceAndBearingAndDrawsAnInvertedLine) {
  const LengthFormatScope metres(LENGTH_METERS);
  const auto set = MakeScanSet(300, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  h.view.SetMode(MODE_MEASURE);
  const QPoint a(100, 100), b(300, 100);
  h.Move(a);  // the ruler band shows the line under the pointer from now on
  const QImage before = Shot(h.view);
  h.Press(a);
  EXPECT_TRUE(h.view.IsDragging());
  EXPECT_EQ(h.view.MeasureText(), "");  // nothing until the pointer moves
  h.Drag(b);
  EXPECT_EQ(h.view.MeasureText(),
            FormatMeasureLabel(*h.view.HitPosition(a), *h.view.HitPosition(b), g_displayFormats.length));
  EXPECT_NE(h.view.MeasureText().find(" deg"), std::string::npos);
  const QImage during = Shot(h.view);
  EXPECT_TRUE(Inverted(during, before, {200, 100}));  // on the line, left of the label box
  EXPECT_TRUE(Inverted(during, before, {100, 85}));   // the end bar through the start, 15 px up
  EXPECT_TRUE(Inverted(during, before, {100, 115}));  // and 15 px down
  h.Release(b);
  EXPECT_FALSE(h.view.IsDragging());
  EXPECT_EQ(h.view.MeasureText(), "");
  EXPECT_EQ(Shot(h.view), before);  // the next repaint restores every pixel
}

TEST(MeasureMode, PressAndReleaseWithoutAMoveLeaveNothing) {
  const auto set = MakeScanSet(300, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  h.view.SetMode(MODE_MEASURE);
  const QImage before = Shot(h.view);
  h.Click({150, 150});
  EXPECT_EQ(h.view.MeasureText(), "");
  EXPECT_FALSE(h.view.IsDragging());
  EXPECT_EQ(Shot(h.view), before);
}

TEST(MeasureMode, AnEndOnNoLineShowsTheLineButNoLabel) {
  const auto set = MakeScanSet(100, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  h.view.SetMode(MODE_MEASURE);
  h.Press({50, 60});
  h.Drag({50, 250});  // below the oldest line
  EXPECT_TRUE(h.view.IsDragging());
  EXPECT_EQ(h.view.MeasureText(), "");
  h.Drag({50, 100});  // back over the lines
  EXPECT_NE(h.view.MeasureText(), "");
}

TEST(MeasureMode, CoincidingEndsDrawNoEndBars) {
  const auto set = MakeScanSet(300, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  h.view.SetMode(MODE_MEASURE);
  const QImage before = Shot(h.view);
  h.Press({100, 100});
  h.Drag({100, 100});
  EXPECT_EQ(h.view.MeasureText(),
            FormatMeasureLabel(*h.view.HitPosition({100, 100}), *h.view.HitPosition({100, 100}),
                               g_displayFormats.length));
  const QImage during = Shot(h.view);
  EXPECT_TRUE(Inverted(during, before, {100, 100}));  // the line of one pixel
  for (int dy = 1; dy <= 15; ++dy) {
    EXPECT_EQ(during.pixel(100, 100 - dy), before.pixel(100, 100 - dy)) << dy;
    EXPECT_EQ(during.pixel(100 - dy, 100), before.pixel(100 - dy, 100)) << dy;
  }
}

TEST(MeasureMode, EscapeCancelsTheDragUntilTheButtonIsReleased) {
  const auto set = MakeScanSet(300, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  h.view.SetMode(MODE_MEASURE);
  h.Move({100, 100});
  const QImage before = Shot(h.view);
  h.Press({100, 100});
  h.Drag({300, 150});
  ASSERT_NE(h.view.MeasureText(), "");
  h.Key(Qt::Key_Escape);
  EXPECT_FALSE(h.view.IsDragging());
  EXPECT_EQ(h.view.MeasureText(), "");
  h.Drag({310, 160});  // still held: the cancelled drag does not come back
  EXPECT_EQ(h.view.MeasureText(), "");
  EXPECT_EQ(Shot(h.view), before);
  h.Release({310, 160});
  h.Press({100, 100});  // the next drag works as usual
  h.Drag({200, 120});
  EXPECT_NE(h.view.MeasureText(), "");
}

TEST(MeasureMode, AMoveWithoutTheButtonEndsAMissedDrag) {
  const auto set = MakeScanSet(300, 200, 200);
  ViewHarness h(set.get(), 400, 300);
  h.view.SetMode(MODE_MEASURE);
  h.Press({100, 100});
  h.Drag({200, 100});
  h.Move({210, 100});  // the release went elsewhere
  EXPECT_FALSE(h.view.IsDragging());
  EXPECT_EQ(h.view.MeasureText(), "");
}

// Actual size, 1200 pixels wide: a line of 1000 port and 100 starboard samples at 0.1 m is drawn from
// x = 50, so row column c lies at client x = c + 50.
class HeightModeTest : public ::testing::Test {
 protected:
  HeightModeTest() : m_set(MakeScanSet(300, 1000, 100)), h(m_set.get(), 1200, 300, FIT_ACTUAL_SIZE) {
    h.view.SetMode(MODE_MEASURE_HEIGHT);
  }
  static QPoint At(int column, int y = 100) { return {column + 50, y}; }
  LengthFormatScope m_metres{LENGTH_METERS};
  std::unique_ptr<CScanSet> m_set;
  ViewHarness h;
};

TEST_F(HeightModeTest, ThreeClicksMeasureTheHeightFromTheShadow) {
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_BOTTOM_LINE);
  h.Move(At(800));
  EXPECT_EQ(h.view.MeasureText(), "Bottom Line");
  h.Click({600, 10});  // on the ruler band: no line, the step stays
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_BOTTOM_LINE);
  h.Click(At(900));
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_SHADOW_START);
  h.Move(At(750));
  EXPECT_EQ(h.view.MeasureText(), "Shadow Start");
  h.Click(At(700, 110));
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_SHADOW_END);
  h.Move(At(600, 120));  // A = 10 m, R1 = 30 m, R2 = 10 m
  EXPECT_EQ(h.view.MeasureText(), "Shadow End  Height:3.3 m");
  h.Move(At(900, 120));  // on the bottom line's column: no height
  EXPECT_EQ(h.view.MeasureText(), "Shadow End");
  h.Move({600, 10});  // over the ruler band: no line
  EXPECT_EQ(h.view.MeasureText(), "Shadow End");
  h.Move(At(600, 120));
  // The fourth click ends the measurement: the label keeps the height until the mouse moves.
  h.Click(At(600, 120));
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_IDLE);
  EXPECT_EQ(h.view.MeasureText(), "Shadow End  Height:3.3 m");
  h.Move(At(610, 120));
  EXPECT_EQ(h.view.MeasureText(), "");
  // The fifth arms the next measurement.
  h.Click(At(610, 120));
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_BOTTOM_LINE);
  h.Move(At(620, 120));
  EXPECT_EQ(h.view.MeasureText(), "Bottom Line");
}

TEST_F(HeightModeTest, OverlaysOfEachStepAreInvertedAndVanishWithTheLastClick) {
  h.view.SetMode(MODE_ZOOM);
  h.Move(At(300, 150));
  const QImage plain = Shot(h.view);
  h.view.SetMode(MODE_MEASURE_HEIGHT);
  h.Move(At(300, 150));
  QImage shot = Shot(h.view);
  // Step 1: a line across the whole client at the pointer's height (the label sits right of it).
  EXPECT_EQ(ChangedOnRow(shot, plain, 150, 0, 340), 341);
  h.Click(At(300, 150));
  h.Move(At(500, 170));
  shot = Shot(h.view);
  // Step 2: from the bottom-line click to the pointer's x at the click's height, a tick at each end.
  EXPECT_TRUE(Inverted(shot, plain, At(400, 150)));
  EXPECT_TRUE(Inverted(shot, plain, At(300, 145)));
  EXPECT_TRUE(Inverted(shot, plain, At(500, 155)));
  EXPECT_EQ(ChangedOnRow(shot, plain, 150, 0, At(300).x() - 1), 0);
  h.Click(At(450, 170));
  h.Move(At(550, 170));
  shot = Shot(h.view);
  // Step 3: the same line with a third tick at the shadow's start.
  EXPECT_TRUE(Inverted(shot, plain, At(450, 145)));
  EXPECT_TRUE(Inverted(shot, plain, At(550, 155)));
  h.Click(At(550, 170));
  h.view.SetMode(MODE_ZOOM);  // leaves only the label, which is not an overlay of the image
  h.Move(At(550, 170));
  EXPECT_EQ(Shot(h.view), plain);
}

TEST_F(HeightModeTest, TheStepSurvivesModeAndFitChanges) {
  h.Click(At(900));
  h.view.SetMode(MODE_ZOOM);
  h.view.SetFitMode(FIT_WIDTH);
  h.view.SetMode(MODE_MEASURE);
  h.view.SetMode(MODE_MEASURE_HEIGHT);
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_SHADOW_START);
}

TEST_F(HeightModeTest, EscapeGoesBackToTheFirstStepAndTheMarksVanish) {
  h.Move(At(300, 150));
  h.Click(At(900, 150));
  h.Click(At(700, 150));
  h.Move(At(600, 150));
  ASSERT_EQ(h.view.GetHeightStep(), HEIGHT_SHADOW_END);
  h.Key(Qt::Key_Escape);
  EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_BOTTOM_LINE);
  EXPECT_EQ(h.view.MeasureText(), "Bottom Line");
  h.view.SetMode(MODE_ZOOM);
  h.Move(At(600, 150));
  const QImage plain = Shot(h.view);
  h.view.SetMode(MODE_MEASURE_HEIGHT);
  const QImage shot = Shot(h.view);
  EXPECT_FALSE(Inverted(shot, plain, At(900, 145)));  // no tick at the old bottom line
  EXPECT_FALSE(Inverted(shot, plain, At(700, 145)));
}

// Escape reaches the height measurement whichever mode the left button is in; the label goes back to
// what the mode in use shows at rest.
TEST_F(HeightModeTest, EscapeInAnyModeEndsAHeightMeasurementInProgress) {
  struct Case {
    InteractionMode mode;
    const char* label;
  };
  const Case cases[] = {{MODE_ZOOM, ""}, {MODE_MEASURE, ""}, {MODE_MEASURE_HEIGHT, "Bottom Line"}};
  for (const Case& c : cases) {
    h.view.SetMode(MODE_MEASURE_HEIGHT);
    h.Move(At(900, 150));
    h.Click(At(900, 150));
    h.Move(At(700, 150));
    ASSERT_EQ(h.view.GetHeightStep(), HEIGHT_SHADOW_START) << c.mode;
    ASSERT_EQ(h.view.MeasureText(), "Shadow Start") << c.mode;
    h.view.SetMode(c.mode);
    h.Key(Qt::Key_Escape);
    EXPECT_EQ(h.view.GetHeightStep(), HEIGHT_BOTTOM_LINE) << c.mode;
    EXPECT_EQ(h.view.MeasureText(), c.label) << c.mode;
  }
}

TEST(ZoomMode, PressShowsTheMagnifierBesideThePointerAndReleaseHidesIt) {
  const auto set = MakeScanSet(600, 500, 500);
  ViewHarness h(set.get(), 800, 600);
  ASSERT_EQ(h.view.GetMode(), MODE_ZOOM);
  h.Press({100, 300});
  CZoomWnd* zoom = h.view.ZoomWnd();
  ASSERT_NE(zoom, nullptr);
  EXPECT_TRUE(zoom->isVisible());
  EXPECT_EQ(zoom->geometry(), QRect(125, 125, 350, 350));  // the view is the top-level window here
  const auto hit = h.view.HitTest({100, 300});
  const CFEGrid<unsigned char>& grid = zoom->Grid();
  ASSERT_TRUE(grid.HasStorage());
  std::vector<uint8_t> row(1000);
  RenderLineRow(*set->Line(hit->line), set->Samples(hit->line), row.data());
  EXPECT_EQ(grid.At(grid.m_height / 2, grid.m_width / 2), row[hit->column]);
  h.Drag({700, 310});  // the magnifier stays where it opened and follows the pointer
  EXPECT_EQ(zoom->geometry().topLeft(), QPoint(125, 125));
  const auto moved = h.view.HitTest({700, 310});
  RenderLineRow(*set->Line(moved->line), set->Samples(moved->line), row.data());
  EXPECT_EQ(grid.At(grid.m_height / 2, grid.m_width / 2), row[moved->column]);
  h.Drag({700, 5});  // over the ruler band: no line
  EXPECT_FALSE(zoom->isVisible());
  h.Drag({700, 310});
  EXPECT_TRUE(zoom->isVisible());
  h.Release({700, 310});
  EXPECT_FALSE(zoom->isVisible());
  h.Press({100, 5});  // a press on no line shows nothing
  EXPECT_FALSE(zoom->isVisible());
  h.Release({100, 5});
}

// The contacts in the magnified area are drawn there as on the waterfall, enlarged with the samples: a
// box round the cells it spans, a ring twice the waterfall's round a point, each with its name to the
// right. A contact outside the area changes no pixel.
TEST(ZoomMode, TheMagnifierDrawsTheContactsInItsArea) {
  const auto set = MakeScanSet(600, 500, 500);
  ViewHarness h(set.get(), 800, 600);
  const QPoint pointer(400, 300);
  const auto hit = h.view.HitTest(pointer);
  ASSERT_TRUE(hit);
  const auto magnified = [&](std::vector<ContactMark> marks) {
    h.view.SetContactMarks(std::move(marks));
    h.Press(pointer);
    const QImage shot = h.view.ZoomWnd()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    h.Release(pointer);
    return shot;
  };
  const QImage plain = magnified({});
  // Cell (rows / 2, cols / 2) shows the sample under the pointer; a cell is 2 x 2 pixels right of the
  // picture's black first column.
  const QRect picture = h.view.ZoomWnd()->contentsRect();
  const int cols = picture.width() / kZoomFactor, rows = picture.height() / kZoomFactor;
  const auto pixelOf = [&](int line, int column) {
    return picture.topLeft() + QPoint(1 + (column - hit->column + cols / 2) * kZoomFactor,
                                      (hit->line + rows / 2 - line) * kZoomFactor);
  };
  const int L = hit->line, C = hit->column, ring = kContactRingRadius * kZoomFactor;
  const struct {
    const char* what;
    int line1, column1, line2, column2;
    bool shown;
  } cases[] = {
      {"a point under the pointer", L, C, L, C, true},
      {"a point up and to the left", L + 30, C - 40, L + 30, C - 40, true},
      {"a box", L - 10, C + 10, L + 5, C + 40, true},
      {"a point far above", L + 300, C, L + 300, C, false},
      {"a box far to the left", L - 5, C - 400, L + 5, C - 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage shot = magnified({ContactMark{c.line1, c.line2, c.column1, c.column2, "C0042"}});
    ASSERT_EQ(shot.size(), plain.size());
    if (!c.shown) {
      EXPECT_EQ(shot, plain);
      continue;
    }
    // The cells spanned, or the ring's square round a point.
    QRect outline(pixelOf(std::max(c.line1, c.line2), std::min(c.column1, c.column2)),
                  pixelOf(std::min(c.line1, c.line2), std::max(c.column1, c.column2)) + QPoint(1, 1));
    const bool point = c.line1 == c.line2 && c.column1 == c.column2;
    if (point) outline = QRect(outline.center() - QPoint(ring, ring), QSize(2 * ring, 2 * ring));
    const QRect near = outline.adjusted(-2, -2, 2, 2);
    const QRect nameBand(outline.right() + 1, outline.top() - 2, 200, 40);
    int onOutline = 0, elsewhere = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, y) == plain.pixel(x, y)) continue;
        if (near.contains(x, y))
          ++onOutline;
        else if (!nameBand.contains(x, y))
          ++elsewhere;
      }
    EXPECT_EQ(elsewhere, 0);
    // Round the whole outline, not a dot: a box's four corners and the ring's four extremes, hollow.
    const QPoint centre = outline.center();
    const QPoint marks[] = {point ? centre + QPoint(ring, 0) : outline.topLeft(),
                            point ? centre - QPoint(ring, 0) : outline.topRight(),
                            point ? centre + QPoint(0, ring) : outline.bottomLeft(),
                            point ? centre - QPoint(0, ring) : outline.bottomRight()};
    for (const QPoint& p : marks) {
      bool changed = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          changed = changed || shot.pixel(p + QPoint(dx, dy)) != plain.pixel(p + QPoint(dx, dy));
      EXPECT_TRUE(changed) << p.x() << "," << p.y();
    }
    EXPECT_EQ(shot.pixel(centre), plain.pixel(centre));
    EXPECT_GT(onOutline, 4 * ring);
  }
}
