/*
 * Cuts from a solid body the bodies of the elements that take material out of it.
 * ApplyRelation12Deduction decides whose deductions a body takes and passes each such element to
 * SubtractDeductionsOf, which finds partners by box, filters them by type and by DeductionApplies,
 * subtracts them and then does the same for temporary elements through SubtractTemporaryPartners.
 * The body is changed in place, and the result is false when a boolean operation failed. Two
 * shared hooks, set from outside, refine the test for openings; while they are empty, built-in
 * fallbacks answer.
 */
#include "model/elements/deduction.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_plane.h"
#include "geom/solid_point.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_helpers.h"
#include "model/elements/model_wiring.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt::MXTDeduction {

namespace {

constexpr int kDeductWall = 0;
constexpr int kDeductInsulatingWall = 1;
constexpr int kFloorFinish = 33;
constexpr int kDeductCeiling = 34;
constexpr int kDeductRaft = 48;
constexpr int kDeductSump = 56;

constexpr int kDeductSlab = 19;
constexpr int kStripFDUnit = 81;
constexpr int kDeductRoof = 67;
// This and the next constant are values of a wall's "Type" property, not element type ids like
// those above.
constexpr int kVirtualWall = 255;
constexpr int kType253Wall = 253;
// Used just for the test whether two planes are parallel; distances between them are compared with
// kTol.
constexpr double kCoplanarTolerance = 0.000010123456789;

// The hook lives in a function so that it is constructed on first use, even if it is set while
// other static objects are still being initialised.
TMXTDeductionDistance& DistanceHook() {
  static TMXTDeductionDistance hook;
  return hook;
}

TMXTLineInWall& LineInWallHook() {
  static TMXTLineInWall hook;
  return hook;
}

bool IsOpening(int type) { return (type >= 4 && type <= 9) || type == 13; }
bool IsEarthwork(int type) { return type >= 40 && type <= 42; }
bool IsRibbonOpening(int type) {
  return type == 8 || type == 9;
}
// Doors, windows, door-windows, wall openings and alcoves: placed at a point in their host.
bool IsPointOpening(int type) {
  // Leaves types 4 to 7 and 13; the ribbon kinds 8 and 9 are judged by their line instead of a
  // point.
  return IsOpening(type) && !IsRibbonOpening(type);
}
bool IsSlabOpening(int type) {
  // These two are not in IsOpening, so neither the point test nor the floor finish depth rule
  // reaches them.
  return type == 14 || type == 24;
}
// Slabs, precast slabs, floor finishes, rafts and roofs: face elements with a thickness
// below a (possibly sloped) top.
bool IsSlabBase(const TMXTElementDrawObj& e) {
  static constexpr TMXTElementTypeSet kSlabBases{19, 20, 33, 48, 67};
  // The type alone is not enough: the shape is checked too, so DeductionFaceOf gives a face
  // wherever this holds.
  return kSlabBases.Contains(e.GetElementTypeID()) &&
         dynamic_cast<const TMXTFaceShape*>(e.GetShape()) != nullptr;
}
const TMXTFaceShape* DeductionFaceOf(const TMXTElementDrawObj* e) {
  return e ? dynamic_cast<const TMXTFaceShape*>(e->GetShape()) : nullptr;
}
double SlabBaseThickness(const TMXTElementDrawObj& e) {
  const TMXTFaceShape* face = DeductionFaceOf(&e);
  if (!face) return 0;
  const double t = face->GetThickness();
  // A floor finish counts as at least 50 thick: 30 becomes 50, 80 stays 80.
  return e.GetElementTypeID() == kFloorFinish ? std::max(t, 50.0) : t;
}

// The wall's "Type": 253 and 255 (virtual) are the kinds that cut each other.
int WallKind(const TMXTElementDrawObj& e) {
  const auto& values = e.GetPropValues();
  // Anything but a wall with a filled "Type" gives -1, which matches neither of the two kinds.
  if (e.GetElementTypeID() != kDeductWall || !values || !values->HasField("Type") ||
      values->IsNull("Type"))
    return -1;
  return values->GetInteger("Type");
}
bool WallsCutEachOther(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  // Most walls are of neither kind: the partner's kind is then not looked up.
  const int ka = WallKind(a);
  if (ka != kType253Wall && ka != kVirtualWall) return false;
  const int kb = WallKind(b);
  // One wall must be of each kind; two walls of the same kind do not cut each other.
  return (ka == kType253Wall && kb == kVirtualWall) || (ka == kVirtualWall && kb == kType253Wall);
}

// The same face elevation: curved tops the same surface, others the same plane.
bool SameFaceElev(const TMXTFaceShape& a, const TMXTFaceShape& b) {
  if (a.IsCurvedTop() || b.IsCurvedTop()) return MXTShapeFunc::SameCurvedTop(a, b);
  // Two plane tops given by different elevation kinds do not match, even where the planes
  // coincide.
  return a.GetElevKind() == b.GetElevKind() && MXTShapeFunc::AreFaceTopsCoplanar(a, b);
}

std::unique_ptr<geom::THVNCustomLine2d> LineInWall(const TMXTElementDrawObj& opening) {
  // Once a hook is set its answer is final, also when it is null; the host's axis is not tried
  // after it.
  if (LineInWallHook()) return LineInWallHook()(opening);
  // Until the opening classes answer it: the host's axis, along which the opening lies.
  const TMXTElementDrawObj* host = opening.GetParentEDO();
  auto line = host ? MXTShapeKinds::AsLineShape(host->GetShape()) : nullptr;
  return line && line->GetLine() ? line->GetLine()->Clone() : nullptr;
}

// Touching is left out on purpose: outlines sharing just an edge or a corner have no common area
// to cut.
bool Overlaps(geom::TPolyPosition p) {
  return p != geom::TPolyPosition::Apart && p != geom::TPolyPosition::Touching;
}

// Least distance from a point to the polygon's boundary (0 inside).
double DistanceToPolygon(const geom::THVNVector2d& p, const geom::THVNPolygon2d& polygon) {
  if (geom::THVNPositionFunc2d::PointPosition(p, polygon, kTol) != geom::TPointPosition::Outside)
    return 0;
  // A polygon without edges leaves this huge value, which callers comparing it with a limit read
  // as out of reach.
  double best = std::numeric_limits<double>::max();
  for (int k = 0; k < polygon.GetEdgeCount(); ++k) {
    auto edge = polygon.GetEdge(k);
    best = std::min(best, geom::THVNPositionFunc2d::DistanceTo(p, *edge));
  }
  return best;
}

std::unique_ptr<geom::THVNPolyhedron3d> PartnerBody(TMXTElementDrawObj& partner,
                                                    double hostThickness) {
  // An element of another class has no calculation body; callers take the null as nothing to
  // subtract.
  auto model = dynamic_cast<TMXTCustomModelEdo*>(&partner);
  return model ? model->BuildCalcBody(true, false, hostThickness) : nullptr;
}

}  // namespace

void SetDeductionDistance(TMXTDeductionDistance distance) {
  DistanceHook() = std::move(distance);
}

void SetLineInWall(TMXTLineInWall lineInWall) {
  LineInWallHook() = std::move(lineInWall);
}

// Walls answer with their "Thickness", slab-like elements with their face's thickness, and
// everything else, null included, with the caller's default.
double GetHostThickness(const TMXTElementDrawObj* edo, double defaultValue) {
  if (!edo) return defaultValue;
  const int type = edo->GetElementTypeID();
  const auto& values = edo->GetPropValues();
  // The wall value is cut to a whole number, so 199.9 counts as 199.
  if ((type == kDeductWall || type == kDeductInsulatingWall) && values &&
      values->HasField("Thickness"))
    return static_cast<double>(static_cast<std::int32_t>(values->GetFloat("Thickness")));
  if (IsSlabBase(*edo)) return SlabBaseThickness(*edo);
  return defaultValue;
}

// Gives the signed angle in radians between the curves' directions where they meet. Null curves
// and curves without an intersection give 0, so parallel lines pass a caller's test for a small
// angle.
double AngleAtIntersection(const geom::THVNCustomLine2d* l1, const geom::THVNCustomLine2d* l2) {
  if (!l1 || !l2) return 0;
  geom::THVNVector2d p1, p2;
  const auto result = geom::THVNIntersectFunc2d::ExtIntersect(*l1, *l2, kTol, p1, p2);
  auto angleAt = [&](const geom::THVNVector2d& p) {
    const geom::THVNVector2d d1 = l1->DirectionAt(p), d2 = l2->DirectionAt(p);
    // Cross product over dot product needs no normalised vectors: directions (1, 0) and (1, 1)
    // give atan2(1, 1), 45 degrees.
    return std::atan2(d1.X * d2.Y - d1.Y * d2.X, d1.X * d2.X + d1.Y * d2.Y);
  };
  if (result == geom::TIntersectResult::OnePoint) return angleAt(p1);
  if (result == geom::TIntersectResult::TwoPoints) {
    const double a = angleAt(p1), b = angleAt(p2);
    // Of two meeting points the one with the flatter crossing counts. Comparing sines treats 180
    // degrees like 0, so a line's drawing direction does not matter.
    return std::fabs(std::sin(a)) < std::fabs(std::sin(b)) ? a : b;
  }
  return 0;
}

bool SlabsCoplanar(const TMXTElementDrawObj* a, const TMXTElementDrawObj* c) {
  if (!a || !c) return false;
  if (a == c) return true;
  const TMXTFaceShape* fa = DeductionFaceOf(a);
  const TMXTFaceShape* fc = DeductionFaceOf(c);
  if (!fa || !fc) return false;
  auto pa = MXTShapeFunc::GetFaceTopPlane(*fa, true);
  auto pc = MXTShapeFunc::GetFaceTopPlane(*fc, true);
  if (!pa || !pc) return false;
  const bool parallel = pa->IsParallelism(*pc, kCoplanarTolerance);
  // For a curved top the parallel planes settle it; the distance test below applies to flat tops.
  if (!parallel || fa->IsCurvedTop() || fc->IsCurvedTop()) return parallel;
  // Slabs lying against each other still count as coplanar: thicknesses of 120 and 100 allow the
  // planes to be 220 apart. If the first element is not slab-like, just the second one's thickness
  // is allowed.
  const double t =
      IsSlabBase(*a) ? SlabBaseThickness(*a) + SlabBaseThickness(*c) : SlabBaseThickness(*c);
  return std::fabs(pa->GetDistance(pc->Point())) <= t + kTol;
}

double FloorFinishOpeningDepth(double hostThickness) {
  // The fraction is dropped before 80 is added. A thickness of 50 gives 130, not divisible by 4,
  // so 16 + 1 = 17; a thickness of 80 gives 160 and so 20.
  const auto n = static_cast<std::int64_t>(static_cast<float>(hostThickness)) + 80;
  return static_cast<double>(n % 4 == 0 ? n / 8 : n / 8 + 1);
}

double SlopeDistance(const geom::THVNPoint3d& p, const geom::THVNPoint3d& n,
                     const geom::THVNPoint3d& q, const geom::THVNPoint3d& m) {
  const auto nn = n.Normal();
  const auto mm = m.Normal();
  // Planes tilted more than 5 degrees against each other get a huge distance, which fails any
  // comparison with a thickness. The absolute value lets opposite normals count as parallel.
  if (std::fabs(nn.InnerProduct(mm)) < std::cos(5 * std::numbers::pi / 180)) return 1.7e308;
  // Signed along the first normal: with p at height 0, an upward normal and q at height -100 the
  // result is -100.
  return (q - p).InnerProduct(nn);
}

// Asks whether b takes material from a, so the order of the arguments matters. Pairs settled by
// type or by host come first, since they need no geometry; the plan outlines are compared after
// that. The polygon is a's outline; pass null to have it fetched here.
bool DeductionApplies(TMXTElementDrawObj& a, TMXTElementDrawObj& b,
                      const geom::THVNMultiPolygon2d* polygon) {
  if (a.GetStateBit2() || b.GetStateBit2() || !a.GetShape() || !b.GetShape() || &a == &b)
    return false;
  const int typeA = a.GetElementTypeID();
  const int typeB = b.GetElementTypeID();
  if (IsEarthwork(typeA) && typeA == typeB) return true;
  // Two walls are settled by their kinds alone; their outlines are not compared.
  if (typeA == kDeductWall && typeB == kDeductWall) return WallsCutEachOther(a, b);
  // For these types the walls that carry them decide: the pair cuts just where its host walls
  // would.
  if ((typeA == 36 || typeA == 37) && typeA == typeB) {
    const TMXTElementDrawObj* pa = a.GetParentEDO();
    const TMXTElementDrawObj* pb = b.GetParentEDO();
    return pa && pb && pa->GetElementTypeID() == kDeductWall &&
           pb->GetElementTypeID() == kDeductWall && WallsCutEachOther(*pa, *pb);
  }
  // Whatever is hosted by a is taken as lying in it, without a test in plan.
  if (b.GetParentEDO() == &a) return true;
  if ((typeA == kDeductRaft || typeA == kDeductSump) && typeB == kDeductSump) return true;

  std::unique_ptr<geom::THVNMultiPolygon2d> own;
  if (!polygon) {
    // own keeps the fetched outline alive for as long as polygon points to it.
    own = a.GetOutline2d();
    polygon = own.get();
  }
  if (IsPointOpening(typeB)) {
    auto point = MXTShapeKinds::AsPointShape(b.GetShape());
    if (!polygon || polygon->GetCount() == 0 || !point) return false;
    const double d = DistanceToPolygon(point->GetInsertPoint2d(), polygon->GetItems(0));
    double w = GetHostThickness(&a, 0);
    // A strip foundation unit has no thickness in GetHostThickness, so its "Width" sets the limit.
    if (typeA == kStripFDUnit) {
      const auto& values = a.GetPropValues();
      w = values && values->HasField("Width") ? values->GetFloat("Width") : 0;
    }
    const double reach = DistanceHook() ? DistanceHook()(b) : 0;
    // Refused when it is beyond both limits: at distance 250 with thickness 200 the opening stays
    // if the hook answers 300.
    if (d > w + kTol && d > reach + kTol) return false;
    auto axis = MXTShapeKinds::AsLineShape(a.GetShape());
    // Without a host, or where a is not a line element, the distance alone has decided.
    if (!b.GetParentEDO() || !axis) return true;
    // An opening in a line host must run along it and lie on it in plan.
    auto inWall = LineInWall(b);
    const double angle = AngleAtIntersection(inWall.get(), axis->GetLine());
    // The sine allows up to one degree of deviation in either drawing direction, since 180 degrees
    // has the same sine as 0. Missing lines gave the angle 0 and pass.
    if (std::fabs(std::sin(angle)) > std::sin(std::numbers::pi / 180) + 1e-12) return false;
    auto outline = b.GetOutline2d();
    return outline && outline->GetCount() > 0 &&
           Overlaps(geom::THVNPositionFunc2d::PolyPolyPosition(outline->GetItems(0),
                                                               polygon->GetItems(0), kTol));
  }
  auto outline = b.GetOutline2d();
  if (!polygon || polygon->GetCount() == 0 || !outline || outline->GetCount() == 0) return false;
  const auto position =
      geom::THVNPositionFunc2d::PolyPolyPosition(polygon->GetItems(0), outline->GetItems(0), kTol);
  // Unlike the opening test above, touching outlines are enough here; the ribbon case below rules
  // them out again.
  const bool r = position != geom::TPolyPosition::Apart;
  auto axisA = MXTShapeKinds::AsLineShape(a.GetShape());
  if (IsRibbonOpening(typeB) && axisA && axisA->GetLine()) {
    auto axisB = MXTShapeKinds::AsLineShape(b.GetShape());
    return r && position != geom::TPolyPosition::Touching && axisB && axisB->GetLine() &&
           geom::THVNPositionFunc2d::IsParallel(*axisA->GetLine(), *axisB->GetLine(),
                                                geom::kParallelTolerance);
  }
  if (!r) return false;
  // A slab opening cuts just those faces that are coplanar with its own host; without a host it
  // cuts none.
  if (IsSlabOpening(typeB) && DeductionFaceOf(&a)) return SlabsCoplanar(&a, b.GetParentEDO());
  // A slab is taken out of a roof just where both tops share one elevation; lying over each other
  // in plan is not enough.
  if (typeB == kDeductSlab && typeA == kDeductRoof) {
    const TMXTFaceShape* fa = DeductionFaceOf(&a);
    const TMXTFaceShape* fb = DeductionFaceOf(&b);
    return fa && fb && SameFaceElev(*fa, *fb);
  }
  return true;
}

// Here x supplies the partners, body is what gets cut, and owner is the element the body belongs
// to, which may differ from x. Having nothing to do counts as success.
bool SubtractDeductionsOf(TMXTElementDrawObj& x, geom::THVNPolyhedron3d* body,
                          TMXTElementDrawObj& owner) {
  if (!body) return true;
  auto reference = MXTElementDrawObj::GetReferenceManager();
  if (!reference) return true;
  const auto types = reference->GetDeductTypes(x.GetElementTypeID());
  if (types.IsEmpty()) return true;
  bool ok = true;
  IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(x);
  auto row = x.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  // Cloned once for all partners, so DeductionApplies need not fetch the outline for each; if it
  // is null, that function asks x.
  auto polygon = x.GetShape() && x.GetShape()->GetOutline()
                     ? x.GetShape()->GetOutline()->Clone()
                     : nullptr;
  // Without a box tree or table the stored partners are skipped, but the temporary ones at the end
  // are still subtracted.
  auto ids = boxTree && table ? boxTree->Query(x.GetBox(), true) : nullptr;
  for (int i = 0; ids && i < ids->Count(); ++i) {
    auto partnerRow = table->ByID(static_cast<std::int32_t>(ids->Get(i)));
    TMXTElementDrawObj* h = partnerRow ? MXTElementDrawObj::EDOOfRecord(*partnerRow) : nullptr;
    if (!h || !types.Contains(h->GetElementTypeID()) || h->GetTag() == -1) continue;
    if (!DeductionApplies(x, *h, polygon.get())) continue;
    double t = GetHostThickness(&x, 0);
    // The owner decides here, not x: when a floor finish takes over the openings of its host, they
    // are cut to the finish's own depth.
    if (owner.GetElementTypeID() == kFloorFinish && IsOpening(h->GetElementTypeID()))
      t = FloorFinishOpeningDepth(t);
    // A failed operation is remembered in ok and the remaining partners are still cut.
    if (auto cut = PartnerBody(*h, t))
      ok &= geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract,
                                                             2);
  }
  // The call stands before ok on purpose: the other way round, an earlier failure would
  // short-circuit it and leave the temporary partners uncut.
  return SubtractTemporaryPartners(x, body, types, polygon.get(), GetHostThickness(&x, 0)) && ok;
}

bool SubtractTemporaryPartners(TMXTElementDrawObj& x, geom::THVNPolyhedron3d* body,
                               const TMXTElementTypeSet& types,
                               const geom::THVNMultiPolygon2d* polygon, double hostThickness) {
  TMXTModelWiring* wiring = TMXTModelWiring::Of(x);
  if (!body || types.IsEmpty() || !wiring ||
      TMXTTempEdoBoxServiceOp::CountTempEdos(wiring->GetTempEdos()) == 0)
    return true;
  bool ok = true;
  for (TMXTElementDrawObj* h :
       TMXTTempEdoBoxServiceOp::FindEDOsInBox(wiring->GetTempEdos(), x.GetBox(), types)) {
    // DeductionApplies also turns away x itself, which the search by its own box may return.
    if (h->GetTag() == -1 || !DeductionApplies(x, *h, polygon)) continue;
    if (auto cut = PartnerBody(*h, hostThickness))
      ok &= geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract,
                                                             2);
  }
  return ok;
}

std::vector<TMXTElementDrawObj*> TemporaryNeighbours(TMXTElementDrawObj& x) {
  TMXTModelWiring* wiring = TMXTModelWiring::Of(x);
  if (!wiring || TMXTTempEdoBoxServiceOp::CountTempEdos(wiring->GetTempEdos()) == 0) return {};
  // Passes an empty type set and applies neither the tag test nor DeductionApplies, so the caller
  // has to choose from the result.
  return TMXTTempEdoBoxServiceOp::FindEDOsInBox(wiring->GetTempEdos(), x.GetBox(), {});
}

// Picks the elements whose deductions the body takes over. Ceilings and the listed finish types
// search their surroundings and ignore parent; other types use the parent; slab-like elements
// without one search for matching partners. The elements found are not subtracted themselves, just
// what cuts them.
bool ApplyRelation12Deduction(TMXTElementDrawObj& e, geom::THVNPolyhedron3d* body,
                              TMXTElementDrawObj* parent, TMXTElementDrawObj& owner,
                              const TMXTElementTypeSet& types) {
  if (!body) return true;
  const int type = e.GetElementTypeID();
  if (type == kDeductCeiling || type == 36 || type == 37 || type == 38 || type == 68) {
    IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(e);
    auto row = e.GetEDORecord();
    auto table = row ? row->Table() : nullptr;
    if (!boxTree || !table) return true;
    bool ok = true;
    auto outline = type == kDeductCeiling ? nullptr : e.GetOutline2d();
    auto axis = MXTShapeKinds::AsLineShape(e.GetShape());
    for (TMXTElementDrawObj* g :
         TMXTBoxServiceOp::FindEDOsInBox(*boxTree, table.get(), true, types, e.GetBox())) {
      if (g == &e) continue;
      if (type != kDeductCeiling) {
        // A finish takes the deductions of the face it lies on: outlines touching, axes along.
        auto other = g->GetOutline2d();
        auto otherAxis = MXTShapeKinds::AsLineShape(g->GetShape());
        if (!outline || outline->GetCount() == 0 || !other || other->GetCount() == 0 ||
            !axis || !axis->GetLine() || !otherAxis || !otherAxis->GetLine())
          continue;
        // Overlapping outlines are refused as well as separate ones: the finish has to lie against
        // the face.
        if (geom::THVNPositionFunc2d::PolyPolyPosition(outline->GetItems(0), other->GetItems(0),
                                                       kTol) != geom::TPolyPosition::Touching ||
            !geom::THVNPositionFunc2d::IsParallel(*axis->GetLine(), *otherAxis->GetLine(),
                                                  geom::kParallelTolerance))
          continue;
      }
      ok &= SubtractDeductionsOf(*g, body, owner);
    }
    return ok;
  }
  if (parent) return SubtractDeductionsOf(*parent, body, owner);
  // A slab-like element without a host: the partners it lies on or under pass on theirs;
  // another slab-like partner only when both faces lie together.
  const TMXTFaceShape* face = DeductionFaceOf(&e);
  // Any other element without a parent leaves the body as it is and reports success.
  if (!IsSlabBase(e) || !face || types.IsEmpty()) return true;
  IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(e);
  auto row = e.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto plane = MXTShapeFunc::GetFaceTopPlane(*face, true);
  if (!boxTree || !table || !plane) return true;
  const double thickness = SlabBaseThickness(e);
  bool ok = true;
  for (TMXTElementDrawObj* g :
       TMXTBoxServiceOp::FindEDOsInBox(*boxTree, table.get(), true, types, e.GetBox())) {
    if (g == &e) continue;
    if (const TMXTFaceShape* other = IsSlabBase(*g) ? DeductionFaceOf(g) : nullptr) {
      bool together = false;
      if (face->IsCurvedTop() || other->IsCurvedTop()) {
        together = SameFaceElev(*face, *other);
      } else if (auto otherPlane = MXTShapeFunc::GetFaceTopPlane(*other, true)) {
        const double d = SlopeDistance(plane->Point(), plane->Normal(), otherPlane->Point(),
                                       otherPlane->Normal());
        // The partner's plane may lie any distance against the normal, but at most one thickness
        // along it: with thickness 120, distances -500 and 100 pass and 150 does not. The huge
        // value for tilted planes fails as well.
        together = d < 0 || d <= thickness + kTol;
      }
      if (!together) continue;
    }
    // Partners that are not slab-like get here without the elevation test; being of a wanted type
    // within the box is enough.
    ok &= SubtractDeductionsOf(*g, body, owner);
  }
  return ok;
}

}  // namespace mxt::MXTDeduction
