/*
 * Defines the one shared DisplayFormats object that the header declares extern.
 */
#include "render/display_formats.h"

DisplayFormats g_displayFormats;
