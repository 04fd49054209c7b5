#include "view/element/polyhedron_obj_3d.h"

namespace view {

void TMXTEDOPolyhedronObj3D::BuildSlopeAnnotations(bool /*noElevations*/, bool /*arrows*/) {}
void TMXTEDOPolyhedronObj3D::DrawElevationMarks(scene::TGLRenderContext& /*ctx*/) {}
void TMXTEDOPolyhedronObj3D::DrawFloorFinishEdgeValues(scene::TGLRenderContext& /*ctx*/) {}
void TMXTEDOPolyhedronObj3D::DrawRoofEdgeValues(scene::TGLRenderContext& /*ctx*/) {}
void TMXTEDOPolyhedronObj3D::DrawEdgeMarks(scene::TGLRenderContext& /*ctx*/, std::int32_t, bool) {}
void TMXTEDOPolyhedronObj3D::DrawSlopeMarks(scene::TGLRenderContext& /*ctx*/) {}

}  // namespace view
