#pragma once

// The scan view's arithmetic as plain functions of the client size, the scroll position and the set,
// so it can be checked without a window. "Scroll-area" coordinates are client coordinates plus the
// scroll position.

// Values are part of the command interface (Fit All, Fit Width, Actual Size).
enum FitMode { FIT_ALL = 0, FIT_WIDTH = 1, FIT_ACTUAL_SIZE = 2 };

// Line shown on scroll-area row y when rows are one line each: the newest line sits right under the
// ruler band. The result may lie outside 0 .. count - 1 (no line on that row).
inline int LineIndexAtRow(int count, int rulerHeight, int y) { return count + rulerHeight - 1 - y; }

// Scroll-area row of line `index` (the inverse of LineIndexAtRow).
inline int RowOfLineIndex(int count, int rulerHeight, int index) { return count + rulerHeight - 1 - index; }

// Left edge, in scroll-area x, of a row of n columns in "Actual Size": rows narrower than the client
// width W are centred, wider ones start at 0.
inline int RowLeftEdge(int n, int clientWidth) { return n < clientWidth ? (clientWidth - n) / 2 : 0; }

// Row column under scroll-area x when a row of n columns is stretched over the client width W.
// Not clamped: x outside 0 .. W - 1 gives a column outside the row.
int FitWidthColumn(int x, int clientWidth, int n);

struct ScrollExtents {
  int width = 0;
  int height = 0;
};

// Total scroll size of a mode: nothing in Fit All, the client width (beside the vertical bar) by
// count + ruler rows in Fit Width, the widest row by count + ruler rows in Actual Size.
ScrollExtents ComputeScrollExtents(FitMode mode, int lineCount, int maxSampleCount, int clientWidth,
                                   int rulerHeight);

struct ScrollSteps {
  int page = 0;
  int line = 0;
};

// A page is a tenth of the total, a line a tenth of a page. Both are at least 1 so that the arrows and
// the wheel still move a short recording in a small window. On a total of more than ten windows a
// page is one window (`window` pixels, the part of the client the scroll moves; 0 or less sets no
// cap), so that one arrow press on a long recording does not jump thousands of lines.
ScrollSteps ComputeScrollSteps(int total, int window);

// Largest scroll position: the part of the total that does not fit into the client, never negative.
inline int ScrollLimit(int total, int client) { return total > client ? total - client : 0; }

// Fit All: a client point scaled into the pixels of an image built at another size (product first,
// truncated toward zero); unchanged when the sizes agree. False when the client is empty.
bool ScaleClientToImage(int x, int y, int clientWidth, int clientHeight, int imageWidth, int imageHeight,
                        int& imageX, int& imageY);
