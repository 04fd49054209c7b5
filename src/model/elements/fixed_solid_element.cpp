/*
 * Gives elements shaped as a fixed 3D solid their rebuild, solid copy and box, all reached through
 * one cast of the shape, so an element of another shape falls out as a no-op, nil or false.
 */
#include "model/elements/fixed_solid_element.h"

#include "geom/solid_polyhedron.h"
#include "model/core/element_draw_obj.h"
#include "model/geometry/fixed3d_shape.h"

namespace mxt::MXTFixedSolidElement {

namespace {

TMXTFixed3DShape* FixedShapeOf(const TMXTElementDrawObj& edo) {
  return dynamic_cast<TMXTFixed3DShape*>(edo.GetShape());
}

}  // namespace

void RefreshFixedShape(TMXTElementDrawObj& edo) {
  TMXTFixed3DShape* shape = FixedShapeOf(edo);
  if (!shape) return;
  // Rebuild before saving, so the row receives the new shape data.
  shape->Rebuild();
  edo.SaveGeoData();
}

std::unique_ptr<geom::THVNPolyhedron3d> GetFixedSolidInfo(const TMXTElementDrawObj& edo) {
  TMXTFixed3DShape* shape = FixedShapeOf(edo);
  return shape ? shape->GetSolidInfo() : nullptr;
}

bool CalcBoxFromFixedSolid(TMXTElementDrawObj& edo) {
  auto solid = GetFixedSolidInfo(edo);
  if (!solid) return false;
  solid->BuildBox();
  const auto& b = solid->Box();
  edo.AssignBox({b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ});
  return true;
}

}  // namespace mxt::MXTFixedSolidElement
