// Playback: a 20 ms timer of the view scrolls the recording past as it was recorded, newer lines
// entering under the ruler band, and starts over from the oldest lines at the end.
#include <QScrollBar>

#include "scan/scan_set.h"
#include "view/scan_view.h"

void CScanView::TogglePlayback() {
  if (m_playing) {
    StopPlayback();
    return;
  }
  if (m_fitMode == FIT_ALL) SetFitMode(FIT_WIDTH);  // only the row modes scroll
  m_playbackTimer.start();
  m_playing = true;
  emit playingChanged(true);
}

void CScanView::StopPlayback() {
  if (!m_playing) return;
  m_playbackTimer.stop();
  m_playing = false;
  emit playingChanged(false);
}

void CScanView::OnPlaybackTick() {
  if (!m_playing) {
    m_playbackTimer.stop();
    return;
  }
  const CScanSet* set = GetScanSet();
  const int count = set ? set->LineCount() : 0;
  const int total = ComputeScrollExtents(m_fitMode, count, 0, viewport()->width(), m_rulerHeight).height;
  QScrollBar* bar = verticalScrollBar();
  const bool heldStill = ToolsHoldPicture();
  switch (NextPlaybackAction(bar->value(), total, viewport()->height(), heldStill)) {
    case PlaybackAction::kNone:
      break;
    case PlaybackAction::kWrapToOldest:
      bar->setValue(bar->maximum());
      RepaintNow();
      break;
    case PlaybackAction::kScroll:
      OnScrollBy(0, -m_playbackSpeed);
      break;
  }
}
