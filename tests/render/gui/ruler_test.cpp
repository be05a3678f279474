// Ruler drawing: triangles pointing at the chosen edge, minor ticks, labels beyond the edge.
#include "render/gui/ruler.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "geo/coordinate_format.h"
#include "render/display_formats.h"
#include "render/gui/drawing_helpers.h"
#include "render/ruler_ticks.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGrey = qRgb(127, 127, 127);
const QRgb kBand = qRgb(30, 30, 50);
const QString kFace = QStringLiteral("Verdana");

QImage Black(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

// The ticks the ruler chooses: label spacing four times the wider end label.
RulerTicks TicksOf(const CRuler& ruler, int a, int b, double from, double to) {
  const int extent = std::max(MeasureText(ruler.FormatLabel(from), 0, 11, kFace).width(),
                              MeasureText(ruler.FormatLabel(to), 0, 11, kFace).width());
  return ComputeTicks(a, b, 4 * extent, from, to);
}

TEST(Ruler, LabelsAreWholeNumbersReadingPositiveOnBothSides) {
  CRuler ruler;
  EXPECT_EQ(ruler.FormatLabel(-0.4), QStringLiteral("0"));
  EXPECT_EQ(ruler.FormatLabel(-12.6), QStringLiteral("13"));
  ruler.m_absoluteLabels = false;
  EXPECT_EQ(ruler.FormatLabel(-12.6), QStringLiteral("-13"));
}

TEST(Ruler, HorizontalTrianglesPointAtTheEdgeWithLabelsBeyondIt) {
  const CRuler ruler;
  const RulerTicks ticks = TicksOf(ruler, 0, 500, 0, 50);
  ASSERT_GE(ticks.majorPositions.size(), 3u);
  for (bool top : {true, false}) {
    QImage image = Black(520, 80);
    {
      QPainter painter(&image);
      ruler.DrawHorizontal(painter, RulerEdges{0, 30, 500, 50}, top, 0, 50);
    }
    const int edge = top ? 30 : 50, out = top ? -1 : 1;
    for (int x : ticks.majorPositions) {
      if (x >= 500) continue;  // the last triangle's right half runs off the image
      EXPECT_EQ(image.pixel(x, edge), kWhite) << x;
      EXPECT_NE(image.pixel(x - 1, edge), kWhite) << x;
      for (int dx = -4; dx <= 4; ++dx) EXPECT_EQ(image.pixel(x + dx, edge + 4 * out), kWhite) << x;
      EXPECT_NE(image.pixel(x - 5, edge + 4 * out), kWhite) << x;
    }
    // Labels only beyond the ticks, never on the other side of the edge.
    for (int y = top ? 31 : 0; y < (top ? 80 : 50); ++y)
      for (int x = 0; x < 520; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    bool labelInk = false;
    for (int y = top ? 0 : 55; y < (top ? 25 : 80); ++y)
      for (int x = 0; x < 520; ++x) labelInk = labelInk || image.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_TRUE(labelInk);
  }
}

// The label of a tick at either end used to be centred on it and cut by the band there ("3" of "30"
// at the right end), on screen and on paper. Whatever the span, labels stay over the ruler.
TEST(Ruler, HorizontalLabelsStayBetweenTheEnds) {
  const CRuler ruler;
  for (const auto& [from, to] : {std::pair(-30.0, 30.0), std::pair(-20.0, 40.0), std::pair(0.0, 50.0)}) {
    SCOPED_TRACE(to);
    const RulerTicks ticks = TicksOf(ruler, 50, 550, from, to);
    ASSERT_EQ(ticks.majorPositions.back(), 550) << "a tick at the right end";
    QImage image = Black(600, 40);
    {
      QPainter painter(&image);
      ruler.DrawHorizontal(painter, RulerEdges{50, 30, 550, 31}, true, from, to);
    }
    int inkLeft = 600, inkRight = -1;
    for (int y = 0; y < 25; ++y)  // the labels' rows, above the triangles
      for (int x = 0; x < 600; ++x)
        if (image.pixel(x, y) != qRgb(0, 0, 0)) {
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x);
        }
    EXPECT_GE(inkLeft, 50);
    EXPECT_LT(inkRight, 550);
    // The right end's label is there, whole: its ink reaches to within a label's width of the end.
    EXPECT_GT(inkRight, 550 - MeasureText(ruler.FormatLabel(to), 0, 11, kFace).width());
  }
}

TEST(Ruler, HorizontalMinorTicksRunTheTickLengthOutwards) {
  const CRuler ruler;
  const RulerTicks ticks = TicksOf(ruler, 0, 500, 0, 50);
  ASSERT_GE(ticks.minorPositions.size(), 2u);
  QImage image = Black(520, 60);
  {
    QPainter painter(&image);
    ruler.DrawHorizontal(painter, RulerEdges{0, 40, 500, 50}, true, 0, 50);
  }
  int checked = 0;
  for (int x : ticks.minorPositions) {
    bool nearMajor = false;
    for (int m : ticks.majorPositions) nearMajor = nearMajor || std::abs(m - x) < 5;
    if (nearMajor) continue;
    for (int y = 36; y <= 40; ++y) EXPECT_EQ(image.pixel(x, y), kGrey) << x << "," << y;
    EXPECT_NE(image.pixel(x, 35), kGrey) << x;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

TEST(Ruler, VerticalTrianglesPointAtTheLeftEdge) {
  const CRuler ruler;
  const RulerTicks ticks = TicksOf(ruler, 250, 10, -13, 13);
  ASSERT_FALSE(ticks.majorPositions.empty());
  QImage image = Black(120, 270);
  {
    QPainter painter(&image);
    ruler.DrawVertical(painter, RulerEdges{60, 10, 100, 250}, true, -13, 13);
  }
  for (int y : ticks.majorPositions) {
    EXPECT_EQ(image.pixel(60, y), kWhite) << y;
    for (int dy = -4; dy <= 4; ++dy) EXPECT_EQ(image.pixel(56, y + dy), kWhite) << y;
  }
  for (int y = 0; y < 270; ++y)
    for (int x = 61; x < 120; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << "right of the left edge";
}

TEST(Ruler, AnEmptySpanDrawsNothing) {
  QImage image = Black(200, 40);
  {
    QPainter painter(&image);
    CRuler().DrawHorizontal(painter, RulerEdges{0, 30, 199, 31}, true, 0, 0);
  }
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0));
}

// White pixels on the bottom row of a 20 pixels high band: the points of the major triangles.
std::vector<int> BandApexes(const QImage& band) {
  std::vector<int> xs;
  for (int x = 0; x < band.width(); ++x)
    if (band.pixel(x, 19) == kWhite) xs.push_back(x);
  return xs;
}

TEST(AcrossTrackRuler, FeetScaleTheRangeBeforeTheTicksAreChosen) {
  const LengthFormat saved = g_displayFormats.length;
  QImage metres = Black(900, 20), feet = Black(900, 20);
  {
    QPainter painter(&metres);
    DrawAcrossTrackRuler(painter, QRect(0, 0, 900, 20), -50, 40);
  }
  g_displayFormats.length = LENGTH_FEET;
  {
    QPainter painter(&feet);
    DrawAcrossTrackRuler(painter, QRect(0, 0, 900, 20), -50, 40);
  }
  g_displayFormats.length = saved;
  const CRuler ruler;
  EXPECT_EQ(BandApexes(metres), TicksOf(ruler, 0, 899, -50, 40).majorPositions);
  EXPECT_EQ(BandApexes(feet), TicksOf(ruler, 0, 899, -164.04199475065616, 131.23359580052494).majorPositions);
  EXPECT_NE(BandApexes(feet), BandApexes(metres));
  EXPECT_EQ(metres.pixel(0, 0), kBand);  // the band's own background
}

}  // namespace
