#pragma once

#include <string>
#include <vector>

// What the scan view offers to edit, as plain values, each with the choices it may take; whoever
// shows them to the user (the application's "Scan View Properties" dialog) needs no view internals,
// and the view needs no dialog.
struct ScanViewSettings {
  std::string colorMap;  // the colour map of the whole application, one of colorMaps
  std::vector<std::string> colorMaps;
  int playbackSpeed = 0;  // this view's, minimum .. maximum
  int minimumPlaybackSpeed = 0;
  int maximumPlaybackSpeed = 0;
  std::string lengthFormat;  // one of lengthFormats
  std::vector<std::string> lengthFormats;
  std::string coordinateFormat;  // one of coordinateFormats
  std::vector<std::string> coordinateFormats;
};
