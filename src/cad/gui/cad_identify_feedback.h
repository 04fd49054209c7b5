#pragma once

// What an identification run shows on screen: the wait cursor for the run and the modelling
// progress window for its steps (which keeps the other windows, the view among them, disabled
// while it shows).

namespace mxt::gui {

// Installs the screen feedback of identification runs. Called once at start-up.
void InstallCadIdentifyFeedback();

}  // namespace mxt::gui
