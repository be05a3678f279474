// The document's view: which set it shows and the status text of a mouse move.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <utility>

#include "geo/coordinate_format.h"
#include "render/display_formats.h"
#include "scan/line_geometry.h"
#include "scan/ping_time.h"
#include "scan/quorvane_zt_doc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_test_support.h"
#include "view/quorvane_zt_view.h"

namespace {

// Moves the lines of a fresh MakeScanSet into the document's own set, then copies the source set's
// m_maxSampleCount by hand so the view sizes rows as it would for that set.
std::shared_ptr<CQuorvaneZTDoc> DocumentWith(int lines) {
  auto document = std::make_shared<CQuorvaneZTDoc>();
  auto set = MakeScanSet(lines, 200, 200);
  document->m_scanSet.MoveLinesFrom(*set);
  document->m_scanSet.m_maxSampleCount = set->m_maxSampleCount;
  return document;
}

// A view built on a null document still constructs and reports no set, which the later
// empty-document tests also rely on.
TEST(DocumentView, ShowsTheDocumentsSetOrNone) {
  const auto document = DocumentWith(3);
  CQuorvaneZTView view(document);
  EXPECT_EQ(view.GetScanSet(), &document->m_scanSet);
  EXPECT_EQ(view.GetDocument(), document);
  CQuorvaneZTView orphan(nullptr);
  EXPECT_EQ(orphan.GetScanSet(), nullptr);
}

TEST(DocumentView, StatusTextIsTheLineThenLatitudeTwoBlanksLongitudeInTheCurrentFormat) {
  // g_displayFormats is shared by every test in the process, so the coordinate format is saved
  // here and put back at the end.
  const CoordinateFormat saved = g_displayFormats.coordinates;
  const auto document = DocumentWith(10);
  CQuorvaneZTView view(document);
  view.setFrameShape(QFrame::NoFrame);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The spy records every statusTextChanged emission; takeLast returns and removes the newest, so
  // each case reads only the text its own move produced.
  QSignalSpy texts(&view, &CScanView::statusTextChanged);
  // The ping time stands between the line and the position where the line has one.
  const std::pair<CoordinateFormat, PingTime> cases[] = {{COORD_DMS, {}},
                                                         {COORD_UTM, {}},
                                                         {COORD_DMS, {2024, 5, 3, 10, 22, 41, 25}},
                                                         {COORD_UTM, {1999, 12, 31, 23, 59, 59, 99}}};
  for (const auto& [format, time] : cases) {
    g_displayFormats.coordinates = format;
    document->m_scanSet.Line(7)->m_pingTime = PingTimeMilliseconds(time);
    // With a 20-row band and 10 lines, row 20 is the newest line, index 9, so row 22 is index 7.
    MoveMouse(view, {100, 22});  // line 7, column 100 x 400 / 400
    const GeoPosition position = SamplePosition(*document->m_scanSet.Line(7), 100);
    // A default PingTime is not Known and adds nothing; a known one is followed by the same two
    // blanks that separate the other fields.
    const std::string when = time.Known() ? PingTimeText(time) + "  " : "";
    const std::string expected = "Line 7  " + when + FormatLatitude(position, g_displayFormats.coordinates) +
                                 "  " + FormatLongitude(position, g_displayFormats.coordinates);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.takeLast()[0].toString(), QString::fromLatin1(expected.c_str()));
  }
  // After the cases, a DMS text must still hold the degree sign (U+00B0) once it has become a
  // QString.
  g_displayFormats.coordinates = COORD_DMS;
  MoveMouse(view, {100, 22});
  EXPECT_TRUE(texts.takeLast()[0].toString().contains(QChar(0xB0))) << "the degree sign survives";
  g_displayFormats.coordinates = saved;
}

// A line without navigation used to show a point extrapolated from (0, 0), in the Gulf of Guinea.
TEST(DocumentView, ALineWithoutNavigationShowsNoPosition) {
  const auto document = DocumentWith(10);
  // A zero latitude and longitude count as no fix, so the status text names the line and says "No
  // position" instead of a coordinate.
  document->m_scanSet.Line(7)->m_nav.latitude = 0.0;
  document->m_scanSet.Line(7)->m_nav.longitude = 0.0;
  CQuorvaneZTView view(document);
  view.setFrameShape(QFrame::NoFrame);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.resize(400, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QSignalSpy texts(&view, &CScanView::statusTextChanged);
  MoveMouse(view, {100, 22});  // line 7
  // Each move emits exactly one text, so a second emission or a missing one fails here.
  ASSERT_EQ(texts.size(), 1);
  EXPECT_EQ(texts.takeLast()[0].toString(), "Line 7  No position");
  // One row lower is one line older, so y = 23 is index 6, which keeps its navigation.
  MoveMouse(view, {100, 23});  // line 6 has its fix
  ASSERT_EQ(texts.size(), 1);
  const QString text = texts.takeLast()[0].toString();
  EXPECT_TRUE(text.startsWith("Line 6  ")) << text.toStdString();
  EXPECT_FALSE(text.contains("No position")) << text.toStdString();
}

TEST(DocumentView, TheEmptyStateSaysWhyAFileGaveNoLines) {
  TempDir dir;
  const std::string path = dir.File("bathy.xtf");
  // 100 bytes of 'x' still open without error but give no lines, and the view's notice names the
  // file and the parser's reason.
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  auto document = std::make_shared<CQuorvaneZTDoc>();
  ASSERT_TRUE(document->OnOpenDocument(path));
  CQuorvaneZTView view(document);
  EXPECT_EQ(view.EmptyStateNotice(),
            "No side-scan lines in bathy.xtf: the file is too short for an XTF file");
  view.resize(600, 400);
  const QImage shot = Shot(view);
  // Looks for any pixel with strong red and little blue, and stops at the first one found.
  bool amber = false;  // the notice's colour appears somewhere on the black screen
  for (int y = 0; y < shot.height() && !amber; ++y)
    for (int x = 0; x < shot.width() && !amber; ++x)
      amber = QColor(shot.pixel(x, y)).red() > 200 && QColor(shot.pixel(x, y)).blue() < 150;
  EXPECT_TRUE(amber);

  // A new, empty scan and a scan with lines have nothing to explain.
  EXPECT_TRUE(CQuorvaneZTView(std::make_shared<CQuorvaneZTDoc>()).EmptyStateNotice().isEmpty());
  EXPECT_TRUE(CQuorvaneZTView(DocumentWith(3)).EmptyStateNotice().isEmpty());
}

TEST(DocumentView, AViewOfAnEmptyDocumentNeverChangesTheStatusText) {
  CQuorvaneZTView view(std::make_shared<CQuorvaneZTDoc>());
  view.resize(400, 300);
  QSignalSpy texts(&view, &CScanView::statusTextChanged);
  // Rows in the band, at its edge and over the area all move over a view with no lines, and none
  // may emit a text.
  for (int y : {0, 20, 21, 150}) MoveMouse(view, {100, y});
  EXPECT_TRUE(texts.isEmpty());
}

TEST(DocumentView, EveryViewOfTheDocumentHearsItChange) {
  const auto document = DocumentWith(10);
  CQuorvaneZTView first(document), second(document);
  for (CQuorvaneZTView* view : {&first, &second}) {
    view->setFrameShape(QFrame::NoFrame);
    view->resize(400, 100);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  }
  // ViewCount counts the views alive on the document, so it rises with each constructed view and
  // falls when one is destroyed.
  EXPECT_EQ(document->ViewCount(), 2);
  const auto more = MakeScanSet(500, 200, 200);
  // Clear empties the set first, so afterwards it holds only the 500 new lines.
  document->m_scanSet.Clear();
  document->m_scanSet.MoveLinesFrom(*more);
  // UpdateAllViews reaches both registered views, and each recomputes its scroll range from the
  // new line count.
  document->UpdateAllViews();
  // Fit Width scrolls over 500 lines and the 20-row band in a 100-pixel client.
  EXPECT_EQ(first.verticalScrollBar()->maximum(), 420);
  EXPECT_EQ(second.verticalScrollBar()->maximum(), 420);
  {
    CQuorvaneZTView third(document);
    EXPECT_EQ(document->ViewCount(), 3);
  }
  EXPECT_EQ(document->ViewCount(), 2) << "a closed view leaves the document";
}

}  // namespace
