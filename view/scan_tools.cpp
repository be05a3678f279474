// The left button's modes and their tools: a new mode is a tool class and a row here.
#include "view/contact_tool.h"
#include "view/height_tool.h"
#include "view/measure_tool.h"
#include "view/scan_tool.h"
#include "view/zoom_tool.h"

namespace {

template <class Tool>
std::unique_ptr<CScanTool> Make(CScanView& view) {
  return std::make_unique<Tool>(view);
}

struct ToolKind {
  InteractionMode mode;
  std::unique_ptr<CScanTool> (*make)(CScanView& view);
};

constexpr ToolKind kToolKinds[] = {
    {MODE_ZOOM, Make<CZoomTool>},
    {MODE_MEASURE, Make<CMeasureTool>},
    {MODE_MEASURE_HEIGHT, Make<CHeightTool>},
    {MODE_MARK_CONTACT, Make<CContactTool>},
};

}  // namespace

std::vector<ScanToolSlot> MakeScanTools(CScanView& view) {
  std::vector<ScanToolSlot> tools;
  for (const ToolKind& kind : kToolKinds) tools.push_back({kind.mode, kind.make(view)});
  return tools;
}
