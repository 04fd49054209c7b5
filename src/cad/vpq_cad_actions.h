#pragma once

// The CAD actions of the comparison program: the drawing actions of the modelling program's
// CAD menu, as the difference analysis uses them on either side's drawing.

namespace mxt::VPQCADActions {
// Registers the comparison's CAD action classes by name in this program's action registry.
// Called once at start-up.
void RegisterVPQCADActions();
}  // namespace mxt::VPQCADActions
