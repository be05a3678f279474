#pragma once

#include <QDockWidget>
#include <QPointer>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "survey/contact.h"
#include "survey/track_map.h"

class CChildFrame;
class CMainFrame;
class CQuorvaneZTDoc;
class CTrackMapWidget;

// The "Track Map" dock of the main window: without a survey it shows the tracks of the open
// recordings (following them as they open and close); the recording of the scan window in front is
// highlighted and the ping under its pointer marked. A click on a track is passed on as pingRequested.
class CTrackMapDock : public QDockWidget {
  Q_OBJECT

 public:
  explicit CTrackMapDock(CMainFrame* frame);

  CTrackMapWidget* Map() const { return m_map; }
  // A survey's tracks take the place of the open recordings'; none goes back to those.
  void SetSurveyTracks(std::optional<std::vector<SurveyTrack>> tracks);
  // Follows a new scan window: its recording's track and its view's pointer.
  void Watch(CChildFrame* frame);
  // The contacts drawn over the tracks (those of the survey the viewer keeps them in); a contact
  // without a position has no place on the map.
  void SetContacts(const std::vector<Contact>& contacts);

 signals:
  // A click on the track of the recording at `path` (a file name), near line `line`.
  void pingRequested(const QString& path, int line);
  // A click on the contact with survey id `id`.
  void contactRequested(int64_t id);

 private:
  void Refresh();
  void OnActiveWindowChanged();
  // The track of an open recording, thinned once per document and line count.
  const SurveyTrack& TrackOf(const std::shared_ptr<CQuorvaneZTDoc>& document, const std::string& path);

  struct CachedTrack {
    std::weak_ptr<CQuorvaneZTDoc> document;
    int lineCount = -1;
    SurveyTrack track;
  };

  CMainFrame* m_frame;
  CTrackMapWidget* m_map;
  std::optional<std::vector<SurveyTrack>> m_surveyTracks;
  std::map<const CQuorvaneZTDoc*, CachedTrack> m_cache;
  QPointer<CChildFrame> m_active;
};
