// What a polyhedron object gives the grouped floor rendering: its parts captured once (lines
// or triangles, stippled faces or brick moulds, direction arrows), its brick moulds in top
// view and its slope annotations drawn per group member.

#include <numbers>
#include <string>

#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/element_draw_obj.h"
#include "model/core/project_model_state.h"
#include "model/geometry/point_shape.h"
#include "platform/log_engine.h"
#include "view/element/edo_group.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/gl/gl_canvas.h"
#include "view/gl/gl_draw_func_lib.h"

namespace view {

namespace {

constexpr std::int32_t kPartsTieColumnType = 26;
constexpr std::uint8_t kPartsRefKindAttached = 1;

void PartsMouldTriangles(gl::TGLCanvas& c, const TMXTSolidList& moulds) {
  c.Begin(gl::TGLPrimitive::Triangles);
  for (const auto& mould : moulds)
    for (int i = 0; i < mould->FaceCount(); ++i) {
      TMXTTriangleList triangles;
      AppendFaceTriangles(*mould, i, triangles);
      TMXTEDOPolyhedronObj3D::DrawTriangleList(c, triangles, false);
    }
  c.End();
}

}  // namespace

void TMXTEDOPolyhedronObj3D::PrepareCapture(scene::TGLRenderContext& ctx) {
  // A tie column shows its plain body (without teeth) in plan.
  FPlainBuild = FElementType == kPartsTieColumnType && IsTopView(ctx);
  BuildGeometry();
  FPlainBuild = false;
}

void TMXTEDOPolyhedronObj3D::FinishCapture() {
  FreeGeometry();
  // Built just now: what the object draws by itself is compiled again from a new build, and
  // its brick moulds are current.
  FBuildPending = false;
  FListCompiled = false;
  FSlopeListCompiled = false;
}

void TMXTEDOPolyhedronObj3D::DrawCapturePart(scene::TGLRenderContext& ctx, int part) {
  gl::TGLCanvas& c = *ctx.Canvas;
  const std::uint32_t flags = Grouping().Key.Flags;
  const bool top = IsTopView(ctx);
  c.PushMatrix();
  // A parametric stair is built in its own frame: placed and turned as its point shape is.
  if (FParamStair && FEDO) {
    c.MultMatrix(LocalMatrix());
    if (auto* point = dynamic_cast<mxt::TMXTPointShape*>(FEDO->GetShape())) {
      c.Rotate(point->GetAngle() * 180 / std::numbers::pi, 0, 0, 1);
      if (point->IsMirrored()) c.Scale(-1, 1, 1);
    }
  }
  if (part == 2) {
    DrawDirectionArrow(ctx);
  } else if (flags & EDOGroupFlag::kFrame) {
    if (part == 0) {
      if (top && FPlanOutline && FPlanOutline->GetCount() > 0) {
        const double z = FOutlineHeight;
        for (int p = 0; p < FPlanOutline->GetCount(); ++p) {
          const geom::THVNPolygon2d& polygon = FPlanOutline->GetItems(p);
          for (int e = 0; e < polygon.GetEdgeCount(); ++e)
            if (auto edge = polygon.GetEdge(e)) gl::GLDrawFuncLib::DrawCurve(c, *edge, z);
        }
      } else {
        DrawEdges(ctx);
      }
    } else if (Grouping().Key.StippleKind != 0) {
      DrawTriangleList(c, FBodyTriangles, true);
    }
  } else if (flags & EDOGroupFlag::kFill) {
    if (part == 0) {
      const bool memberOfParam =
          FEDO && FEDO->GetRefKind() == kPartsRefKindAttached && !FNoParamParent;
      if (top && !memberOfParam) {
        DrawTriangleList(
            c, !FCapTriangles.empty() && FNoParamParent ? FCapTriangles : FPlanTriangles, true);
      } else {
        DrawTriangleList(c, FBodyTriangles, true);
      }
    } else {
      PartsMouldTriangles(c, FBrickMoulds);
    }
  } else if (part == 0) {
    DrawEdges(ctx);
  }
  c.PopMatrix();
}

void TMXTEDOPolyhedronObj3D::DrawBrickMoulds(scene::TGLRenderContext& ctx) {
  if (!FEDO || !EDOSolids::HasVisibleBrickMould(*FEDO)) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  if (!FBuildPending) {
    DrawTriangleList(c, FBrickMouldPlanTriangles, true);
    return;
  }
  // Changed since its last build: the moulds are built for this frame and dropped again.
  TMXTSolidList moulds = EDOSolids::BrickMouldBodies(*FEDO);
  const std::string name = "图元名称：" + FEDO->GetDescriptionText() + "----" +
                           std::to_string(FEDO->GetEDOID()) + "-----";
  auto log = zeb::Log4DEngineUtils::GetLogEngine()->GetLogger("VPQ");
  log->Debug(name + std::to_string(FBrickMouldPlanTriangles.size()) + "-----" +
                 std::to_string(FBuildPending ? -1 : 0),
             nullptr);
  log->Debug(name + std::to_string(moulds.size()), nullptr);
  PartsMouldTriangles(c, moulds);
}

void TMXTEDOPolyhedronObj3D::DrawMemberAnnotations(scene::TGLRenderContext& ctx) {
  gl::TGLCanvas& c = *ctx.Canvas;
  const bool top = IsTopView(ctx);
  c.PushMatrix();
  BuildSlopeAnnotations(!SlopeDisplayApplies(), top);
  DrawSlopeMarks(ctx);
  if (SlopeDisplayApplies() && FNoParamParent) DrawElevationMarks(ctx);
  const auto* state = ModelState();
  if (state && state->GetEdgeValueDisplay(0)) DrawFloorFinishEdgeValues(ctx);
  if (state && state->GetEdgeValueDisplay(1)) DrawRoofEdgeValues(ctx);
  if (FElementType == 33 || FElementType == 67) DrawEdgeMarks(ctx, FElementType, top);
  c.PopMatrix();
}

}  // namespace view
