/*
 * Feeds the track map widget either with a survey's tracks from SetSurveyTracks or, without a
 * survey, with tracks built from the documents of the open scan windows and cached per document.
 * Every path is compared in its PathKey form, so a survey's stored path, a window's document path
 * and the map's tracks all match. Refresh rebuilds the list, drops the cache entries of closed
 * documents and then reapplies the front window's highlight through OnActiveWindowChanged. Watch
 * ties a new window's destruction and pointer moves to the map.
 */
#include "app/track_map_dock.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <cmath>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/track_map_widget.h"
#include "scan/quorvane_zt_doc.h"
#include "view/scan_view.h"

namespace {

// One spelling per file, so that a survey's path and an open recording's meet.
std::string PathKey(const QString& path) {
  // canonicalFilePath is empty for a file that does not exist, so such a file still gets a key
  // from its absolute path, though without links resolved.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return QFile::encodeName(canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical)
      .toStdString();
}

}  // namespace

CTrackMapDock::CTrackMapDock(CMainFrame* frame)
    : QDockWidget(QStringLiteral("Track Map"), frame), m_frame(frame), m_map(new CTrackMapWidget(this)) {
  setObjectName(QStringLiteral("TrackMap"));  // the key of its place in the saved layout
  toggleViewAction()->setStatusTip(QStringLiteral("Show or hide the map of the recordings' tracks"));
  setWidget(m_map);
  // The widget's signals are passed on as the dock's own, so other code connects only to the dock.
  connect(m_map, &CTrackMapWidget::pingRequested, this, &CTrackMapDock::pingRequested);
  connect(m_map, &CTrackMapWidget::contactRequested, this, &CTrackMapDock::contactRequested);
  // An open recording's own pings place a click better than the even spacing between kept vertices.
  m_map->SetPingFinder([this](const std::string& path, const MapHit& hit, const PlanePoint& click) {
    // The first open window whose document has the clicked track's key refines the line; a track
    // with no open window keeps the line of the hit.
    for (CChildFrame* f : m_frame->ChildFrames())
      if (f->Document() && !f->DocumentPath().isEmpty() && PathKey(f->DocumentPath()) == path)
        return NearestPing(f->Document()->m_scanSet, m_map->Map(), hit, click);
    return hit.line;
  });
  // The highlight and the pointer follow whichever MDI window comes to the front.
  connect(frame->MdiArea(), &QMdiArea::subWindowActivated, this, &CTrackMapDock::OnActiveWindowChanged);
}

void CTrackMapDock::SetSurveyTracks(std::optional<std::vector<SurveyTrack>> tracks) {
  m_surveyTracks = std::move(tracks);
  // The survey's paths are rewritten into keys so that they match the keys made from window paths
  // when highlighting, marking the pointer and finding pings.
  if (m_surveyTracks)
    for (SurveyTrack& t : *m_surveyTracks)
      t.path = PathKey(QFile::decodeName(QByteArray::fromStdString(t.path)));
  Refresh();
}

void CTrackMapDock::Watch(CChildFrame* frame) {
  // Queued: while the frame is being destroyed the MDI area still lists it.
  connect(frame, &QObject::destroyed, this, &CTrackMapDock::Refresh, Qt::QueuedConnection);
  if (CScanView* view = frame->ScanView()) {
    // Pointer moves in a window behind the front one are ignored, since only the front window's
    // recording is highlighted.
    connect(view, &CScanView::pointerLineChanged, this, [this, frame](int line) {
      if (frame == m_active) m_map->SetPointerPing(PathKey(frame->DocumentPath()), line);
    });
  }
  Refresh();
}

void CTrackMapDock::SetContacts(const std::vector<Contact>& contacts) {
  std::vector<MapContact> shown;
  // A contact marked without a position, or with a NaN or infinite coordinate, is left off the
  // map.
  for (const Contact& c : contacts)
    if (!c.noPosition && std::isfinite(c.latitude) && std::isfinite(c.longitude))
      shown.push_back(MapContact{c.id, c.latitude, c.longitude, QString::fromStdString(c.name)});
  m_map->SetContacts(std::move(shown));
}

const SurveyTrack& CTrackMapDock::TrackOf(const std::shared_ptr<CQuorvaneZTDoc>& document,
                                          const std::string& path) {
  // On first use operator[] creates an entry with an empty weak pointer and a line count of -1, so
  // the test below always builds the track.
  CachedTrack& cached = m_cache[document.get()];
  const int lines = document->m_scanSet.LineCount();
  // A new document at the address of a closed one fails the lock comparison, and a change in line
  // count also rebuilds the track.
  if (cached.document.lock() != document || cached.lineCount != lines) {
    cached.document = document;
    cached.lineCount = lines;
    // The swath by slant range: the ground ranges of a survey need the bottom tracked through every
    // sample, too slow for each recording opened.
    int groundLines = 0;
    cached.track = SurveyTrack{path, ThinnedTrack(document->m_scanSet, kSurveyThinningMetres),
                               CoverageOutline(document->m_scanSet, {}, kSurveyThinningMetres, groundLines)};
  }
  return cached.track;
}

void CTrackMapDock::Refresh() {
  // A survey's tracks replace the open recordings', and the cache is left as it is until the
  // survey is taken away.
  if (m_surveyTracks) {
    m_map->SetTracks(*m_surveyTracks);
  } else {
    std::vector<SurveyTrack> tracks;
    std::vector<const CQuorvaneZTDoc*> shown;
    for (CChildFrame* frame : m_frame->ChildFrames()) {
      const auto& document = frame->Document();
      // Windows without a document or a path are skipped, and a document shown in two windows
      // gives one track.
      if (!document || frame->DocumentPath().isEmpty() ||
          std::find(shown.begin(), shown.end(), document.get()) != shown.end())
        continue;
      shown.push_back(document.get());
      tracks.push_back(TrackOf(document, PathKey(frame->DocumentPath())));
    }
    // Recordings closed since: their thinned tracks go.
    std::erase_if(m_cache, [&](const auto& entry) {
      return std::find(shown.begin(), shown.end(), entry.first) == shown.end();
    });
    m_map->SetTracks(tracks);
  }
  // The front window may have changed, for example when one was destroyed, so the highlight and
  // the pointer are set again.
  OnActiveWindowChanged();
}

void CTrackMapDock::OnActiveWindowChanged() {
  CChildFrame* active = m_frame->ActiveChildFrame();
  // The pointer ring belonged to the previous window's recording; the new window sets it again on
  // its next pointer move.
  if (active != m_active) m_map->SetPointerPing({}, -1);
  m_active = active;
  std::vector<std::string> highlighted;
  // No window in front, or one without a path, highlights nothing.
  if (active && !active->DocumentPath().isEmpty()) highlighted.push_back(PathKey(active->DocumentPath()));
  m_map->SetHighlighted(highlighted);
}
