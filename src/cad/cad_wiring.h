#pragma once

// Hands the takeoff projects their CAD drawing: every project opened afterwards gets a
// drawing container over its data source, its element container and its floor state.

namespace mxt {

class TMXT2008Project;
class TMXTCADEdoContainer;

namespace MXTCADWiring {
// Adds the drawing maker to the project hooks (the other hooks stay as they are), and lets the
// drawing's layer display redisplay a project's floor in a view.
void InstallCADContainerHook();
// The project's drawing; nil while it has none.
TMXTCADEdoContainer* CADContainerOf(const TMXT2008Project& project);
}  // namespace MXTCADWiring

}  // namespace mxt
