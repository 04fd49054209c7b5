#pragma once

// What the views need from the program at start-up: the shape-font folders of the settings
// (the shipped fonts beside the program by default), filled text through Qt's font engine,
// and the release of that engine whenever the main form closes a project.

namespace view::gui {

void InstallViewWiring();

}  // namespace view::gui
