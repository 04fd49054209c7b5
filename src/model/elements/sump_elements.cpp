/*
 * Gives the sump element its cached properties, box, validity check, 3D solid, deduction solids
 * and brick mould. Property values reach plain fields through LoadProps and CacheProps, and the
 * geometry methods work from those fields and the shape's outline. The pit solid and its box come
 * from one set of hooks shared by the whole program; where these yield nothing, the element falls
 * back in the end on its bottom-slab prism or its shape's box. The brick mould starts from the
 * finished 3D body, so it depends on the same hooks, and is then trimmed against neighbouring
 * rafts and sumps.
 */
#include "model/elements/sump_elements.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/exception.h"
#include "base/format.h"
#include "geom/offset.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_materials.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/elements/raft_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr double kVoidHeight = 20000.0;
// Stands in for the parent's box top in GetCalcThickness, measured up from the slab top.
constexpr double kNoParentReach = 500.0;
// A wall face whose corner lies this near the sump's own outline faces the void.
constexpr double kWallNear = 10.0;
// Height of the prisms that clear the mould out of open space above a sump's slab top or a raft's
// top.
constexpr double kMouldReach = 10000.0;
constexpr const char* kMsgMouldFailed = "集水坑砖胎模无法生成（图元%d）";

// The function-local static is built on first use, so setting hooks during start-up does not
// depend on the order in which other statics are initialised.
TMXTSumpBuilderHooks& Hooks() {
  static TMXTSumpBuilderHooks hooks;
  return hooks;
}

// A missing or null field reads as 0, so callers cannot tell it from a stored zero.
std::int32_t SumpReadInt(IPropValues& values, const char* name) {
  return values.HasField(name) && !values.IsNull(name) ? values.GetInteger(name) : 0;
}
double ReadFloat(IPropValues& values, const char* name) {
  return values.HasField(name) && !values.IsNull(name) ? values.GetFloat(name) : 0.0;
}

// An invalid outline gives an empty solid, never nil; the mould code dereferences the result
// without a check.
std::unique_ptr<geom::THVNPolyhedron3d> SumpPrism(const geom::THVNMultiPolygon2d* outline,
                                                  double bottom, double height) {
  if (!MXTShapeFunc::IsValidMultiPolygon(outline))
    return std::make_unique<geom::THVNPolyhedron3d>();
  return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(*outline, bottom, height, true));
}

// Every edge slot of the sump's point or face shape, in edge order.
template <class F>
void ForEachEdgeSlot(TMXTShape* shape, F&& f) {
  // A null shape fails both casts, so the callback is simply not called.
  if (auto* face = dynamic_cast<TMXTFaceShape*>(shape)) {
    for (int i = 0; i < face->GetEdgeInfoCount(); ++i) f(face->GetEdgeInfo(i));
  } else if (auto* point = dynamic_cast<TMXTPointShape*>(shape)) {
    for (int i = 0; i < point->GetEdgeInfoCount(); ++i) f(point->GetEdgeInfo(i));
  }
}

using TSolid = geom::THVNPolyhedron3d;

bool NearEdge(const geom::THVNMultiPolygon2d& outline, const geom::THVNVector2d& p,
              bool firstOnly) {
  // With firstOnly set, later polygons of the outline are ignored; an empty outline is near
  // nothing.
  const int count = firstOnly ? std::min(1, outline.GetCount()) : outline.GetCount();
  for (int k = 0; k < count; ++k) {
    const geom::THVNPolygon2d& polygon = outline.GetItems(k);
    for (int i = 0; i < polygon.GetEdgeCount(); ++i)
      if (polygon.EdgeSeg(i).Distance(p, false) <= kWallNear) return true;
  }
  return false;
}

std::vector<geom::THVNPoint3d> OuterLoop(const TSolid& solid, int face) {
  std::vector<geom::THVNPoint3d> points;
  const auto& loops = solid.Face(face).Loops;
  if (!loops.empty())
    for (int v : loops.front()) points.push_back(solid.Vertex(v));
  return points;
}

// Two straight 3D edges lie on one line and overlap over more than the tolerance.
bool EdgesOverlap(const geom::THVNPoint3d& a, const geom::THVNPoint3d& b,
                  const geom::THVNPoint3d& c, const geom::THVNPoint3d& d) {
  const geom::THVNPoint3d dir = b - a;
  const double len = dir.Length();
  if (len <= kTol) return false;
  const geom::THVNPoint3d u = dir * (1.0 / len);
  // The cross product with a unit vector gives the distance of a point from the line through a and
  // b.
  auto off = [&](const geom::THVNPoint3d& p) { return (p - a).CrossProduct(u).Length(); };
  if (off(c) > kTol || off(d) > kTol) return false;
  const double tc = (c - a).InnerProduct(u), td = (d - a).InnerProduct(u);
  // Positions along a-b are compared as intervals. With a-b running 0 to 1000 and c-d running 600
  // to 1500, the overlap is 1000 - 600 = 400, so they overlap; a c-d starting at 1000 gives 0, so
  // edges that only meet end to end do not count.
  return std::min(len, std::max(tc, td)) - std::max(0.0, std::min(tc, td)) > kTol;
}

bool Apply(TSolid& a, const TSolid& b, geom::TBoolOp op) {
  // Empty operands are settled here without the boolean operator: an intersection becomes empty, a
  // union with an empty a takes b, and a subtraction leaves a as it is. False therefore comes only
  // from the operator itself.
  if (a.IsEmpty() || b.IsEmpty()) {
    if (op == geom::TBoolOp::Intersect) a = TSolid();
    if (op == geom::TBoolOp::Union && a.IsEmpty()) a = b;
    return true;
  }
  return geom::THVNNewPolyBooleanOperator::BooleanOperate(a, b, op);
}

}  // namespace

namespace MXTSumpElements {

void SetBuilderHooks(TMXTSumpBuilderHooks hooks) {
  // Replaces the whole set, so a hook left unset in the new one is no longer available afterwards.
  Hooks() = std::move(hooks);
}

const TMXTSumpBuilderHooks& GetBuilderHooks() {
  return Hooks();
}

void RegisterSumpClasses() {
  MXTElementDrawObj::RegisterEDOClass(MXTElementDrawObj::EDOClassOf<TMXTSumpEDO>("TMXTSumpEDO"),
                                      kSumpType);
}

void UpdateSumpEdgeValues(ISumpEdgeInfo& edge, IPropValues& values, bool outsideChanged,
                          bool slopeChanged) {
  const std::vector<double>& current = edge.GetValues();
  // Anything but exactly two values counts as no pair, and both are then taken from the properties
  // whatever the flags say.
  const bool pair = current.size() == 2;
  auto slope = [&] {
    switch (edge.GetSlopeInput()) {
      case 0:
        return ReadFloat(values, "Angle");
      case 1:
        return static_cast<double>(SumpReadInt(values, "BottomWide"));
      default:
        return 0.0;
    }
  };
  // An edge holding (300, 60) with only the outside changed to 500 becomes (500, 60), so a slope
  // set on that edge alone survives.
  const double outside =
      !pair || outsideChanged ? static_cast<double>(SumpReadInt(values, "Outside")) : current[0];
  const double value = !pair || slopeChanged ? slope() : current[1];
  edge.SetValues({outside, value});
}

}  // namespace MXTSumpElements

void TMXTSumpEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTSumpEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTSumpEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTSumpEDO::GetCalcThickness), 1);
  // Reports the same field as "TopElev"; "Thickness" also depends on the parent's box at the time
  // it is asked for.
  values->RegisterGetter("SlabTopElev", FloatGetterOf(&TMXTSumpEDO::GetSlabTop), 1);
  values->EndRegister();
}

void TMXTSumpEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  // The slab top is evaluated here and not in CacheProps, so refreshing the cache alone leaves it
  // unchanged.
  EvaluateElevProp(propValues, "SlabTopElev", FSlabTop);
}

void TMXTSumpEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  const std::int32_t outside = SumpReadInt(*propValues, "Outside");
  const double angle = ReadFloat(*propValues, "Angle");
  const std::int32_t wide = SumpReadInt(*propValues, "BottomWide");
  const std::int32_t input = SumpReadInt(*propValues, "SlopeInput");
  // FCached is false on the first call, so the first load raises no change and the edges keep the
  // pairs they came with.
  const bool outsideChanged = FCached && outside != FOutside;
  // A switch of "SlopeInput" counts as a slope change because an edge's pair does not record
  // whether its second value is an angle or a width.
  const bool slopeChanged =
      FCached && (std::fabs(angle - FAngle) > kTol || wide != FBottomWide || input != FSlopeInput);
  // The old values must stay until both flags are worked out; assigning earlier would hide every
  // change from the edges.
  FOutside = outside, FAngle = angle, FBottomWide = wide, FSlopeInput = input;
  FBottomThickness = SumpReadInt(*propValues, "BottomSlabThick");
  FBrickMoldThickness = SumpReadInt(*propValues, "BrickMoldThickness");
  FCached = true;
  if (outsideChanged || slopeChanged)
    ForEachEdgeSlot(GetShape(), [&](IEdgeInfo* info) {
      if (auto* edge = dynamic_cast<ISumpEdgeInfo*>(info))
        MXTSumpElements::UpdateSumpEdgeValues(*edge, *propValues, outsideChanged, slopeChanged);
    });
}

double TMXTSumpEDO::GetCalcThickness() const {
  TMXTElementDrawObj* parent = GetParentEDO();
  const double reach = parent ? parent->GetBox().MaxZ : FSlabTop + kNoParentReach;
  // With the slab top at -1000, a 300 slab and a parent box top of 0, this is 0 - (-1300) = 1300;
  // without a parent it is 500 + 300 = 800. A parent ending below the pit bottom gives 0, not a
  // negative thickness.
  return std::max(0.0, reach - GetPitBottom());
}

const ISumpEdgeInfo* TMXTSumpEDO::GetSumpEdge(int index) const {
  const ISumpEdgeInfo* found = nullptr;
  int i = 0;
  ForEachEdgeSlot(GetShape(), [&](IEdgeInfo* info) {
    // The index counts every slot, including those without sump data, so it matches the edge
    // order; such a slot or an index out of range yields nil.
    if (i++ == index) found = dynamic_cast<const ISumpEdgeInfo*>(info);
  });
  return found;
}

int TMXTSumpEDO::GetEdgeSlotCount() const {
  int count = 0;
  ForEachEdgeSlot(GetShape(), [&](IEdgeInfo*) { ++count; });
  return count;
}

void TMXTSumpEDO::CalcBox() {
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  TMXTBox3d box;
  try {
    // The hook fills a local box, so one that fails or throws halfway leaves FBox untouched before
    // the base class computes it.
    if (GetShape() && hooks.SumpBox && hooks.SumpBox(*this, box) && !box.IsUnset()) {
      FBox = box;
      return;
    }
  } catch (const std::exception&) {
    // The shape's own box stands in.
  }
  TMXTCustomModelEdo::CalcBox();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::BuildBody() const {
  auto outline = GetOutline2d();
  // A slab thinner than 1 still gets a height of 1, which keeps the prism from collapsing to a
  // flat face.
  const double height = FBottomThickness < 1 ? 1.0 : FBottomThickness;
  return SumpPrism(outline.get(), GetPitBottom(), height);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::BuildBodyForDeduction(bool fromBottom) const {
  auto outline = GetOutline2d();
  // Starting from the pit bottom takes in the bottom slab's own depth as well; starting from the
  // slab top leaves the slab out.
  return SumpPrism(outline.get(), fromBottom ? GetPitBottom() : FSlabTop, kVoidHeight);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::BuildTopDeductionBody() {
  geom::THVNMultiPolygon2d top;
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  // A missing hook and a failed offset are treated alike: the first polygon is used without
  // widening.
  if (auto widened = hooks.OffsetOutline ? hooks.OffsetOutline(*this) : nullptr) {
    top.Add(*widened);
  } else if (auto outline = GetOutline2d(); outline && outline->GetCount() > 0) {
    top.Add(outline->GetItems(0));
  }
  return SumpPrism(&top, GetPitBottom(), kVoidHeight);
}

std::int32_t TMXTSumpEDO::GetBrickMoldThickness() const {
  if (FBrickMoldThickness <= 0) return 0;
  // Reports 0 while the thickness is not visible; BuildBrickMoldBodies reads the field directly
  // and is not affected by this.
  return MXTEDOCommon::IsBrickMoldThicknessVisible(*this) ? FBrickMoldThickness : 0;
}

// Thickens each vertical outer wall of the 3D body outward by the mould thickness, joins the
// pieces into one solid and cuts away everything that is concrete or void. No thickness, outline,
// body or wall gives an empty list, while a failed geometry step throws with the element's ID, so
// a partial mould is never returned.
std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> TMXTSumpEDO::BuildBrickMoldBodies(bool flag) {
  std::vector<std::unique_ptr<TSolid>> result;
  const double t = FBrickMoldThickness;
  auto outline = GetOutline2d();
  if (t <= 0 || !MXTShapeFunc::IsValidMultiPolygon(outline.get())) return result;
  auto body = Build3DBody(flag, 0);
  if (!body || body->IsEmpty()) return result;
  auto fail = [&] { throw base::Exception(base::Format(kMsgMouldFailed, {GetEDOID()})); };
  geom::THVNMultiPolygon2d plan;
  if (!body->GetPlanProjection(plan)) fail();
  // Must come before walls is filled, since that list holds face indices into this body, which is
  // only read from then on.
  body->MakeFacesSimple();

  // The vertical walls, less those that face the void (at the sump's own outline, inside the
  // pit's plan).
  std::vector<int> walls;
  for (int i = 0; i < body->FaceCount(); ++i) {
    // Only faces with a horizontal normal pass, so floors and sloping pit walls get no mould.
    if (std::fabs(body->FaceNormal(i).Z) > 1e-9) continue;
    const geom::THVNPoint3d base = body->FaceBasePoint(i);
    const geom::THVNVector2d at(base.X, base.Y);
    // For a pit widened by 500, a wall on the sump's outline is 0 from it but 500 from the plan's
    // edge and is skipped. Without widening the wall is near both and is kept. Only the face's
    // base point is tested.
    if (NearEdge(*outline, at, true) && !NearEdge(plan, at, false)) continue;
    walls.push_back(i);
  }
  if (walls.empty()) return result;

  std::unique_ptr<TSolid> mould;
  for (int i : walls) {
    const geom::THVNPlane3d& plane = body->Face(i).Plane;
    const std::vector<geom::THVNPoint3d> loop = OuterLoop(*body, i);
    const geom::THVNPoint3d origin = body->FaceBasePoint(i);
    const geom::THVNPoint3d xAxis = plane.XAxis(), yAxis = plane.YAxis();
    // The wall in its own frame; (x, y, normal) is right-handed, so the outer loop, which
    // runs counter-clockwise seen from outside, stays counter-clockwise.
    geom::THVNPolygon2d face;
    std::vector<double> grow;
    const std::size_t n = loop.size();
    for (std::size_t k = 0; k < n; ++k) {
      const geom::THVNPoint3d d = loop[k] - origin;
      face.AddLinePoint({d.InnerProduct(xAxis), d.InnerProduct(yAxis)});
      const geom::THVNPoint3d &a = loop[k], &b = loop[(k + 1) % n];
      bool shared = false;
      for (int j : walls) {
        // Parallel walls form no corner, so an edge shared with one is not lengthened.
        if (j == i || plane.IsParallelism(body->Face(j).Plane)) continue;
        const std::vector<geom::THVNPoint3d> other = OuterLoop(*body, j);
        for (std::size_t m = 0; m < other.size() && !shared; ++m)
          shared = EdgesOverlap(a, b, other[m], other[(m + 1) % other.size()]);
        if (shared) break;
      }
      // Two walls thickened outward leave a notch at their corner, so edges shared with another
      // wall move out by the thickness. With a 240 mould, a wall 3000 wide between two square
      // corners becomes 3480, and the overlapping pieces merge in the union.
      grow.push_back(shared ? t : 0.0);
    }
    if (face.IsClockwise()) {
      // Keep each distance with its edge when the loop turns round.
      face.Reverse();
      // Edge k runs from point k to k + 1, so turning the points round reverses all edges but the
      // closing one: distances e0 e1 e2 e3 become e2 e1 e0 e3. Reversing the whole list would
      // lengthen the wrong sides.
      std::reverse(grow.begin(), grow.end() - 1);
    }
    geom::THVNPolygon2d grown;
    std::vector<int> map;
    if (!geom::THVNOffsetFunc2d::Offset(face, grow, grown, map, false, true)) fail();
    geom::THVNMultiPolygon2d section;
    section.Add(grown);
    auto piece = std::make_unique<TSolid>(
        geom::MakeSweep3d(section, origin, xAxis, yAxis, plane.Normal() * t));
    if (piece->IsEmpty()) fail();
    if (!mould)
      mould = std::move(piece);
    else if (!Apply(*mould, *piece, geom::TBoolOp::Union))
      fail();
  }
  // Removes what the lengthened walls pushed into the body at inside corners; this waits until all
  // pieces are joined.
  if (!Apply(*mould, *body, geom::TBoolOp::Subtract)) fail();
  if (auto own = SumpPrism(outline.get(), FSlabTop, kMouldReach);
      !Apply(*mould, *own, geom::TBoolOp::Subtract))
    fail();

  // Rafts and other sumps around keep their concrete and voids.
  const auto& b = mould->Box();
  // The search box is taken once, before the cuts below, which can only make the mould smaller.
  for (TMXTElementDrawObj* edo :
       ElementsInBox(*this, TMXTBox3d{b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ})) {
    if (edo == this) continue;
    auto* raft = dynamic_cast<TMXTRaftFDEDO*>(edo);
    auto* sump = dynamic_cast<TMXTSumpEDO*>(edo);
    if (!raft && !sump) continue;
    auto* model = static_cast<TMXTCustomModelEdo*>(edo);
    // Nil here means their body could not be made, not that they have none.
    auto deducted = model->BuildCalcBody(flag, false, 0);
    if (!deducted) fail();
    auto theirs = edo->GetOutline2d();
    if (raft && MXTShapeFunc::IsValidMultiPolygon(theirs.get())) {
      // Joining the space above the raft to its body keeps the mould from standing up over the
      // raft's top.
      if (!Apply(*deducted, *SumpPrism(theirs.get(), raft->GetShape()->GetTopElev(), kMouldReach),
                 geom::TBoolOp::Union))
        fail();
    }
    // The neighbouring sump's open space is cut separately, because its body holds only its
    // concrete.
    if (sump && MXTShapeFunc::IsValidMultiPolygon(theirs.get()) &&
        !Apply(*mould, *SumpPrism(theirs.get(), sump->GetSlabTop(), kMouldReach),
               geom::TBoolOp::Subtract))
      fail();
    if (!Apply(*mould, *deducted, geom::TBoolOp::Subtract)) fail();
  }
  result.push_back(std::move(mould));
  return result;
}

bool TMXTSumpEDO::HasPit() const {
  if (FBottomThickness >= 1) return true;
  auto* raft = dynamic_cast<TMXTRaftFDEDO*>(GetParentEDO());
  // The raft's underside must lie strictly above the slab top; otherwise no height is left for pit
  // walls.
  if (!raft || !(raft->GetBottomElev() > FSlabTop)) return false;
  if (FOutside > 0) return true;
  // An angle above 89 counts as upright and makes no pit by itself: with a raft bottom at -800, a
  // slab top at -1000, no slab and no outside, 60 gives a pit and 90 does not.
  return FSlopeInput != 0 ? FBottomWide > 0 : FAngle <= 89;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSumpEDO::Build3DBody(bool plain, double) {
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  TMXTElementDrawObj* offender = nullptr;
  // The validity check serves only as a yes or no here; the offending element it names is dropped.
  if (HasPit() && CheckOwnValidity(offender).IsEmpty()) {
    if (auto pit = hooks.Build ? hooks.Build(*this, plain) : nullptr) return pit;
    if (!plain) return BuildBody();
    if (auto inConcrete = hooks.BuildVoid ? hooks.BuildVoid(*this, plain) : nullptr)
      return inConcrete;
    return BuildBody();
  }
  // Without a usable pit, only the plain body asks for the void in concrete; the slab prism is the
  // last resort either way.
  if (!plain) return BuildBody();
  if (auto inConcrete = hooks.BuildVoid ? hooks.BuildVoid(*this, plain) : nullptr)
    return inConcrete;
  return BuildBody();
}

TMXTEDOErrorSet TMXTSumpEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTElementDrawObj* parent = GetParentEDO();
  bool valid = true;
  if (parent) {
    auto own = GetOutline2d();
    auto host = parent->GetOutline2d();
    // Only the first polygons are compared, and a missing outline on either side skips the test
    // instead of failing it.
    if (own && host && own->GetCount() > 0 && host->GetCount() > 0 &&
        geom::ApartOrTouching(
            geom::THVNPositionFunc2d::PolyPolyPosition(own->GetItems(0), host->GetItems(0), kTol)))
      valid = false;
    auto* face = dynamic_cast<TMXTFaceShape*>(parent->GetShape());
    // A slab top level with the parent's top is still accepted; a parent without a face shape is
    // not tested for height.
    if (valid && face && FSlabTop > face->GetTopElev()) valid = false;
  }
  const auto& hooks = MXTSumpElements::GetBuilderHooks();
  // The raft check runs only when the earlier tests passed and a parent exists, so a sump without
  // a parent is always valid.
  if (valid && parent && hooks.CheckInRafts && !hooks.CheckInRafts(*this)) valid = false;
  if (valid) return {};
  // Written only on a fault; on success the caller's pointer keeps its value.
  other = parent;
  return OneEDOFault(kErrSumpOffHost);
}

}  // namespace mxt
