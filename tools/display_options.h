#pragma once

#include <memory>
#include <set>
#include <string>

#include "render/display_formats.h"
#include "scan/display_adjust.h"
#include "tools/arguments.h"

// --colormap NAME (default "Sepia") into g_palette; UsageError listing the maps for an unknown name.
void ApplyColorMap(const CArguments& args);

// --length m|ft into g_displayFormats.length when given; UsageError for anything else.
void ApplyLengthFormat(const CArguments& args);

// The display controls every drawing command takes: --brightness B (-100..100), --contrast C
// (-100..100), --gamma G (0.1..10) and the flags --normalise and --hide-water-column.
std::set<std::string> WithDisplayOptions(std::set<std::string> valued);
std::set<std::string> WithDisplayFlags(std::set<std::string> flags);
inline constexpr const char* kDisplayUsage =
    "[--brightness B] [--contrast C] [--gamma G] [--normalise] [--hide-water-column]";

// The settings the options give; UsageError for a value out of its range.
DisplaySettings ParseDisplaySettings(const CArguments& args);

// The rendering of `set` for the options, prepared once (nullptr-free: neutral settings give the plain
// gain).
std::unique_ptr<CDisplayRendering> PrepareDisplay(const CScanSet& set, const CArguments& args);
