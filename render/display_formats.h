#pragma once

#include "geo/coordinate_format.h"

// The length and coordinate formats the whole program shows, as the palette is the colour map it
// shows: set from the settings at start-up, by the properties dialog or by qztool's options, and read
// wherever a length or a position is drawn. The texts themselves come from geo/, which keeps no state.
extern DisplayFormats g_displayFormats;
