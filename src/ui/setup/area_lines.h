#pragma once

// The dashed white outlines that show a side's stored selection areas in a view: one line
// object per area, closed from the last point back to the first. The caller keeps a side's
// objects in an array; objects put into a scene with ShowAreaLines must leave it through
// HideAreaLines before the array goes.

#include <memory>
#include <string>
#include <vector>

#include "geom/vector2d.h"
#include "model/core/command_state_intf.h"

namespace mxt {
class TMXT2008Project;
}
namespace view {
class IMXTSceneService;
}
namespace view::scene {
class IMXTEdoEditorService;
class TMXTines3D;
}  // namespace view::scene

namespace vpq {

class IVPQProject;

namespace VPQRecordSelectArea {

using TMXTLines3DArray = std::vector<std::unique_ptr<view::scene::TMXTines3D>>;

// An empty outline object in the scene context of the takeoff project (may be nil): white,
// dashed, visible, not inverting, owning its lines.
std::unique_ptr<view::scene::TMXTines3D> CreateAreaLines(mxt::TMXT2008Project* side);
// The object's lines become the closed outline of the area text (none for no points); it is
// made visible. A malformed point raises as ParsePoints does, the object then empty.
void FillAreaLines(const std::string& text, view::scene::TMXTines3D& lines);
// lines := one outline per stored area of the side (the kind stored last). Raises on a
// malformed point, lines then empty.
void BuildAreaLines(bool side, IVPQProject& project, TMXTLines3DArray& lines);
// Files each object in the scene (a model view's SceneService()).
void ShowAreaLines(view::IMXTSceneService& scene, const TMXTLines3DArray& lines);
// Empties each object, takes it out of the scene and frees it; lines := empty.
void HideAreaLines(view::IMXTSceneService& scene, TMXTLines3DArray& lines);
void SetAreaLinesVisible(const TMXTLines3DArray& lines, bool visible);
// The plan point (x, y of the work plane) under the screen point.
geom::THVNVector2d ScreenToPlan(view::scene::IMXTEdoEditorService& editor,
                                mxt::TMXTScreenPoint point);

}  // namespace VPQRecordSelectArea
}  // namespace vpq
