/*
 * Turns the stored area texts of a side into closed outlines and moves them in and out of a scene.
 * BuildAreaLines creates and fills one object per text; ShowAreaLines then gives the scene raw
 * pointers while the array keeps ownership. An array that has been shown must therefore go through
 * HideAreaLines before it is rebuilt or destroyed.
 */
#include "ui/setup/area_lines.h"

#include "compare/select_area_store.h"
#include "compare/vpq_project_intf.h"
#include "geom/curve.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/points3d.h"

namespace vpq::VPQRecordSelectArea {

std::unique_ptr<view::scene::TMXTines3D> CreateAreaLines(mxt::TMXT2008Project* side) {
  // Stays null without a project or a project state, and the outline object is then created
  // without a model state.
  std::shared_ptr<mxt::IMXTProjectModelState> modelState;
  if (side)
    if (auto state = side->GetProjectState()) modelState = state->GetModelState();
  auto lines = std::make_unique<view::scene::TMXTines3D>(modelState, true);
  lines->SetLineColorWin(0xFFFFFF);
  lines->Dashed = true;
  lines->Inverted = false;
  lines->SetVisible(true);
  return lines;
}

void FillAreaLines(const std::string& text, view::scene::TMXTines3D& lines) {
  lines.Clear();
  const TPointArray points = ParsePoints(text);
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i)
    lines.AddLine(new geom::THVNLine2d(points[i], points[(i + 1) % n]));
  lines.Inverted = false;
  lines.SetVisible(true);
  lines.StructureChanged();
}

void BuildAreaLines(bool side, IVPQProject& project, TMXTLines3DArray& lines) {
  lines.clear();
  bool isPoly = false;
  mxt::TMXT2008Project* takeoff = side ? static_cast<mxt::TMXT2008Project*>(project.GetProjectA())
                                       : static_cast<mxt::TMXT2008Project*>(project.GetProjectB());
  // Collected aside, so that a raise halfway frees the finished objects and leaves the caller's
  // array empty, not partly filled.
  TMXTLines3DArray built;
  for (const std::string& area : LoadArea(project, side, isPoly)) {
    auto object = CreateAreaLines(takeoff);
    FillAreaLines(area, *object);
    built.push_back(std::move(object));
  }
  lines = std::move(built);
}

void ShowAreaLines(view::IMXTSceneService& scene, const TMXTLines3DArray& lines) {
  for (const auto& object : lines)
    if (object) scene.AddSceneObject(object.get());
}

void HideAreaLines(view::IMXTSceneService& scene, TMXTLines3DArray& lines) {
  for (const auto& object : lines) {
    if (!object) continue;
    object->Clear();
    // Must happen before the array is cleared, which frees the object the scene points to.
    scene.RemoveSceneObject(object.get());
  }
  lines.clear();
}

void SetAreaLinesVisible(const TMXTLines3DArray& lines, bool visible) {
  for (const auto& object : lines)
    if (object) object->SetVisible(visible);
}

geom::THVNVector2d ScreenToPlan(view::scene::IMXTEdoEditorService& editor,
                                mxt::TMXTScreenPoint point) {
  const geom::THVNPoint3d p = editor.ScreenToWorkPlane(point.X, point.Y);
  return {p.X, p.Y};
}

}  // namespace vpq::VPQRecordSelectArea
