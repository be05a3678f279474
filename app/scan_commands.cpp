#include "app/scan_commands.h"

#include <QAction>
#include <QActionGroup>

#include "app/command_actions.h"
#include "app/commands.h"
#include "view/scan_view.h"

namespace {

struct FitCommand {
  int id;
  FitMode mode;
};
constexpr FitCommand kFitCommands[] = {
    {ID_FIT_ALL, FIT_ALL}, {ID_FIT_WIDTH, FIT_WIDTH}, {ID_ACTUAL_SIZE, FIT_ACTUAL_SIZE}};

// Commands whose work lives in parts of the view that do not exist yet.
constexpr int kNotYetBuilt[] = {ID_MODE_ZOOM, ID_MODE_MEASURE, ID_MODE_MEASURE_HEIGHT, ID_PLAY, ID_SETTINGS};

}  // namespace

CScanCommands::CScanCommands(CCommandActions& actions, QObject* parent)
    : QObject(parent), m_actions(actions) {
  UpdateStates();
}

void CScanCommands::SetActiveView(CScanView* view) {
  if (view == m_view) return;
  disconnect(m_fitConnection);
  m_view = view;
  if (view) m_fitConnection = connect(view, &CScanView::fitModeChanged, this, &CScanCommands::UpdateStates);
  UpdateStates();
}

bool CScanCommands::OnCommand(int id) {
  for (const FitCommand& fit : kFitCommands) {
    if (fit.id != id) continue;
    if (m_view) m_view->SetFitMode(fit.mode);
    UpdateStates();  // a click on a radio item must not leave it checked when nothing changed
    return true;
  }
  return false;
}

void CScanCommands::UpdateStates() {
  for (const FitCommand& fit : kFitCommands) {
    QAction* action = m_actions.Action(fit.id);
    action->setEnabled(m_view != nullptr);
    action->setChecked(m_view && m_view->GetFitMode() == fit.mode);
  }
  for (int id : kNotYetBuilt) m_actions.Action(id)->setEnabled(false);
}
