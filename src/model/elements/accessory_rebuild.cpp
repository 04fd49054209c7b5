/*
 * Brings geometry that depends on another element or on stored sizes back into line.
 * RebuildForElement filters by type, then Execute chooses the path: a precast slab takes its
 * outline from its sizes, a line-shaped host moves its attached sub-elements and refreshes
 * parallel ribbons and lintels, and a pier places itself on its parent. Host and pier paths meet
 * in RePlacePier, so both give the same position. Positions are measured from the host's present
 * axis, width and offset, so the host's shape must be up to date first.
 */
#include "model/elements/accessory_rebuild.h"

#include <cmath>
#include <numbers>

#include "geom/curve.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_bases.h"
#include "model/elements/element_helpers.h"
#include "model/elements/lintel_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

constexpr int kAccessoryPierType = 3;
constexpr int kAccessoryRibbonWinType = 8;
constexpr int kAccessoryRibbonOpeningType = 9;
constexpr int kPrecastSlabType = 20;
constexpr int kAccessoryInsulatingUnitType = 86;

// A zero-length vector comes back unchanged, which avoids dividing by zero; scaled by any size it
// still gives no movement.
THVNVector2d AccessoryUnit(const THVNVector2d& v) {
  const double l = std::hypot(v.X, v.Y);
  return l > 0 ? THVNVector2d(v.X / l, v.Y / l) : v;
}

bool IsHandled(int type) {
  return type == ett::Wall || type == ett::InsulatingWall || type == kAccessoryPierType ||
         type == kPrecastSlabType || type == ett::Parapet || type == kAccessoryInsulatingUnitType;
}

// Missing values, a missing field and a null field all give 0, so the caller cannot tell them from
// a stored 0.
std::int32_t IntProp(const TMXTElementDrawObj& edo, const char* name) {
  const auto& values = edo.GetPropValues();
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetInteger(name) : 0;
}

// Elements of the types in the host's box that run parallel to the host and have a scene
// object.
template <class F>
void ForParallelInBox(TMXTElementDrawObj& host, std::initializer_list<int> types, F&& act) {
  auto* hostLine = dynamic_cast<TMXTLineShape*>(host.GetShape());
  if (!hostLine || !hostLine->GetLine()) return;
  // Elements are chosen by box, type, scene object and direction, not by parentage, so one that is
  // no sub-element of the host can be acted on too.
  for (TMXTElementDrawObj* edo : TMXTCustomModelEdo::ElementsInBox(host, host.GetBox())) {
    bool wanted = false;
    for (int type : types) wanted = wanted || edo->GetElementTypeID() == type;
    if (!wanted || !edo->HasSceneObject()) continue;
    auto* line = dynamic_cast<TMXTLineShape*>(edo->GetShape());
    if (!line || !line->GetLine() ||
        !THVNPositionFunc2d::IsParallel(*line->GetLine(), *hostLine->GetLine(), kParallelTol))
      continue;
    act(*edo);
  }
}

}  // namespace

void TMXTRebuildAccessorialGeoProps::RebuildForElement(TMXTElementDrawObj* element) {
  if (!element || !IsHandled(element->GetElementTypeID())) return;
  TMXTRebuildAccessorialGeoProps rebuild(element);
  rebuild.Execute();
}

void TMXTRebuildAccessorialGeoProps::Execute() {
  if (!FElement) return;
  // The slab is recognised by type before the shapes are asked. After that a line shape is treated
  // as the host of others, and a point shape as the dependent part that looks up to its parent.
  if (FElement->GetElementTypeID() == kPrecastSlabType) {
    RebuildPrecastSlabOutline(*FElement);
  } else if (dynamic_cast<TMXTLineShape*>(FElement->GetShape())) {
    RebuildAttachedToLineHost(*FElement);
  } else if (dynamic_cast<TMXTPointShape*>(FElement->GetShape())) {
    RebuildPierOnParent(*FElement);
  }
}

void TMXTRebuildAccessorialGeoProps::RebuildPrecastSlabOutline(TMXTElementDrawObj& slab) {
  auto* face = dynamic_cast<TMXTFaceShape*>(slab.GetShape());
  if (!face) return;
  const double len = IntProp(slab, "Len");
  const double width = IntProp(slab, "Width");
  const auto* outline = face->GetOutline();
  // Only a quadrilateral has the edges the sizes name; any other outline stays.
  if (outline && outline->GetCount() > 0 && outline->GetItems(0).Count() == 4) {
    auto rebuilt = outline->Clone();
    geom::THVNPolygon2d first = rebuilt->GetItems(0);
    auto& v = first.Vertices();
    // The old corners are copied first because v refers to the polygon being rewritten, and each
    // new side needs its old direction.
    const THVNVector2d a = v[0].Pt, b = v[1].Pt, c = v[2].Pt, d = v[3].Pt;
    const THVNVector2d a2 = a;
    // Corner a stays fixed and the others are chained from it. With corners (0,0), (900,0),
    // (900,400), (0,400), Len 1200 and Width 500, they become (0,0), (1200,0), (1200,500),
    // (0,500).
    const THVNVector2d b2 = a2 + AccessoryUnit(b - a) * len;
    const THVNVector2d c2 = b2 + AccessoryUnit(c - b) * width;
    const THVNVector2d d2 = c2 + AccessoryUnit(d - c) * len;
    v[0].Pt = a2;
    v[1].Pt = b2;
    v[2].Pt = c2;
    v[3].Pt = d2;
    auto result = std::make_unique<geom::THVNMultiPolygon2d>();
    result->Add(first);
    // Polygons after the first are carried over unmoved.
    for (int i = 1; i < rebuilt->GetCount(); ++i) result->Add(rebuilt->GetItems(i));
    face->SetOutline(std::move(result));
  } else {
    // The outline is kept, but the owner is still told of a change.
    face->Changed(face, nullptr);
  }
  slab.SetBoxDirty(true);
}

void TMXTRebuildAccessorialGeoProps::RebuildAttachedToLineHost(TMXTElementDrawObj& host) {
  auto* hostLine = dynamic_cast<TMXTLineShape*>(host.GetShape());
  if (!hostLine) return;
  for (int i = 0; i < host.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = host.GetSubEDO(i);
    if (!sub || sub->GetRefKind() != 1) continue;
    if (auto* point = dynamic_cast<TMXTPointShape*>(sub->GetShape())) {
      RePlacePier(*hostLine, *point, *sub);
    } else if (auto* line = dynamic_cast<TMXTLineShape*>(sub->GetShape())) {
      // The side and the running direction come from this class, so other line-shaped sub-elements
      // stay where they are.
      if (auto* attached = dynamic_cast<TMXTWallAssociateLineEDO*>(sub))
        ReOffsetAttachedLine(*hostLine, *line, *attached);
    }
  }
  RefreshRibbonScenes(host);
  RefreshLintels(host);
}

void TMXTRebuildAccessorialGeoProps::ReOffsetAttachedLine(const TMXTLineShape& host,
                                                          TMXTLineShape& line,
                                                          TMXTWallAssociateLineEDO& element) {
  if (!line.GetLine()) return;
  auto side = element.GetSide() == kSideLeft ? host.GetLeftEdgeLine() : host.GetRightEdgeLine();
  if (!side) return;
  // The offset works on a clone, so the shape keeps its present line if the offset fails.
  auto copy = line.GetLine()->Clone();
  const THVNVector2d middle = copy->StartPt().MiddlePoint(copy->EndPt());
  const double d = THVNPositionFunc2d::DistanceTo(middle, *side, true);
  // A line already on the host's edge within tolerance is left alone, so repeated rebuilds do not
  // shift it.
  if (!(d > kTol)) return;
  const bool sameDir = element.IsSameDirectionAsHost();
  double distance = d;
  switch (THVNPositionFunc2d::PointSegSide(middle, *side, kTol)) {
    case geom::TPointSide::Left:
      distance = sameDir ? d : -d;
      break;
    case geom::TPointSide::Right:
      distance = sameDir ? -d : d;
      break;
    default:
      break;
  }
  if (geom::THVNOffsetFunc2d::Offset(*copy, distance)) {
    line.SetLine(std::move(copy));
    element.SetBoxDirty(true);
  }
}

void TMXTRebuildAccessorialGeoProps::RePlacePier(const TMXTLineShape& host,
                                                 TMXTPointShape& pierShape,
                                                 TMXTElementDrawObj& pier) {
  if (pier.GetElementTypeID() != kAccessoryPierType || !host.GetLine()) return;
  const auto* axis = host.GetLine();
  const THVNVector2d insert = pierShape.GetInsertPoint2d();
  // The foot on the axis keeps the pier's place along the host; only its distance across is set
  // anew.
  const THVNVector2d q = THVNPositionFunc2d::ClosestPointTo(insert, *axis, true);
  // Height of the base point relative to the section's top edge: base point at 0 and top at 150
  // give -150. Without a section it stays 0.
  double off = 0;
  if (const auto* section = pierShape.GetSection(); section && section->GetCount() > 0)
    off = pierShape.GetBasePoint().Y - section->Box().Y2;
  // On an arc the direction varies, so the tangent at the foot is used instead of the chord.
  const THVNVector2d t =
      AccessoryUnit(axis->IsArc() ? axis->DirectionAt(q) : axis->EndPt() - axis->StartPt());
  const double angle = std::atan2(t.Y, t.X);
  const THVNVector2d n(-t.Y, t.X);
  auto* attached = dynamic_cast<TMXTWallAssociateBaseEDO*>(&pier);
  const bool left = attached && attached->GetSide() == kSideLeft;
  // Measured along n, the host's left normal, the left face lies at the axis offset and the right
  // face at axis offset minus width. With width 200, axis offset 100 and off -150 the result is
  // -50 on the left and 50 on the right; the section's top edge, 150 further out, then meets the
  // faces at 100 and -100.
  const double a = left ? host.GetAxisOffset() + off : host.GetAxisOffset() - host.GetWidth() - off;
  const THVNVector2d at = q + n * a;
  // The bracket joins the new angle and the new point into one notification, so no listener sees
  // the pier turned but not yet moved.
  pierShape.BeginUpdate();
  // On the right side the section is turned by half a circle, so the same top edge faces outwards
  // there.
  pierShape.SetAngle(left ? angle
                          : geom::Hvncommon2d::NormalAngle2PI_max2PI(angle + std::numbers::pi));
  pierShape.SetInsertPoint3d({at.X, at.Y, pierShape.GetInsertPointZ()});
  pierShape.EndUpdate(&pierShape, nullptr);
  pier.SetBoxDirty(true);
}

// The way up from a pier: without a parent that has a line shape the pier stays as it is.
void TMXTRebuildAccessorialGeoProps::RebuildPierOnParent(TMXTElementDrawObj& pier) {
  if (pier.GetElementTypeID() != kAccessoryPierType) return;
  TMXTElementDrawObj* parent = pier.GetParentEDO();
  auto* hostLine = parent ? dynamic_cast<TMXTLineShape*>(parent->GetShape()) : nullptr;
  auto* point = dynamic_cast<TMXTPointShape*>(pier.GetShape());
  if (hostLine && point) RePlacePier(*hostLine, *point, pier);
}

void TMXTRebuildAccessorialGeoProps::RefreshRibbonScenes(TMXTElementDrawObj& host) {
  // Ribbon shapes are not moved here; their scene objects are just told that the structure
  // changed.
  ForParallelInBox(host, {kAccessoryRibbonWinType, kAccessoryRibbonOpeningType},
                   [](TMXTElementDrawObj& ribbon) {
                     if (IMXTSceneObject* scene = ribbon.GetSceneObjectIfAny())
                       scene->StructureChanged();
                   });
}

void TMXTRebuildAccessorialGeoProps::RefreshLintels(TMXTElementDrawObj& host) {
  // Unlike ribbons, lintels derive their own shape from the host again.
  ForParallelInBox(host, {ett::Lintel}, [](TMXTElementDrawObj& edo) {
    if (auto* lintel = dynamic_cast<TMXTLintelEDO*>(&edo)) lintel->UpdateShapeFromHost();
  });
}

}  // namespace mxt
