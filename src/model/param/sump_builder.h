#pragma once

// The sump's solids: its box, its placement check against the rafts around it, its pit (the
// bottom slab with the pit walls sloping up to the underside of the rafts it lies in, its plan
// first widened by the outside distances, clipped to the region under those rafts, with their
// concrete and the sumps' voids taken out), the part of its void that lies in concrete, and the
// outline widened by the outside distances. The sump element reaches these through the hooks
// that Install sets (called by MXTParamModelStartup::Initialize).
//
// A builder serves one request: its solid cache is keyed by element id and freed with it;
// nothing is kept between requests or shared between models.

#include <map>
#include <memory>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box3d.h"

namespace mxt {

inline constexpr char kMsgSumpRaftsNotMerged[] =
    "集水坑所在筏板的轮廓合并运算失败，无法判断集水坑是否在筏板内";

class TMXTElementDrawObj;
class TMXTRaftFDEDO;
class TMXTSumpEDO;

namespace TSumpShapeCommonFunc {
// The pit's reach in plan (widened by outside and slope) from the pit bottom to the host top
// + 2000; false without an outline.
bool GetSumpBox(TMXTSumpEDO& sump, TMXTBox3d& box);
// Apart from or touching its parent: false; else within the merged outline of the rafts in
// its box (true when nothing is found there). When the rafts' outlines cannot be merged right
// the answer is unknown: kMsgSumpRaftsNotMerged goes to the model's check errors and the
// answer is true, so that no sump is called off its rafts on a wrong outline.
bool CheckInRafts(TMXTSumpEDO& sump);
// No parent, or "SlabTopElev" not above the parent's top.
bool CheckBelowParentTop(TMXTSumpEDO& sump);
}  // namespace TSumpShapeCommonFunc

class TSumpPolyhedronBuilder {
 public:
  TSumpPolyhedronBuilder(TMXTSumpEDO& sump, bool mode);

  // The pit; nil outside a model, when the outline cannot be widened or no raft lies over the
  // pit bottom.
  std::unique_ptr<geom::THVNPolyhedron3d> Build(bool cutVoids);
  // The part of the sump's void in concrete (the pit's and the rafts'); nil when none.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildVoidBody();
  // The first outline polygon (counter-clockwise) widened by the outside distances.
  std::unique_ptr<geom::THVNPolygon2d> GetOffsetOutline();

  // Per edge: "Outside", or the edge's own value.
  std::vector<double> GetOutsideOffsets(const geom::THVNPolygon2d& polygon) const;
  // Per edge slot: the run of the wall over the height h (0 for a vertical wall).
  std::vector<double> GetEdgeSlopeOffsets(double h);
  double GetDefaultSlopeOffset(double h) const;
  double GetMaxHeight();
  const TMXTBox3d& GetSearchBox() const { return FSearchBox; }
  // The regions under the rafts in the box that belong with the sump's parent (the parent, a
  // raft level with it sharing its plan, or one joined to it directly or through other
  // rafts), each cut to under its top.
  std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> CollectClipSolids(const TMXTBox3d& box);
  // A raft belongs with the sump's parent (see CollectClipSolids).
  bool IsRelatedRaft(TMXTRaftFDEDO& raft);
  // A union of rafts failed while the raft group grew: the group, and with it any body built
  // on it, cannot be trusted.
  bool HasFailed() const { return FFailed; }

 private:
  std::vector<TMXTRaftFDEDO*> RaftsIn(const TMXTBox3d& box) const;
  double GetRaftBottomHeight(TMXTRaftFDEDO& raft) const;
  std::vector<double> GetEdgeHeights(double h);
  TMXTBox3d GetPitBox(double top);
  void ExpandBox();
  const geom::THVNPolyhedron3d* GetCachedSolid(TMXTElementDrawObj& edo);
  // The parent's solid united with every raft joined to it, directly or through others,
  // within the last clip query's plan; made on first use.
  const geom::THVNPolyhedron3d* GetRaftGroup();
  std::vector<const geom::THVNPolyhedron3d*> CollectRaftSolids(const TMXTBox3d& box);
  std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> CollectSumpVoids(const TMXTBox3d& box);
  // The sump's first outline polygon, counter-clockwise; false without one.
  bool FirstPolygon(geom::THVNPolygon2d& polygon) const;
  // One per edge attribute slot, at least one per edge of the first polygon.
  int SlotCount() const;
  // The slope angle of an edge (radians) under the height of the edge.
  double SlopeAngle(int edge, double height) const;

  TMXTSumpEDO& FSump;
  bool FMode;
  TMXTBox3d FSearchBox;
  TMXTBox3d FQueryBox;
  std::map<int, std::unique_ptr<geom::THVNPolyhedron3d>> FSolidCache;
  std::unique_ptr<geom::THVNPolyhedron3d> FRaftGroup;
  bool FFailed = false;
};

namespace MXTSumpBuilder {
// Lends the builder to the sump element (MXTSumpElements::SetBuilderHooks).
void Install();
void Uninstall();
}  // namespace MXTSumpBuilder

}  // namespace mxt
