#include "tools/display_options.h"

#include "geo/coordinate_format.h"
#include "render/color_map.h"
#include "render/display_formats.h"

void ApplyColorMap(const CArguments& args) {
  const std::string name = args.Value("--colormap").value_or("Sepia");
  if (!ApplyColorMapByName(name, g_palette)) {
    std::string names;
    for (int id = 0; id < kColorMapCount; ++id)
      names += std::string(id ? ", " : "") + "\"" + ColorMapName(id) + "\"";
    throw UsageError("unknown colour map \"" + name + "\"; the maps are " + names);
  }
}

void ApplyLengthFormat(const CArguments& args) {
  if (auto length = args.Value("--length")) {
    if (*length != "m" && *length != "ft") throw UsageError("--length must be m or ft");
    g_displayFormats.length = *length == "ft" ? LENGTH_FEET : LENGTH_METERS;
  }
}
