/*
 * Maps the Scan command ids to calls on the active CScanView and keeps each command's QAction
 * enabled and checked to match that view. The fit and mode tables pair each command id with the
 * view value it sets, so OnCommand and UpdateStates walk the same lists. SetActiveView connects
 * three view signals to UpdateStates, so changes made inside the view also reach the marks.
 * UpdateStates also runs in the constructor, so every action starts disabled until a view is set.
 */
#include "app/scan_commands.h"

#include <QAction>
#include <QActionGroup>

#include "app/command_actions.h"
#include "app/commands.h"
#include "app/scan_view_properties.h"
#include "view/scan_view.h"

namespace {

struct FitCommand {
  int id;
  FitMode mode;
};
// The first entry whose id matches wins in OnCommand, so each id may appear only once across both
// tables.
constexpr FitCommand kFitCommands[] = {
    {ID_FIT_ALL, FIT_ALL}, {ID_FIT_WIDTH, FIT_WIDTH}, {ID_ACTUAL_SIZE, FIT_ACTUAL_SIZE}};

struct ModeCommand {
  int id;
  InteractionMode mode;
};
constexpr ModeCommand kModeCommands[] = {{ID_MODE_ZOOM, MODE_ZOOM},
                                         {ID_MODE_MEASURE, MODE_MEASURE},
                                         {ID_MODE_MEASURE_HEIGHT, MODE_MEASURE_HEIGHT},
                                         {ID_MODE_MARK_CONTACT, MODE_MARK_CONTACT}};

}  // namespace

CScanCommands::CScanCommands(CCommandActions& actions, QObject* parent)
    : QObject(parent), m_actions(actions) {
  UpdateStates();
}

void CScanCommands::SetActiveView(CScanView* view) {
  // Setting the same view again keeps its existing connections.
  if (view == m_view) return;
  // The old view's connections are dropped before m_view changes, so a view that is no longer
  // active cannot move the marks.
  disconnect(m_fitConnection);
  disconnect(m_playConnection);
  disconnect(m_bottomTrackConnection);
  m_view = view;
  if (view) {
    m_fitConnection = connect(view, &CScanView::fitModeChanged, this, &CScanCommands::UpdateStates);
    // Space, a click and a fit change stop or start playback in the view itself.
    m_playConnection = connect(view, &CScanView::playingChanged, this, &CScanCommands::UpdateStates);
    m_bottomTrackConnection =
        connect(view, &CScanView::bottomTrackChanged, this, &CScanCommands::UpdateStates);
  }
  UpdateStates();
}

bool CScanCommands::OnCommand(int id) {
  if (id == ID_SETTINGS) {
    // The view is repainted only when the dialog was confirmed.
    if (m_view && EditScanViewSettings(*m_view)) m_view->viewport()->repaint();
    return true;
  }
  for (const FitCommand& fit : kFitCommands) {
    if (fit.id != id) continue;
    if (m_view) m_view->SetFitMode(fit.mode);
    UpdateStates();  // a click on a radio item must not leave it checked when nothing changed
    return true;
  }
  for (const ModeCommand& command : kModeCommands) {
    if (command.id != id) continue;
    if (m_view) m_view->SetMode(command.mode);
    UpdateStates();
    return true;
  }
  if (id == ID_PLAY) {
    if (m_view) m_view->TogglePlayback();
    UpdateStates();
    return true;
  }
  if (id == ID_SHOW_BOTTOM_TRACK) {
    // Toggles by reading the view's current state, so the action's own checked state does not
    // matter.
    if (m_view) m_view->SetShowBottomTrack(!m_view->ShowsBottomTrack());
    UpdateStates();
    return true;
  }
  return false;
}

void CScanCommands::UpdateStates() {
  for (const FitCommand& fit : kFitCommands) {
    QAction* action = m_actions.Action(fit.id);
    // m_view is a QPointer, so a destroyed view reads as null here and every action turns
    // disabled.
    action->setEnabled(m_view != nullptr);
    action->setChecked(m_view && m_view->GetFitMode() == fit.mode);
  }
  for (const ModeCommand& command : kModeCommands) {
    QAction* action = m_actions.Action(command.id);
    action->setEnabled(m_view != nullptr);
    action->setChecked(m_view && m_view->GetMode() == command.mode);
  }
  QAction* play = m_actions.Action(ID_PLAY);
  play->setEnabled(m_view != nullptr);
  play->setChecked(m_view && m_view->IsPlaying());
  QAction* bottom = m_actions.Action(ID_SHOW_BOTTOM_TRACK);
  bottom->setEnabled(m_view != nullptr);
  bottom->setChecked(m_view && m_view->ShowsBottomTrack());
  // Every scan window has settings, an empty one too.
  m_actions.Action(ID_SETTINGS)->setEnabled(m_view != nullptr);
}
