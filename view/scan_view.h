#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/profile.h"
#include "geo/geo_position.h"
#include "render/color_map.h"
#include "render/gui/ruler.h"
#include "render/waterfall_image.h"
#include "scan/bottom_track.h"
#include "scan/display_adjust.h"
#include "scan/scan_line.h"
#include "scan/scan_samples.h"
#include "view/interaction.h"
#include "view/row_painter.h"
#include "view/scan_geometry.h"
#include "view/scan_tool.h"
#include "view/scan_view_settings.h"

class CScanSet;
class CZoomWnd;
class QScrollBar;

// Playback scrolls 1..10 steps per tick; 5 until the user chooses.
inline constexpr int kMinPlaybackSpeed = 1;
inline constexpr int kMaxPlaybackSpeed = 10;
inline constexpr int kDefaultPlaybackSpeed = 5;

// Where a client point falls on the waterfall: a line index and a row column (not clamped to the row).
struct ScanHit {
  int line = 0;
  int column = 0;
};

// Where the bottom-track overlay marks the first sea-floor return: the line and its row column, and
// the client point of the mark.
struct BottomTrackMark {
  ScanHit hit;
  QPoint point;
};

// A contact asked for with the mouse: at a line and row column, with the two corners of the box drawn
// round it when there is one.
struct ContactMarkRequest {
  int line = 0;
  int column = 0;
  bool box = false;
  int line1 = 0;
  int column1 = 0;
  int line2 = 0;
  int column2 = 0;
};

// A contact as the view draws it: the lines and row columns it spans (one of each for a point) and
// its name.
struct ContactMark {
  int line1 = 0;
  int line2 = 0;
  int column1 = 0;
  int column2 = 0;
  QString name;
};

// The result of the last distance or height measurement, to keep as a contact: where the target is
// (the start of the distance, the start of the shadow) and what was measured (NaN for the other).
struct KeptMeasurement {
  int line = 0;
  int column = 0;
  double length = NAN;  // metres
  double height = NAN;  // metres
  double shadowLength = NAN;
};

// The scrolling waterfall window: one pixel row per scan line with the newest line at the top, port
// left of the centre, in one of three fit modes, with an across-track ruler band over the top rows.
// It only reads the set it shows; the set belongs to whoever answers GetScanSet.
class CScanView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CScanView(QWidget* parent = nullptr);
  ~CScanView() override;

  // The set to show; none by default.
  virtual const CScanSet* GetScanSet() const;

  // Switches the fit mode and repaints at once; the mode already shown changes nothing.
  void SetFitMode(FitMode mode);
  FitMode GetFitMode() const { return m_fitMode; }

  // Line and row column under a client point in the current fit mode; none over no line, without a
  // set, and in Fit All before its image was built.
  std::optional<ScanHit> HitTest(const QPoint& clientPoint) const;
  // Geographic position under a client point (extrapolated across track beside a narrower row).
  std::optional<GeoPosition> HitPosition(const QPoint& clientPoint) const;

  // Moves the view by (dx, dy) pixels, clamped to the scroll range. False when neither position would
  // change; with scrollNow false it only answers.
  bool OnScrollBy(int dx, int dy, bool scrollNow = true);
  QPoint ScrollPosition() const;
  // Scrolls line `index` to the middle of the rows, as near as the scroll range allows; "Fit All"
  // switches to "Fit Width" first, as only the row modes scroll. False for a line the set lacks.
  bool CentreLine(int index);

  // The set changed under the view (lines added or replaced): drop the cached drawings and repaint.
  void OnUpdate();

  // A "Fit All" image of a long recording is drawn in slices of at most `slice` between which the
  // window stays responsive; recordings of up to `atOnceSamples` samples (lines x widest row) are
  // drawn in one go. Tests shorten both to watch a build in progress.
  void SetFitAllSlicing(std::chrono::milliseconds slice, int64_t atOnceSamples);
  // A "Fit All" image is being drawn in slices; the window shows what is ready.
  bool FitAllPending() const { return m_fitAllImage.BuildPending(); }

  int RulerHeight() const { return m_rulerHeight; }

  // What the empty-state screen says about why there are no lines; nothing here.
  virtual QString EmptyStateNotice() const;
  // A note about lines that are shown ("NAME was cut short after N lines: REASON"), drawn along the
  // bottom of the window; nothing here.
  virtual QString RecordingNotice() const;

  // What the left button does. Changing it neither repaints nor resets a height measurement.
  void SetMode(InteractionMode mode) { m_mode = mode; }
  InteractionMode GetMode() const { return m_mode; }
  // The step of the height measurement, and whether a distance drag is in progress.
  HeightStep GetHeightStep() const;
  bool IsDragging() const;
  // The measuring label beside the pointer (Windows-1252 bytes); empty when none is shown.
  const std::string& MeasureText() const { return m_measureText; }
  // The magnifier, once the first press in zoom mode created it.
  CZoomWnd* ZoomWnd() const;

  // Mode Mark Contact asks for a contact here; the view knows no survey and only passes it on.
  void RequestContactMark(const ContactMarkRequest& request) { emit contactMarkRequested(request); }
  // The contacts of the recording shown, drawn over the waterfall in Fit Width and Actual Size.
  void SetContactMarks(std::vector<ContactMark> marks);
  const std::vector<ContactMark>& ContactMarks() const { return m_contactMarks; }
  // Scrolls line `line` to the middle of the window (Fit Width, Actual Size), and makes a ring at row
  // column `column` of it flash for a moment so the eye finds it.
  void CenterOnLine(int line);
  void FlashMark(int line, int column);
  bool Flashing() const { return m_flashTicks > 0; }

  // The last distance or height measured in this view.
  const std::optional<KeptMeasurement>& LastMeasurement() const { return m_lastMeasurement; }
  void SetLastMeasurement(const KeptMeasurement& measurement) { m_lastMeasurement = measurement; }

  // The Play command: stops playback, or starts it (switching "Fit All" to "Fit Width" first).
  void TogglePlayback();
  bool IsPlaying() const { return m_playing; }
  // Rows scrolled per playback tick, 1..10 as the settings give it.
  int PlaybackSpeed() const { return m_playbackSpeed; }
  void SetPlaybackSpeed(int rows) { m_playbackSpeed = rows; }
  // One tick of the playback timer: scroll, wrap to the oldest lines, or wait.
  void OnPlaybackTick();

  // The bottom-track overlay: where the sea floor was found on each side of every line shown, drawn
  // by inverting the pixels below. Off by default; the picks are tracked once per set, outside the
  // paint, and again after OnUpdate. Not drawn in "Fit All", where a pixel row holds many lines.
  void SetShowBottomTrack(bool show);
  bool ShowsBottomTrack() const { return m_showBottomTrack; }
  // The picks the overlay draws (index = line); empty until tracked.
  const std::vector<BottomPick>& BottomTrack() const { return m_bottomPicks; }
  // The overlay's mark on the line under a client point, on the side of the track the point is on, at
  // the point's height. None when the overlay is not drawn (off, "Fit All", not tracked yet), over no
  // line, or where that side has no return.
  std::optional<BottomTrackMark> BottomTrackMarkAt(const QPoint& clientPoint) const;

  // The printed page of this view on any paint device (printer, preview, PDF), centred on the line in
  // the middle of the window, or on the middle of the lines shown when they end above its bottom. False,
  // drawing nothing, without a set or lines to print.
  bool PrintPage(QPainter& painter) const;

  // The display controls every picture of this view is drawn with: the rows, "Fit All", the magnifier
  // and the printed page. Repaints at once; the first change of a setting that needs the bottom track or
  // the normalisation table works them out for the set shown (again after OnUpdate).
  void SetDisplaySettings(const DisplaySettings& settings);
  const DisplaySettings& GetDisplaySettings() const { return m_displaySettings; }
  // The display controls the settings store holds (those last changed in any window), and storing this
  // view's.
  void LoadDisplaySettings();
  void SaveDisplaySettings();
  // What the rows are drawn through for the set shown now; nullptr at neutral settings.
  const CDisplayRendering* DisplayRendering() const;

  // The maker's web address on the empty-state screen; the application gives it to every view it makes.
  void SetWebAddress(const QString& address) { m_webAddress = address; }
  const QString& WebAddress() const { return m_webAddress; }
  // The settings the user may edit, as they are now.
  ScanViewSettings Settings() const;
  // Applies settings the user confirmed: the colour map (to every open view at once), this view's
  // playback speed (held to 1..10) and the length and coordinate formats; stores the view's values.
  // The caller repaints this view.
  void ApplySettings(const ScanViewSettings& settings);
  // This view's playback speed, and the stored colour map for the whole application.
  void LoadViewSettings();
  void SaveViewSettings();

  // The settings store every view reads and writes; an in-memory one until the application sets
  // its own (tests never reach the user's settings by accident).
  static void SetProfile(Profile* profile);
  static Profile& GetProfile();

 signals:
  // The position text under the pointer, for the main window's status bar.
  void statusTextChanged(const QString& text);
  // The line under the pointer changed; the track map marks its ping.
  void pointerLineChanged(int line);
  void fitModeChanged(FitMode mode);
  void playingChanged(bool playing);
  void bottomTrackChanged(bool shown);
  void contactMarkRequested(const ContactMarkRequest& request);
  void displaySettingsChanged();

 protected:
  // Called on every mouse move over a line with its index and the position under the pointer, or the
  // missing position (0, 0) when the line has no navigation; shows nothing here.
  virtual void ShowCursorPosition(int line, const GeoPosition& position);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateScrollExtents();
  static void ApplyExtent(QScrollBar* bar, int total, int client, int window);
  // Home / End (also with Ctrl) go to the newest / oldest lines; false for any other key.
  bool ScrollToEndForKey(const QKeyEvent* event);
  std::optional<ScanHit> HitTestRows(const QPoint& clientPoint, const CScanSet& set) const;
  std::optional<ScanHit> HitTestFitAll(const QPoint& clientPoint) const;
  void UpdateCurrentLine(const CScanLine& line);
  QRect BandRect() const;  // client coordinates
  // The colour map changed: Fit All images take the new colours and every view repaints.
  static void RefreshAllViewColors();

  // Painting, in scroll-area coordinates (scan_view_paint.cpp).
  void PaintFitAll(QPainter& painter, const CScanSet& set);
  void StartFitAll(const CScanSet& set, const QSize& client);
  bool DrawFitAllSlice(const CScanSet& set, std::chrono::steady_clock::time_point deadline);
  void ContinueFitAll();
  void PaintRows(QPainter& painter, const QRegion& dirty, const CScanSet& set);
  void BuildRowCache(const QRect& clip, const CScanSet& set);
  // `display` (nullptr: the plain gain) draws colour indices, `colors` composed with its index table.
  void RenderCacheRow(const CScanLine& line, int index, const ScanSamples& samples, int clientWidth,
                      const CDisplayRendering* display, const PixelTable& colors, RowScratch& scratch,
                      uint32_t* out) const;
  void PaintRulerBand(QPainter& painter);
  // The note along the bottom of the window (the file changed on disk, or RecordingNotice), the band
  // it takes (empty without a note), and the drawing of it on a coloured band.
  QString NoticeText() const;
  QFont NoticeFont() const;
  QRect NoticeRect() const;
  void PaintNotice(QPainter& painter, const QString& text, const QColor& band);

  // The left button's tools, the pointer, the label and the marks (scan_view_mouse.cpp); points are
  // client points.
  CScanTool& ToolOf(InteractionMode mode) const;
  CScanTool& ActiveTool() const { return ToolOf(m_mode); }
  // Takes in what a tool asked for; true when the view is to repaint at once.
  bool ApplyReply(const ToolReply& reply, const QPoint& point);
  // Shows `text` beside the pointer; true when it differs from what was shown.
  bool ShowLabel(std::string text);
  // Space plays and stops; every other key is offered to every tool. False for keys nobody used.
  bool HandleKey(const QKeyEvent& event);
  bool ShowsMarks() const;
  bool ToolsHoldPicture() const;
  void PaintOverlays(QPainter& painter);
  void DrawMeasureLabel(QPainter& painter) const;
  void RepaintNow();

  void StopPlayback();

  // The bottom-track overlay (scan_view_bottom.cpp).
  bool BottomTrackCurrent(const CScanSet& set) const;
  void EnsureBottomTrack();
  void PaintBottomTrack(QPainter& painter, const QRegion& dirty, const CScanSet& set);
  // The contacts on the lines in the window (scan_view_contacts.cpp).
  void PaintContactMarks(QPainter& painter, const CScanSet& set);
  // Draws mark `index` of m_contactMarks unless it ends before line `oldest`.
  void PaintContactMark(QPainter& painter, const CScanSet& set, int index, int oldest) const;
  int FirstLine(int mark) const;  // the lower of the mark's two lines
  // Client point of row column `column` of line `line` in the current fit mode; none where it is not
  // drawn (no line, no window, a Fit All image not laid out yet).
  std::optional<QPoint> MarkPoint(const CScanSet& set, int line, int column) const;
  std::optional<int> BottomTrackColumn(const CScanSet& set, int index, bool starboard) const;
  std::optional<int> ColumnClientX(const CScanLine& line, int column) const;
  std::optional<int> BottomTrackX(const CScanSet& set, int row, bool starboard) const;

  DisplaySettings m_displaySettings;
  // Prepared for m_displaySet when it had m_displayLineCount lines; rebuilt on demand after a change.
  mutable std::unique_ptr<CDisplayRendering> m_display;
  mutable const CScanSet* m_displaySet = nullptr;
  mutable int m_displayLineCount = -1;

  InteractionMode m_mode = MODE_ZOOM;
  FitMode m_fitMode = FIT_WIDTH;
  int m_playbackSpeed = kDefaultPlaybackSpeed;
  std::vector<ScanToolSlot> m_tools;  // the tool of every mode, for the view's life
  QPoint m_mousePoint;                // the last move, or a press a tool follows: marks and label
  std::string m_measureText;          // the label beside the pointer
  bool m_playing = false;
  bool m_showBottomTrack = false;
  std::vector<BottomPick> m_bottomPicks;  // of m_bottomSet when it had m_bottomLineCount lines
  const CScanSet* m_bottomSet = nullptr;
  int m_bottomLineCount = -1;  // -1: to be tracked again
  bool m_bottomTrackQueued = false;
  QTimer m_playbackTimer;
  const int m_rulerHeight = kRulerBandHeight;
  CScanLine m_currentLine;  // copy of the line last under the pointer; the band shows its ranges
  CWaterfallImage m_fitAllImage;
  const CScanSet* m_fitAllSet = nullptr;  // the set m_fitAllImage shows or is being drawn from
  QTimer m_fitAllTimer;                   // draws the next slice of a Fit All image in progress
  std::chrono::milliseconds m_fitAllSlice{25};
  int64_t m_fitAllAtOnceSamples = int64_t{16} << 20;
  QRect m_cacheClip;           // scroll-area rectangle that m_cacheImage shows
  QImage m_cacheImage;         // the rows of m_cacheClip as drawn; null when released
  Palette m_cachePalette;      // the colours m_cacheImage was drawn with
  int m_cacheClientWidth = 0;  // rows are stretched or centred over this width

  std::vector<RowScratch> m_rowScratch;  // per thread of a repaint, reused across rows
  QString m_webAddress;
  std::vector<ContactMark> m_contactMarks;
  std::vector<int> m_markOrder;  // indices of m_contactMarks by their first line
  int64_t m_markSpan = 0;        // lines the tallest mark spans
  std::optional<KeptMeasurement> m_lastMeasurement;
  QTimer m_flashTimer;
  int m_flashTicks = 0;  // half blinks left
  int m_flashLine = 0;
  int m_flashColumn = 0;
  int m_wheelRemainder = 0;  // wheel angle not yet turned into a scroll (high-resolution wheels)
};
