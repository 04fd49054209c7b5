#pragma once

// The screen forms behind the drawing commands' questions: the framework's file dialogs and
// an input box over the active window, and the search-and-replace dialog.

namespace mxt::gui {

void InstallCadCommandDialogs();

}  // namespace mxt::gui
