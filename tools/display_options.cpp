/*
 * Turns the display options shared by the drawing commands into global settings and a prepared
 * rendering. ApplyColorMap and ApplyLengthFormat write straight into the globals g_palette and
 * g_displayFormats. WithDisplayOptions and WithDisplayFlags add the display option names to the
 * sets a command hands to CArguments, and ParseDisplaySettings reads those same names back.
 * PrepareDisplay builds a CDisplayRendering from that parse.
 */
#include "tools/display_options.h"

#include <cmath>
#include <cstdlib>

#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"

void ApplyColorMap(const CArguments& args) {
  const std::string name = args.Value("--colormap").value_or("Sepia");
  if (!ApplyColorMapByName(name, g_palette)) {
    std::string names;
    // Joins every map name in quotes, with a comma before each name but the first.
    for (int id = 0; id < kColorMapCount; ++id)
      names += std::string(id ? ", " : "") + "\"" + ColorMapName(id) + "\"";
    throw UsageError("unknown colour map \"" + name + "\"; the maps are " + names);
  }
}

void ApplyLengthFormat(const CArguments& args) {
  if (auto length = args.Value("--length")) {
    if (*length != "m" && *length != "ft") throw UsageError("--length must be m or ft");
    // Runs only when --length is given, so without it the length format already in
    // g_displayFormats stays.
    g_displayFormats.length = *length == "ft" ? LENGTH_FEET : LENGTH_METERS;
  }
}

std::set<std::string> WithDisplayOptions(std::set<std::string> valued) {
  valued.insert({"--brightness", "--contrast", "--gamma"});
  return valued;
}

std::set<std::string> WithDisplayFlags(std::set<std::string> flags) {
  flags.insert({"--normalise", "--hide-water-column"});
  return flags;
}

DisplaySettings ParseDisplaySettings(const CArguments& args) {
  DisplaySettings settings;
  settings.brightness = static_cast<int>(args.IntOption("--brightness", 0, -100, 100));
  settings.contrast = static_cast<int>(args.IntOption("--contrast", 0, -100, 100));
  if (const auto gamma = args.Value("--gamma")) {
    char* end = nullptr;
    // The value must parse whole: "2x" leaves end at 'x' and is refused. The negated range test
    // also refuses NaN, such as "nan", since every comparison with it is false.
    const double value = std::strtod(gamma->c_str(), &end);
    if (gamma->empty() || *end != '\0' || !(value >= 0.1 && value <= 10.0))
      throw UsageError("--gamma must be a number from 0.1 to 10");
    settings.gamma = value;
  }
  settings.normalise = args.Has("--normalise");
  settings.hideWaterColumn = args.Has("--hide-water-column");
  return settings;
}

std::unique_ptr<CDisplayRendering> PrepareDisplay(const CScanSet& set, const CArguments& args) {
  return std::make_unique<CDisplayRendering>(set, ParseDisplaySettings(args));
}
