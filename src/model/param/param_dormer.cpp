/*
 * Seats a dormer on its sloping roof slab and seats it again when its shape or its parent changes.
 * The host is not stored in the dormer but reached through the slab-hole sub-element. Changed
 * re-shapes the parts, then BuildDormerOnSlab takes the slope and the bottom from the host's
 * plane, puts them in the property values and the two cached fields, and has the parts built again
 * from them. Steps that alter the dormer on the way run with its notification off.
 */
#include "model/param/param_dormer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/format.h"
#include "engine/record.h"
#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/elevation_checks.h"
#include "model/core/list_wrapper.h"
#include "model/core/project_model_state.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

// One tolerance for two units: radians where it guards slopes, millimetres where it compares
// bottoms.
constexpr double kDormerTol = 0.0010123456789;
constexpr int kDormerSlab = kDormerHostType, kDormerSlabHole = 24, kDormerCeiling = 34,
              kDormerWallFaceFinish = 36;

// The record holds metres and the answer is in millimetres: 3.6 gives 3600. The flag tells a floor
// at height 0 from a missing floor record or field, which also answer 0.
double FloorBottom(const TMXTElementDrawObj& edo, bool& found) {
  auto floor = edo.GetFloorRecord();
  found = floor && floor->HasField("StructuralElevation");
  return found ? floor->GetAsFloat("StructuralElevation") * 1000 : 0;
}

// Notification off for a stretch, back on at its end.
struct TQuiet {
  TMXTUpdateAbleObject& Object;
  // The state found is put back, not simply true, so a guard nested in another leaves notification
  // off until the outer one ends.
  bool Was;
  explicit TQuiet(TMXTUpdateAbleObject& object) : Object(object), Was(object.GetNotifyEnabled()) {
    Object.SetNotifyEnabled(false);
  }
  ~TQuiet() { Object.SetNotifyEnabled(Was); }
  TQuiet(const TQuiet&) = delete;
  TQuiet& operator=(const TQuiet&) = delete;
};

}  // namespace

void TMXTParamDormerEdo::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                                std::shared_ptr<IPropValues> propValues) {
  // Zeroed before the base call: a value cached during that call would be lost if the reset came
  // after it.
  FSlabAngle = 0;
  FCachedBottomElev = 0;
  TMXTParamElementDrawObj::Create(parent, std::move(shape), std::move(propValues));
  SetRefKind(erk::Attached);
}

TMXTElementDrawObj* TMXTParamDormerEdo::SlabHole() const {
  for (int i = 0; i < SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = GetSubEDO(i); sub && sub->GetElementTypeID() == kDormerSlabHole)
      return sub;
  return nullptr;
}

TMXTElementDrawObj* TMXTParamDormerEdo::GetParentEDO() const {
  if (TMXTElementDrawObj* hole = SlabHole()) return hole->GetParentEDO();
  return TMXTParamElementDrawObj::GetParentEDO();
}

// Without a slab hole the call changes nothing, so a caller has to ask GetParentEDO whether the
// link took.
void TMXTParamDormerEdo::SetParentEDO(TMXTElementDrawObj* parent) {
  if (TMXTElementDrawObj* hole = SlabHole()) hole->SetParentEDO(parent);
}

double TMXTParamDormerEdo::GetSlabAngle() const {
  return FSlabAngle > kDormerTol ? FSlabAngle : std::numbers::pi / 4;
}

double TMXTParamDormerEdo::GetBottomElev() const {
  if (FCachedBottomElev != 0) return FCachedBottomElev;
  bool found = false;
  const double floor = FloorBottom(*this, found);
  return found ? floor : FCachedBottomElev;
}

void TMXTParamDormerEdo::CacheProps(IPropValues* propValues) {
  TMXTParamElementDrawObj::CacheProps(propValues);
  if (!propValues) return;
  // A missing slope is cached as 0, for which GetSlabAngle answers pi/4.
  FSlabAngle = propValues->HasField("SlabAngle") ? propValues->GetStoredFloat("SlabAngle") : 0;
  double bottom = 0;
  if (!propValues->HasField("BottomElev") || propValues->IsNull("BottomElev")) {
    bool found = false;
    bottom = FloorBottom(*this, found);
  } else {
    // The stored value is needed here, because the "BottomElev" property itself answers from the
    // cached field that is being refreshed.
    bottom = propValues->GetStoredFloat("BottomElev");
  }
  // The parts are re-elevated only for a real change, and the field is set first so that the
  // update can read the new bottom.
  if (std::abs(bottom - FCachedBottomElev) > kDormerTol) {
    FCachedBottomElev = bottom;
    TMXTParamEDOFunc::UpdateSubElevations(*this);
  }
}

void TMXTParamDormerEdo::SetSceneVisible(bool value) {
  TMXTParamElementDrawObj::SetSceneVisible(value);
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    // Ceilings and wall faces hang under the dormer's slabs and walls, one level further down, so
    // the walk goes through the parts' own sub-elements.
    for (int j = 0; sub && j < sub->SubEDOCount(); ++j)
      if (TMXTElementDrawObj* inner = sub->GetSubEDO(j)) {
        const int type = inner->GetElementTypeID();
        inner->SetSceneVisible(type == kDormerCeiling || type == kDormerWallFaceFinish ? false
                                                                                       : value);
      }
  }
}

void TMXTParamDormerEdo::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  // Info is read as a pointer to a one-byte change kind and may be null; a shape as sender counts
  // whatever the kind.
  const auto* kind = static_cast<const std::uint8_t*>(info);
  const bool relevant = dynamic_cast<TMXTShape*>(sender) ||
                        (kind && (*kind == eck::FullRefresh || *kind == eck::ParentChanged));
  if (CanNotify() && relevant) {
    // While the model loads, only a dormer on a host is rebuilt.
    TMXTElementDrawObj* host = GetParentEDO();
    if (!IsLoading() || host) {
      {
        // The guard ends with this block; BuildDormerOnSlab sets its own.
        TQuiet quiet(*this);
        TMXTParamEDOFunc::UpdateSubShapes(*this);
      }
      auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
      if (host && point)
        MXTParamDormer::BuildDormerOnSlab(*this, *host, false, point->GetInsertPoint2d());
    }
  }
  // The base hears of the change whether or not a rebuild took place, and after it when one did.
  TMXTParamElementDrawObj::Changed(sender, info);
}

bool TMXTParamDormerEdo::ValidateAndApply(bool checkFlag, bool overlapFlag,
                                          TMXTCheckEDOErrList* errors,
                                          const TMXTEDOCheckContext& context) {
  // The base result stands when it is already false or when the host is missing or has no face
  // shape. A refused host marks the dormer invalid even when no error list is given.
  bool result = TMXTParamElementDrawObj::ValidateAndApply(checkFlag, overlapFlag, errors, context);
  TMXTElementDrawObj* host = GetParentEDO();
  auto* face = host ? dynamic_cast<TMXTFaceShape*>(host->GetShape()) : nullptr;
  if (!result || !face) return result;
  const char* message = face->IsFlatTop()     ? kMsgDormerOnFlatSlab
                        : face->IsCurvedTop() ? kMsgDormerOnCurvedSlab
                                              : nullptr;
  if (!message) return true;
  if (errors) MXTEDOCommon::AddEDOError(errors, message, this);
  SetInvalid(true);
  return false;
}

TMXTElementDrawObj* TMXTParamDormerEdo::FindHostSlab() const {
  auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
  TMXTEDOContainer* container = TMXTEDOContainer::Of(*this);
  if (!point || !container || !container->GetBoxTreeService()) return nullptr;
  const auto p = point->GetInsertPoint3d();
  // A column 4 mm square around the insertion point, as good as endless in height, so a slab is
  // found at whatever elevation it lies.
  const TMXTBox3d box{p.X - 2, p.Y - 2, -2147483647.0, p.X + 2, p.Y + 2, 2147483647.0};
  const std::int32_t floor = GetFloorID();
  std::vector<std::int32_t> floors;
  if (const auto& state = container->GetModelState()) floors = state->GetDisplayFloors(floor);
  auto ids = container->GetBoxTreeService()->Query(box, true);
  for (int i = 0; ids && i < ids->Count(); ++i) {
    TMXTElementDrawObj* edo = container->LoadEDOByID(static_cast<std::int32_t>(ids->Get(i)));
    // Slabs that belong to a parametric element are passed over; otherwise the dormer could find
    // its own top slab, which has the same element type.
    if (!edo || edo->GetElementTypeID() != kDormerSlab || edo->ParentIsParamElement()) continue;
    const std::int32_t f = edo->GetFloorID();
    if (f != floor && std::find(floors.begin(), floors.end(), f) == floors.end()) continue;
    auto* face = dynamic_cast<TMXTFaceShape*>(edo->GetShape());
    // A curved top is not tested for here; ValidateAndApply refuses it once it is the host.
    if (face && face->GetElevKind() != 0) return edo;
  }
  return nullptr;
}

bool TMXTParamDormerEdo::AfterDraw(TMXTCheckEDOErrList* errors) {
  if (GetParentEDO()) return true;
  // Finding a slab is not enough, since SetParentEDO does nothing without a slab hole; the parent
  // is therefore asked for again below.
  if (TMXTElementDrawObj* host = FindHostSlab()) SetParentEDO(host);
  if (GetParentEDO()) return true;
  if (errors)
    MXTEDOCommon::AddEDOError(
        errors,
        base::Format(kMsgDormerHostNotFound, {MXTElementDrawObj::GetElementDescription(*this)}),
        this);
  return false;
}

namespace MXTParamDormer {

void BuildDormerOnSlab(TMXTParamDormerEdo& dormer, TMXTElementDrawObj& slab, bool placedByLine,
                       const geom::THVNVector2d& insertPoint) {
  auto* face = dynamic_cast<TMXTFaceShape*>(slab.GetShape());
  auto* point = dynamic_cast<TMXTPointShape*>(dormer.GetShape());
  if (!face || !point) return;
  const geom::THVNPoint3d n = face->GetFaceElevInfo().GetNormal();
  // The absolute Z makes the inclination the same whichever side the normal points to: (0, -0.6,
  // 0.8) and its opposite both give 0.6435 radians.
  const double inclination = std::atan2(std::hypot(n.X, n.Y), std::abs(n.Z));
  // The dormer's frame runs from its front edge up the roof: its (0, -1) turns to the slope's
  // fall line, the plan part of the upward normal (turned to the rise, the dormer would stand
  // off the roof's eave).
  const geom::THVNPoint3d up = n.Z < 0 ? geom::THVNPoint3d{-n.X, -n.Y, -n.Z} : n;
  const geom::THVNVector2d d{up.X, up.Y};
  // For an upward normal of (0.6, 0, 0.8) this is atan2(0.6, 0) = pi/2, which turns (0, -1) to (1,
  // 0); a normal of (0, -0.6, 0.8) gives 0, no turn.
  const double angle = std::atan2(d.X, -d.Y);  // from (0, -1) to d
  auto& values = dormer.GetPropValues();
  {
    TQuiet quiet(dormer);
    point->SetAngle(0);
    TMXTParamEDOFunc::SetSubScenePlacement(dormer, true);
    point->SetAngle(angle);
    // A level slab gets pi/4, as in GetSlabAngle, because the shape functions divide by the
    // tangent of this angle.
    const double slabAngle = inclination > kDormerTol ? inclination : std::numbers::pi / 4;
    if (values) values->SetFloat("SlabAngle", slabAngle);
    // The reference point: the start of the first part's axis (the front wall's, on the line
    // where the dormer meets the roof), in the model frame. The top slab's panes come first
    // and have none: taking the insertion point instead would set the bottom at the slab's
    // front edge and sink the front wall into the roof.
    geom::THVNVector2d start{0, 0};
    for (int i = 0; i < dormer.SubEDOCount(); ++i) {
      TMXTElementDrawObj* sub = dormer.GetSubEDO(i);
      auto* line = sub ? dynamic_cast<TMXTLineShape*>(sub->GetShape()) : nullptr;
      if (!line || !line->GetLine()) continue;
      start = line->GetLine()->StartPt();
      break;
    }
    geom::THVNVector2d reference = start;
    // The start is turned and moved by hand unless the dormer was placed by a line. With an angle
    // of pi/2, an insertion point (1000, 2000) and a start (60, 500), the reference is (1000 -
    // 500, 2000 + 60) = (500, 2060).
    if (!placedByLine) {
      const double c = std::cos(angle), s = std::sin(angle);
      reference = {insertPoint.X + start.X * c - start.Y * s,
                   insertPoint.Y + start.X * s + start.Y * c};
    }
    const double bottom = face->GetFaceElevInfo().GetElevAt(reference);
    if (values) values->SetFloat("BottomElev", bottom);
    // The slope is read back from the property values, so the cached field agrees with what they
    // hold.
    dormer.SetSlabAngle(values ? values->GetFloat("SlabAngle") : slabAngle);
    dormer.SetCachedBottomElev(bottom);
  }
  // Comes last: the parts' geometry depends on the slope and the bottom cached above.
  TMXTParamEDOFunc::BuildDormerSubElements(dormer);
}

}  // namespace MXTParamDormer

}  // namespace mxt
