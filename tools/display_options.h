#pragma once

#include "render/display_formats.h"
#include "tools/arguments.h"

// --colormap NAME (default "Sepia") into g_palette; UsageError listing the maps for an unknown name.
void ApplyColorMap(const CArguments& args);

// --length m|ft into g_displayFormats.length when given; UsageError for anything else.
void ApplyLengthFormat(const CArguments& args);
