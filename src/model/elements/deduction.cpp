#include "model/elements/deduction.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "engine/record.h"
#include "engine/table.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_point.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/model_wiring.h"

namespace mxt::MXTDeduction {

namespace {

constexpr double kTol = geom::kTolerance;
constexpr int kWall = 0;
constexpr int kInsulatingWall = 1;
constexpr int kFloorFinish = 33;
constexpr int kCeiling = 34;
constexpr int kRaft = 48;
constexpr int kSump = 56;

TMXTDeductionDistance& DistanceHook() {
  static TMXTDeductionDistance hook;
  return hook;
}

bool IsOpening(int type) { return (type >= 4 && type <= 9) || type == 13; }
bool IsEarthwork(int type) { return type >= 40 && type <= 42; }

bool Overlaps(geom::TPolyPosition p) {
  return p != geom::TPolyPosition::Apart && p != geom::TPolyPosition::Touching;
}

// Least distance from a point to the polygon's boundary (0 inside).
double DistanceToPolygon(const geom::THVNVector2d& p, const geom::THVNPolygon2d& polygon) {
  if (geom::THVNPositionFunc2d::PointPosition(p, polygon, kTol) != geom::TPointPosition::Outside)
    return 0;
  double best = std::numeric_limits<double>::max();
  for (int k = 0; k < polygon.GetEdgeCount(); ++k) {
    auto edge = polygon.GetEdge(k);
    best = std::min(best, geom::THVNPositionFunc2d::DistanceTo(p, *edge));
  }
  return best;
}

std::unique_ptr<geom::THVNPolyhedron3d> PartnerBody(TMXTElementDrawObj& partner,
                                                    double hostThickness) {
  auto model = dynamic_cast<TMXTCustomModelEdo*>(&partner);
  return model ? model->BuildCalcBody(true, false, hostThickness) : nullptr;
}

}  // namespace

void SetDeductionDistance(TMXTDeductionDistance distance) {
  DistanceHook() = std::move(distance);
}

double GetHostThickness(const TMXTElementDrawObj* edo, double defaultValue) {
  if (!edo) return defaultValue;
  const int type = edo->GetElementTypeID();
  const auto& values = edo->GetPropValues();
  if ((type == kWall || type == kInsulatingWall) && values && values->HasField("Thickness"))
    return static_cast<double>(static_cast<std::int32_t>(values->GetFloat("Thickness")));
  return defaultValue;
}

double FloorFinishOpeningDepth(double hostThickness) {
  const auto n = static_cast<std::int64_t>(static_cast<float>(hostThickness)) + 80;
  return static_cast<double>(n % 4 == 0 ? n / 8 : n / 8 + 1);
}

double SlopeDistance(const geom::THVNPoint3d& p, const geom::THVNPoint3d& n,
                     const geom::THVNPoint3d& q, const geom::THVNPoint3d& m) {
  const auto nn = n.Normal();
  const auto mm = m.Normal();
  if (std::fabs(nn.InnerProduct(mm)) < std::cos(5 * std::numbers::pi / 180)) return 1.7e308;
  return (q - p).InnerProduct(nn);
}

bool DeductionApplies(TMXTElementDrawObj& a, TMXTElementDrawObj& b,
                      const geom::THVNMultiPolygon2d* polygon) {
  if (a.GetStateBit2() || b.GetStateBit2() || !a.GetShape() || !b.GetShape() || &a == &b)
    return false;
  const int typeA = a.GetElementTypeID();
  const int typeB = b.GetElementTypeID();
  if (IsEarthwork(typeA) && typeA == typeB) return true;
  // Walls of one kind never cut each other (the special wall kinds belong to the wall class).
  if (typeA == kWall && typeB == kWall) return false;
  if ((typeA == 36 || typeA == 37) && typeA == typeB) return false;
  if (b.GetParentEDO() == &a) return true;
  if ((typeA == kRaft || typeA == kSump) && typeB == kSump) return true;

  std::unique_ptr<geom::THVNMultiPolygon2d> own;
  if (!polygon) {
    own = a.GetOutline2d();
    polygon = own.get();
  }
  if (IsOpening(typeB)) {
    auto point = MXTShapeKinds::AsPointShape(b.GetShape());
    if (!polygon || polygon->GetCount() == 0 || !point) return false;
    const double d = DistanceToPolygon(point->GetInsertPoint2d(), polygon->GetItems(0));
    const double w = GetHostThickness(&a, 0);
    const double reach = DistanceHook() ? DistanceHook()(b) : 0;
    if (d > w + kTol && d > reach + kTol) return false;
    // An opening placed in a straight host must also lie on it in plan.
    if (!b.GetParentEDO() || !MXTShapeKinds::AsLineShape(a.GetShape())) return true;
    auto outline = b.GetOutline2d();
    return outline && outline->GetCount() > 0 &&
           Overlaps(geom::THVNPositionFunc2d::PolyPolyPosition(outline->GetItems(0),
                                                               polygon->GetItems(0), kTol));
  }
  auto outline = b.GetOutline2d();
  if (!polygon || polygon->GetCount() == 0 || !outline || outline->GetCount() == 0) return false;
  const auto position =
      geom::THVNPositionFunc2d::PolyPolyPosition(polygon->GetItems(0), outline->GetItems(0), kTol);
  return position != geom::TPolyPosition::Apart && position != geom::TPolyPosition::Touching;
}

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
  auto polygon = x.GetShape() && x.GetShape()->GetOutline()
                     ? x.GetShape()->GetOutline()->Clone()
                     : nullptr;
  auto ids = boxTree && table ? boxTree->Query(x.GetBox(), true) : nullptr;
  for (int i = 0; ids && i < ids->Count(); ++i) {
    auto partnerRow = table->ByID(static_cast<std::int32_t>(ids->Get(i)));
    TMXTElementDrawObj* h = partnerRow ? MXTElementDrawObj::EDOOfRecord(*partnerRow) : nullptr;
    if (!h || !types.Contains(h->GetElementTypeID()) || h->GetTag() == -1) continue;
    if (!DeductionApplies(x, *h, polygon.get())) continue;
    double t = GetHostThickness(&x, 0);
    if (owner.GetElementTypeID() == kFloorFinish && IsOpening(h->GetElementTypeID()))
      t = FloorFinishOpeningDepth(t);
    if (auto cut = PartnerBody(*h, t))
      ok &= geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract,
                                                             2);
  }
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
  return TMXTTempEdoBoxServiceOp::FindEDOsInBox(wiring->GetTempEdos(), x.GetBox(), {});
}

bool ApplyRelation12Deduction(TMXTElementDrawObj& e, geom::THVNPolyhedron3d* body,
                              TMXTElementDrawObj* parent, TMXTElementDrawObj& owner,
                              const TMXTElementTypeSet& types) {
  if (!body) return true;
  const int type = e.GetElementTypeID();
  if (type == kCeiling || type == 36 || type == 37 || type == 38 || type == 68) {
    IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(e);
    auto row = e.GetEDORecord();
    auto table = row ? row->Table() : nullptr;
    if (!boxTree || !table) return true;
    bool ok = true;
    auto outline = type == kCeiling ? nullptr : e.GetOutline2d();
    auto axis = MXTShapeKinds::AsLineShape(e.GetShape());
    for (TMXTElementDrawObj* g :
         TMXTBoxServiceOp::FindEDOsInBox(*boxTree, table.get(), true, types, e.GetBox())) {
      if (g == &e) continue;
      if (type != kCeiling) {
        // A finish takes the deductions of the face it lies on: outlines touching, axes along.
        auto other = g->GetOutline2d();
        auto otherAxis = MXTShapeKinds::AsLineShape(g->GetShape());
        if (!outline || outline->GetCount() == 0 || !other || other->GetCount() == 0 ||
            !axis || !axis->GetLine() || !otherAxis || !otherAxis->GetLine())
          continue;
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
  // Sloped slab bases take their coplanar partners' deductions once the slab classes exist.
  return !parent || SubtractDeductionsOf(*parent, body, owner);
}

}  // namespace mxt::MXTDeduction
