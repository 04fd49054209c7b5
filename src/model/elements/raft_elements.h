#pragma once

// The raft foundation (type 48): a slab-like plan outline from its bottom up by its thickness,
// whose edges may carry an edge slope: a thickening below the edge, a cut of its top or bottom
// edge, or a ledge outward, in one of ten profile kinds (TRaftFDEdgeInfo). Its box reaches over
// the slopes and 150 mm beyond in plan; slab holes and sumps are cut out of it; it keeps the
// region below it for the sumps that clip their pits to it.
//
// Kind 9 (a ledge along the raft's underside) follows a sloped top: it is swept in the top's
// own frame (x along the first outline edge on the top, z across the top), so that its profile
// stands on the sloped underside. That sweep breaks an arc edge into straight pieces (the
// raft's own walls are faceted the same way) mitred at their joints, so the profiles of all
// kinds along arcs are swept so too.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_plane.h"
#include "geom/solid_point.h"
#include "model/core/edo_validation.h"
#include "model/elements/element_bases.h"
#include "model/elements/haunch_mould_builders.h"

namespace mxt {

class TMXTFaceShape;

inline constexpr int kRaftFDType = 48;
inline constexpr double kRaftBoxMargin = 150;
inline constexpr char kMsgRaftSlopeThickness[] = "筏板边坡的厚度参数设置不正确！";
// Our wording: a slope that cannot be built (the edge number counts from 1).
inline constexpr char kMsgRaftSlopeNotBuilt[] = "筏板第%d条边的边坡（类型9）在倾斜板顶下无法生成";

// One edge's profile in the plane across the edge: u across (positive outward from the raft
// after the reference point is taken off), v up, placed at elevation Z0.
struct TRaftEdgeProfile {
  geom::THVNMultiPolygon2d Profile;
  double Z0 = 0;
  double Extent = 0;
  geom::THVNVector2d Ref;
};

namespace MXTRaftEdges {
// The top cut (topCut) or slope body profile of an edge of the kind with parameters k for a raft
// of thickness t, bottom b; slopeAngle is the top's inclination (radians, 0 when flat) and
// edgeTop the top elevation at the edge's start. False when the kind gives no body there
// (a degenerate angle included: never an infinite vertex).
bool Profile(int kind, const std::vector<double>& k, double t, double b, double slopeAngle,
             double edgeTop, bool topCut, TRaftEdgeProfile& out);
// The corner lines at both ends of a straight edge (start to end, material on its left) and
// the path lengthened to meet them where the edge moved by the extent (outward, or inward)
// crosses them: a corner between two edges that both carry a profile is mitred along the
// bisector; against an edge without one the corner line runs along that edge, and with
// keepAgainstPlain the end stays there. False when a corner line cannot be formed.
bool Corners(const geom::THVNCustomLine2d& edge, const geom::THVNCustomLine2d& before,
             const geom::THVNCustomLine2d& after, bool beforeSloped, bool afterSloped, bool outward,
             bool keepAgainstPlain, double extent, geom::THVNLine2d& startLine,
             geom::THVNLine2d& endLine, geom::THVNLine2d& path);
// The thickness check of kinds 0 to 3; other kinds pass.
bool ThicknessOk(int kind, const std::vector<double>& k, double t);
// z range and outward offset the edge adds to the box (kinds 0 to 9).
void BoxReach(int kind, const std::vector<double>& k, double t, double b, double shapeTop,
              double shapeBottom, double slopeFactor, double& zmin, double& zmax, double& offset);

// The frame of a sloped top: x along the outline's first edge on the top, z along the top's
// upward normal, y = z x x. ToFrame maps world points into it, FromFrame back.
struct TSlopeFrame {
  geom::THVNMatrix ToFrame;
  geom::THVNMatrix FromFrame;
};
// False when the two directions span no frame (a zero or non-finite direction, a normal
// that is not upward, an edge direction along the normal).
bool MakeSlopeFrame(const geom::THVNPoint3d& firstEdge, const geom::THVNPoint3d& normal,
                    TSlopeFrame& frame);

// How an edge profile is swept in a slope frame.
struct TFrameSweep {
  TSlopeFrame Frame;
  // The elevation of the surface the profile stands on (v = 0) at a plan point: a plane.
  std::function<double(const geom::THVNVector2d&)> ElevAt;
  // The edge's ends are lengthened to the corner lines and cut there (as Corners does);
  // otherwise they end square to the edge. Joints inside a broken arc are always mitred.
  bool Corners = true;
  bool BeforeSloped = false;
  bool AfterSloped = false;
  // The profile lies outward of the edge (else inward), and its ends stay at a plain
  // neighbour (the arguments of the same names of Corners).
  bool Outward = true;
  bool KeepAgainstPlain = false;
};
// The profile (u outward to the right of the edge, v across the top) swept along the edge,
// broken into straight pieces, in the slope frame and put back in world position. The
// neighbours before and after run into and out of the edge. Nil when a piece cannot be made
// (never a body short of a piece).
std::unique_ptr<geom::THVNPolyhedron3d> SweepInSlopeFrame(const TRaftEdgeProfile& profile,
                                                          const geom::THVNCustomLine2d& edge,
                                                          const geom::THVNCustomLine2d& before,
                                                          const geom::THVNCustomLine2d& after,
                                                          const TFrameSweep& how, bool flag);
}  // namespace MXTRaftEdges

class TMXTRaftFDEDO : public TMXTSlabBaseEDO, public IMXTOwnParentCheck {
 public:
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // The outline's box over the edge slopes' reach, 150 wider in plan.
  void CalcBox() override;
  // The prism under the top plane, less the top cuts, with the slope bodies added. Nil when
  // a piece cannot be made; a slope that cannot be built (UnbuiltSlopeEdge) is also listed
  // with the model's check errors.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void RebuildSceneObject(TMXTElementDrawObj* edo) override;
  // After the box changed: the base's related elements, then the raft's sumps.
  void UpdateRelatedEDOs(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) override;
  // The rafts in the old or the new box (each taken only when it has extent in x, y and z)
  // have their sumps redrawn, and those other than this one themselves: a sump's pit is
  // clipped to the rafts around it, and their below-raft solids depend on this raft.
  void UpdateSumpsInBox(const TMXTBox3d& oldBox, const TMXTBox3d& newBox);
  // The slope thickness check: "筏板边坡的厚度参数设置不正确！" for the first failing edge.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  std::unique_ptr<geom::THVNPolyhedron3d> DeductSlabPartners(
      bool plain, std::unique_ptr<geom::THVNPolyhedron3d> body,
      const std::vector<TMXTElementDrawObj*>& partners, double hostThickness) override;
  // A flat raft without slopes cuts slab holes from its plan and subtracts the united solids of
  // the rest (a sump its upward void); otherwise each solid is subtracted from the body.
  std::unique_ptr<geom::THVNPolyhedron3d> ApplyDeductions(
      bool flag, std::unique_ptr<geom::THVNPolyhedron3d> body,
      const std::vector<TMXTElementDrawObj*>& elements);
  void UpdateRelatedElevRefs(std::int32_t floorID) override;
  // Same first outline; two sloped rafts also need the same bottom and top.
  bool GetRelation(TMXTElementDrawObj& other);
  // 0 on a sloped top or without a positive thickness; else the shown brick-mould thickness.
  std::int32_t GetBrickMoldThickness() const;
  // One ring per outline polygon (its own polygon only) from the bottom up by the thickness.
  TPolyhedronList BuildBrickMoldBodies(bool flag);
  // The region under the raft (100 m deep) the sumps clip their pits to; made on first use and
  // kept until the scene object is rebuilt.
  const geom::THVNPolyhedron3d* GetBelowRaftSolid();

  double GetThickness() const override { return FThickness; }
  void GetTopPlanePoint(geom::THVNPoint3d& point) const override;
  void GetTopPlaneNormal(geom::THVNPoint3d& normal) const override;
  geom::THVNPlane3d GetTopPlane() const;
  double GetBottomElev() const { return FBottom; }
  double GetTopElev() const { return FBottom + FThickness; }
  bool IsSloped() const;
  // The first kind-9 edge under a sloped top whose slope frame cannot be formed (a top
  // normal that is not upward, a first edge without length), or -1. Such a raft has no body
  // rather than one without that edge.
  int UnbuiltSlopeEdge() const;
  // The sloped top's frame; false when it cannot be formed.
  bool GetSlopeFrame(MXTRaftEdges::TSlopeFrame& frame) const;
  // The lower face under the top: the face bottom when flat, else top - T cos(a).
  double GetLowerFaceElev() const;
  TMXTFaceShape* GetFaceShape() const;

 private:
  // Nil for no body; failed is set when the edge has a body that cannot be made.
  std::unique_ptr<geom::THVNPolyhedron3d> EdgeBody(const geom::THVNMultiPolygon2d& outline,
                                                   int edge, bool topCut, bool flag,
                                                   bool& failed) const;
  bool HasEdgeSlopes() const;

  double FBottom = 0;
  std::int32_t FThickness = 0;
  std::int32_t FBrickMoldThickness = 0;
  std::unique_ptr<geom::THVNPolyhedron3d> FBelowRaft;
};

namespace MXTRaftElements {
void RegisterRaftClasses();
// One brick-mould ring per outline polygon, each from that polygon alone: outside the outer
// polygon, inside a hole; an empty solid where the offset fails.
TPolyhedronList BrickMoldRings(const geom::THVNMultiPolygon2d& outline, double thickness,
                               double bottom, double height, bool flag);
}  // namespace MXTRaftElements

}  // namespace mxt
