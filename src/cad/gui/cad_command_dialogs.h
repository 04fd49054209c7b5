#pragma once

// The screen forms behind the drawing commands' questions: the framework's file dialogs and
// an input box over the active window, the drawing scale, the identification options, the
// chooser of the supplementary-line layer, and the search-and-replace dialog.

namespace mxt::gui {

void InstallCadCommandDialogs();

}  // namespace mxt::gui
