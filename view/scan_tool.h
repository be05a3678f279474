#pragma once

#include <QPoint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "view/interaction.h"

class CScanView;
class QKeyEvent;
class QPainter;

// What handling an event asks of the view.
struct ToolReply {
  bool repaint = false;       // repaint the view at once
  bool resetLabel = false;    // the label beside the pointer goes back to the active tool's RestingLabel
  bool pointerMoved = false;  // the event's point is the pointer the marks and the label follow now
};

// What the left mouse button does in one InteractionMode: a small state machine fed the view's events
// that draws its own marks. A view makes the tool of every mode once and keeps them all, so a
// measurement survives a change of mode. The pointer and the button go to the active tool alone; keys,
// marks and holds are asked of every tool, so a drag left over from before a mode change still shows,
// holds playback and is cancelled with Escape.
class CScanTool {
 public:
  explicit CScanTool(CScanView& view) : m_view(view) {}
  virtual ~CScanTool() = default;
  CScanTool(const CScanTool&) = delete;
  CScanTool& operator=(const CScanTool&) = delete;

  // The left button went down at a client point.
  virtual ToolReply Press(const QPoint& point) = 0;
  // The pointer moved to a client point, with the left button held or not.
  virtual ToolReply Move(const QPoint& point, bool buttonDown) = 0;
  // The left button came up at a client point.
  virtual ToolReply Release(const QPoint& point) = 0;
  // A key pressed in the view, offered to every tool whether active or not; none when the key is not
  // the tool's.
  virtual std::optional<ToolReply> Key(const QKeyEvent& event) = 0;
  // Draws the tool's marks in client coordinates with a pen that inverts every pixel it touches;
  // `pointer` is where the mouse was last seen, `active` whether the left button is this tool's now.
  virtual void Paint(QPainter& painter, const QPoint& pointer, bool active) const = 0;

  // The label beside the pointer at `pointer` in the tool's present state; empty for none.
  virtual std::string Label(const QPoint& pointer) const = 0;
  // The label once the tool was reset (a measurement ended or cancelled).
  virtual std::string RestingLabel() const { return {}; }
  // Marks on the screen that stay at their place in the window when the view scrolls.
  virtual bool ShowsMarks(bool /*active*/) const { return false; }
  // Playback waits while a tool holds the picture still.
  virtual bool HoldsPicture() const { return false; }

 protected:
  CScanView& View() const { return m_view; }

 private:
  CScanView& m_view;
};

struct ScanToolSlot {
  InteractionMode mode;
  std::unique_ptr<CScanTool> tool;
};

// The tool of every mode for one view, in the order their marks are drawn.
std::vector<ScanToolSlot> MakeScanTools(CScanView& view);
