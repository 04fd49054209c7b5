/*
 * Builds the solid a sump adds around its pit beneath raft foundations, plus the void that belongs
 * to it. The plan outline is widened by the outside widths, extruded from the pit bottom up to the
 * highest raft underside with sloped walls, clipped to the region below the related rafts and then
 * cut by the rafts and the sump voids. The constructor must settle the search box first, because
 * the heights and slopes are read from the rafts found in it. Raft solids and the raft group are
 * cached per builder, so one builder serves one state of the model. Install hands these operations
 * to the sump elements as hooks.
 */
#include "model/param/sump_builder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "engine/record.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "model/core/edo_container.h"
#include "model/elements/raft_elements.h"
#include "model/elements/sump_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_common.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr double kSumpTol = geom::kTolerance;
constexpr double kDeg = std::numbers::pi / 180.0;
// Marks "no raft found". It lies below every real height, so the first raft wins each maximum, and
// Build turns it away through its h <= 0 test.
constexpr double kNoHeight = -2147483647.0;
// Added above the host's top so that the first search also meets rafts standing higher than the
// host.
constexpr double kBoxHeadroom = 2000.0;
constexpr double kClipDepth = 100000.0;
// The search box grows while higher rafts are found; a chain of rafts this long is absurd.
constexpr int kMaxExpansions = 16;

using TSolid = geom::THVNPolyhedron3d;

std::unique_ptr<TSolid> Own(TSolid solid) {
  return std::make_unique<TSolid>(std::move(solid));
}

// Boxes that merely touch count as meeting, within the tolerance; an unset box meets nothing.
bool BoxesMeet(const TMXTBox3d& a, const TMXTBox3d& b) {
  if (a.IsUnset() || b.IsUnset()) return false;
  return a.MinX <= b.MaxX + kSumpTol && b.MinX <= a.MaxX + kSumpTol &&
         a.MinY <= b.MaxY + kSumpTol && b.MinY <= a.MaxY + kSumpTol &&
         a.MinZ <= b.MaxZ + kSumpTol && b.MinZ <= a.MaxZ + kSumpTol;
}

// An empty solid gives a default box, which the raft search treats as unset and answers with no
// rafts.
TMXTBox3d BoxOf(const TSolid& solid) {
  if (solid.IsEmpty()) return {};
  const auto& b = solid.Box();
  return {b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ};
}

// Run per unit of height for a wall at this angle in radians: 45 degrees gives 1, 60 degrees about
// 0.577. A right angle is caught first so that rounding leaves no tiny run, and a sine near zero
// gives 0 instead of a division blow-up.
double CotOrZero(double angle) {
  if (std::fabs(angle - std::numbers::pi / 2) <= kSumpTol) return 0;
  const double s = std::sin(angle);
  return std::fabs(s) <= 1e-12 ? 0 : std::cos(angle) / s;
}

// The top of the sump's host: the parent's face top, else the floor's top.
double HostTop(TMXTSumpEDO& sump) {
  if (TMXTElementDrawObj* parent = sump.GetParentEDO())
    if (parent->GetShape()) return parent->GetShape()->GetTopElev();
  // The factor 1000 brings the record's values to the unit of the shape elevations: -5.2 and 0.4
  // give -4800. Without a parent shape and without both fields the top is taken as 0.
  if (auto floor = sump.GetFloorRecord())
    if (floor->HasField("StructuralElevation") && floor->HasField("Height"))
      return (floor->GetAsFloat("StructuralElevation") + floor->GetAsFloat("Height")) * 1000;
  return 0;
}

// Only the first contour is used, turned counter-clockwise. On false the caller's polygon is left
// as it was, so the result must be tested before use.
bool FirstOf(const TMXTSumpEDO& sump, geom::THVNPolygon2d& polygon) {
  auto outline = sump.GetOutline2d();
  if (!outline || outline->GetCount() == 0 || outline->GetItems(0).Count() < 3) return false;
  polygon = outline->GetItems(0);
  if (polygon.IsClockwise()) polygon.Reverse();
  return true;
}

// The difference replaces a; false means the boolean operation failed, and callers then give up
// the whole body.
bool SubtractFrom(TSolid& a, const TSolid& b) {
  return geom::THVNNewPolyBooleanOperator::BooleanOperate(a, b, geom::TBoolOp::Subtract);
}

}  // namespace

// ---- shape functions ----

namespace TSumpShapeCommonFunc {

// Rough box for the first raft search. With the pit bottom at -3000, the host top at -1000, 45
// degree walls and 300 outside, each edge moves out 300 + 2000 = 2300 and the box runs from -3000
// to 1000 in height.
bool GetSumpBox(TMXTSumpEDO& sump, TMXTBox3d& box) {
  geom::THVNPolygon2d polygon;
  if (!FirstOf(sump, polygon)) return false;
  const double top = HostTop(sump);
  const double zb = sump.GetPitBottom();
  auto plan = polygon.Box();
  // A pit bottom at or above the host's top has no wall height to spread over, so the plain
  // outline box is kept; the min and max below still order the elevations.
  if (zb < top) {
    const double h = top - zb;
    auto wallRun = [&](double slope) {
      // With a non-zero slope input the value already is a horizontal run; otherwise it is an
      // angle in degrees and needs the height.
      if (sump.GetSlopeInput() != 0) return slope;
      return CotOrZero(slope * kDeg) * h;
    };
    double w = wallRun(sump.GetSlopeInput() != 0 ? sump.GetBottomWide() : sump.GetAngle());
    std::vector<double> offsets;
    for (int i = 0; i < polygon.GetEdgeCount(); ++i) {
      double outside = sump.GetOutside();
      if (const ISumpEdgeInfo* edge = sump.GetSumpEdge(i); edge && edge->GetValues().size() == 2) {
        w = wallRun(edge->GetValues()[1]);
        outside = edge->GetValues()[0];
      }
      offsets.push_back(outside + w);
    }
    geom::THVNPolygon2d grown;
    std::vector<int> map;
    // If the offset fails, the box falls back to the plan of the outline itself.
    if (geom::THVNOffsetFunc2d::Offset(polygon, offsets, grown, map, false, true))
      plan = grown.Box();
  }
  box = {plan.X1, plan.Y1, std::min(zb, top), plan.X2, plan.Y2, std::max(zb, top) + kBoxHeadroom};
  return true;
}

// True when the sump's first contour lies within the merged outlines of the rafts around it.
// Touching the border from inside or matching it exactly still passes.
bool CheckInRafts(TMXTSumpEDO& sump) {
  auto own = sump.GetOutline2d();
  if (!own || own->GetCount() == 0) return false;
  if (TMXTElementDrawObj* parent = sump.GetParentEDO()) {
    auto host = parent->GetOutline2d();
    // A sump that has left its parent's plan fails here, even if other rafts would cover it.
    if (host && host->GetCount() > 0 &&
        geom::ApartOrTouching(geom::THVNPositionFunc2d::PolyPolyPosition(
            own->GetItems(0), host->GetItems(0), kSumpTol)))
      return false;
  }
  TMXTBox3d box;
  if (!GetSumpBox(sump, box)) return false;
  const auto found = TMXTCustomModelEdo::ElementsInBox(sump, box);
  // Finding no element at all passes, while finding elements of which none is a raft fails further
  // down.
  if (found.empty()) return true;
  geom::THVNMultiPolygon2d merged;
  bool anyRaft = false;
  for (TMXTElementDrawObj* edo : found) {
    if (!dynamic_cast<TMXTRaftFDEDO*>(edo)) continue;
    auto outline = edo->GetOutline2d();
    if (!outline) continue;
    bool ok = true;
    merged = anyRaft ? geom::THVNIntersectFunc2d::MergePolygon(merged, *outline, nullptr,
                                                               geom::kTolerance, &ok)
                     : *outline;
    // A failed merge leaves the position undecided: it is reported on its own, and the check
    // passes so that the sump is not also rejected as lying outside.
    if (!ok) {
      if (TMXTEDOContainer* container = TMXTEDOContainer::Of(sump))
        container->ReportCheckError(sump, kMsgSumpRaftsNotMerged);
      return true;
    }
    anyRaft = true;
  }
  if (!anyRaft) return false;
  const auto code =
      geom::THVNPositionFunc2d::PolyMultiPolyPosition(own->GetItems(0), merged, kSumpTol);
  return code == geom::TPolyPosition::Inside || code == geom::TPolyPosition::InsideTouching ||
         code == geom::TPolyPosition::Equal;
}

// Equal elevations pass, and so does a sump whose parent is absent or has no shape, since there is
// nothing to compare with.
bool CheckBelowParentTop(TMXTSumpEDO& sump) {
  TMXTElementDrawObj* parent = sump.GetParentEDO();
  if (!parent || !parent->GetShape()) return true;
  return !(sump.GetSlabTop() > parent->GetShape()->GetTopElev());
}

}  // namespace TSumpShapeCommonFunc

// ---- builder ----

TSumpPolyhedronBuilder::TSumpPolyhedronBuilder(TMXTSumpEDO& sump, bool mode)
    : FSump(sump), FMode(mode) {
  // The rough box only seeds the search; ExpandBox then replaces it with one fitted to the rafts
  // it finds.
  TSumpShapeCommonFunc::GetSumpBox(sump, FSearchBox);
  ExpandBox();
}

bool TSumpPolyhedronBuilder::FirstPolygon(geom::THVNPolygon2d& polygon) const {
  return FirstOf(FSump, polygon);
}

std::vector<TMXTRaftFDEDO*> TSumpPolyhedronBuilder::RaftsIn(const TMXTBox3d& box) const {
  std::vector<TMXTRaftFDEDO*> rafts;
  if (box.IsUnset()) return rafts;
  for (TMXTElementDrawObj* edo : TMXTCustomModelEdo::ElementsInBox(FSump, box))
    if (auto* raft = dynamic_cast<TMXTRaftFDEDO*>(edo)) rafts.push_back(raft);
  return rafts;
}

// Height of the raft's underside above the pit bottom; negative when the underside lies deeper
// than the pit.
double TSumpPolyhedronBuilder::GetRaftBottomHeight(TMXTRaftFDEDO& raft) const {
  return raft.GetLowerFaceElev() - FSump.GetPitBottom();
}

// One width per polygon edge. The first value of an edge's own data overrides the sump's common
// width, even when no slope value follows it.
std::vector<double> TSumpPolyhedronBuilder::GetOutsideOffsets(
    const geom::THVNPolygon2d& polygon) const {
  std::vector<double> offsets(static_cast<std::size_t>(polygon.GetEdgeCount()),
                              static_cast<double>(FSump.GetOutside()));
  for (std::size_t i = 0; i < offsets.size(); ++i)
    if (const ISumpEdgeInfo* edge = FSump.GetSumpEdge(static_cast<int>(i));
        edge && !edge->GetValues().empty())
      offsets[i] = edge->GetValues()[0];
  return offsets;
}

// Gives each edge slot the wall height up to the raft over that edge, or h where none qualifies.
// Among several rafts the one with the highest bottom elevation decides, and the first found wins
// a tie.
std::vector<double> TSumpPolyhedronBuilder::GetEdgeHeights(double h) {
  std::vector<double> heights;
  auto world = FSump.GetOutline2d();
  const auto rafts = RaftsIn(FSearchBox);
  const int slots = SlotCount();
  for (int i = 0; i < slots; ++i) {
    double height = h;
    auto edge = world && i < world->GetEdgeCount() ? world->GetEdge(i) : nullptr;
    double best = kNoHeight;
    for (TMXTRaftFDEDO* raft : rafts) {
      auto outline = raft->GetOutline2d();
      if (!edge || !outline) continue;
      const auto code = geom::THVNPositionFunc2d::LineMultiPolyPosition(*edge, *outline, kSumpTol);
      // The bottom elevation ranks the rafts, but the height stored below comes from the lower
      // face.
      if (static_cast<int>(code) <= 1 || !(raft->GetBottomElev() > best)) continue;
      best = raft->GetBottomElev();
      height = GetRaftBottomHeight(*raft);
    }
    heights.push_back(height);
  }
  return heights;
}

double TSumpPolyhedronBuilder::GetMaxHeight() {
  double best = kNoHeight;
  for (TMXTRaftFDEDO* raft : RaftsIn(FSearchBox)) best = std::max(best, GetRaftBottomHeight(*raft));
  return best;
}

// Wall angle in radians. Input 0 holds degrees; input 1 holds a horizontal run, so a run of 500
// over a height of 1000 gives atan(2), about 63.4 degrees. A zero run means a vertical wall, and
// other inputs give 45 degrees. An edge overrides the common value only when it holds exactly two
// values.
double TSumpPolyhedronBuilder::SlopeAngle(int edge, double height) const {
  auto angleOf = [&](double value) {
    if (FSump.GetSlopeInput() == 0) return value * kDeg;
    if (FSump.GetSlopeInput() == 1)
      return std::fabs(value) <= kSumpTol ? std::numbers::pi / 2 : std::atan(height / value);
    return std::numbers::pi / 4;
  };
  double angle = std::numbers::pi / 4;
  if (FSump.GetSlopeInput() == 0) angle = angleOf(FSump.GetAngle());
  if (FSump.GetSlopeInput() == 1) angle = angleOf(FSump.GetBottomWide());
  if (const ISumpEdgeInfo* info = FSump.GetSumpEdge(edge); info && info->GetValues().size() == 2)
    angle = angleOf(info->GetValues()[1]);
  return angle;
}

// The larger of the two counts, so that every outline edge has an entry even when fewer edge slots
// are stored.
int TSumpPolyhedronBuilder::SlotCount() const {
  geom::THVNPolygon2d p;
  return std::max(FSump.GetEdgeSlotCount(), FirstPolygon(p) ? p.GetEdgeCount() : 0);
}

// Turns each wall angle into the run over the full height h. With slope input 1 the angle comes
// from the edge's own raft height: a run of 500 over 1000 with h = 2000 yields 1000, so the wall
// still passes through the 500 at its own raft's underside.
std::vector<double> TSumpPolyhedronBuilder::GetEdgeSlopeOffsets(double h) {
  const int slots = SlotCount();
  // Only slope input 1 derives the angle from a height, so the raft search is spared for the
  // others.
  const std::vector<double> heights =
      FSump.GetSlopeInput() == 1 ? GetEdgeHeights(h) : std::vector<double>(slots, 0.0);
  std::vector<double> offsets;
  for (int i = 0; i < slots; ++i) {
    const double angle = SlopeAngle(i, heights[static_cast<std::size_t>(i)]);
    // A vertical wall has no run; a flat one (angle 0) has no finite run and gets none.
    offsets.push_back(CotOrZero(angle) * h);
  }
  return offsets;
}

// Fallback run passed along when the slope offsets are remapped to the edges of the widened
// outline. An entered run is used unscaled; an angle counts only for a sump with a parent.
double TSumpPolyhedronBuilder::GetDefaultSlopeOffset(double h) const {
  if (FSump.GetSlopeInput() == 1) return FSump.GetBottomWide();
  if (FSump.GetSlopeInput() == 0 && FSump.GetParentEDO() && FSump.GetAngle() != 90)
    return CotOrZero(FSump.GetAngle() * kDeg) * h;
  return 0;
}

// Box of the widened and sloped pit up to the given top. If the top is not above the pit bottom,
// or the sloped prism cannot be made, the widened plan up to the slab top serves instead.
TMXTBox3d TSumpPolyhedronBuilder::GetPitBox(double top) {
  geom::THVNPolygon2d p, q;
  std::vector<int> map;
  if (!FirstPolygon(p) ||
      !geom::THVNOffsetFunc2d::Offset(p, GetOutsideOffsets(p), q, map, false, true))
    return {};
  const double zb = FSump.GetPitBottom();
  const double h = top - zb;
  if (h > 0) {
    std::vector<double> offsets = GetEdgeSlopeOffsets(h);
    MXTShape::RemapDoubleArray(offsets, map, GetDefaultSlopeOffset(h));
    bool failed = false;
    auto s = geom::MakeOffsetPrism(q, zb, h, offsets, false, failed);
    if (!failed && !s.IsEmpty()) return BoxOf(s);
  }
  const auto plan = q.Box();
  return {plan.X1, plan.Y1, zb, plan.X2, plan.Y2, std::max(zb, FSump.GetSlabTop())};
}

// A taller pit with sloped walls is also wider and may reach further rafts, so the search repeats.
// If the old box ended at 1000 and a raft tops out at 1500, the box is rebuilt up to 1500 and
// searched again; the loop ends once the old box already reached the highest raft top.
void TSumpPolyhedronBuilder::ExpandBox() {
  for (int pass = 0; pass < kMaxExpansions && !FSearchBox.IsUnset(); ++pass) {
    double top = kNoHeight;
    for (TMXTRaftFDEDO* raft : RaftsIn(FSearchBox))
      if (raft->GetShape()) top = std::max(top, raft->GetShape()->GetTopElev());
    const TMXTBox3d old = FSearchBox;
    const TMXTBox3d grown = GetPitBox(top);
    // An unset result keeps the last usable box, so a failed offset does not lose the rafts
    // already in reach.
    if (!grown.IsUnset()) FSearchBox = grown;
    if (!(old.MaxZ < top)) break;
  }
}

// Returns a pointer owned by the cache, valid as long as the builder. Elements without a body are
// stored as an empty solid, which saves building them again and means callers must test IsEmpty.
const TSolid* TSumpPolyhedronBuilder::GetCachedSolid(TMXTElementDrawObj& edo) {
  const int id = edo.GetEDOID();
  if (auto it = FSolidCache.find(id); it != FSolidCache.end()) return it->second.get();
  auto* model = dynamic_cast<TMXTCustomModelEdo*>(&edo);
  auto solid = model ? model->BuildCalcBody(FMode, false, 0) : nullptr;
  if (!solid) solid = std::make_unique<TSolid>();
  return (FSolidCache[id] = std::move(solid)).get();
}

// Union of the parent raft and the rafts connected to it, directly or through one another. It is
// built once, within the query box of that moment, so FQueryBox has to be set before the first
// call. A parent that is not a raft gives an empty group.
const TSolid* TSumpPolyhedronBuilder::GetRaftGroup() {
  if (FRaftGroup) return FRaftGroup.get();
  auto* parent = dynamic_cast<TMXTRaftFDEDO*>(FSump.GetParentEDO());
  const TSolid* own = parent ? GetCachedSolid(*parent) : nullptr;
  FRaftGroup = own ? own->Clone() : std::make_unique<TSolid>();
  if (FRaftGroup->IsEmpty()) return FRaftGroup.get();
  std::set<int> members{parent->GetEDOID()};
  // Each pass adds at least one raft, so the passes end.
  for (bool grew = true; grew;) {
    grew = false;
    const TMXTBox3d g = BoxOf(*FRaftGroup);
    TMXTBox3d box = g;
    // Only the plan is limited to the query box; the height range stays that of the group, so
    // rafts stepping up or down are still found.
    if (!FQueryBox.IsUnset()) {
      box.MinX = std::max(g.MinX, FQueryBox.MinX), box.MaxX = std::min(g.MaxX, FQueryBox.MaxX);
      box.MinY = std::max(g.MinY, FQueryBox.MinY), box.MaxY = std::min(g.MaxY, FQueryBox.MaxY);
    }
    if (box.MinX > box.MaxX + kSumpTol || box.MinY > box.MaxY + kSumpTol) break;
    for (TMXTRaftFDEDO* raft : RaftsIn(box)) {
      if (members.count(raft->GetEDOID())) continue;
      const TSolid* theirs = GetCachedSolid(*raft);
      if (!theirs || theirs->IsEmpty() || !FRaftGroup->IsIntersectant(*theirs, false)) continue;
      if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*FRaftGroup, *theirs,
                                                            geom::TBoolOp::Union)) {
        // The partial group is returned all the same; the flag is what tells Build to give up.
        FFailed = true;
        return FRaftGroup.get();
      }
      members.insert(raft->GetEDOID());
      grew = true;
    }
  }
  return FRaftGroup.get();
}

// Decides whether a raft belongs with the sump's parent, trying the cheap tests before the solids.
// Without a raft as parent, none is related.
bool TSumpPolyhedronBuilder::IsRelatedRaft(TMXTRaftFDEDO& raft) {
  auto* parent = dynamic_cast<TMXTRaftFDEDO*>(FSump.GetParentEDO());
  if (!parent) return false;
  if (&raft == parent) return true;
  auto a = raft.GetOutline2d(), b = parent->GetOutline2d();
  const bool plansShare = a && b &&
                          geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*a, *b, kSumpTol) !=
                              geom::TPolyPosition::Apart;
  // For two flat rafts, overlapping plans and elevation ranges suffice. Touching counts: one from
  // -1500 to -1000 is related to a parent from -1000 to -400.
  if (!raft.IsSloped() && !parent->IsSloped() && raft.GetBottomElev() <= parent->GetTopElev() &&
      raft.GetTopElev() >= parent->GetBottomElev() && plansShare)
    return true;
  const TSolid* theirs = GetCachedSolid(raft);
  if (theirs && !theirs->IsEmpty()) {
    const TSolid* own = GetCachedSolid(*parent);
    if (own && !own->IsEmpty() && own->IsIntersectant(*theirs, false)) return true;
    // A raft that misses the parent itself may still join it through a chain of others.
    const TSolid* group = GetRaftGroup();
    if (!group->IsEmpty() && group->IsIntersectant(*theirs, false)) return true;
  }
  if (!plansShare) return false;
  // Deductions may part two bodies that share concrete: their own bodies decide.
  auto ownBody = parent->Build3DBody(true, 0);
  auto theirBody = raft.Build3DBody(true, 0);
  return ownBody && theirBody && !ownBody->IsEmpty() && !theirBody->IsEmpty() &&
         ownBody->IsIntersectant(*theirBody, false);
}

std::vector<std::unique_ptr<TSolid>> TSumpPolyhedronBuilder::CollectClipSolids(
    const TMXTBox3d& box) {
  // Must come before the relation tests below, because they may build the raft group from this
  // box.
  FQueryBox = box;
  std::vector<std::unique_ptr<TSolid>> solids;
  for (TMXTRaftFDEDO* raft : RaftsIn(box)) {
    if (!IsRelatedRaft(*raft)) continue;
    std::unique_ptr<TSolid> below;
    if (const TSolid* kept = raft->GetBelowRaftSolid()) below = kept->Clone();
    if (!below || below->IsEmpty()) continue;
    // Under a sloped raft the region is trimmed to the part below its top plane; if the cut fails,
    // the untrimmed region is used.
    if (raft->IsSloped()) {
      TSolid under, over;
      if (below->Cut(raft->GetTopPlane(), 0.000010123456789, under, over))
        *below = std::move(under);
    }
    solids.push_back(std::move(below));
  }
  return solids;
}

// Takes every raft in the box, related or not, since their concrete must not be counted twice. The
// pointers belong to the cache.
std::vector<const TSolid*> TSumpPolyhedronBuilder::CollectRaftSolids(const TMXTBox3d& box) {
  std::vector<const TSolid*> solids;
  for (TMXTRaftFDEDO* raft : RaftsIn(box))
    if (const TSolid* solid = GetCachedSolid(*raft); solid && !solid->IsEmpty())
      solids.push_back(solid);
  return solids;
}

std::vector<std::unique_ptr<TSolid>> TSumpPolyhedronBuilder::CollectSumpVoids(
    const TMXTBox3d& box) {
  std::vector<std::unique_ptr<TSolid>> voids;
  // In this mode just the sump's own void is deducted; otherwise neighbouring sumps in the box cut
  // the body too.
  if (FMode) {
    if (auto own = FSump.BuildBodyForDeduction(false)) voids.push_back(std::move(own));
    return voids;
  }
  auto mine = FSump.GetOutline2d();
  for (TMXTElementDrawObj* edo : TMXTCustomModelEdo::ElementsInBox(FSump, box)) {
    auto* sump = dynamic_cast<TMXTSumpEDO*>(edo);
    if (!sump) continue;
    // A sump on another floor whose plan meets this one is left out; one on the same floor is kept
    // whatever its plan.
    if (sump != &FSump && sump->GetFloorID() != FSump.GetFloorID()) {
      auto theirs = sump->GetOutline2d();
      if (mine && theirs &&
          geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*theirs, *mine, kSumpTol) !=
              geom::TPolyPosition::Apart)
        continue;
    }
    if (auto v = sump->BuildBodyForDeduction(sump != &FSump)) voids.push_back(std::move(v));
  }
  return voids;
}

// Returns null when there is no usable outline, no raft underside above the pit bottom, or a
// failed boolean step. With cutVoids false the pit stays filled, which BuildVoidBody relies on.
std::unique_ptr<TSolid> TSumpPolyhedronBuilder::Build(bool cutVoids) {
  geom::THVNPolygon2d p, q;
  std::vector<int> map;
  if (!FirstPolygon(p) ||
      !geom::THVNOffsetFunc2d::Offset(p, GetOutsideOffsets(p), q, map, false, true) ||
      q.Count() < 3)
    return nullptr;
  const double h = GetMaxHeight();
  if (h <= 0) return nullptr;
  const double zb = FSump.GetPitBottom();
  std::vector<double> offsets = GetEdgeSlopeOffsets(h);
  MXTShape::RemapDoubleArray(offsets, map, GetDefaultSlopeOffset(h));
  bool failed = false;
  TSolid s = geom::MakeOffsetPrism(q, zb, h, offsets, false, failed);
  // Slopes that cannot be built give way to vertical walls, so the sump still gets a body.
  if (failed || s.IsEmpty()) s = geom::MakePrism(q, zb, h, false);
  if (s.IsEmpty()) return nullptr;

  // Clip to the region under the rafts the sump belongs to.
  auto clips = CollectClipSolids(BoxOf(s));
  // Checked right after the collection, because an incomplete raft group could have left out
  // regions and clipped the body wrongly.
  if (FFailed) return nullptr;
  // With no region found the prism stays unclipped. Otherwise the regions are united first:
  // intersecting with them one by one would keep only what they share.
  if (!clips.empty()) {
    TSolid x = *clips.front();
    for (std::size_t i = 1; i < clips.size(); ++i)
      if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(x, *clips[i], geom::TBoolOp::Union))
        return nullptr;
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(s, x, geom::TBoolOp::Intersect))
      return nullptr;
  }
  auto bottom = FSump.BuildBody();
  const auto rafts = CollectRaftSolids(s.IsEmpty() ? BoxOf(*bottom) : BoxOf(s));
  for (const TSolid* raft : rafts)
    if (!SubtractFrom(s, *raft)) return nullptr;
  // Outside this mode, the part of the sump's own body lying inside the rafts is added back. It
  // has to follow the subtraction above, which would remove it again.
  if (!FMode && bottom && !bottom->IsEmpty()) {
    std::unique_ptr<TSolid> u;
    for (const TSolid* raft : rafts) {
      // Rafts clear of the sump's body cannot add to the common part, so they are spared the
      // costly union.
      if (!BoxesMeet(BoxOf(*raft), BoxOf(*bottom))) continue;
      if (!u)
        u = raft->Clone();
      else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*u, *raft, geom::TBoolOp::Union))
        return nullptr;
    }
    if (u) {
      TSolid common = *bottom;
      if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(common, *u, geom::TBoolOp::Intersect) ||
          !geom::THVNNewPolyBooleanOperator::BooleanOperate(s, common, geom::TBoolOp::Union))
        return nullptr;
    }
  }
  // The voids go last; cut any earlier, they could be filled again by the union above.
  if (cutVoids)
    for (const auto& v : CollectSumpVoids(BoxOf(s)))
      if (!SubtractFrom(s, *v)) return nullptr;
  return Own(std::move(s));
}

// The part of the sump's void that lies in concrete, gathered piece by piece from the surrounding
// body and the rafts. Null means the void meets neither, or a union failed.
std::unique_ptr<TSolid> TSumpPolyhedronBuilder::BuildVoidBody() {
  auto v = FSump.BuildBodyForDeduction(false);
  if (!v || v->IsEmpty()) return nullptr;
  std::unique_ptr<TSolid> result;
  // Built without cutting voids, since a body already hollowed out would leave nothing to
  // intersect.
  if (auto body = Build(false)) {
    TSolid piece = *v;
    if (geom::THVNNewPolyBooleanOperator::BooleanOperate(piece, *body, geom::TBoolOp::Intersect) &&
        !piece.IsEmpty())
      result = Own(std::move(piece));
  }
  for (const TSolid* raft : CollectRaftSolids(BoxOf(*v))) {
    TSolid piece = *v;
    // A raft that misses the void, or whose intersection fails, is passed over rather than ending
    // the whole result.
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(piece, *raft, geom::TBoolOp::Intersect) ||
        piece.IsEmpty())
      continue;
    if (!result)
      result = Own(std::move(piece));
    else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*result, piece,
                                                               geom::TBoolOp::Union))
      return nullptr;
  }
  return result;
}

// Outline widened by the outside widths alone, without the run of the sloped walls; null if the
// offset fails.
std::unique_ptr<geom::THVNPolygon2d> TSumpPolyhedronBuilder::GetOffsetOutline() {
  geom::THVNPolygon2d p, q;
  std::vector<int> map;
  if (!FirstPolygon(p) ||
      !geom::THVNOffsetFunc2d::Offset(p, GetOutsideOffsets(p), q, map, false, true))
    return nullptr;
  return std::make_unique<geom::THVNPolygon2d>(std::move(q));
}

namespace MXTSumpBuilder {

// Each hook call makes a fresh builder, so cached raft solids do not outlive a change to the
// model. The mode given for the offset outline has no effect, as nothing on that path reads it.
void Install() {
  TMXTSumpBuilderHooks hooks;
  hooks.Build = [](TMXTSumpEDO& sump, bool mode) {
    return TSumpPolyhedronBuilder(sump, mode).Build(true);
  };
  hooks.BuildVoid = [](TMXTSumpEDO& sump, bool mode) {
    return TSumpPolyhedronBuilder(sump, mode).BuildVoidBody();
  };
  hooks.OffsetOutline = [](TMXTSumpEDO& sump) {
    return TSumpPolyhedronBuilder(sump, true).GetOffsetOutline();
  };
  hooks.SumpBox = TSumpShapeCommonFunc::GetSumpBox;
  hooks.CheckInRafts = TSumpShapeCommonFunc::CheckInRafts;
  MXTSumpElements::SetBuilderHooks(std::move(hooks));
}

// Replaces the hooks with an empty set, so the sump elements no longer call into this builder.
void Uninstall() {
  MXTSumpElements::SetBuilderHooks({});
}

}  // namespace MXTSumpBuilder

}  // namespace mxt
