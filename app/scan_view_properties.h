#pragma once

class CScanView;

// The "Scan View Properties" dialog over the settings the view offers (colour map, playback speed,
// length and coordinate formats); what the user confirms is applied to the view. True when the user
// confirmed with "OK"; the caller repaints the view then.
bool EditScanViewSettings(CScanView& view);
