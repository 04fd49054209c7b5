/*
 * Gives an insulating layer its width, end elevations, solid and checks, and registers the layer
 * and balcony types. CacheProps reads the thickness into FThickness, which the width, axis offset
 * and body then use, so a changed thickness counts after the next CacheProps. Elevations are not
 * stored: the four getters go through ElevAt, which asks the host's line shape, or the floor when
 * there is no host or no line. Build3DBody and CheckOwnParent start from the same four elevations
 * and the same tolerance, so what is drawn and what is reported rest on the same figures.
 */
#include "model/elements/insulating_layer_elements.h"

#include <cmath>

#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/elevation_checks.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {


}  // namespace

void TMXTInsulatingLayerEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("Width", FloatGetterOf(&TMXTInsulatingLayerEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTInsulatingLayerEDO::GetAxisOffset), 1);
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTInsulatingLayerEDO::GetStartTop), 1);
  values->RegisterGetter("StartPtBottomElev",
                         FloatGetterOf(&TMXTInsulatingLayerEDO::GetStartBottom), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTInsulatingLayerEDO::GetEndTop), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTInsulatingLayerEDO::GetEndBottom),
                         1);
  values->EndRegister();
}

void TMXTInsulatingLayerEDO::CacheProps(IPropValues* propValues) {
  TMXTWallAssociateLineEDO::CacheProps(propValues);
  // A missing or null field resets the thickness to 0 instead of keeping the value of an earlier
  // call.
  FThickness = propValues && propValues->HasField("Thickness") && !propValues->IsNull("Thickness")
                   ? propValues->GetStoredInteger("Thickness")
                   : 0;
}

double TMXTInsulatingLayerEDO::GetAxisOffset() const {
  const std::uint8_t side = const_cast<TMXTInsulatingLayerEDO&>(*this).GetSide();
  // An unknown side is treated like a centred line: a layer 50 thick gives 25.
  if (side == kSideUnknown || side == kSideOnCentre) return FThickness / 2;
  // Left and right swap when the layer's line runs against its host. With thickness 50 on the
  // left, the offset is 50 when both run the same way and 0 when they do not.
  const bool sameWay = IsSameDirectionAsHost();
  if ((side == kSideLeft && sameWay) || (side == kSideRight && !sameWay)) return FThickness;
  return 0;
}

double TMXTInsulatingLayerEDO::ElevAt(bool atEnd, bool top) const {
  TMXTLineShape* host = GetHostLineShape();
  const auto* line = GetLine();
  if (host && line) {
    // The host is asked at the end of the layer's own line, not at the host's end, so under a
    // sloped top a short layer gets the height at its own place.
    const geom::THVNVector2d& point = atEnd ? line->EndPt() : line->StartPt();
    return top ? host->GetTopElevAt(point) : host->GetBottomElevAt(point);
  }
  double bottom = 0, floorTop = 3000;
  auto floor = GetFloorRecord();
  MXTModelDBUtils::GetFloorBottomTop(floor.get(), bottom, floorTop);
  return top ? floorTop : bottom;
}

double TMXTInsulatingLayerEDO::GetStartTop() const {
  return ElevAt(false, true);
}

double TMXTInsulatingLayerEDO::GetStartBottom() const {
  return ElevAt(false, false);
}

double TMXTInsulatingLayerEDO::GetEndTop() const {
  return ElevAt(true, true);
}

double TMXTInsulatingLayerEDO::GetEndBottom() const {
  return ElevAt(true, false);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTInsulatingLayerEDO::Build3DBody(bool plain, double) {
  const auto* line = GetLine();
  const double st = GetStartTop(), sb = GetStartBottom(), et = GetEndTop(), eb = GetEndBottom();
  // Height at one end is enough: 0 to 3000 at the start and 0 to 0 at the end still makes a body.
  if (!line || !(st - sb > kTol || et - eb > kTol))
    return std::make_unique<geom::THVNPolyhedron3d>();
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeLineWall(*line, FThickness, GetAxisOffset(), sb, st, eb, et, plain));
}

bool TMXTInsulatingLayerEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  const double st = GetStartTop(), sb = GetStartBottom(), et = GetEndTop(), eb = GetEndBottom();
  const bool startFlat = std::fabs(st - sb) <= kTol;
  const bool endFlat = std::fabs(et - eb) <= kTol;
  // One end turned upside down fails even if the other has height, while a single flat end passes.
  if (st - sb < -kTol || et - eb < -kTol || (startFlat && endFlat)) {
    MXTEDOCommon::AddEDOError(errors, kMsgInsulatingLayerElev, this);
    return false;
  }
  return true;
}

TMXTEDOErrorSet TMXTInsulatingLayerEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTEDOErrorSet errors = TMXTWallAssociateLineEDO::CheckOwnValidity(other);
  if (!errors.IsEmpty()) return errors;
  TMXTElementDrawObj* parent = GetParentEDO();
  auto* wall = dynamic_cast<TMXTWallEDO*>(parent);
  // The type ID is tested besides the class, so an element derived from the wall class but of
  // another type is not reported here.
  if (parent && parent->GetElementTypeID() == ett::Wall && wall && wall->IsVirtualWall()) {
    other = parent;
    return OneEDOFault(kErrOnVirtualWall);
  }
  return errors;
}

namespace MXTInsulatingLayerElements {

void RegisterInsulatingLayerClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTBalconyEDO>("TMXTBalconyEDO"), TMXTBalconyEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTInsulatingLayerEDO>("TMXTInsulatingLayerEDO"),
                   TMXTInsulatingLayerEDO::kTypeID);
}

}  // namespace MXTInsulatingLayerElements

}  // namespace mxt
