/*
 * Draws the tracks held in m_map through the view transform m_view, with panning by drag and
 * zooming by wheel; the view is fitted again on each resize until the user moves it. Render paints
 * in layers: coverage, plain tracks, highlighted tracks over them, contacts, the pointer ring, the
 * scale bar and the north arrow. Tracks are cut to a slightly enlarged picture and thinned twice:
 * by a precomputed level chosen from the scale, and by dropping points that land on the pixel just
 * drawn, collected in m_screen and drawn by Flush. A click without a drag goes first to the
 * nearest contact, then to the nearest track.
 */
#include "app/track_map_widget.h"

#include <QAction>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// The gap in pixels kept between the fitted box of all tracks and the widget's edges.
constexpr int kFitMarginPixels = 16;
// A press that moves farther than this is a drag, not a click.
constexpr double kDragPixels = 4.0;
// One wheel notch zooms by this factor.
constexpr double kWheelZoom = 1.25;
// Screen points closer than this to the last one drawn add nothing visible to a one-pixel line.
constexpr double kSamePixel = 0.75;

const QColor kSea(238, 243, 247);
const QColor kTrack(40, 80, 140);
const QColor kHighlight(230, 110, 0);
// An alpha of 45 out of 255 keeps one swath faint, so overlaps show darker.
const QColor kCoverageFill(70, 130, 180, 45);
const QColor kPointer(200, 0, 0);
const QColor kContactFill(255, 220, 0);
const QColor kContactEdge(90, 60, 0);
// Half the diagonal of a contact's diamond, in pixels.
constexpr double kContactPixels = 5.0;

QPointF Screen(const MapViewTransform& view, const PlanePoint& p) {
  const PlanePoint s = view.ToScreen(p);
  return {s.x, s.y};
}

// Whether the box of two screen points meets `visible`; a box of no width or height (a track due north
// or due east) counts, which QRectF::intersects would not.
bool BoxMeets(const QPointF& a, const QPointF& b, const QRectF& visible) {
  return std::max(a.x(), b.x()) >= visible.left() && std::min(a.x(), b.x()) <= visible.right() &&
         std::max(a.y(), b.y()) >= visible.top() && std::min(a.y(), b.y()) <= visible.bottom();
}

// "20 m", "500 m", "2 km": a scale bar's label.
QString LengthLabel(double metres) {
  // 2000 gives "2 km", 1500 gives "1.5 km" and 500 gives "500 m".
  if (metres >= 1000.0) return QStringLiteral("%1 km").arg(metres / 1000.0);
  return QStringLiteral("%1 m").arg(metres);
}

}  // namespace

CTrackMapWidget::CTrackMapWidget(QWidget* parent)
    : QWidget(parent), m_showCoverage(new QAction(QStringLiteral("Show &Coverage"), this)) {
  setMinimumSize(120, 100);
  // Without tracking, move events come only while a button is held, which is all the drag code
  // needs.
  setMouseTracking(false);
  // The right-click menu lists the widget's actions: the coverage toggle and the fit.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  m_showCoverage->setCheckable(true);
  m_showCoverage->setStatusTip(QStringLiteral("Show the swath outline of each recording on the sea floor"));
  // Toggling coverage only repaints, since Render reads the check state; qOverload picks the
  // update that takes no arguments.
  connect(m_showCoverage, &QAction::toggled, this, qOverload<>(&QWidget::update));
  addAction(m_showCoverage);
  auto* fit = new QAction(QStringLiteral("&Fit All Tracks"), this);
  connect(fit, &QAction::triggered, this, &CTrackMapWidget::FitAll);
  addAction(fit);
}

void CTrackMapWidget::SetTracks(const std::vector<SurveyTrack>& tracks) {
  const PlanePoint low = m_map.Low(), high = m_map.High();
  // The old box is kept so that new tracks with the same extent, such as a recording reopened,
  // leave the user's pan and zoom alone; a changed box, or tracks arriving on an empty map,
  // refits.
  const bool wasEmpty = m_map.Empty();
  m_map.SetTracks(tracks);
  // Contacts are projected again because the projection zone may change with the tracks.
  ProjectContacts();  // the zone may have changed
  // Track indices change with new tracks, so the highlight flags are rebuilt from the remembered
  // paths.
  SetHighlighted(m_highlightedPaths);
  const bool sameBox = !wasEmpty && low.x == m_map.Low().x && low.y == m_map.Low().y &&
                       high.x == m_map.High().x && high.y == m_map.High().y;
  if (!sameBox) FitAll();
  update();
}

void CTrackMapWidget::SetHighlighted(const std::vector<std::string>& paths) {
  m_highlightedPaths = paths;
  // DrawTracks indexes m_highlighted by track, so it must be resized after every SetTracks; paths
  // that Find does not know are ignored.
  m_highlighted.assign(m_map.Tracks().size(), false);
  for (const std::string& path : paths)
    if (const int i = m_map.Find(path); i >= 0) m_highlighted[static_cast<size_t>(i)] = true;
  update();
}

void CTrackMapWidget::SetPointerPing(const std::string& path, int line) {
  // Pointer moves come often, so an unchanged ping costs no repaint.
  if (path == m_pointerPath && line == m_pointerLine) return;
  m_pointerPath = path;
  m_pointerLine = line;
  update();
}

void CTrackMapWidget::SetContacts(std::vector<MapContact> contacts) {
  m_contacts = std::move(contacts);
  ProjectContacts();
  update();
}

void CTrackMapWidget::ProjectContacts() {
  m_contactPoints.clear();
  for (const MapContact& c : m_contacts)
    m_contactPoints.push_back(m_map.ProjectPosition(c.latitude, c.longitude));
}

std::optional<QPointF> CTrackMapWidget::ScreenPointOfContact(size_t index) const {
  if (index >= m_contactPoints.size() || !m_contactPoints[index]) return std::nullopt;
  return Screen(m_view, *m_contactPoints[index]);
}

void CTrackMapWidget::SetShowCoverage(bool show) { m_showCoverage->setChecked(show); }

bool CTrackMapWidget::ShowsCoverage() const { return m_showCoverage->isChecked(); }

void CTrackMapWidget::FitAll() {
  m_view.width = width();
  m_view.height = height();
  // With no tracks the transform keeps its old placement, yet the view still counts as fitted, so
  // later resizes refit.
  if (!m_map.Empty()) m_view.Fit(m_map.Low(), m_map.High(), kFitMarginPixels);
  m_userMoved = false;
  update();
}

void CTrackMapWidget::ZoomAbout(const QPointF& point, double factor) {
  m_view.ZoomAbout({point.x(), point.y()}, factor);
  // Once zoomed, a resize no longer refits.
  m_userMoved = true;
  update();
}

std::optional<QPointF> CTrackMapWidget::ScreenPointOfLine(const std::string& path, int line) const {
  const auto p = m_map.PointOfLine(m_map.Find(path), line);
  // A path or line the map cannot place gives no point, and nothing is drawn.
  if (!p) return std::nullopt;
  return Screen(m_view, *p);
}

std::optional<MapHit> CTrackMapWidget::HitAt(const QPointF& point) const {
  // The reach is given in pixels and turned into metres at the current scale, so it stays the same
  // on screen at any zoom.
  return m_map.Nearest(m_view.ToMap({point.x(), point.y()}), kClickPixels * m_view.metresPerPixel);
}

bool CTrackMapWidget::TrackVisible(const MapTrack& track, const QRectF& visible) const {
  // BoxMeets takes the minimum and maximum itself, so it does not matter that the screen's y axis
  // runs the other way from the plane's.
  const QPointF a = Screen(m_view, track.low), b = Screen(m_view, track.high);
  return BoxMeets(a, b, visible);
}

void CTrackMapWidget::Render(QPainter& painter, int width, int height) {
  // The size comes from the arguments, not from the widget, and the view takes it before any
  // drawing.
  m_view.width = width;
  m_view.height = height;
  painter.fillRect(0, 0, width, height, kSea);
  if (m_map.Empty()) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(QRect(8, 8, width - 16, height - 16), Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("No tracks: open a recording with positions, or a survey."));
    return;
  }
  // A little beyond the edges, so that a line leaving the picture is drawn up to it.
  const QRectF visible(-8.0, -8.0, width + 16.0, height + 16.0);
  if (ShowsCoverage()) DrawCoverage(painter, visible);
  // Plain tracks are drawn first, so that the highlighted ones lie on top of them.
  DrawTracks(painter, visible, false);
  DrawTracks(painter, visible, true);
  DrawContacts(painter, visible);
  DrawPointerPing(painter);
  DrawScaleBar(painter, height);
  DrawNorthArrow(painter, width);
}

void CTrackMapWidget::DrawCoverage(QPainter& painter, const QRectF& visible) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(kCoverageFill);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Translucent, so that where swaths overlap the shade doubles.
  QPolygonF polygon;
  for (const MapTrack& t : m_map.Tracks()) {
    // Fewer than three outline points enclose no area.
    if (t.coverage.size() < 3 || !TrackVisible(t, visible)) continue;
    polygon.clear();
    for (const PlanePoint& p : t.coverage) polygon.append(Screen(m_view, p));
    painter.drawPolygon(polygon);
  }
  painter.setBrush(Qt::NoBrush);
}

void CTrackMapWidget::DrawTracks(QPainter& painter, const QRectF& visible, bool highlighted) {
  // The many plain tracks in one-pixel lines, the few highlighted ones wider and smooth over them.
  painter.setRenderHint(QPainter::Antialiasing, highlighted);
  painter.setPen(highlighted ? QPen(kHighlight, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                             : QPen(kTrack, 0));
  const auto& tracks = m_map.Tracks();
  for (size_t k = 0; k < tracks.size(); ++k) {
    // Each call draws either the plain tracks or the highlighted ones, picked by the flag that
    // SetHighlighted keeps.
    if (m_highlighted[k] != highlighted || !TrackVisible(tracks[k], visible)) continue;
    // Thinned for the screen as the survey thinned for the ground: points that land on the pixel of
    // the last one drawn are left out, so a zoomed-out track costs its length in pixels.
    const MapTrack& t = tracks[k];
    // A single point has no segment to draw, so it is shown as a dot.
    if (t.points.size() == 1) {
      painter.drawPoint(Screen(m_view, t.points[0]));
      continue;
    }
    const auto draw = [&](auto&& pointAt, size_t count) {
      // Only the runs of segments that cross the picture, so a zoomed-in view draws what it shows.
      m_screen.clear();
      QPointF previous = Screen(m_view, pointAt(0));
      for (size_t i = 1; i < count; ++i) {
        const QPointF s = Screen(m_view, pointAt(i));
        const bool shown = BoxMeets(previous, s, visible);
        // A segment off the picture ends the current polyline, so that no line joins the two sides
        // of a gap.
        if (!shown) {
          Flush(painter);
        } else {
          // A run starts from the previous point, so that the segment entering from outside the
          // picture is drawn up to the edge.
          if (m_screen.empty()) m_screen.push_back(previous);
          // Points on the pixel of the last one drawn add nothing to a one-pixel line.
          if (std::abs(s.x() - m_screen.back().x()) >= kSamePixel ||
              std::abs(s.y() - m_screen.back().y()) >= kSamePixel || i + 1 == count)
            m_screen.push_back(s);
        }
        previous = s;
      }
      Flush(painter);
    };
    const int level = MapLevel(m_view.metresPerPixel);
    // A negative level means the scale is too fine for any thinned level, so every point is drawn.
    if (level < 0) {
      // Every point: in chunks, each skipped whole when its box lies off the picture.
      for (size_t c = 0; c < t.chunkLow.size(); ++c) {
        const QPointF a = Screen(m_view, t.chunkLow[c]), b = Screen(m_view, t.chunkHigh[c]);
        if (!BoxMeets(a, b, visible)) continue;
        // Chunk c draws points c·kMapChunkPoints through (c+1)·kMapChunkPoints, sharing its last
        // point with the next chunk so that no gap opens; the min cuts the last chunk at the end
        // of the track.
        const size_t first = c * kMapChunkPoints;
        draw([&](size_t i) { return t.points[first + i]; },
             std::min(kMapChunkPoints + 1, t.points.size() - first));
      }
    } else {
      // The level lists the indices of the points kept at this scale.
      const std::vector<int>& kept = t.levels[static_cast<size_t>(level)];
      draw([&](size_t i) { return t.points[static_cast<size_t>(kept[i])]; }, kept.size());
    }
  }
}

void CTrackMapWidget::Flush(QPainter& painter) {
  // A run of one point draws nothing, and the buffer is emptied for the next run either way.
  if (m_screen.size() >= 2) painter.drawPolyline(m_screen.data(), static_cast<int>(m_screen.size()));
  m_screen.clear();
}

void CTrackMapWidget::DrawContacts(QPainter& painter, const QRectF& visible) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(kContactEdge, 1.0));
  painter.setBrush(kContactFill);
  // Half the ascent roughly centres a name's text on its diamond.
  const double ascent = painter.fontMetrics().ascent();
  for (size_t i = 0; i < m_contacts.size(); ++i) {
    const auto at = ScreenPointOfContact(i);
    // Contacts that could not be projected, or that lie off the picture, are skipped.
    if (!at || !visible.contains(*at)) continue;
    const QPointF diamond[] = {*at + QPointF(0, -kContactPixels), *at + QPointF(kContactPixels, 0),
                               *at + QPointF(0, kContactPixels), *at + QPointF(-kContactPixels, 0)};
    painter.drawPolygon(diamond, 4);
    painter.drawText(*at + QPointF(kContactPixels + 3.0, ascent / 2.0 - 1.0), m_contacts[i].name);
  }
  painter.setBrush(Qt::NoBrush);
}

void CTrackMapWidget::DrawPointerPing(QPainter& painter) {
  // An empty path is how the dock clears the pointer.
  if (m_pointerPath.empty()) return;
  const auto point = ScreenPointOfLine(m_pointerPath, m_pointerLine);
  if (!point) return;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(kPointer, 2.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(*point, 5.0, 5.0);
}

void CTrackMapWidget::DrawScaleBar(QPainter& painter, int height) {
  // The bar aims at a quarter of the width, but at least 20 pixels, in metres: a 400-pixel-wide
  // view at 5 m per pixel asks ScaleBarMetres about 500 m, and the bar is then drawn as the
  // returned length divided by the scale.
  const double metres = ScaleBarMetres(std::max(m_view.width / 4, 20) * m_view.metresPerPixel);
  // A result of zero or less draws no bar and no zone label.
  if (metres <= 0.0) return;
  const double pixels = metres / m_view.metresPerPixel;
  const QPointF left(12.0, height - 14.0), right(12.0 + pixels, height - 14.0);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, 2.0));
  painter.drawLine(left, right);
  painter.drawLine(left, left - QPointF(0, 5));
  painter.drawLine(right, right - QPointF(0, 5));
  painter.setPen(Qt::black);
  painter.drawText(QPointF(left.x(), left.y() - 8), LengthLabel(metres));
  const QString zone =
      QStringLiteral("UTM %1%2").arg(m_map.Zone()).arg(QChar::fromLatin1(m_map.Hemisphere()));
  painter.drawText(QRectF(0, height - 24.0, m_view.width - 8.0, 20.0), Qt::AlignRight | Qt::AlignVCenter,
                   zone);
}

void CTrackMapWidget::DrawNorthArrow(QPainter& painter, int width) {
  const QPointF tip(width - 20.0, 10.0);
  QPainterPath arrow;
  arrow.moveTo(tip);
  arrow.lineTo(tip + QPointF(7.0, 20.0));
  arrow.lineTo(tip + QPointF(0.0, 15.0));
  arrow.lineTo(tip + QPointF(-7.0, 20.0));
  arrow.closeSubpath();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Qt::black, 1.0));
  painter.setBrush(Qt::black);
  painter.drawPath(arrow);
  painter.setBrush(Qt::NoBrush);
  painter.drawText(QRectF(tip.x() - 10.0, tip.y() + 20.0, 20.0, 16.0), Qt::AlignCenter, QStringLiteral("N"));
}

void CTrackMapWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter, width(), height());
}

void CTrackMapWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!m_userMoved) {
    // Until the user pans or zooms, each resize fits all tracks again; after that only the view's
    // size follows the widget.
    FitAll();
  } else {
    m_view.width = width();
    m_view.height = height();
  }
}

void CTrackMapWidget::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class, and the right button's context menu comes from the
  // actions.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_pressed = true;
  m_dragging = false;
  m_pressPoint = m_lastDrag = event->position();
}

void CTrackMapWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressed) return QWidget::mouseMoveEvent(event);
  const QPointF point = event->position();
  // A press that wanders no more than 4 pixels stays a click; once past that, it pans even if it
  // comes back near the press point.
  if (!m_dragging && QLineF(point, m_pressPoint).length() <= kDragPixels) return;
  m_dragging = true;
  // The view pans by the step since the last event, not by the distance from the press.
  m_view.Pan(point.x() - m_lastDrag.x(), point.y() - m_lastDrag.y());
  m_lastDrag = point;
  m_userMoved = true;
  update();
}

void CTrackMapWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pressed) return QWidget::mouseReleaseEvent(event);
  m_pressed = false;
  // A drag ends without a click.
  if (m_dragging) return;
  // A contact's diamond lies over the tracks, so it is the nearer target of a click on it.
  std::optional<size_t> contact;
  // Only contacts within kContactPixels + 1 pixels count; with <=, a later contact at the same
  // distance wins.
  double nearest = kContactPixels + 1.0;
  for (size_t i = 0; i < m_contacts.size(); ++i)
    if (const auto at = ScreenPointOfContact(i)) {
      const double distance = QLineF(*at, event->position()).length();
      if (distance <= nearest) {
        nearest = distance;
        contact = i;
      }
    }
  if (contact) {
    emit contactRequested(m_contacts[*contact].id);
    return;
  }
  // With no track within reach, the click does nothing.
  if (const auto hit = HitAt(event->position())) {
    const std::string& path = m_map.Tracks()[static_cast<size_t>(hit->track)].path;
    const PlanePoint click = m_view.ToMap({event->position().x(), event->position().y()});
    const int line = m_findPing ? m_findPing(path, *hit, click) : hit->line;
    // The path goes back from the file system's bytes into a QString.
    emit pingRequested(QFile::decodeName(QByteArray::fromStdString(path)), line);
  }
}

void CTrackMapWidget::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units of angle, so 120 gives a factor of 1.25, -120 gives 0.8, and a
  // touchpad's 60 gives about 1.118.
  const double notches = event->angleDelta().y() / 120.0;
  // An ignored event goes on to the parent; a sideways-only scroll has a y of 0.
  if (notches == 0.0 || m_map.Empty()) return event->ignore();
  ZoomAbout(event->position(), std::pow(kWheelZoom, notches));
  event->accept();
}
