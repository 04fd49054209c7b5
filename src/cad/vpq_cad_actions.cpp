#include "cad/vpq_cad_actions.h"

namespace mxt::VPQCADActions {

void RegisterVPQCADActions() {}

}  // namespace mxt::VPQCADActions
