#pragma once

// The 3D object of every element with a solid body. It asks the element for its solids
// (body, void, auxiliary plate, brick moulds), turns them into triangles and edge loops,
// compiles them into a display list and draws the element one of three ways: as a solid in
// the 3D views, as its upward faces in top view, or as edges and hatched faces in frame
// mode. An element on a standard floor is repeated upwards once per floor it stands for.
//
// The geometry is in model millimetres; the object's position is the element's reference
// point and the drawing moves back by it. Solids live only from a build to the compiling of
// the list; with immediate drawing (or while the canvas records) there is no list and the
// triangles are kept until the element changes.
//
// The variants for earthwork, spiral flights, spiral slabs, regions and rooms change only
// how a body becomes triangles, or that a region is always drawn in frame mode.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "geom/solid_point.h"
#include "view/element/edo_solids.h"
#include "view/element/element_draw_obj_3d.h"

namespace geom {
class THVNMultiPolygon2d;
class THVNPolyhedron3d;
}  // namespace geom

namespace view {

// What the view places in the render context (TGLRenderContext::CustomData) before every
// frame, for the scene objects to read while they draw.
struct TMXTViewRenderFlags {
  bool TopView = false;
  bool FrameMode = false;
  bool WalkMode = false;
};
// The flags of the frame; nil when the host placed none.
const TMXTViewRenderFlags* ViewRenderFlagsOf(const scene::TGLRenderContext& ctx);

// A triangle: three corners and the normal of its face.
struct TMXTTriangle {
  geom::THVNPoint3d P1, P2, P3;
  geom::THVNPoint3d Normal;
};
using TMXTTriangleList = std::vector<TMXTTriangle>;
using TMXTPointList = std::vector<geom::THVNPoint3d>;

// A value written at a point of an element (an elevation or an edge's value), millimetres.
struct TMXTElevEntry {
  double Value = 0;
  geom::THVNPoint3d Point;
};
using TMXTElevEntries = std::vector<TMXTElevEntry>;

// How far an outline reaches along the slope direction d through centre (plan chord scaled
// up the slope); the centre moves to the chord's middle along the slope. 0 when the plan
// line meets the outline in fewer than two points: then there is no arrow.
double SlopeExtentAlong(const geom::THVNMultiPolygon2d& outline, geom::THVNPoint3d& centre,
                        const geom::THVNPoint3d& d);

// An elevation (mm) as an elevation mark writes it: metres with three decimals.
std::string ElevationMarkText(double elevation);

// The face's triangles, each with the face's normal.
void AppendFaceTriangles(const geom::THVNPolyhedron3d& body, int face, TMXTTriangleList& out,
                         const geom::THVNPoint3d* normal = nullptr);

class TMXTEDOPolyhedronObj3D : public TMXTElementDrawObj3D {
 public:
  TMXTEDOPolyhedronObj3D();
  ~TMXTEDOPolyhedronObj3D() override;

  // ---- how a body becomes triangles (the variants override it) ----
  virtual void GetBodyTriangles(const geom::THVNPolyhedron3d& body, bool secondary,
                                TMXTTriangleList& triangles);
  virtual void DrawEdges(scene::TGLRenderContext& ctx);
  virtual void DrawFaces(scene::TGLRenderContext& ctx, bool faces, bool brickMould);
  virtual void DrawCap(scene::TGLRenderContext& ctx);
  void DrawPlanOutline(scene::TGLRenderContext& ctx) override;

  // Asks the element for its solids and fills the lists.
  void BuildGeometry();
  // The body and its edge loops; false when the element has no body.
  bool BuildBody();
  // Drops the solids and the body triangles (what the display list holds now).
  void FreeGeometry();
  // Draws triangles, textured when the material has a picture of a library.
  void DrawTriangles(scene::TGLRenderContext& ctx, const TMXTTriangleList& triangles);
  // Each triangle as its normal and three corners; batch: in one triangle batch (else the
  // caller opened one).
  static void DrawTriangleList(gl::TGLCanvas& canvas, const TMXTTriangleList& triangles,
                               bool batch);
  // The direction arrow of a line element, on the last quarter of its axis.
  void DrawDirectionArrow(scene::TGLRenderContext& ctx);
  // False for a lintel over an alcove that sits in a wall: its alcove's wall repeats it.
  bool IsDrawnPerFloor() const;

  // ---- what was built ----
  const TMXTTriangleList& BodyTriangles() const { return FBodyTriangles; }
  const TMXTTriangleList& CapTriangles() const { return FCapTriangles; }
  const TMXTTriangleList& PlanTriangles() const { return FPlanTriangles; }
  const TMXTTriangleList& BrickMouldPlanTriangles() const { return FBrickMouldPlanTriangles; }
  const std::vector<TMXTPointList>& EdgeLoops() const { return FEdgeLoops; }
  const geom::THVNMultiPolygon2d* PlanOutline() const { return FPlanOutline.get(); }
  double OutlineHeight() const { return FOutlineHeight; }
  const geom::THVNPoint3d& InsertionPoint() const { return FInsertionPoint; }
  // A build is due before the next frame.
  bool BuildPending() const { return FBuildPending; }
  // The body is drawn from a compiled display list (not with immediate drawing).
  bool HasBodyList() const { return FListCompiled; }

  // ---- slope arrows, elevation marks and edge values ----
  // Recomputes the lists and the slope marks (arrows, spiral outlines).
  void BuildSlopeAnnotations(bool noElevations, bool arrows);
  void DrawElevationMarks(scene::TGLRenderContext& ctx);
  void DrawFloorFinishEdgeValues(scene::TGLRenderContext& ctx);
  void DrawRoofEdgeValues(scene::TGLRenderContext& ctx);
  // Tick marks (top view) and ridge lines (other views) of floor finishes and roofs.
  void DrawEdgeMarks(scene::TGLRenderContext& ctx, std::int32_t elementType, bool topView);
  // The slope marks: the arrow and spiral outline lines.
  void DrawSlopeMarks(scene::TGLRenderContext& ctx);
  const TMXTElevEntries& ElevationEntries() const { return FElevations; }
  const TMXTElevEntries& FloorFinishEdgeValues() const { return FFloorFinishValues; }
  const TMXTElevEntries& RoofEdgeValues() const { return FRoofValues; }
  const std::string& SlopeText() const { return FSlopeText; }
  const geom::THVNPoint3d& SlopeTextAnchor() const { return FSlopeAnchor; }
  const geom::THVNPoint3d& SlopeTextOffset() const { return FSlopeOffset; }
  // The slope-mark lines as segments (pairs of points), with the width they are drawn at.
  const TMXTPointList& SlopeMarkSegments() const { return FSlopeSegments; }

  // ---- scene object ----
  void StructureChanged() override;
  void SetVisible(bool value) override;
  bool Blended() const override;
  void BuildList(scene::TGLRenderContext& ctx) override;
  void DoRender(scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override;
  bool GetBox3D(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const override;
  void DoPostRender() override {}
  void ReleaseLists(scene::TGLScene& scene) override;

  // ---- grouped floor rendering (edo_group_parts.cpp) ----
  void PrepareCapture(scene::TGLRenderContext& ctx) override;
  void DrawCapturePart(scene::TGLRenderContext& ctx, int part) override;
  void FinishCapture() override;
  void DrawBrickMoulds(scene::TGLRenderContext& ctx) override;
  void DrawMemberAnnotations(scene::TGLRenderContext& ctx) override;

 protected:
  // Top view in this frame: the view's flags, else the model state's.
  bool IsTopView(const scene::TGLRenderContext& ctx) const;
  // The list (or, drawing directly, the build list) once.
  void CallBody(scene::TGLRenderContext& ctx);
  // The body list once per standard floor, as the floor record asks.
  void DrawPerFloor(scene::TGLRenderContext& ctx);
  // Geometry, list, annotations and label anew when due.
  void RebuildIfDue(scene::TGLRenderContext& ctx, bool direct);
  void RenderTopSolid(scene::TGLRenderContext& ctx, bool depthOff);
  void RenderFrame(scene::TGLRenderContext& ctx, bool topView, bool depthOff);
  void RenderSolid(scene::TGLRenderContext& ctx, bool depthOff);
  int DrawRank() const;

  std::unique_ptr<geom::THVNMultiPolygon2d> FPlanOutline;
  TMXTTriangleList FBrickMouldPlanTriangles;
  geom::HVNBox3d FBodyBox;
  std::unique_ptr<geom::THVNPolyhedron3d> FBody;
  std::unique_ptr<geom::THVNPolyhedron3d> FAuxBody;
  std::vector<TMXTPointList> FEdgeLoops;
  std::unique_ptr<geom::THVNPolyhedron3d> FVoidBody;
  TMXTTriangleList FBodyTriangles;
  TMXTTriangleList FCapTriangles;
  TMXTTriangleList FPlanTriangles;
  TMXTTriangleList FVoidTriangles;
  TMXTSolidList FBrickMoulds;
  double FOutlineHeight = 0;
  geom::THVNPoint3d FInsertionPoint;

  // Slope annotations.
  TMXTElevEntries FElevations;
  TMXTElevEntries FFloorFinishValues;
  TMXTElevEntries FRoofValues;
  std::string FSlopeText;
  geom::THVNPoint3d FSlopeAnchor;
  geom::THVNPoint3d FSlopeOffset;
  TMXTPointList FSlopeSegments;
  bool FSlopeSpiral = false;  // the segments outline a spiral (drawn without depth test)

  // Display lists of the body and the slope marks; 0 while none.
  unsigned FListId = 0;
  unsigned FSlopeListId = 0;
  unsigned FListGeneration = 0;
  bool FListCompiled = false;
  bool FListFrameMode = false;  // the mode and highlight the list was compiled in
  bool FListSelected = false;
  bool FSlopeListCompiled = false;
  bool FBuildPending = true;
  bool FGeometryKept = false;  // solids and triangles kept for drawing without a list
  bool FPlainBuild = false;    // the body is built plain (a tie column in plan)
};

// Excavated, ditch and pit earth: an open top, overlapping excavations of the same type cut
// away, and both sides of every face.
class TMXTBoxPolyhedronObj3D : public TMXTEDOPolyhedronObj3D {
 public:
  void GetBodyTriangles(const geom::THVNPolyhedron3d& body, bool secondary,
                        TMXTTriangleList& triangles) override;
};

// The underside of a spiral flight faces straight down.
class TMXTSpiralFlightPolyhedronObj3D : public TMXTEDOPolyhedronObj3D {
 public:
  void GetBodyTriangles(const geom::THVNPolyhedron3d& body, bool secondary,
                        TMXTTriangleList& triangles) override;
};

// A spiral slab's bottom faces down and its top faces up, whatever their own planes say.
class TMXTSpiralSlabPolyhedronObj3D : public TMXTEDOPolyhedronObj3D {
 public:
  void GetBodyTriangles(const geom::THVNPolyhedron3d& body, bool secondary,
                        TMXTTriangleList& triangles) override;
};

// A region: always drawn in frame mode; its box is the element's.
class TMXTRegionPolyhedronObj3D : public TMXTEDOPolyhedronObj3D {
 public:
  TMXTRegionPolyhedronObj3D();
  void SetFrameMode(bool value) override;
  bool GetBox3D(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const override;
  // Held for whoever set it, never read by the drawing.
  void SetRegionContext(std::shared_ptr<void> context) { FRegionContext = std::move(context); }

 private:
  std::shared_ptr<void> FRegionContext;
};

// A room: nothing of its own; a class so that rooms can be told apart.
class TMXTRoom3D : public TMXTEDOPolyhedronObj3D {};

}  // namespace view
