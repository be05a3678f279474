#pragma once

// The rules of the scan view's mouse modes and playback as plain functions, checked without a window.

// What the left button does, each mode through its tool (view/scan_tools.cpp). The values are those
// the commands have always used; 2 is not used.
enum InteractionMode { MODE_ZOOM = 0, MODE_MEASURE = 1, MODE_MEASURE_HEIGHT = 3, MODE_MARK_CONTACT = 4 };

// Step of the three-click height measurement: the click awaited next (or none after the last one).
enum HeightStep { HEIGHT_IDLE = 0, HEIGHT_BOTTOM_LINE = 1, HEIGHT_SHADOW_START = 2, HEIGHT_SHADOW_END = 3 };

// The step after a click on a line: bottom line, shadow start, shadow end, idle, and round again.
inline HeightStep NextHeightStep(HeightStep step) { return static_cast<HeightStep>((step + 1) % 4); }

// Half of an end bar of a distance drag from (px, py) to (qx, qy): the bar through an end point runs
// from (x - ey, y + ex) to (x + ey, y - ex), perpendicular to the drag and about 30 pixels long.
struct EndBarOffset {
  int ex = 0;
  int ey = 0;
};
// False when the two points coincide (no direction, so no bars).
bool DistanceEndBar(int px, int py, int qx, int qy, EndBarOffset& offset);

enum class PlaybackAction {
  kNone,          // the whole set fits, or a drag or the magnifier holds the picture still
  kWrapToOldest,  // at the newest lines: start over from the oldest
  kScroll,        // move up through the recording by the playback speed
};

// One playback tick at vertical scroll `position` with a scroll area `totalHeight` rows high shown in
// `clientHeight` rows. The whole set counts as fitting when the client is at least totalHeight - 1 high.
PlaybackAction NextPlaybackAction(int position, int totalHeight, int clientHeight, bool heldStill);
