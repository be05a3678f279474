// Text placement, label box, veil and state saving of the drawing helpers, read back from images.
#include "render/gui/drawing_helpers.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// The same face goes to MeasureText, DrawTextAt and MakeTextFont, so measured and drawn extents
// come from one font.
const QString kFace = QStringLiteral("Verdana");

// Bounding box of the pixels that differ from the background colour.
QRect InkBox(const QImage& image, QRgb background) {
  // Starts as a null rectangle and grows by uniting with each differing 1 × 1 pixel. An untouched
  // image gives an empty box, which the tests read as "nothing drawn".
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
  return box;
}

QImage Canvas(int w, int h, QColor colour) {
  // RGB32 keeps every pixel opaque, so pixel() can be compared exactly with qRgb values.
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

TEST(DrawingHelpers, MeasureTextReportsTheHorizontalExtentAtAnyAngle) {
  const QRect r = MeasureText(QStringLiteral("42"), 0, 11, kFace);
  EXPECT_EQ(r.topLeft(), QPoint(0, 0));
  EXPECT_EQ(r.height(), QFontMetrics(MakeTextFont(11, kFace)).height());
  EXPECT_GT(r.width(), 0);
  // A 90 degree turn reports the same unturned rectangle. The rotated-text test therefore uses the
  // width as the vertical bound and the height as the horizontal one.
  EXPECT_EQ(MeasureText(QStringLiteral("42"), 90, 11, kFace), r);
  EXPECT_GT(MeasureText(QStringLiteral("4200"), 0, 11, kFace).width(), r.width());
  EXPECT_GT(MeasureText(QStringLiteral("42"), 0, 22, kFace).height(), r.height());
}

TEST(DrawingHelpers, TextIsPlacedByItsTopLeftCorner) {
  QImage image = Canvas(200, 200, Qt::black);
  {
    QPainter painter(&image);
    painter.setPen(Qt::white);
    // White text on black at (50, 60). The ink may start up to two pixels right of x, and must end
    // within one text height below y.
    DrawTextAt(painter, QStringLiteral("8888"), 50, 60, 11, 0, kFace);
  }
  const QRect ink = InkBox(image, qRgb(0, 0, 0));
  const QRect extent = MeasureText(QStringLiteral("8888"), 0, 11, kFace);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 50);
  EXPECT_LE(ink.left(), 52);
  EXPECT_GE(ink.top(), 60);
  EXPECT_LE(ink.bottom(), 60 + extent.height());
  // Four glyphs side by side make the ink wider than tall, which tells unturned text from turned.
  EXPECT_GT(ink.width(), ink.height());
}

TEST(DrawingHelpers, TextTurnedNinetyDegreesReadsUpwardsFromItsPoint) {
  QImage image = Canvas(200, 200, Qt::black);
  {
    QPainter painter(&image);
    painter.setPen(Qt::white);
    // At 90 degrees, (50, 150) becomes the lower-left corner: the text rises from y and its line
    // height runs to the right of x.
    DrawTextAt(painter, QStringLiteral("8888"), 50, 150, 11, 90, kFace);
  }
  const QRect ink = InkBox(image, qRgb(0, 0, 0));
  const QRect extent = MeasureText(QStringLiteral("8888"), 90, 11, kFace);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 50);  // right of x
  EXPECT_LE(ink.right(), 50 + extent.height());
  EXPECT_LE(ink.bottom(), 150);  // above y
  EXPECT_GE(ink.top(), 150 - extent.width());
  EXPECT_GT(ink.height(), ink.width());
}

TEST(DrawingHelpers, LabelBoxSitsBesideThePoint) {
  const QString text = QStringLiteral("12.5 m  90.0 deg");
  QImage image = Canvas(400, 200, Qt::black);
  {
    QPainter painter(&image);
    DrawLabelBox(painter, text, 100, 50);
  }
  QFont font(kFace);
  font.setPointSize(9);
  const QFontMetrics metrics(font);
  // The box's top-left is 18 right of and 1 below the point (100, 50), padded by 6 around 9 point
  // text. For example, a 100 pixel advance gives a 106 pixel wide box.
  const QRect box(118, 51, metrics.horizontalAdvance(text) + 6, metrics.height() + 6);
  const QRgb fill = qRgb(20, 20, 40);
  EXPECT_EQ(image.pixel(box.topLeft()), fill);
  EXPECT_EQ(image.pixel(box.bottomRight()), fill);
  // Probing one pixel past each edge checks that the box has exactly this size, not merely that it
  // covers its corners.
  EXPECT_NE(image.pixel(box.left() - 1, box.top()), fill);
  EXPECT_NE(image.pixel(box.left(), box.top() - 1), fill);
  EXPECT_NE(image.pixel(box.right() + 1, box.bottom()), fill);
  EXPECT_NE(image.pixel(box.right(), box.bottom() + 1), fill);
  // White text inside the box, starting at (120, 53).
  QImage inside = image.copy(box);
  // Ink is found against the fill inside the copy, then shifted back to image coordinates to check
  // the 2 pixel inset from (118, 51).
  const QRect ink = InkBox(inside, fill).translated(box.topLeft());
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 120);
  EXPECT_GE(ink.top(), 53);
  bool white = false;
  for (int y = 0; y < inside.height(); ++y)
    for (int x = 0; x < inside.width(); ++x) white = white || inside.pixel(x, y) == qRgb(255, 255, 255);
  EXPECT_TRUE(white);
}

TEST(DrawingHelpers, TranslucentBoxVeilsWhatIsBelow) {
  struct Case {
    QColor below;
    int red, green, blue;
  } cases[] = {{Qt::white, 184, 184, 194}, {Qt::black, 9, 9, 19}};
  for (const Case& c : cases) {
    QImage image = Canvas(40, 40, c.below);
    {
      QPainter painter(&image);
      DrawTranslucentBox(painter, QRect(10, 10, 20, 20));
    }
    const QColor inside = image.pixelColor(15, 15);
    EXPECT_NEAR(inside.red(), c.red, 1);
    EXPECT_NEAR(inside.green(), c.green, 1);
    EXPECT_NEAR(inside.blue(), c.blue, 1);
    // (29, 29) is the last pixel of QRect(10, 10, 20, 20) and (30, 30) the first past it, so the
    // veil covers exactly the rectangle.
    EXPECT_EQ(image.pixelColor(29, 29), inside);
    EXPECT_EQ(image.pixelColor(30, 30), c.below);
    EXPECT_EQ(image.pixelColor(9, 9), c.below);
  }
}

TEST(DrawingHelpers, EmptyTranslucentBoxLeavesTheImageAlone) {
  // Zero width, zero height and negative width all count as empty, and none may change a single
  // pixel.
  for (const QRect& empty : {QRect(10, 10, 0, 20), QRect(10, 10, 20, 0), QRect(10, 10, -5, 8)}) {
    QImage image = Canvas(40, 40, Qt::white);
    {
      QPainter painter(&image);
      DrawTranslucentBox(painter, empty);
    }
    EXPECT_TRUE(InkBox(image, qRgb(255, 255, 255)).isEmpty());
  }
}

TEST(DrawingHelpers, SavedObjectsPutPenBrushAndFontBack) {
  QImage image = Canvas(10, 10, Qt::black);
  QPainter painter(&image);
  painter.setPen(QColor(1, 2, 3));
  painter.setBrush(QColor(4, 5, 6));
  painter.setFont(MakeTextFont(7, kFace));
  {
    // The painter's pen, brush and font must come back when this object leaves scope, even after
    // DrawLabelBox has drawn with them changed.
    SavedDCObjects saved(painter);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::red);
    painter.setFont(MakeTextFont(30, kFace));
    DrawLabelBox(painter, QStringLiteral("x"), 0, 0);
  }
  EXPECT_EQ(painter.pen().color(), QColor(1, 2, 3));
  EXPECT_EQ(painter.brush().color(), QColor(4, 5, 6));
  // MakeTextFont sizes by pixels, so the restored font reports pixel size 7.
  EXPECT_EQ(painter.font().pixelSize(), 7);
}

}  // namespace
