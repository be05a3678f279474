/*
 * Computes a distance drag's end-bar offset and one playback tick's action.
 */
#include "view/interaction.h"

#include <cmath>
#include <cstdint>

namespace {
constexpr int kEndBarHalfLength = 15;  // pixels
}

bool DistanceEndBar(int px, int py, int qx, int qy, EndBarOffset& offset) {
  const int64_t dx = int64_t{px} - qx, dy = int64_t{py} - qy;
  // Truncated length: from (30,40) to (0,0), d is 50, so ex is 9 and ey is 12.
  const auto d = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  if (d == 0) return false;
  offset.ex = static_cast<int>(kEndBarHalfLength * dx / d);
  offset.ey = static_cast<int>(kEndBarHalfLength * dy / d);
  return true;
}

PlaybackAction NextPlaybackAction(int position, int totalHeight, int clientHeight, bool heldStill) {
  // The last scroll-bar position is totalHeight - 1; a client that tall shows everything there is.
  if (clientHeight >= totalHeight - 1) return PlaybackAction::kNone;
  // This comes before heldStill, so a held picture still wraps.
  if (position <= 0) return PlaybackAction::kWrapToOldest;
  return heldStill ? PlaybackAction::kNone : PlaybackAction::kScroll;
}
