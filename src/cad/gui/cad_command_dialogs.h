#pragma once

// The screen forms behind the drawing commands' questions: the framework's file dialogs and
// an input box over the active window, the drawing scale, the identification options, the
// chooser of the supplementary-line layer, the search-and-replace dialog, and the cursor and
// progress window of identification runs.

namespace mxt::gui {

void InstallCadCommandDialogs();

}  // namespace mxt::gui
