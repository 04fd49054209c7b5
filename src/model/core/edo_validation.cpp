/*
 * Decides whether an element may stand where it is, looking at its parent link, then its own
 * geometry, then its neighbours. Validate drives the run and leaves the outcome on the element as
 * a mark. FindOverlapping narrows the box-tree hits to candidates and passes them to GetRelation,
 * which ends in EDORelation unless the element's class brings a relation of its own. EDORelation
 * chooses its test by the two shape kinds, mostly a plan test followed by heights or solids.
 * GetRelatedEDOs reuses that test in plan to grow a group of connected elements. The installed
 * solid builder is the state shared between calls.
 */
#include "model/core/edo_validation.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/common_utils.h"
#include "model/core/edo_cache_data.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/list_wrapper.h"
#include "model/core/shape_kinds.h"

namespace mxt::MXTEDOValidation {

namespace {
constexpr int kRegion = 78;

constexpr double kCheckTol = geom::kTolerance;
constexpr double kAxisParallelTol = 0.002;
constexpr double kSmallOverlapArea = 300.0;

// A function-local static is built on first use, so a builder can be installed from another unit's
// static initialisation without depending on the order of the two.
TMXTRelationSolidBuilder& SolidBuilder() {
  static TMXTRelationSolidBuilder builder;
  return builder;
}

bool IsOpeningType(int type) {
  return (type >= 4 && type <= 7) || type == 13;
}
// For these types OutlinesOverlap skips the hole test: an element lying in their hole is still
// compared with their outer outline.
bool KeepsOwnHoles(int type) {
  return IsOpeningType(type) || type == 39 || type == 56;
}

// Containment and equality count as overlap too; the two positions left out are lying apart and
// sharing no more than a border.
bool Overlaps(geom::TPolyPosition p) {
  return p != geom::TPolyPosition::Apart && p != geom::TPolyPosition::Touching;
}
bool InsideOrEqual(geom::TPolyPosition p) {
  return p == geom::TPolyPosition::Inside || p == geom::TPolyPosition::InsideTouching ||
         p == geom::TPolyPosition::Equal;
}

// The tolerance widens the ranges, so bodies that just meet count: with a ending at 3000 and b
// starting at 3000 the answer is true. BoxesOverlap3d shrinks them instead and answers false for
// the same pair.
bool VerticalOverlap(const TMXTBox3d& a, const TMXTBox3d& b) {
  return b.MinZ <= a.MaxZ + kCheckTol && b.MaxZ >= a.MinZ - kCheckTol;
}

bool BoxesOverlap3d(const TMXTBox3d& a, const TMXTBox3d& b) {
  return a.MinX < b.MaxX - kCheckTol && b.MinX < a.MaxX - kCheckTol &&
         a.MinY < b.MaxY - kCheckTol && b.MinY < a.MaxY - kCheckTol &&
         a.MinZ < b.MaxZ - kCheckTol && b.MinZ < a.MaxZ - kCheckTol;
}

bool SolidsIntersect(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  if (SolidBuilder()) {
    auto sa = SolidBuilder()(a);
    auto sb = SolidBuilder()(b);
    // With a builder installed the boxes are not consulted: if either body cannot be built, the
    // pair counts as not intersecting.
    if (sa && sb) return sa->IsIntersectant(*sb, false);
    if (!sa || !sb) return false;
  }
  return BoxesOverlap3d(a.GetBox(), b.GetBox());
}

const geom::THVNCustomLine2d* CheckedAxisOf(const TMXTElementDrawObj& edo) {
  auto line = MXTShapeKinds::AsLineShape(edo.GetShape());
  return line ? line->GetLine() : nullptr;
}

bool LinesParallel(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  auto la = CheckedAxisOf(a);
  auto lb = CheckedAxisOf(b);
  if (!la || !lb) return false;
  // Direction alone is compared here. Whether two parallel axes lie near each other is left to
  // OutlinesOverlap.
  return geom::THVNPositionFunc2d::IsParallel(*la, *lb, kAxisParallelTol);
}

// Without sections: the two bodies share height somewhere over a's axis ends.
bool LineSpansOverlap(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  auto la = CheckedAxisOf(a);
  if (!la) return false;
  // Both shapes are dereferenced without a test, because EDORelation has already turned away
  // elements that have none.
  const TMXTShape& sa = *a.GetShape();
  const TMXTShape& sb = *b.GetShape();
  const geom::THVNVector2d points[2] = {la->StartPt(), la->EndPt()};
  // Two conditions must hold, each at one axis end at least: a's top above b's bottom, and b's top
  // above a's bottom. With a from 0 to 3000 and b from 3000 to 6000, a's top does not pass b's
  // bottom at either end, so the flag stays true and the stacked pair is unrelated.
  bool aBelowBoth = true;
  for (auto& p : points)
    if (sa.GetTopElevAt(p) > sb.GetBottomElevAt(p) + kCheckTol) aBelowBoth = false;
  if (aBelowBoth) return false;
  for (auto& p : points)
    if (sb.GetTopElevAt(p) > sa.GetBottomElevAt(p) + kCheckTol) return true;
  return false;
}

bool FaceElevationsAlike(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  auto fa = MXTShapeKinds::AsFaceShape(a.GetShape());
  auto fb = MXTShapeKinds::AsFaceShape(b.GetShape());
  if (!fa || !fb) return false;
  // Elevation kinds 4 to 6 pair only with the identical kind. The other kinds are compared by
  // whether their tops are flat, so a flat face and a sloping one do not count as overlapping.
  auto curved = [](int kind) { return kind >= 4 && kind <= 6; };
  if (curved(fa->GetElevKind()) || curved(fb->GetElevKind()))
    return fa->GetElevKind() == fb->GetElevKind();
  return fa->IsFlatTop() == fb->IsFlatTop();
}

// Measured at the middle of a's box: how far b's top lies from a's, against the thickness of
// the face on that side.
bool FacesWithinThickness(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  auto box = a.GetBox();
  geom::THVNVector2d centre((box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2);
  const TMXTShape& sa = *a.GetShape();
  const TMXTShape& sb = *b.GetShape();
  const double d = sb.GetTopElevAt(centre) - sa.GetTopElevAt(centre);
  // The higher face lends its thickness, and level tops use a's. With a's top at 3000 and b's at
  // 3100 and 200 thick, 100 < 200 and they meet; with b's top at 2850 and a 120 thick, 150 exceeds
  // 120 and they do not.
  const double t = d > kCheckTol ? sb.GetTopElevAt(centre) - sb.GetBottomElevAt(centre)
                                 : sa.GetTopElevAt(centre) - sa.GetBottomElevAt(centre);
  return std::fabs(d) < t - kCheckTol;
}

}  // namespace

// Replaces the builder for the whole process. Passing an empty function puts SolidsIntersect back
// on box comparison.
void SetRelationSolidBuilder(TMXTRelationSolidBuilder builder) {
  SolidBuilder() = std::move(builder);
}

bool CheckParent(TMXTElementDrawObj& edo, TMXTCheckEDOErrList* errors) {
  bool result = true;
  if (edo.GetStoredRefKind() == 1 && !edo.GetParentEDO()) {
    MXTEDOCommon::AddEDOError(
        errors, base::Format(kMsgNoParent, {MXTElementDrawObj::GetElementDescription(edo)}), &edo);
    result = false;
  }
  // The class's own rule runs even after the common one failed, so the list can collect both
  // messages; either failure makes the result false.
  if (auto own = dynamic_cast<IMXTOwnParentCheck*>(&edo))
    if (!own->CheckOwnParent(errors)) result = false;
  return result;
}

namespace {
// Answers the first fault found, so the order matters: height range, then shape validity, then the
// small-face rule, which needs a valid shape to measure. other names edo itself even when nothing
// is wrong.
TMXTEDOErrorSet CommonValidity(TMXTElementDrawObj& edo, TMXTElementDrawObj*& other) {
  other = &edo;
  const TMXTBox3d box = edo.GetBox();
  // An unset box carries no usable heights and is passed over. The limits themselves are allowed:
  // a top at exactly 500000 passes.
  if (!box.IsUnset() && (box.MinZ < -kHeightLimit || box.MaxZ > kHeightLimit))
    return {kErrHeightRange};
  TMXTShape* shape = edo.GetShape();
  // An element without a shape has nothing to be wrong with.
  if (!shape) return {};
  if (!shape->IsValid())
    return {edo.GetElementTypeID() == kRegion ? kErrInvalidRegion : kErrInvalidShape};
  if (MXTShapeKinds::AsFaceShape(shape) && edo.ReadElementTypeID() == 40) {
    auto outline = shape->GetOutline();
    if (outline &&
        geom::Hvncommon2d::CompareValue(outline->Area(), kMinEarthFaceArea, kCheckTol) == -1)
      return {kErrSmallEarthFace};
  }
  return {};
}
}  // namespace

TMXTEDOErrorSet CheckValidity(TMXTElementDrawObj& edo, TMXTElementDrawObj*& other) {
  auto set = CommonValidity(edo, other);
  if (auto own = dynamic_cast<IMXTOwnGeometryCheck*>(&edo); own && set.IsEmpty()) {
    // The class's check works on a local pointer, so a check that changes it and then reports no
    // fault leaves the caller's other untouched.
    TMXTElementDrawObj* offender = other;
    set = own->CheckOwnValidity(offender);
    if (!set.IsEmpty()) other = offender;
  }
  return set;
}

bool IsValid(TMXTElementDrawObj& edo) {
  TMXTElementDrawObj* other = nullptr;
  return CheckValidity(edo, other).IsEmpty();
}

bool Validate(TMXTElementDrawObj& edo, bool withSubs, bool withGeometry, bool useOverlaps,
              TMXTCheckEDOErrList* errors, const TMXTEDOCheckContext& context) {
  bool result = CheckParent(edo, errors);
  if (result && withGeometry) {
    TMXTElementDrawObj* other = nullptr;
    // FindOverlapping begins with CheckValidity itself, so the overlap route covers the element's
    // own geometry as well.
    auto set = useOverlaps ? FindOverlapping(edo, context, other) : CheckValidity(edo, other);
    if (!set.IsEmpty()) {
      MXTEDOCommon::ReportCheckErrors(edo, other, errors, set);
      edo.SetInvalid(true);
      // A geometry fault ends the run here: the sub-elements are not visited and keep the marks of
      // their previous validation.
      return false;
    }
  }
  if (result && withSubs) {
    for (int i = 0; i < edo.SubEDOCount(); ++i) {
      TMXTElementDrawObj* sub = edo.GetSubEDO(i);
      // Each sub-element gets its own mark through the recursion. The first failing one stops the
      // loop, so the siblings after it are not checked in this run.
      if (sub && !Validate(*sub, true, withGeometry, useOverlaps, errors, context)) {
        result = false;
        break;
      }
    }
  }
  // Success clears an earlier mark. SetInvalid also stores a changed mark in the element's row,
  // unless the rows are locked.
  edo.SetInvalid(!result);
  return result;
}

TMXTEDOErrorSet FindOverlapping(TMXTElementDrawObj& edo, const TMXTEDOCheckContext& context,
                                TMXTElementDrawObj*& other) {
  other = nullptr;
  if (edo.GetStoredRefKind() == 3) return {};
  auto set = CheckValidity(edo, other);
  // A fault of its own comes before overlaps. Without a box tree or table there are no candidates,
  // and the class's own overlap check is left out as well.
  if (!set.IsEmpty() || !context.BoxTree || !context.EDOTable) return set;
  const TMXTBox3d box = edo.GetBox();
  auto ids = context.BoxTree->Query(box, false);
  const TMXTElementTypeSet ownTypes = edo.GetTypeSet();
  for (int i = 0; ids && i < ids->Count(); ++i) {
    auto row = context.EDOTable->ByID(static_cast<std::int32_t>(ids->Get(i)));
    TMXTElementDrawObj* candidate = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (!candidate || candidate == &edo) continue;
    // Set before the candidate has passed any test, so after an empty result other may still name
    // a harmless neighbour. Read it only together with a non-empty set.
    other = candidate;
    if (MXTCommonUtils::BoxesTouch(box, candidate->GetBox(), 1)) continue;
    // One direction is enough: the pair is tested when either type set holds the other's type.
    // With the base GetTypeSet this means elements of the same type.
    if (!ownTypes.Contains(candidate->GetElementTypeID()) &&
        !candidate->GetTypeSet().Contains(edo.GetElementTypeID()))
      continue;
    TMXTElementDrawObj* ignored = nullptr;
    // A candidate with a fault of its own is no ground for reporting edo. Its validity is worked
    // out afresh here rather than taken from its stored mark.
    if (!CheckValidity(*candidate, ignored).IsEmpty() || candidate->GetStateBit1()) continue;
    set = CheckPlacementAgainst(edo, *candidate);
    if (!set.IsEmpty()) return set;
  }
  if (auto own = dynamic_cast<IMXTOwnGeometryCheck*>(&edo); own && set.IsEmpty()) {
    TMXTElementDrawObj* offender = nullptr;
    set = own->FindOwnOverlapping(context, offender);
    if (!set.IsEmpty()) other = offender;
  }
  return set;
}

TMXTEDOErrorSet CheckPlacementAgainst(TMXTElementDrawObj& edo, TMXTElementDrawObj& other) {
  if (!GetRelation(edo, other)) return {};
  return {edo.ReadElementTypeID() == kRegion ? kErrRegionOverlap : kErrOverlap};
}

bool GetRelation(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  // Only a's class is asked, so the argument order matters: a special relation of b's class has no
  // say in this call.
  if (auto* own = dynamic_cast<IMXTOwnRelation*>(&a)) return own->GetOwnRelation(b);
  return CommonRelation(a, b);
}

bool CommonRelation(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  return EDORelation(a, b, false, false, false);
}

bool OutlinesOverlap(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  auto oa = a.GetOutline2d();
  auto ob = b.GetOutline2d();
  if (!oa || !ob || oa->GetCount() == 0 || ob->GetCount() == 0) return false;
  const int typeA = a.GetElementTypeID();
  const int typeB = b.GetElementTypeID();
  // Item 0 stands for the element's body and the later items are treated as holes; an outline set
  // without items was already answered with false.
  const geom::THVNPolygon2d& pa = oa->GetItems(0);
  const geom::THVNPolygon2d& pb = ob->GetItems(0);
  // Outlines apart at the check's tolerance neither overlap nor lie in each other's holes;
  // most candidates a box tree hands over are such neighbours.
  if (!pa.Box().Intersects(pb.Box(), kCheckTol)) return false;
  using geom::THVNPositionFunc2d;
  // An element lying in the other's hole does not overlap it.
  if (!KeepsOwnHoles(typeB))
    for (int i = 1; i < ob->GetCount(); ++i)
      if (InsideOrEqual(THVNPositionFunc2d::PolyPolyPosition(pa, ob->GetItems(i), kCheckTol)))
        return false;
  if (!KeepsOwnHoles(typeA))
    for (int i = 1; i < oa->GetCount(); ++i)
      if (InsideOrEqual(THVNPositionFunc2d::PolyPolyPosition(pb, oa->GetItems(i), kCheckTol)))
        return false;
  // The position at the check's tolerance is found once: it answers both tests below.
  const geom::TPolyPosition position = THVNPositionFunc2d::PolyPolyPosition(pa, pb, kCheckTol);
  // Equality is answered before any area is measured, so two identical 10 by 10 outlines overlap
  // although their common area of 100 lies below the small-area limit.
  if (position == geom::TPolyPosition::Equal) return true;
  // Outlines that only touch or lie apart never overlap, whatever area their common part
  // measures: the clip is left out for them (walls meeting end to end are most pairs).
  if (!Overlaps(position)) return false;
  bool ok = true;
  // A measured common area above the tolerance and up to 300 is forgiven: a strip 200 by 1 passes
  // as no overlap. A strip 200 by 2 gives 400 and must still overlap at the coarser tolerance of
  // 1.5.
  const double area = geom::THVNIntersectFunc2d::IntPolygonArea(pa, pb, kCheckTol, &ok);
  // An overlap that cannot be measured is left to the position tests.
  if (!ok || area > kSmallOverlapArea || std::fabs(area) <= kCheckTol)
    return Overlaps(position) && Overlaps(THVNPositionFunc2d::PolyPolyPosition(pa, pb, 1.5));
  return false;
}

bool EDORelation(TMXTElementDrawObj& a, TMXTElementDrawObj& b, bool checkHeights, bool outlineOnly,
                 bool parallelOnly) {
  constexpr int kSpiralSlab = 21;
  // Type 21 is unrelated to everything in this test, whichever side it is on.
  if (a.GetElementTypeID() == kSpiralSlab || b.GetElementTypeID() == kSpiralSlab) return false;
  const TMXTShape* sa = a.GetShape();
  const TMXTShape* sb = b.GetShape();
  if (!sa || !sb) return false;
  using namespace MXTShapeKinds;
  if (AsLineShape(sa) && AsLineShape(sb)) {
    constexpr int kPostCastStrip = 63;
    if (a.GetElementTypeID() == kPostCastStrip && a.GetFloorID() != b.GetFloorID()) return false;
    (void)parallelOnly;  // the section-profile refinement needs sections; axes decide here
    // Lines must be parallel to be related, so walls that cross or meet at a corner are not
    // reported however much their outlines share.
    const bool r = LinesParallel(a, b) && OutlinesOverlap(a, b);
    if (outlineOnly || !r) return r;
    // Overlapping box heights are a shortcut to true. When they do not overlap, or checkHeights is
    // off, the elevations at a's axis ends decide.
    if (checkHeights && VerticalOverlap(a.GetBox(), b.GetBox())) return true;
    return LineSpansOverlap(a, b);
  }
  if (AsFaceShape(sa) && AsFaceShape(sb)) {
    const bool r = FaceElevationsAlike(a, b) && OutlinesOverlap(a, b);
    return outlineOnly ? r : r && FacesWithinThickness(a, b);
  }
  if (AsPointShape(sa) && AsPointShape(sb)) {
    const bool r = OutlinesOverlap(a, b);
    return outlineOnly ? r : r && SolidsIntersect(a, b);
  }
  // Mixed pairs arrive here. With a line shape first, the solids alone decide and outlineOnly has
  // no effect; otherwise the cheaper plan test comes first and can spare building the solids.
  if (AsLineShape(sa)) return SolidsIntersect(a, b);
  const bool r = OutlinesOverlap(a, b);
  return outlineOnly ? r : r && SolidsIntersect(a, b);
}

namespace {

void CollectConnected(TMXTElementDrawObj& x, std::vector<TMXTElementDrawObj*>& list,
                      TMXTElementDrawObj& root, bool wallGroup, TMXTElementDrawObj* exclude,
                      const TMXTEDOCheckContext& context) {
  static constexpr TMXTElementTypeSet kWallKinds{0, 1, 69};
  // The query box spans the floor's full height range, so elements at another level of the same
  // floor are found too. GetFloorZRangeBox throws when the floor row does not exist.
  auto ids = context.BoxTree->Query(x.GetFloorZRangeBox(), false);
  for (int i = 0; ids && i < ids->Count(); ++i) {
    auto row = context.EDOTable->ByID(static_cast<std::int32_t>(ids->Get(i)));
    TMXTElementDrawObj* y = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (!y || y == &x || y == exclude) continue;
    const bool sameKind = y->GetElementTypeID() == x.GetElementTypeID() ||
                          (wallGroup && kWallKinds.Contains(y->GetElementTypeID()) &&
                           kWallKinds.Contains(x.GetElementTypeID()));
    if (!sameKind || std::find(list.begin(), list.end(), y) != list.end()) continue;
    if (y->GetFloorID() != x.GetFloorID()) continue;
    // Being related to the last element is not enough: y must also relate to the root, which keeps
    // a chain from drifting away from the element it started at.
    if (!EDORelation(x, *y, false, true, false) || !EDORelation(root, *y, false, true, false))
      continue;
    // Listed before the recursion, because the search of the list above is what stops two
    // neighbours from finding each other endlessly.
    list.push_back(y);
    // wallGroup is passed on as false: kinds may mix in the first step, and from there on an
    // element collects its own type.
    CollectConnected(*y, list, root, false, &x, context);
  }
}

}  // namespace

std::vector<TMXTElementDrawObj*> GetRelatedEDOs(TMXTElementDrawObj& edo,
                                                const TMXTEDOCheckContext& context,
                                                TMXTElementDrawObj* exclude, bool wallGroup) {
  std::vector<TMXTElementDrawObj*> list;
  // A kept group answers while the element's surroundings stand still; a search leaving an
  // element out is its own.
  TMXTModelEdoCacheData* cache = exclude ? nullptr : edo.GetCacheData();
  // The cache holds one group per element together with the wallGroup it was built for; a request
  // with the other setting searches again and replaces it.
  if (cache && cache->Filled && cache->WallGroup == wallGroup) return cache->RelatedEDOs;
  if (context.BoxTree && context.EDOTable)
    CollectConnected(edo, list, edo, wallGroup, exclude, context);
  if (cache) {
    cache->RelatedEDOs = list;
    cache->WallGroup = wallGroup;
    cache->Filled = true;
  }
  return list;
}

TMXTElementTypeSet GetRelatedTypes(const TMXTElementDrawObj& edo,
                                   const TMXTEDOReferenceManager* reference) {
  if (const auto* own = dynamic_cast<const IMXTOwnRelatedTypes*>(&edo))
    return own->GetOwnRelatedTypes();
  if (!reference) return {};
  return reference->GetParentTypes(edo.GetElementTypeID());
}

}  // namespace mxt::MXTEDOValidation
