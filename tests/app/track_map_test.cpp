// The Track Map dock in the viewer: the tracks of the open recordings (or a survey's), the window in
// front highlighted, the scan view's pointer marked, and a click on a track landing on that ping.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <string>

#include "app/child_frame.h"
#include "app/command_actions.h"
#include "app/commands.h"
#include "app/main_frame.h"
#include "app/quorvane_zt_app.h"
#include "app/survey_session.h"
#include "app/track_map_dock.h"
#include "app/track_map_widget.h"
#include "base/units.h"
#include "geo/utm.h"
#include "scan/quorvane_zt_doc.h"
#include "survey/survey_file.h"
#include "tests/support/app_test_support.h"
#include "tools/synth_writer.h"
#include "view/scan_view.h"

namespace {

// Parallel straight lines about 70 m apart, far enough for a click to tell them apart at any zoom the
// dock fits them in.
QString WriteLine(const TempDir& dir, const std::string& name, int k) {
  SynthOptions options;
  options.lines = 1500;
  options.samples = 100;
  options.seed = static_cast<uint64_t>(k + 1);
  options.track = TRACK_STRAIGHT;
  options.originLongitude += 0.0015 * k;
  const std::string path = dir.File(name);
  EXPECT_EQ(WriteSynthXtf(path, options), "");
  return QString::fromStdString(path);
}

std::string Key(const QString& path) {
  return QFile::encodeName(QFileInfo(path).canonicalFilePath()).toStdString();
}

// The line in the middle of the rows of a scan window.
int MiddleLine(CScanView* view) {
  const QWidget* client = view->viewport();
  const int y = view->RulerHeight() + (client->height() - view->RulerHeight()) / 2;
  const auto hit = view->HitTest(QPoint(client->width() / 2, y));
  return hit ? hit->line : -1;
}

// The line of `set` whose ping lies nearest to a widget point of the map, over every line.
int NearestPingOnScreen(const CScanSet& set, const CTrackMapWidget& map, const QPointF& point) {
  const TransverseMercatorState projection = UtmZoneProjection(map.Map().Zone(), map.Map().Hemisphere());
  int best = -1;
  double bestDistance = 1e300;
  for (int i = 0; i < set.LineCount(); ++i) {
    const GeoPosition p = set.Line(i)->m_nav.Position();
    PlanePoint q;
    ConvertGeodeticToTransverseMercator(projection, p.latitude, p.longitude, q.x, q.y);
    const PlanePoint s = map.View().ToScreen(q);
    const double d = std::hypot(s.x - point.x(), s.y - point.y());
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// Whether any pixel within one of `at` differs from `colour` (a one-pixel line may fall beside the
// rounded point).
bool DrawnNear(const QImage& image, const QPoint& at, QRgb colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (image.pixel(at + QPoint(dx, dy)) != colour) return true;
  return false;
}

// A track is drawn whatever its course, also due north or due east (a box of no width), and drawn
// otherwise when highlighted.
TEST(TrackMapWidget, DrawsTracksOfEveryCourseAndHighlightsThem) {
  for (const double bearing : {0.0, 90.0, 180.0, 35.0, 270.0}) {
    SCOPED_TRACE(bearing);
    SurveyTrack t{"t", {}, {}};
    for (int i = 0; i <= 10; ++i) {
      const double metres = 50.0 * i;
      t.track.push_back(SurveyVertex{11.0 + metres * std::sin(bearing * kRadiansPerDegree) /
                                                (111320.0 * std::cos(57.0 * kRadiansPerDegree)),
                                     57.0 + metres * std::cos(bearing * kRadiansPerDegree) / 111320.0,
                                     i * 100});
    }
    CTrackMapWidget map;
    map.resize(300, 300);
    map.SetTracks({t});
    const QPoint on = map.ScreenPointOfLine("t", 500)->toPoint();
    const QImage plain = map.grab().toImage();
    const QRgb sea = plain.pixel(5, 5);
    EXPECT_TRUE(DrawnNear(plain, on, sea));
    map.SetHighlighted({"t"});
    const QImage highlighted = map.grab().toImage();
    EXPECT_NE(highlighted.pixel(on), plain.pixel(on));
  }
}

// Contacts are drawn where their positions lie, projected as the tracks are, with their names to the
// right; one without a position or off the picture colours nothing.
TEST(TrackMapWidget, DrawsContactsAtTheirPositions) {
  constexpr double kMetresPerDegree = 111320.0;
  const double eastPerDegree = kMetresPerDegree * std::cos(57.0 * kRadiansPerDegree);
  SurveyTrack t{"t", {}, {}};
  for (int i = 0; i <= 10; ++i)
    t.track.push_back(SurveyVertex{11.0, 57.0 + 50.0 * i / kMetresPerDegree, i * 100});
  CTrackMapWidget map;
  map.resize(300, 300);
  map.SetTracks({t});
  const QImage plain = map.grab().toImage();
  const struct {
    const char* what;
    double latitude, longitude;
    bool shown;
  } cases[] = {
      {"on the track", 57.0 + 250.0 / kMetresPerDegree, 11.0, true},
      {"100 m east of it", 57.0 + 100.0 / kMetresPerDegree, 11.0 + 100.0 / eastPerDegree, true},
      {"120 m west, near the start", 57.0 + 20.0 / kMetresPerDegree, 11.0 - 120.0 / eastPerDegree, true},
      {"no position", NAN, NAN, false},
      {"a degree north, off the picture", 58.0, 11.0, false},
  };
  const TransverseMercatorState projection = UtmZoneProjection(map.Map().Zone(), map.Map().Hemisphere());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    map.SetContacts({MapContact{7, c.latitude, c.longitude, "C0007"}});
    const QImage image = map.grab().toImage();
    if (!c.shown) {
      EXPECT_EQ(image, plain);
      continue;
    }
    PlanePoint p;
    ConvertGeodeticToTransverseMercator(projection, c.latitude * kRadiansPerDegree,
                                        c.longitude * kRadiansPerDegree, p.x, p.y);
    const PlanePoint s = map.View().ToScreen(p);
    const QPoint at(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
    ASSERT_TRUE(image.rect().contains(at));
    EXPECT_EQ(QColor(image.pixel(at)), QColor(255, 220, 0));
    // Nothing changes but the diamond and the name beside it.
    const QRect symbolAndName(at - QPoint(8, 12), QSize(120, 24));
    int elsewhere = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        elsewhere += image.pixel(x, y) != plain.pixel(x, y) && !symbolAndName.contains(x, y);
    EXPECT_EQ(elsewhere, 0);
  }
}

class TrackMapApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_app.InitInstance({}));
    m_frame = m_app.MainFrame();
    m_dock = m_frame->TrackMap();
    m_map = m_dock->Map();
    ASSERT_TRUE(m_dock->isVisible());
  }
  TempSettings m_settings;
  CQuorvaneZTApp m_app;
  CMainFrame* m_frame = nullptr;
  CTrackMapDock* m_dock = nullptr;
  CTrackMapWidget* m_map = nullptr;
};

TEST_F(TrackMapApp, FollowsTheOpenRecordingsAndTheWindowInFront) {
  EXPECT_TRUE(m_map->Map().Empty());  // the empty start-up scan has no track
  const QString a = WriteLine(m_settings.Dir(), "a.xtf", 0), b = WriteLine(m_settings.Dir(), "b.xtf", 1);
  CChildFrame* first = m_app.OpenDocumentFile(a);
  CChildFrame* second = m_app.OpenDocumentFile(b);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(m_map->Map().Tracks().size(), 2u);
  EXPECT_GE(m_map->Map().Find(Key(a)), 0);
  EXPECT_GE(m_map->Map().Find(Key(b)), 0);
  EXPECT_EQ(m_map->Map().Zone(), 32);
  for (const MapTrack& track : m_map->Map().Tracks()) EXPECT_GE(track.coverage.size(), 4u);

  // The pointer over the window in front marks its line on the map.
  CScanView* view = second->ScanView();
  const QPoint over(view->viewport()->width() / 2, view->RulerHeight() + 40);
  QTest::mouseMove(view->viewport(), over);
  const auto under = view->HitTest(over);
  ASSERT_TRUE(under);
  EXPECT_EQ(m_map->PointerPath(), Key(b));
  EXPECT_EQ(m_map->PointerLine(), under->line);
  // Another window in front: the mark goes, as it belonged to the other one.
  m_frame->MdiArea()->setActiveSubWindow(first);
  EXPECT_TRUE(m_map->PointerPath().empty());

  // A window New Window opens on the same recording draws no second track; closing a recording
  // takes its track away.
  m_frame->Actions()->Action(ID_WINDOW_NEW)->trigger();
  EXPECT_EQ(m_map->Map().Tracks().size(), 2u);
  for (CChildFrame* frame : m_frame->ChildFrames())
    if (frame->Document() == first->Document()) frame->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return m_map->Map().Tracks().size() == 1u; }));
  EXPECT_EQ(m_map->Map().Tracks()[0].path, Key(b));
}

// A click on a track brings that recording's window to the front (opening it when the survey lists a
// recording that is not open) with the ping in the middle of its rows; a click beside the tracks or a
// drag asks for nothing.
TEST_F(TrackMapApp, ClickOnATrackShowsThatPing) {
  const QString a = WriteLine(m_settings.Dir(), "a.xtf", 0), b = WriteLine(m_settings.Dir(), "b.xtf", 1),
                c = WriteLine(m_settings.Dir(), "c.xtf", 2);
  std::string error;
  auto survey = CSurveyFile::Create(m_settings.Dir().File("s.gpkg"), error);
  ASSERT_TRUE(survey) << error;
  for (const QString& path : {a, b, c}) {
    SurveyRecording recording;
    ASSERT_TRUE(ReadSurveyRecording(path.toStdString(), true, recording, error)) << error;
    ASSERT_TRUE(survey->Add(recording, error)) << error;
  }
  survey.reset();
  QString why;
  ASSERT_TRUE(m_frame->Survey()->Open(QString::fromStdString(m_settings.Dir().File("s.gpkg")), why))
      << why.toStdString();
  ASSERT_EQ(m_map->Map().Tracks().size(), 3u);
  ASSERT_NE(m_app.OpenDocumentFile(a), nullptr);
  ASSERT_NE(m_app.OpenDocumentFile(b), nullptr);  // b in front, c not open
  QSignalSpy asked(m_map, &CTrackMapWidget::pingRequested);

  struct Click {
    QString path;
    int line;
  };
  const Click clicks[] = {{a, 700}, {c, 820}, {b, 650}, {c, 900}, {a, 780}};
  for (const Click& click : clicks) {
    SCOPED_TRACE(click.path.toStdString() + " " + std::to_string(click.line));
    const auto point = m_map->ScreenPointOfLine(Key(click.path), click.line);
    ASSERT_TRUE(point);
    ASSERT_TRUE(m_map->HitAt(point->toPoint()));
    const bool wasOpen = m_frame->ChildFrames().size() == 3 || click.path != c;
    asked.clear();
    QTest::mouseClick(m_map, Qt::LeftButton, {}, point->toPoint());
    ASSERT_EQ(asked.size(), 1);
    const int line = asked[0][1].toInt();
    // The ping found is the one drawn under the click, within the pixels a click may be off.
    const auto found = m_map->ScreenPointOfLine(Key(click.path), line);
    ASSERT_TRUE(found);
    EXPECT_LE(QLineF(*found, QPointF(point->toPoint())).length(), CTrackMapWidget::kClickPixels);
    CChildFrame* front = m_frame->ActiveChildFrame();
    // A recording already open places the click on its own pings: the one nearest the click.
    if (wasOpen) {
      EXPECT_EQ(line, NearestPingOnScreen(front->Document()->m_scanSet, *m_map, point->toPoint()));
    }
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(Key(front->DocumentPath()), Key(click.path));
    EXPECT_EQ(MiddleLine(front->ScanView()), line);
  }
  EXPECT_EQ(m_frame->ChildFrames().size(), 3);  // c opened once, then brought to the front

  // Beside every track, and a drag: nothing asked, nothing scrolled.
  CScanView* view = m_frame->ActiveChildFrame()->ScanView();
  const QPoint scrolled = view->ScrollPosition();
  asked.clear();
  QTest::mouseClick(m_map, Qt::LeftButton, {}, QPoint(2, 2));
  const QPoint from = m_map->ScreenPointOfLine(Key(b), 750)->toPoint();
  QTest::mousePress(m_map, Qt::LeftButton, {}, from);
  QTest::mouseMove(m_map, from + QPoint(30, 20));
  QTest::mouseRelease(m_map, Qt::LeftButton, {}, from + QPoint(30, 20));
  EXPECT_EQ(asked.size(), 0);
  EXPECT_EQ(view->ScrollPosition(), scrolled);
  // The drag moved the picture with the pointer.
  const QPointF moved = *m_map->ScreenPointOfLine(Key(b), 750);
  EXPECT_NEAR(moved.x() - from.x(), 30, 1.0);
  EXPECT_NEAR(moved.y() - from.y(), 20, 1.0);
}

// The wheel zooms about the pointer, and the context menu's Show Coverage draws the swaths under the
// tracks.
TEST_F(TrackMapApp, WheelZoomsAboutThePointerAndCoverageIsDrawnOnRequest) {
  const QString a = WriteLine(m_settings.Dir(), "a.xtf", 0);
  ASSERT_NE(m_app.OpenDocumentFile(a), nullptr);
  const QPointF at = *m_map->ScreenPointOfLine(Key(a), 300);
  const double scale = m_map->View().metresPerPixel;
  for (const int notches : {1, 2, -3}) {
    const double before = m_map->View().metresPerPixel;
    QWheelEvent wheel(at, m_map->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_map, &wheel);
    EXPECT_NEAR(m_map->View().metresPerPixel, before / std::pow(1.25, notches), 1e-9 * before);
    const QPointF still = *m_map->ScreenPointOfLine(Key(a), 300);
    EXPECT_NEAR(still.x(), at.x(), 1e-6);
    EXPECT_NEAR(still.y(), at.y(), 1e-6);
  }
  EXPECT_NEAR(m_map->View().metresPerPixel, scale, 1e-9 * scale);

  ASSERT_TRUE(m_map->actions().contains(m_map->ShowCoverageAction()));
  EXPECT_FALSE(m_map->ShowsCoverage());
  // Beside the track, inside its swath (a few metres wide: zoomed in to 0.3 m a pixel): sea colour
  // until the coverage is shown.
  m_map->ZoomAbout(at, scale / 0.3);
  const QPoint beside = (at + QPointF(8, 0)).toPoint();
  const QRgb before = m_map->grab().toImage().pixel(beside);
  m_map->ShowCoverageAction()->trigger();
  EXPECT_TRUE(m_map->ShowsCoverage());
  EXPECT_NE(m_map->grab().toImage().pixel(beside), before);
  m_map->ShowCoverageAction()->trigger();
  EXPECT_EQ(m_map->grab().toImage().pixel(beside), before);
}

// The dock is shown and hidden from View > Toolbars and Docking Windows, and the saved window layout
// keeps it hidden.
TEST_F(TrackMapApp, TheViewMenuShowsAndHidesTheDockAndTheLayoutKeepsIt) {
  QAction* toggle = m_dock->toggleViewAction();
  for (QMenu* menu : m_frame->CurrentMenus()) {
    if (menu->title() != "&View") continue;
    QMenu* windows = menu->actions().first()->menu();
    ASSERT_NE(windows, nullptr);
    EXPECT_TRUE(windows->actions().contains(toggle));
  }
  EXPECT_TRUE(toggle->isCheckable());
  EXPECT_TRUE(toggle->isChecked());
  toggle->trigger();
  EXPECT_FALSE(m_dock->isVisible());
  m_frame->SaveWindowLayout();
  CMainFrame again;
  again.show();
  EXPECT_FALSE(again.TrackMap()->isVisible());
  EXPECT_FALSE(again.TrackMap()->toggleViewAction()->isChecked());
}

}  // namespace
