/*
 * Plain integer arithmetic for the scan view: column lookup in Fit Width, scroll extents and steps
 * per mode, and Fit All point scaling.
 */
#include "view/scan_geometry.h"

#include <algorithm>

int FitWidthColumn(int x, int clientWidth, int n) {
  if (clientWidth <= 0) return 0;
  // Divides before scaling, in double, truncated toward zero: x = 50, W = 200, n = 1000 gives 250.
  return static_cast<int>(static_cast<double>(x) / clientWidth * n);
}

ScrollExtents ComputeScrollExtents(FitMode mode, int lineCount, int maxSampleCount, int clientWidth,
                                   int rulerHeight) {
  switch (mode) {
    case FIT_WIDTH:
      return {clientWidth, lineCount + rulerHeight};
    case FIT_ACTUAL_SIZE:
      return {maxSampleCount, lineCount + rulerHeight};
    case FIT_ALL:
      break;
  }
  // Fit All scrolls nothing, so both extents stay 0.
  return {};
}

ScrollSteps ComputeScrollSteps(int total, int window) {
  int page = std::max(1, total / 10);
  if (window > 0) page = std::min(page, window);
  return {page, std::max(1, page / 10)};
}

bool ScaleClientToImage(int x, int y, int clientWidth, int clientHeight, int imageWidth, int imageHeight,
                        int& imageX, int& imageY) {
  if (clientWidth == imageWidth && clientHeight == imageHeight) {
    imageX = x;
    imageY = y;
    return true;
  }
  if (clientWidth <= 0 || clientHeight <= 0) return false;
  // Product first keeps precision: x = 10, client 400, image 100 gives 1000 / 400 = 2.
  imageX = x * imageWidth / clientWidth;
  imageY = y * imageHeight / clientHeight;
  return true;
}
