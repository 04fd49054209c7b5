#include "cad/cad_dialog_actions.h"

#include "ui/grids/record_grid_setting.h"

namespace mxt {

TMXTShowCadOptionsAction::TMXTShowCadOptionsAction() = default;
TMXTShowCadOptionsAction::~TMXTShowCadOptionsAction() = default;
void TMXTShowCadOptionsAction::Execute() {}

void TMXTShowCADSelKnownLayerAction::Execute() {}
bool TMXTShowCADSelKnownLayerAction::IsVisible() const {
  return TMXTCustomCADCommand::IsVisible();
}

}  // namespace mxt
