/*
 * Turns an element's model solids into triangles and edges and draws them as plan faces, as a
 * frame or as a lit solid. StructureChanged marks the geometry as due; the next DoRender has
 * RebuildIfDue build it and, unless drawing is direct, compile it into a display list and free the
 * solids. The frame and solid looks reach that list through DrawPerFloor and CallBody, while plan
 * faces, cap and outline are separate data that outlives the solids. CallBody relies on
 * RebuildIfDue having run earlier in the same render. A factory at the end picks the object's
 * class by element type.
 */
#include "view/element/polyhedron_obj_3d.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/record.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/project_model_state.h"
#include "model/core/shape_kinds.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_functions.h"
#include "projects/takeoff_project.h"
#include "view/element/param_stair_edo_3d.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/scene/space_partition.h"

namespace view {

using gl::TGLCap;
using gl::TGLPrimitive;
using gl::GLAttrib::kColorBuffer;
using gl::GLAttrib::kCurrent;
using gl::GLAttrib::kEnable;
using gl::GLAttrib::kLine;
using gl::GLAttrib::kPolygon;

namespace {

constexpr std::int32_t kOpeningType = 7;
constexpr std::int32_t kLintelType = 12;
constexpr std::int32_t kAlcoveType = 13;
constexpr std::int32_t kRooflightType = 14;
constexpr std::int32_t kSlabHoleType = 24;
constexpr std::int32_t kTieColumnType = 26;
constexpr std::int32_t kFlightType = 30;
constexpr std::int32_t kRegionType = 78;
constexpr std::int32_t kInsulatingUnitType = 86;
constexpr double kUpwardTolerance = 0.0001;
// Ranks run from 0 to 16, so plan faces rise by at most 64 mm and edges by at most 1.6 mm.
constexpr double kPlanLiftPerRank = 4;
constexpr double kEdgeLiftPerRank = 0.1;
constexpr double kPlanOutlineLift = 40;
constexpr double kArrowHeadAngle = 0.52359876;

bool PolyOneOf(std::int32_t type, std::initializer_list<std::int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// 32 x 32 stipples of one-pixel lines 8 pixels apart: a grid for a highlighted element,
// diagonals for faces.
gl::TGLCanvas::TGLPolygonStipple MakeStipple(bool grid) {
  gl::TGLCanvas::TGLPolygonStipple pattern{};
  for (int row = 0; row < 32; ++row)
    for (int group = 0; group < 4; ++group) {
      // One byte covers 8 pixels. Every eighth row of the grid is solid and the others set only
      // the leftmost pixel; a diagonal moves one pixel right per row, so row 3 gives 0x80 >> 3 =
      // 0x10.
      std::uint8_t bits = 0;
      if (grid) {
        bits = row % 8 == 0 ? 0xFF : 0x80;
      } else {
        bits = static_cast<std::uint8_t>(0x80 >> (row % 8));
      }
      pattern[static_cast<std::size_t>(row * 4 + group)] = bits;
    }
  return pattern;
}

// Height (mm) and count of the standard floors the element's floor stands for; false
// without a floor record.
bool StdFloorsOf(const mxt::TMXTElementDrawObj& edo, int& count, double& height) {
  auto floor = edo.GetFloorRecord();
  if (!floor) return false;
  // A missing or null count stands for one floor, and a missing height for 0. The record's height
  // is in metres, so 3.0 becomes 3000.
  count = floor->HasField("StdFloorCount") && !floor->IsNull("StdFloorCount")
              ? floor->GetAsInteger("StdFloorCount")
              : 1;
  height = floor->HasField("Height") && !floor->IsNull("Height")
               ? floor->GetAsFloat("Height") * 1000
               : 0;
  return true;
}

// An axis the texture runs along on a face of this normal, and the one across it.
void TextureAxes(const geom::THVNPoint3d& normal, geom::THVNPoint3d& ax, geom::THVNPoint3d& ay) {
  const geom::THVNPoint3d n = normal.Normal();
  constexpr double kArbitraryLimit = 1.0 / 64;
  // Z is the reference direction except on nearly horizontal faces, where its cross product with
  // the normal would come close to zero. A wall facing +X gets ax = (0, 1, 0) and ay = (0, 0, 1);
  // a face looking straight up gets ax = (1, 0, 0) and ay = (0, 1, 0).
  const geom::THVNPoint3d up = std::fabs(n.X) < kArbitraryLimit && std::fabs(n.Y) < kArbitraryLimit
                                   ? geom::THVNPoint3d(0, 1, 0)
                                   : geom::THVNPoint3d(0, 0, 1);
  ax = up.CrossProduct(n).Normal();
  ay = n.CrossProduct(ax).Normal();
}

void EmitTriangle(gl::TGLCanvas& c, const TMXTTriangle& t) {
  c.Normal(t.Normal.X, t.Normal.Y, t.Normal.Z);
  c.Vertex(t.P1.X, t.P1.Y, t.P1.Z);
  c.Vertex(t.P2.X, t.P2.Y, t.P2.Z);
  c.Vertex(t.P3.X, t.P3.Y, t.P3.Z);
}

// Opens its own primitive, so it must not be called between Begin and End.
void DrawPlanEdge(gl::TGLCanvas& c, const geom::THVNCustomLine2d& edge, double z) {
  if (edge.IsArc()) {
    gl::GLDrawFuncLib::DrawArc100(c, static_cast<const geom::THVNArc2d&>(edge), z);
    return;
  }
  c.Begin(TGLPrimitive::Lines);
  c.Vertex(edge.StartPt().X, edge.StartPt().Y, z);
  c.Vertex(edge.EndPt().X, edge.EndPt().Y, z);
  c.End();
}

}  // namespace

// The cast is unchecked: CustomData must be null or point to a TMXTViewRenderFlags.
const TMXTViewRenderFlags* ViewRenderFlagsOf(const scene::TGLRenderContext& ctx) {
  return static_cast<const TMXTViewRenderFlags*>(ctx.CustomData);
}

// Appends to out without clearing it. The triangles all carry one normal, the given one or the
// face's own, instead of the triangulation's, so the face shades flat.
void AppendFaceTriangles(const geom::THVNPolyhedron3d& body, int face, TMXTTriangleList& out,
                         const geom::THVNPoint3d* normal) {
  geom::THVNTrigon3dArray trigons;
  body.GetFaceTrigons(face, trigons);
  const geom::THVNPoint3d own = body.FaceNormal(face);
  for (const geom::THVNTrigon3d& t : trigons)
    out.push_back({t.P1, t.P2, t.P3, normal ? *normal : own});
}

TMXTEDOPolyhedronObj3D::TMXTEDOPolyhedronObj3D() = default;

TMXTEDOPolyhedronObj3D::~TMXTEDOPolyhedronObj3D() = default;

int TMXTEDOPolyhedronObj3D::DrawRank() const {
  return FEDO ? GetDrawRank(*FEDO, ModelState()) : 0;
}

// The flags of the view being drawn win over the model state, which is only the fallback; with
// neither, the answer is no.
bool TMXTEDOPolyhedronObj3D::IsTopView(const scene::TGLRenderContext& ctx) const {
  if (const TMXTViewRenderFlags* flags = ViewRenderFlagsOf(ctx)) return flags->TopView;
  const auto* state = ModelState();
  return state && state->GetIsTopView();
}

// ---- geometry ----

void TMXTEDOPolyhedronObj3D::GetBodyTriangles(const geom::THVNPolyhedron3d& body,
                                              bool /*secondary*/, TMXTTriangleList& triangles) {
  for (int i = 0; i < body.FaceCount(); ++i) AppendFaceTriangles(body, i, triangles);
}

// Without a body FBodyBox stays empty, and other methods read that as a sign: DrawEdges leaves out
// the loops and GetBox3D falls back to the EDO's box. The loops are stored as points instead of
// vertex indices, so they stay usable after FBody is freed.
bool TMXTEDOPolyhedronObj3D::BuildBody() {
  FBody.reset();
  FEdgeLoops.clear();
  FBodyBox = geom::HVNBox3d::Empty();
  if (!FEDO) return false;
  FBody = EDOSolids::Body(*FEDO, FPlainBuild);
  if (!FBody) return false;
  FBody->BuildBox();
  FBodyBox = FBody->Box();
  for (const geom::THVNFace3d& face : FBody->Faces())
    for (const std::vector<int>& loop : face.Loops) {
      TMXTPointList points;
      points.reserve(loop.size());
      for (int v : loop) points.push_back(FBody->Vertex(v));
      FEdgeLoops.push_back(std::move(points));
    }
  return true;
}

// Rebuilds everything from the EDO. FreeGeometry leaves the cap, plan and outline data alone, so
// they are cleared separately below; otherwise a rebuild would add to the old triangles.
void TMXTEDOPolyhedronObj3D::BuildGeometry() {
  FreeGeometry();
  FBrickMoulds.clear();
  FBrickMouldPlanTriangles.clear();
  if (!FEDO) return;
  if (EDOSolids::HasVisibleBrickMould(*FEDO)) FBrickMoulds = EDOSolids::BrickMouldBodies(*FEDO);
  if (!FEDO->IsNewEDO() || PolyOneOf(FElementType, {kOpeningType, kSlabHoleType}))
    FVoidBody = EDOSolids::VoidBody(*FEDO);
  FVoidTriangles.clear();
  if (FVoidBody)
    for (int i = 0; i < FVoidBody->FaceCount(); ++i)
      AppendFaceTriangles(*FVoidBody, i, FVoidTriangles);

  FPlanOutline.reset();
  FCapTriangles.clear();
  FPlanTriangles.clear();
  FOutlineHeight = 0;
  if (FEDO->GetState5()) {
    FAuxBody = EDOSolids::AuxBody(*FEDO);
    // The cap is the last face but one, index 4 on a body of six faces; the count test keeps the
    // index from going negative.
    if (FAuxBody && FAuxBody->FaceCount() >= 2)
      AppendFaceTriangles(*FAuxBody, FAuxBody->FaceCount() - 2, FCapTriangles);
    FPlanOutline = EDOSolids::AuxOutline(*FEDO, FOutlineHeight);
  }

  if (BuildBody()) GetBodyTriangles(*FBody, FSecondary, FBodyTriangles);

  // Upward faces, lifted by the type's rank so that the plan shows one type over another.
  const double lift = DrawRank() * kPlanLiftPerRank;
  // Copies each triangle, so the lift does not reach the source list. Vertical and downward faces
  // fail the test; at rank 5 an upward face at 3000 moves to 3020.
  auto takeUpward = [this, lift](const TMXTTriangleList& from) {
    for (TMXTTriangle t : from) {
      if (!(t.Normal.Normal().Z > kUpwardTolerance)) continue;
      t.P1.Z += lift;
      t.P2.Z += lift;
      t.P3.Z += lift;
      FPlanTriangles.push_back(t);
    }
  };
  if (FElementType == kFlightType) {
    // The flight's plan is drawn from its plan form, not from its stepped body.
    if (auto plan = EDOSolids::Body(*FEDO, true)) {
      TMXTTriangleList planTriangles;
      for (int i = 0; i < plan->FaceCount(); ++i) AppendFaceTriangles(*plan, i, planTriangles);
      takeUpward(planTriangles);
    }
  } else {
    takeUpward(FBodyTriangles);
  }
  // Unlike the faces above, these keep their own height: no rank lift is added.
  for (const auto& mould : FBrickMoulds)
    for (int i = 0; i < mould->FaceCount(); ++i) {
      TMXTTriangleList faces;
      AppendFaceTriangles(*mould, i, faces);
      for (const TMXTTriangle& t : faces)
        if (t.Normal.Normal().Z > kUpwardTolerance) FBrickMouldPlanTriangles.push_back(t);
    }
}

// Drops what a compiled list can stand in for. FPlanTriangles, FCapTriangles, FPlanOutline and
// FBodyBox stay, because plan drawing and the box query read them after the solids are gone. The
// shrink_to_fit calls are there because clear alone keeps a vector's capacity.
void TMXTEDOPolyhedronObj3D::FreeGeometry() {
  FBody.reset();
  FVoidBody.reset();
  FAuxBody.reset();
  FBrickMoulds.clear();
  FBodyTriangles.clear();
  FBodyTriangles.shrink_to_fit();
  FVoidTriangles.clear();
  FVoidTriangles.shrink_to_fit();
  FGeometryKept = false;
}

// ---- what the drawing is made of ----

void TMXTEDOPolyhedronObj3D::DrawTriangleList(gl::TGLCanvas& canvas,
                                              const TMXTTriangleList& triangles, bool batch) {
  // With batch false the caller must already have a Triangles primitive open, as DrawFaces has for
  // its moulds.
  if (batch) canvas.Begin(TGLPrimitive::Triangles);
  for (const TMXTTriangle& t : triangles) EmitTriangle(canvas, t);
  if (batch) canvas.End();
}

void TMXTEDOPolyhedronObj3D::DrawTriangles(scene::TGLRenderContext& ctx,
                                           const TMXTTriangleList& triangles) {
  gl::TGLCanvas& c = *ctx.Canvas;
  if (!Material.Library || Material.LibTextureName.empty()) {
    DrawTriangleList(c, triangles, true);
    return;
  }
  // One repeat of the picture per metre, laid along each face.
  c.Disable(TGLCap::TextureGenS);
  c.Disable(TGLCap::TextureGenT);
  c.Begin(TGLPrimitive::Triangles);
  for (const TMXTTriangle& t : triangles) {
    geom::THVNPoint3d ax, ay;
    TextureAxes(t.Normal, ax, ay);
    c.Normal(t.Normal.X, t.Normal.Y, t.Normal.Z);
    for (const geom::THVNPoint3d* p : {&t.P1, &t.P2, &t.P3}) {
      // Measured from the model origin, not from a corner of the triangle, so the picture runs on
      // unbroken across the triangles of a face; a point 2500 along ax gets 2.5. Texture
      // generation is off because generated coordinates would replace these.
      c.TexCoord(p->InnerProduct(ax) * 0.001, p->InnerProduct(ay) * 0.001);
      c.Vertex(p->X, p->Y, p->Z);
    }
  }
  c.End();
}

void TMXTEDOPolyhedronObj3D::DrawEdges(scene::TGLRenderContext& ctx) {
  gl::TGLCanvas& c = *ctx.Canvas;
  // Towards the viewer, so that edges of a higher rank lie over those of a lower one.
  const double lift = DrawRank() * kEdgeLiftPerRank;
  const scene::TVec3& dir = ctx.CameraDirection;
  const double length = std::sqrt(dir.X * dir.X + dir.Y * dir.Y + dir.Z * dir.Z);
  geom::THVNPoint3d offset;
  // Dividing by the length makes the shift depend on the rank alone: rank 10 gives 1 mm whatever
  // the length of the camera vector. A zero vector is left out to avoid dividing by zero.
  if (length > 0) offset = geom::THVNPoint3d(-dir.X, -dir.Y, -dir.Z) * (lift / length);
  auto vertex = [&c, &offset](const geom::THVNPoint3d& p) {
    c.Vertex(p.X + offset.X, p.Y + offset.Y, p.Z + offset.Z);
  };
  // The remainder closes each loop: four points give four segments, the last from point 3 to point
  // 0. A loop of one point gives none.
  auto loopEdges = [&vertex](const geom::THVNPolyhedron3d& body) {
    for (const geom::THVNFace3d& face : body.Faces())
      for (const std::vector<int>& loop : face.Loops)
        for (std::size_t i = 0; i < loop.size() && loop.size() > 1; ++i) {
          vertex(body.Vertex(loop[i]));
          vertex(body.Vertex(loop[(i + 1) % loop.size()]));
        }
  };
  c.Begin(TGLPrimitive::Lines);
  // These three types are outlined by their void body; the rest use the stored loops of their own
  // body.
  if (PolyOneOf(FElementType, {kOpeningType, kAlcoveType, kSlabHoleType})) {
    if (FVoidBody) loopEdges(*FVoidBody);
  } else if (!FBodyBox.IsEmpty()) {
    for (const TMXTPointList& loop : FEdgeLoops) {
      if (loop.size() <= 1) continue;
      for (std::size_t i = 0; i < loop.size(); ++i) {
        vertex(loop[i]);
        vertex(loop[(i + 1) % loop.size()]);
      }
    }
  }
  if (FEDO && EDOSolids::HasVisibleBrickMould(*FEDO))
    for (const auto& mould : FBrickMoulds) loopEdges(*mould);
  c.End();
  const bool faceShape = FEDO && mxt::MXTShapeKinds::AsFaceShape(FEDO->GetShape());
  // Must follow End, because DrawFaces opens a primitive of its own. The faces take the stipple
  // that RenderFrame has set.
  if ((faceShape || FSelected) &&
      !PolyOneOf(FElementType, {kRooflightType, kSlabHoleType, kRegionType}))
    DrawFaces(ctx, true, false);
}

void TMXTEDOPolyhedronObj3D::DrawFaces(scene::TGLRenderContext& ctx, bool faces, bool brickMould) {
  gl::TGLCanvas& c = *ctx.Canvas;
  if (faces && !FBodyTriangles.empty()) DrawTriangles(ctx, FBodyTriangles);
  if (brickMould && !FBrickMoulds.empty()) {
    c.Disable(TGLCap::Lighting);
    c.Color(1, 1, 0);
    c.Begin(TGLPrimitive::Triangles);
    for (const auto& mould : FBrickMoulds)
      for (int i = 0; i < mould->FaceCount(); ++i) {
        TMXTTriangleList triangles;
        AppendFaceTriangles(*mould, i, triangles);
        DrawTriangleList(c, triangles, false);
      }
    c.End();
  }
}

void TMXTEDOPolyhedronObj3D::DrawCap(scene::TGLRenderContext& ctx) {
  // A part of a parametric element shows no cap while it is selected or secondary.
  if ((FSelected || FSecondary) && !FNoParamParent) return;
  DrawTriangles(ctx, FCapTriangles);
}

void TMXTEDOPolyhedronObj3D::DrawPlanOutline(scene::TGLRenderContext& ctx) {
  if (!FPlanOutline || !FEDO) return;
  if (!FNoParamParent && FSecondary) return;
  int count = 0;
  double height = 0;
  if (!StdFloorsOf(*FEDO, count, height)) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  const int polygons = FElementType == kOpeningType ? std::min(1, FPlanOutline->GetCount())
                                                    : FPlanOutline->GetCount();
  const double z = FOutlineHeight + kPlanOutlineLift;
  // Each pass leaves the matrix one floor higher, and the translation after the loop takes the sum
  // off again: three floors of 3000 are undone by -9000. A count of 0 draws nothing.
  for (int floor = 0; floor < count; ++floor) {
    for (int p = 0; p < polygons; ++p) {
      const geom::THVNPolygon2d& polygon = FPlanOutline->GetItems(p);
      for (int e = 0; e < polygon.GetEdgeCount(); ++e)
        if (auto edge = polygon.GetEdge(e)) DrawPlanEdge(c, *edge, z);
    }
    c.Translate(0, 0, height);
  }
  c.Translate(0, 0, -height * count);
}

void TMXTEDOPolyhedronObj3D::DrawDirectionArrow(scene::TGLRenderContext& ctx) {
  if (!FEDO || !FNoParamParent) return;
  mxt::TMXTElementDrawObj* parent = FEDO->GetParentEDO();
  // For an insulating unit or a unit reference the arrow follows the parent's line instead of the
  // EDO's own shape.
  const bool useParent = parent && (FEDO->GetElementTypeID() == kInsulatingUnitType ||
                                    FEDO->GetRefKind() == mxt::erk::Unit);
  mxt::TMXTShape* shape = (useParent ? parent : FEDO)->GetShape();
  auto* line = dynamic_cast<mxt::TMXTLineShape*>(shape);
  const mxt::IMXTLineShape* lineKind = mxt::MXTShapeKinds::AsLineShape(shape);
  if (!line || !lineKind) return;
  auto centre = lineKind->GetCenterLine();
  if (!centre) return;
  const double length = centre->Length();
  // The last quarter of the axis.
  centre->ExtendBack(-length * 3 / 4);
  // Read after the shortening, so this is the top level where the last quarter begins. The whole
  // arrow is drawn flat at that height, also on a sloping line.
  const double z = line->GetTopElevAt(centre->StartPt());
  gl::TGLCanvas& c = *ctx.Canvas;
  c.PushAttrib(kCurrent | kEnable | kLine);
  c.Disable(TGLCap::Lighting);
  c.Disable(TGLCap::DepthTest);
  c.Color(0, 0, 0);
  c.LineWidth(2);
  DrawPlanEdge(c, *centre, z);
  const geom::THVNVector2d end = centre->EndPt();
  const geom::THVNVector2d back = centre->EndDirection() * -1.0;
  // Half the width over the sine is the stroke that would reach the line's side at 30 degrees, cut
  // to 70 percent: a width of 200 gives 100 / 0.5 * 0.7 = 140.
  const double head = (line->GetWidth() / 2) / std::sin(kArrowHeadAngle) * 0.7;
  c.Begin(TGLPrimitive::Lines);
  for (double turn : {kArrowHeadAngle, -kArrowHeadAngle}) {
    const double cs = std::cos(turn), sn = std::sin(turn);
    const geom::THVNVector2d d(back.X * cs - back.Y * sn, back.X * sn + back.Y * cs);
    c.Vertex(end.X, end.Y, z);
    c.Vertex(end.X + d.X * head, end.Y + d.Y * head, z);
  }
  c.End();
  c.PopAttrib();
}

// False only for a lintel whose parent is an alcove that has a parent itself; DrawPerFloor then
// skips it on its own floor.
bool TMXTEDOPolyhedronObj3D::IsDrawnPerFloor() const {
  if (!FEDO || FEDO->GetElementTypeID() != kLintelType) return true;
  mxt::TMXTElementDrawObj* alcove = FEDO->GetParentEDO();
  return !(alcove && alcove->GetElementTypeID() == kAlcoveType && alcove->GetParentEDO());
}

// ---- the list ----

void TMXTEDOPolyhedronObj3D::BuildList(scene::TGLRenderContext& ctx) {
  gl::TGLCanvas& c = *ctx.Canvas;
  // What is emitted here may be recorded, so it is fixed to FFrameMode and FSelected as they stand
  // now; RebuildIfDue compares both before it reuses a list. The masks are turned on again inside
  // the list, so replaying it does not leave them off.
  if (FFrameMode) {
    DrawEdges(ctx);
    if (FElementType != kRegionType && !FVoidTriangles.empty()) {
      // The void counts for picking only: it leaves neither colour nor depth.
      c.ColorMask(false);
      c.DepthMask(false);
      DrawTriangleList(c, FVoidTriangles, true);
      c.ColorMask(true);
      c.DepthMask(true);
    }
    return;
  }
  DrawFaces(ctx, true, true);
  if (FElementType == kRooflightType && !FVoidTriangles.empty()) {
    c.ColorMask(false);
    c.DepthMask(false);
    DrawTriangleList(c, FVoidTriangles, true);
    c.ColorMask(true);
    c.DepthMask(true);
  }
}

// Without a compiled list the geometry is emitted directly, which needs the solids still to be
// kept. RebuildIfDue sees to it that one or the other is available.
void TMXTEDOPolyhedronObj3D::CallBody(scene::TGLRenderContext& ctx) {
  if (FListCompiled && FListId != 0) {
    ctx.Canvas->CallList(FListId);
  } else {
    BuildList(ctx);
  }
}

void TMXTEDOPolyhedronObj3D::RebuildIfDue(scene::TGLRenderContext& ctx, bool direct) {
  gl::TGLCanvas& c = *ctx.Canvas;
  // What the list holds follows the frame mode and, in frame mode, the highlight.
  if (FListCompiled && (FListFrameMode != FFrameMode || FListSelected != FSelected))
    FBuildPending = true;
  // The solids are freed once a list is compiled, so a direct draw after a compiled one has to
  // build them again. A normal draw builds only when it has neither a list of this generation nor
  // kept geometry.
  const bool listCurrent = FListCompiled && FListGeneration == ctx.ListGeneration;
  const bool due = FBuildPending || (direct ? !FGeometryKept : !listCurrent && !FGeometryKept);
  if (due) {
    // A tie column shows its plain body (without teeth) in plan.
    FPlainBuild = FElementType == kTieColumnType && IsTopView(ctx);
    BuildGeometry();
    FPlainBuild = false;
    FGeometryKept = true;
    // With this flag cleared a direct draw goes through BuildList, and a normal one compiles a new
    // list below.
    FListCompiled = false;
    FSlopeListCompiled = false;
    BuildSlopeAnnotations(false, true);
    PrepareLabel();
    FBuildPending = false;
    if (auto* container = dynamic_cast<scene::TMXTSpacePartitionSceneObjContainer*>(Parent()))
      container->NotifyChange(this);
  }
  if (direct) return;
  if (!(FListCompiled && FListGeneration == ctx.ListGeneration)) {
    // A list id counts only within its generation. After a change of generation a new id is taken
    // and the slope list is forgotten as well; within the same generation NewList replaces the
    // contents under the existing id.
    if (FListId == 0 || FListGeneration != ctx.ListGeneration) {
      FListId = c.GenList();
      FSlopeListId = 0;
      FSlopeListCompiled = false;
    }
    FListGeneration = ctx.ListGeneration;
    // If no id could be had, nothing is compiled or freed, and CallBody goes on drawing from the
    // kept geometry.
    if (FListId != 0) {
      c.NewList(FListId, false);
      BuildList(ctx);
      c.EndList();
      FListCompiled = true;
      FListFrameMode = FFrameMode;
      FListSelected = FSelected;
      // The list holds the solids now.
      FreeGeometry();
    }
  }
}

// Hands back each list with the generation it was made in. Once the compiled flag is cleared and
// the solids are gone, the next draw builds and compiles anew.
void TMXTEDOPolyhedronObj3D::ReleaseLists(scene::TGLScene& scene) {
  if (FListId != 0) scene.ReleaseList(FListId, FListGeneration);
  if (FSlopeListId != 0) scene.ReleaseList(FSlopeListId, FListGeneration);
  FListId = 0;
  FSlopeListId = 0;
  FListCompiled = false;
  FSlopeListCompiled = false;
  TMXTElementDrawObj3D::ReleaseLists(scene);
}

// ---- render ----

void TMXTEDOPolyhedronObj3D::DrawPerFloor(scene::TGLRenderContext& ctx) {
  if (FElementType == kRegionType) {
    CallBody(ctx);
    return;
  }
  int count = 0;
  double height = 0;
  // An element without a floor record draws nothing here, whatever was built for it; only the
  // region type above is exempt.
  if (!FEDO || !StdFloorsOf(*FEDO, count, height)) return;
  mxt::TMXTElementDrawObj* parent = FEDO->GetParentEDO();
  if (count != 0 && FEDO->GetRefKind() == mxt::erk::Attached && parent &&
      parent->GetFloorID() != FEDO->GetFloorID()) {
    // Its host on another floor repeats it.
    CallBody(ctx);
    return;
  }
  if (!IsDrawnPerFloor()) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  for (int floor = 0; floor < count; ++floor) {
    CallBody(ctx);
    c.Translate(0, 0, height);
  }
  // Brings the matrix back to the first floor before the arrow, so the arrow appears once and not
  // on every repeat.
  c.Translate(0, 0, -height * count);
  if (FShowDirection) DrawDirectionArrow(ctx);
}

// Draws from the cap or plan triangles, which outlive list compiling. It therefore calls no list
// and does not repeat the element over the standard floors. A cap, where there is one, replaces
// the plan faces.
void TMXTEDOPolyhedronObj3D::RenderTopSolid(scene::TGLRenderContext& ctx, bool depthOff) {
  gl::TGLCanvas& c = *ctx.Canvas;
  scene::TGLScene* scene = Scene();
  Material.Apply(ctx, scene ? &scene->Materials : nullptr);
  // Lit as in the 3D views, so that a plan's faces shade like the model's.
  c.Enable(TGLCap::Lighting);
  c.Enable(TGLCap::ColorMaterial);
  // A selected element shows through whatever covers it, except type 56 and the parts of
  // parametric elements.
  const bool selectedOver = FSelected && FElementType != 56 && FNoParamParent;
  if (selectedOver || depthOff) {
    c.Disable(TGLCap::DepthTest);
  } else {
    c.Enable(TGLCap::DepthTest);
  }
  if (!FCapTriangles.empty()) {
    DrawCap(ctx);
  } else {
    DrawTriangles(ctx, FPlanTriangles);
  }
  if (FShowDirection) DrawDirectionArrow(ctx);
  if (FNoParamParent) DrawSlopeMarks(ctx);
  Material.UnApply(ctx);
}

void TMXTEDOPolyhedronObj3D::RenderFrame(scene::TGLRenderContext& ctx, bool topView,
                                         bool depthOff) {
  gl::TGLCanvas& c = *ctx.Canvas;
  c.PushAttrib(kCurrent | kEnable | kLine | kPolygon);
  if (depthOff || FSelected) {
    c.Disable(TGLCap::DepthTest);
  } else {
    c.Enable(TGLCap::DepthTest);
  }
  c.Disable(TGLCap::Lighting);
  const auto& diffuse = Material.FrontColor;
  const bool outline = FPlanOutline && FPlanOutline->GetCount() > 0;
  // With an outline the plan shows no edges or faces of the body, so this branch returns early and
  // needs its own PopAttrib to balance the push.
  if (topView && outline) {
    if (FElementType == kOpeningType && !FCapTriangles.empty()) {
      // The opening's plan symbol hides what lies under it.
      c.Color(0, 0, 0, 0);
      DrawTriangles(ctx, FCapTriangles);
    }
    if (FSelected) {
      c.Color(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    } else {
      c.Color(1, 1, 1);
    }
    DrawPlanOutline(ctx);
    c.PopAttrib();
    return;
  }
  // PopAttrib does not restore the matrix, so the lift has to be taken off by hand after drawing;
  // both translations must use the same rank.
  if (topView) c.Translate(0, 0, DrawRank() * kPlanLiftPerRank);
  c.Color(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
  c.LineWidth(PolyOneOf(FElementType, {kOpeningType, kAlcoveType, kSlabHoleType, kRegionType}) ? 3
                                                                                               : 1);
  c.Enable(TGLCap::PolygonStipple);
  static const auto kGrid = MakeStipple(true);
  static const auto kDiagonal = MakeStipple(false);
  // When neither case holds no pattern is set and none is needed, because DrawEdges fills faces
  // under these same two conditions.
  if (FSelected) {
    c.PolygonStipple(kGrid);
  } else if (FEDO && mxt::MXTShapeKinds::AsFaceShape(FEDO->GetShape())) {
    c.PolygonStipple(kDiagonal);
  }
  DrawPerFloor(ctx);
  if (topView) c.Translate(0, 0, -DrawRank() * kPlanLiftPerRank);
  c.PopAttrib();
}

void TMXTEDOPolyhedronObj3D::RenderSolid(scene::TGLRenderContext& ctx, bool depthOff) {
  gl::TGLCanvas& c = *ctx.Canvas;
  scene::TGLScene* scene = Scene();
  Material.Apply(ctx, scene ? &scene->Materials : nullptr);
  c.PushAttrib(kEnable | kPolygon);
  c.Enable(TGLCap::Lighting);
  // The scene's lights shade the element's own colour.
  c.Enable(TGLCap::ColorMaterial);
  if (depthOff) {
    c.Disable(TGLCap::DepthTest);
  } else {
    c.Enable(TGLCap::DepthTest);
  }
  c.PolygonMode(true, gl::TGLPolygonMode::Fill);
  c.PolygonMode(false, gl::TGLPolygonMode::Fill);
  const int rank = DrawRank();
  // Negative values pull the faces nearer in the depth buffer without moving them, so of two
  // coinciding faces the higher rank wins. Rank 5 gives a factor of -0.5 and -5 units.
  if (rank > 0) {
    c.Enable(TGLCap::PolygonOffsetFill);
    c.PolygonOffset(static_cast<float>(-rank / 10.0), static_cast<float>(-rank));
  }
  DrawPerFloor(ctx);
  c.PopAttrib();
  Material.UnApply(ctx);
}

void TMXTEDOPolyhedronObj3D::DoRender(scene::TGLRenderContext& ctx, bool renderSelf,
                                      bool renderChildren) {
  if (renderSelf && FEDO) {
    gl::TGLCanvas& c = *ctx.Canvas;
    // OpenGL cannot begin a list while another is being compiled, so in that case, as when
    // recording or when told to draw directly, the geometry is emitted straight to the canvas.
    const bool direct = c.Recording() || c.Mode() == gl::TGLMode::Compile || ctx.ForceDirectDraw ||
                        mxt::MXT2008Project::ImmediateDrawing();
    RebuildIfDue(ctx, direct);
    const bool topView = IsTopView(ctx);

    c.PushMatrix();
    if (FParamStair) {
      if (auto* point = dynamic_cast<mxt::TMXTPointShape*>(FEDO->GetShape())) {
        // The transformation called last acts on the vertices first, so the mirroring applies to
        // the stair's own x axis before the turn. The angle is kept in radians and Rotate takes
        // degrees: pi / 2 becomes 90.
        c.Rotate(point->GetAngle() * 180 / std::numbers::pi, 0, 0, 1);
        if (point->IsMirrored()) c.Scale(-1, 1, 1);
      }
    } else {
      // Body vertices are in model coordinates, so the object's position is taken off before
      // drawing; GetBox3D does the same with FInsertionPoint.
      c.Translate(-Position().X, -Position().Y, -Position().Z);
    }
    const bool depthOff =
        FSecondary && PolyOneOf(FElementType, {kRooflightType, kSlabHoleType, 56});
    // A rooflight skips the plan faces and keeps its frame or solid look in top view too.
    if (topView && !FFrameMode && FElementType != kRooflightType) {
      RenderTopSolid(ctx, depthOff);
    } else if (FFrameMode) {
      RenderFrame(ctx, topView, depthOff);
    } else {
      RenderSolid(ctx, depthOff);
      // A parametric stair has no railing element: its railing is drawn over its solid.
      if (FParamStair) DrawParamStair(*FEDO, ctx);
    }
    if (SlopeDisplayApplies() && FNoParamParent) DrawElevationMarks(ctx);
    const auto* state = ModelState();
    if (state && state->GetEdgeValueDisplay(0)) DrawFloorFinishEdgeValues(ctx);
    if (state && state->GetEdgeValueDisplay(1)) DrawRoofEdgeValues(ctx);
    if (PolyOneOf(FElementType, {33, 67})) DrawEdgeMarks(ctx, FElementType, topView);
    c.PopMatrix();
  }
  if (renderChildren) RenderChildren(ctx);
}

// ---- scene object ----

void TMXTEDOPolyhedronObj3D::StructureChanged() {
  if (FEDO) {
    // A structure change can switch frame mode on for a void element but never switches it off.
    if (IsVoidElement()) FFrameMode = true;
    mxt::IMXTSceneObject* own = FEDO->GetSceneObjectIfAny();
    // Secondary means that the EDO is new or that another object is already registered as its
    // scene object.
    FSecondary = FEDO->IsNewEDO() || (own && own != this);
    FParamStair = FEDO->GetElementTypeID() == 29 && FEDO->IsParamElement();
    FNoParamParent = !FEDO->ParentIsParamElement();
    geom::THVNPoint3d at;
    mxt::TMXTElementDrawObj* parent = FEDO->GetParentEDO();
    // A part of a parametric element takes its parent's insertion point, so the parts share one
    // origin; other elements use their own shape's reference point. FInsertionPoint and the
    // position get the same value and must stay equal.
    if (!FNoParamParent && parent) {
      if (auto* point = dynamic_cast<mxt::TMXTPointShape*>(parent->GetShape()))
        at = point->GetInsertPoint3d();
    } else if (FEDO->GetShape()) {
      mxt::MXTShapeFunc::GetShapeRefPoint3d(*FEDO->GetShape(), at);
    }
    FInsertionPoint = at;
    SetPosition({at.X, at.Y, at.Z});
  }
  FBuildPending = true;
  TMXTElementDrawObj3D::StructureChanged();
}

void TMXTEDOPolyhedronObj3D::SetVisible(bool value) {
  TMXTElementDrawObj3D::SetVisible(value);
  MarkChanged();
  // Only the EDO's registered object passes the state on; a secondary object changes itself alone.
  if (!FEDO || !FEDO->IsParamElement() || FEDO->GetSceneObjectIfAny() != this) return;
  // The parts of a parametric element show with it; its finishes stay hidden.
  std::vector<mxt::TMXTElementDrawObj*> pending{FEDO};
  while (!pending.empty()) {
    mxt::TMXTElementDrawObj* at = pending.back();
    pending.pop_back();
    for (int i = 0; i < at->SubEDOCount(); ++i) {
      mxt::TMXTElementDrawObj* sub = at->GetSubEDO(i);
      if (!sub) continue;
      pending.push_back(sub);
      // Every level is walked, yet only sub-EDOs whose parent is this EDO are switched. The sub is
      // queued before this test so that its own subs are still visited.
      if (sub->GetParentEDO() != FEDO) continue;
      if (mxt::IMXTSceneObject* object = sub->GetSceneObjectIfAny())
        object->SetVisible(PolyOneOf(sub->GetElementTypeID(), {36, 34}) ? false : value);
    }
  }
}

bool TMXTEDOPolyhedronObj3D::Blended() const {
  if (TMXTElementDrawObj3D::Blended() || FSelected) return true;
  if (!FSecondary) return false;
  // These are the types DoRender draws without depth testing when secondary; here they must also
  // have no parent.
  return PolyOneOf(FElementType, {kRooflightType, kSlabHoleType, 56}) && FEDO &&
         !FEDO->GetParentEDO();
}

void TMXTEDOPolyhedronObj3D::GetLocalBox(std::array<double, 3>& low,
                                         std::array<double, 3>& high) const {
  // A low corner above the high one marks the box as empty. It stays that way without an EDO, with
  // an unset stored box or with an invalid outline.
  low = {1, 1, 1};
  high = {-1, -1, -1};
  if (!FEDO) return;
  if (!FEDO->IsNewEDO()) {
    const mxt::TMXTBox3d box = FEDO->GetBox();
    if (box.IsUnset()) return;
    low = {box.MinX, box.MinY, box.MinZ};
    high = {box.MaxX, box.MaxY, box.MaxZ};
    return;
  }
  auto outline = FEDO->GetOutline2d();
  if (!outline || !mxt::MXTShapeFunc::IsValidMultiPolygon(outline.get())) return;
  auto floor = FEDO->GetFloorRecord();
  const double bottom = floor && floor->HasField("StructuralElevation")
                            ? floor->GetAsFloat("StructuralElevation") * 1000
                            : 0;
  // A new EDO is boxed by its plan outline in a slab 100 mm thick at the floor's level: an
  // elevation of 3.6 m gives 3600 to 3700.
  const geom::THVNBox2d plan = outline->Box();
  low = {plan.X1, plan.Y1, bottom};
  high = {plan.X2, plan.Y2, bottom + 100};
}

// The result is relative to the insertion point, unlike GetLocalBox, which stays in model
// coordinates. FBodyBox outlives the freed solids, so the extent of the last built body is used
// where there is one, and the EDO's box otherwise.
bool TMXTEDOPolyhedronObj3D::GetBox3D(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const {
  if (!FBodyBox.IsEmpty()) {
    low = {FBodyBox.MinX, FBodyBox.MinY, FBodyBox.MinZ};
    high = {FBodyBox.MaxX, FBodyBox.MaxY, FBodyBox.MaxZ};
  } else if (FEDO) {
    const mxt::TMXTBox3d box = FEDO->GetBox();
    low = {box.MinX, box.MinY, box.MinZ};
    high = {box.MaxX, box.MaxY, box.MaxZ};
  }
  low -= FInsertionPoint;
  high -= FInsertionPoint;
  return true;
}

// ---- making ----

std::unique_ptr<TMXTElementDrawObj3D> CreatePolyhedronObj3D(mxt::TMXTElementDrawObj& edo) {
  std::unique_ptr<TMXTElementDrawObj3D> object;
  const std::int32_t type = edo.GetElementTypeID();
  if (type >= 40 && type <= 42) {
    object = std::make_unique<TMXTBoxPolyhedronObj3D>();
  } else if (type == 31) {
    object = std::make_unique<TMXTSpiralFlightPolyhedronObj3D>();
  } else if (type == 21) {
    object = std::make_unique<TMXTSpiralSlabPolyhedronObj3D>();
  } else if (type == kRegionType) {
    object = std::make_unique<TMXTRegionPolyhedronObj3D>();
  } else if (type == 32) {
    object = std::make_unique<TMXTRoom3D>();
  } else {
    object = std::make_unique<TMXTEDOPolyhedronObj3D>();
  }
  // Binding comes before the refresh, which works from the bound EDO. The object does not own edo,
  // so edo must outlive it.
  object->SetEDO(&edo);
  object->RefreshFromEDO();
  return object;
}

}  // namespace view
