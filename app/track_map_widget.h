#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "survey/track_map.h"

class QAction;
class QPainter;

// A contact as the track map shows it: its survey id, where it lies (WGS 84 degrees) and its name.
struct MapContact {
  int64_t id = 0;
  double latitude = 0.0;
  double longitude = 0.0;
  QString name;
};

// The track map: the tracks of a survey or of the open recordings drawn north-up in one UTM zone, with
// a scale bar and a north arrow. The tracks of the active scan window are highlighted and the ping
// under its pointer is marked. A click near a track asks for that ping, the wheel zooms about the
// pointer and a drag pans. Paths are the recordings' file names as bytes (QFile::encodeName).
class CTrackMapWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CTrackMapWidget(QWidget* parent = nullptr);

  // Replaces the tracks; the view fits them all when they cover another box than before.
  void SetTracks(const std::vector<SurveyTrack>& tracks);
  // The recordings drawn highlighted (the ones the active scan window shows).
  void SetHighlighted(const std::vector<std::string>& paths);
  // Marks line `line` of the recording at `path`; an empty path or a recording without a track
  // marks nothing.
  void SetPointerPing(const std::string& path, int line);
  const std::string& PointerPath() const { return m_pointerPath; }
  int PointerLine() const { return m_pointerLine; }

  // The contacts drawn as small diamonds with their names over the tracks, replacing those before.
  void SetContacts(std::vector<MapContact> contacts);
  const std::vector<MapContact>& Contacts() const { return m_contacts; }
  // Where contact `index` of Contacts() is drawn, in widget pixels; none while the map has no zone or
  // the zone cannot reach it.
  std::optional<QPointF> ScreenPointOfContact(size_t index) const;

  void SetShowCoverage(bool show);
  bool ShowsCoverage() const;
  QAction* ShowCoverageAction() const { return m_showCoverage; }
  // Shows every track, as after SetTracks.
  void FitAll();
  // Zooms by `factor` (above 1 in) keeping the map point under `point` where it is, as the wheel does.
  void ZoomAbout(const QPointF& point, double factor);

  const CTrackMap& Map() const { return m_map; }
  const MapViewTransform& View() const { return m_view; }
  // Where the ping would be marked, in widget pixels; none when the track or the line is unknown.
  std::optional<QPointF> ScreenPointOfLine(const std::string& path, int line) const;
  // The ping a click at `point` asks for: the nearest one within a few pixels.
  std::optional<MapHit> HitAt(const QPointF& point) const;

  QSize sizeHint() const override { return {320, 320}; }

  // Finds the ping a click at map point `click` means on the recording at `path`, given the hit on its
  // thinned track; the line the hit interpolated when none is set.
  using PingFinder = std::function<int(const std::string& path, const MapHit& hit, const PlanePoint& click)>;
  void SetPingFinder(PingFinder finder) { m_findPing = std::move(finder); }

  // Draws the whole map on `painter` over a `width` x `height` surface (the widget's paint, a bench).
  void Render(QPainter& painter, int width, int height);

  // Widget pixels a click may be off its track.
  static constexpr double kClickPixels = 6.0;

 signals:
  // A click on a track: open that recording and show the ping.
  void pingRequested(const QString& path, int line);
  // A click on a contact's diamond: show that contact.
  void contactRequested(int64_t id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void DrawCoverage(QPainter& painter, const QRectF& visible);
  void DrawTracks(QPainter& painter, const QRectF& visible, bool highlighted);
  void DrawContacts(QPainter& painter, const QRectF& visible);
  void ProjectContacts();
  void DrawPointerPing(QPainter& painter);
  void DrawScaleBar(QPainter& painter, int height);
  void DrawNorthArrow(QPainter& painter, int width);
  bool TrackVisible(const MapTrack& track, const QRectF& visible) const;
  // Draws the screen points gathered so far as one line and starts a new one.
  void Flush(QPainter& painter);

  CTrackMap m_map;
  MapViewTransform m_view;
  std::vector<bool> m_highlighted;  // per track of m_map
  std::vector<std::string> m_highlightedPaths;
  std::string m_pointerPath;
  int m_pointerLine = -1;
  bool m_userMoved = false;  // zoomed or panned since the last fit: a resize keeps the scale
  QAction* m_showCoverage;
  QPointF m_pressPoint;
  QPointF m_lastDrag;
  bool m_pressed = false;
  bool m_dragging = false;
  PingFinder m_findPing;
  std::vector<QPointF> m_screen;  // one track's screen points, reused across tracks and paints
  std::vector<MapContact> m_contacts;
  std::vector<std::optional<PlanePoint>> m_contactPoints;  // per contact, on the map's plane
};
