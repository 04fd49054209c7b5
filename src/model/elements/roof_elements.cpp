/*
 * Builds a roof's solid and keeps the TopElev property, the FTopElev field and a curved top's
 * geometry in step. LoadProps carries a change from the property to the shape by raising the
 * curved base; Changed carries one back from the shape to the property. Both directions need a
 * model open for change and skip differences within kTol, which lets them settle instead of
 * triggering each other. Build3DBody picks the plane or the curved builder by the face shape, and
 * the plane builder fills in missing edge attributes before it reads their heights.
 */
#include "model/elements/roof_elements.h"

#include <cmath>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/elevation_checks.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr double kRoofPlaneCutTol = 1.0123456789e-5;
constexpr double kCoordLimit = 2147483647.0;
constexpr int kSlabType = 19;
constexpr char kMsgBadShape[] = "%s图形不合法";

// A local static exists from the first call on, whatever order the program's other static objects
// are built in. It starts empty, so Changed tests it before calling.
TMXTHostRefitter& Refitter() {
  static TMXTHostRefitter refitter;
  return refitter;
}

// R and the centre elevation of an arch or sphere top; false for a flat one (no radius).
template <class TInfo>
bool RadiusAndCentre(const TInfo& info, double& radius, double& centre) {
  return TMXTSlabEDO::ArchRadiusAndCentre(info.GetByRadius(), info.GetSpanOrRadius(),
                                          info.GetRise(), info.GetBaseElev(), radius, centre);
}

}  // namespace

void TMXTRoofEDO::SetHostRefitter(TMXTHostRefitter refitter) {
  Refitter() = std::move(refitter);
}

TMXTFaceShape* TMXTRoofEDO::GetFaceShape() const {
  return dynamic_cast<TMXTFaceShape*>(GetShape());
}

bool TMXTRoofEDO::IsModelOpenForChange() const {
  // A roof that is loading, new or without a row is turned away before the model is asked, so the
  // write-back steps of LoadProps and Changed are skipped in those states.
  if (IsLoading() || IsNewEDO() || !GetEDORecord()) return false;
  const zeb::IZEBModel* model = MXTEDOContainer::ModelOf(*this);
  return model && model->IsOpenForChange();
}

void TMXTRoofEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTRoofEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTRoofEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTRoofEDO::GetThickness), 1);
  values->EndRegister();
}

void TMXTRoofEDO::GetTopPlanePoint(geom::THVNPoint3d& point) const {
  point = MXTShapeFunc::GetFaceElevRefPoint3d(GetFaceShape(), FTopElev);
}

void TMXTRoofEDO::GetTopPlaneNormal(geom::THVNPoint3d& normal) const {
  normal = MXTShapeFunc::GetFaceTopNormal(GetFaceShape());
}

void TMXTRoofEDO::PrepareElevCalculator() {
  // The base runs first and the curved cases then replace its point. A flat top, or an arch
  // without an axis, keeps what the base set.
  TMXTSlabBaseEDO::PrepareElevCalculator();
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return;
  const auto& info = face->GetFaceElevInfo();
  if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&info)) {
    if (arch->GetAxis()) GetElevCalculator().SetPoint(arch->GetAxis()->MiddlePt());
  } else if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&info)) {
    GetElevCalculator().SetPoint(sphere->GetCenter());
  } else if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&info)) {
    GetElevCalculator().SetPoint(cone->GetCenter());
  }
}

void TMXTRoofEDO::LoadProps(IPropValues* propValues) {
  TMXTSlabBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
  TMXTFaceShape* face = GetFaceShape();
  // Never into a model open for reading only (a takeoff side of a comparison).
  if (!face || !face->IsCurvedTop() || !IsModelOpenForChange()) return;
  // With FTopElev at 3200 and the shape's top at 3000 the rise is 200; a lower FTopElev gives a
  // negative rise. A rise within kTol ends the method, so loading an unchanged roof does not save
  // it.
  const double rise = FTopElev - face->GetTopElev();
  if (std::fabs(rise) <= kTol) return;
  MXTFaceElevInfo::RaiseCurvedBase(face->GetFaceElevInfo(), rise);
  SaveGeoData();
}

void TMXTRoofEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  TMXTFaceShape* face = GetFaceShape();
  if (face && CanNotify() && sender == face) {
    // The cone step comes before the elevation step because it may turn the top into a plane;
    // IsCurvedTop is then false and TopElev is left alone. The cone stays only with a single
    // circular outline centred on its own centre within kTol.
    if (face->GetElevKind() == fek::Cone) {
      auto& cone = static_cast<TMXTConeElevInfo&>(face->GetFaceElevInfo());
      const auto& outline = face->Outline();
      geom::THVNVector2d centre;
      double radius = 0;
      if (outline.GetCount() == 1 && outline.GetItems(0).IsCircle(&centre, &radius) &&
          centre.DistanceTo(cone.GetCenter()) <= kTol)
        cone.SetRadius(radius);
      else
        face->SetElevKind(fek::Plane);
      // A refit changes the outline again: one at a time, and only on a stored roof of a
      // model open for change.
      static thread_local bool refitting = false;
      // The flag is shared by the roofs of one thread, so a refit that changes this outline, or
      // another roof's, does not start a second refit inside the first.
      if (Refitter() && !refitting && !IsNewEDO() && !IsLoading() && IsModelOpenForChange()) {
        refitting = true;
        try {
          Refitter()(*this);
        } catch (...) {
          // Without this reset one failed refit would block all later ones on the thread.
          refitting = false;
          throw;
        }
        refitting = false;
      }
    }
    if (face->IsCurvedTop() && IsModelOpenForChange() && GetPropValues()) {
      const double top = face->GetTopElev();
      if (std::fabs(top - FTopElev) > kTol) {
        // Notifications are off during the write, so that setting the property does not come back
        // as a further change. The text takes the top times 0.001: 3200 is written as 3.2, while
        // FTopElev keeps 3200.
        SetNotifyEnabled(false);
        GetPropValues()->SetString("TopElev", base::FloatToStr(top * 0.001));
        FTopElev = top;
        SetNotifyEnabled(true);
      }
    }
  }
  TMXTSlabBaseEDO::Changed(sender, info);
}

bool TMXTRoofEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  const TMXTBox3d box = GetBox();
  if (-kCoordLimit < box.MinX && box.MaxX < kCoordLimit) return true;
  MXTEDOCommon::AddEDOError(
      errors, base::Format(kMsgBadShape, {MXTElementDrawObj::GetElementDescription(*this)}), this);
  return false;
}

void TMXTRoofEDO::RebuildFaceShape() {
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return;
  // The count is brought in line before the loop, so that new edges have a slot to fill. Edges
  // that already have an attribute keep it.
  face->SyncEdgeInfoCount();
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (!face->GetEdgeInfo(i)) face->SetEdgeInfo(i, std::make_unique<TRolledEdgeFactorEdgeInfo>());
}

TMXTCustomSlabEDO* TMXTRoofEDO::FindSupport() const {
  TMXTFaceShape* own = GetFaceShape();
  if (!own) return nullptr;
  auto& self = const_cast<TMXTRoofEDO&>(*this);
  for (TMXTElementDrawObj* edo : ElementsInBox(*this, self.GetBox())) {
    if (!edo || edo == this || edo->GetElementTypeID() != kSlabType) continue;
    auto* slab = dynamic_cast<TMXTCustomSlabEDO*>(edo);
    auto* face = slab ? slab->GetFaceShape() : nullptr;
    if (face && MXTShapeFunc::SameCurvedTop(*own, *face)) return slab;
  }
  return nullptr;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTRoofEDO::BuildPlaneBody(
    const geom::THVNMultiPolygon2d& outline, bool plain) {
  // The covering is a layer under the top plane, with one band joined on per raised edge. Each
  // band is a strip along the edge, cut first by the top plane and then by the same plane raised
  // by the edge's factor.
  geom::THVNPoint3d point, normal;
  GetTopPlanePoint(point);
  GetTopPlaneNormal(normal);
  if (normal.IsZeroLength()) normal = {0, 0, 1};
  // Raising the top by a height along the normal needs a unit normal.
  normal.NormalSelf();
  const geom::THVNPlane3d top(point, normal, 0, 0);
  auto body = OwnSolid(geom::MakePlaneLayer(outline, top, kThickness, plain, true));
  const auto box = body->Box();
  RebuildFaceShape();
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return body;
  // Attribute i belongs to outline edge i, and the smaller count ends the loop. An attribute of
  // another kind gives the factor 0 and leaves its edge flat.
  for (int i = 0; i < face->GetEdgeInfoCount() && i < outline.GetEdgeCount(); ++i) {
    auto* rolled = dynamic_cast<IRolledEdgeFactorEdgeInfo*>(face->GetEdgeInfo(i));
    const double f = rolled ? rolled->GetFactor() : 0;
    // A ridge, a height of 0 or a negative height leaves the edge as it is.
    if (!(f > kTol)) continue;
    auto line = outline.GetEdge(i);
    if (!line) continue;
    // For a factor of 150 the strip runs from 300 below the layer's box to 300 above it, so that
    // it reaches past both cutting planes.
    const auto strip = geom::MakeLineWall(*line, 4, 0, box.MinZ - 2 * f, box.MaxZ + 2 * f,
                                          box.MinZ - 2 * f, box.MaxZ + 2 * f, plain);
    geom::THVNPolyhedron3d under, over;
    if (!strip.Cut(top, kRoofPlaneCutTol, under, over)) return nullptr;
    // The factor is measured at right angles to the roof: on a 45 degree slope a factor of 100
    // moves the point by about 70.7 in z and 70.7 sideways.
    const geom::THVNPoint3d raised{point.X + normal.X * f, point.Y + normal.Y * f,
                                   point.Z + normal.Z * f};
    geom::THVNPolyhedron3d band, above;
    if (!over.Cut(geom::THVNPlane3d(raised, normal, 0, 0), kRoofPlaneCutTol, band, above))
      return nullptr;
    if (band.IsEmpty()) continue;
    // A band that cannot be joined on leaves no body rather than one without it.
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, band, geom::TBoolOp::Union))
      return nullptr;
  }
  return body;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTRoofEDO::BuildCurvedBody(
    const geom::THVNMultiPolygon2d& outline, bool plain) const {
  // The face is used untested: Build3DBody comes here only after finding a face with a curved top.
  TMXTFaceShape* face = GetFaceShape();
  const TMXTCustomSlabEDO* support = FindSupport();
  const double ts = support ? support->GetThickness() : 0;
  const auto& info = face->GetFaceElevInfo();
  double radius = 0, centre = 0;
  // The radius and lift over a support: a vault curving down grows by the difference, one
  // curving up is lifted by it.
  auto lifted = [&](double& r, double& offset) {
    // Over a slab 120 thick the difference is 118: a radius of -5000 becomes -4882 with offset 0,
    // while a radius of 5000 stays and gets the offset 118.
    offset = 0;
    if (!support) return;
    if (r < 0)
      r += ts - kThickness;
    else
      offset = ts - kThickness;
  };
  if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&info)) {
    if (!arch->GetAxis() || !RadiusAndCentre(*arch, radius, centre)) return EmptySolid();
    double offset = 0;
    lifted(radius, offset);
    return OwnSolid(
        geom::MakeArchShell(outline, *arch->GetAxis(), kThickness, centre, radius, offset, plain));
  }
  if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&info)) {
    if (!RadiusAndCentre(*sphere, radius, centre)) return EmptySolid();
    double offset = 0;
    lifted(radius, offset);
    // The sphere form with its offset given outright: the combined revolution constructor
    // reads a supported dome built with the flag as one without support and drops the lift
    // (without support the offset is 0 anyway).
    return OwnSolid(geom::MakeSphereShell(outline, sphere->GetCenter(), kThickness, centre, radius,
                                          offset, plain));
  }
  if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&info)) {
    double rb = cone->GetRadius(), h = cone->GetHeight();
    // A flat or pointless cone has no side angle to lift it along.
    if (support && h < 0 && std::fabs(rb) > kTol) {
      // The side angle is kept. With rb 1000, h -1000 and ts 100, alpha is -45 degrees, rb falls
      // by about 141.4 to 858.6 and h rises by as much to -858.6.
      const double alpha = std::atan(h / rb);
      rb += ts / std::sin(alpha);
      h += ts / std::cos(alpha);
    }
    return OwnSolid(geom::MakeRevolutionShell(outline, cone->GetCenter(), kThickness,
                                              cone->GetBaseElev(), rb, h, true, plain));
  }
  return EmptySolid();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTRoofEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  TMXTFaceShape* face = GetFaceShape();
  if (face && face->IsCurvedTop()) return BuildCurvedBody(*outline, plain);
  return BuildPlaneBody(*outline, plain);
}

namespace MXTRoofElements {

void RegisterRoofClasses() {
  MXTElementDrawObj::RegisterEDOClass(MXTElementDrawObj::EDOClassOf<TMXTRoofEDO>("TMXTRoofEDO"),
                                      TMXTRoofEDO::kTypeID);
}

}  // namespace MXTRoofElements

}  // namespace mxt
