/*
 * Lays a thin ceiling under a slab and places a flat hung plate at a height above its floor. For
 * the ceiling, SyncElevFromHost rewrites its own elevation model from the slab's, after a stored
 * element is created and when an element or shape reports a change. Build3DBody later builds
 * curved layers from that rewritten model, so the sync has to come first; flat and sloped layers
 * come straight from the slab's top plane and thickness. The hung plate needs no slab: it gets its
 * height from the floor record and its own property.
 */
#include "model/elements/ceiling_elements.h"

#include <cmath>

#include "engine/record.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr int kDormerType = 11;

// The first index from 2 on whose vertex is off the line through vertices 0 and 1 and
// apart from vertex 1; the last vertex when there is none.
int FindThirdPointIndex(const geom::THVNPolygon2d& polygon) {
  // The caller must pass at least two vertices. With vertices (0,0) and (1000,0), a vertex at
  // (1500,0) is passed over because it lies on their line, while (1000,800) is 800 off it and is
  // taken.
  const int n = polygon.Count();
  const auto a = polygon.Point(0);
  const auto b = polygon.Point(1);
  const auto d = b - a;
  const double length = std::hypot(d.X, d.Y);
  for (int k = 2; k < n - 1; ++k) {
    const auto p = polygon.Point(k);
    // Twice the triangle's area divided by the base gives the signed distance from the line. When
    // vertices 0 and 1 coincide, the distance counts as 0, each candidate is passed over and the
    // last vertex is returned.
    const double side = length > 0 ? (d.X * (p.Y - a.Y) - d.Y * (p.X - a.X)) / length : 0;
    if (std::fabs(side) > kTol && std::hypot(p.X - b.X, p.Y - b.Y) > 1) return k;
  }
  return n - 1;
}

constexpr int kErrOffHost = 1;

}  // namespace

// ---- ceiling ----

TMXTFaceShape* TMXTCeilingEDO::GetFaceShape() const {
  return dynamic_cast<TMXTFaceShape*>(GetShape());
}

// Null when there is no parent or the parent is not a slab; callers have to test for it.
TMXTCustomSlabEDO* TMXTCeilingEDO::GetHostSlab() const {
  return dynamic_cast<TMXTCustomSlabEDO*>(GetParentEDO());
}

void TMXTCeilingEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                            std::shared_ptr<IPropValues> propValues) {
  TMXTCustomModelEdo::Create(parent, std::move(shape), std::move(propValues));
  // Runs after the base call, which takes over the shape that the sync reads and writes. A new
  // element is left alone here and is first synced through Changed.
  if (!IsNewEDO() && GetShape() && GetShape()->IsValid()) SyncElevFromHost();
}

void TMXTCeilingEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  // Changes sent by other kinds of object, such as property values, do not trigger a sync. The
  // sync precedes the base handling, so whatever that sets off already finds the new elevations.
  const bool fromModel = dynamic_cast<TMXTElementDrawObj*>(sender) != nullptr ||
                         dynamic_cast<TMXTShape*>(sender) != nullptr;
  if (CanNotify() && fromModel && GetShape() && GetShape()->IsValid() && (GetState() & 1) == 0)
    SyncElevFromHost();
  TMXTCustomModelEdo::Changed(sender, info);
}

void TMXTCeilingEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTCeilingEDO::GetThickness), 1);
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTCeilingEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTCeilingEDO::GetBottomElev), 1);
  values->EndRegister();
}

double TMXTCeilingEDO::GetTopElev() const {
  if (TMXTCustomSlabEDO* host = GetHostSlab()) return host->GetBottomElev();
  auto floor = GetFloorRecord();
  if (!floor) return 3000;
  return (floor->GetAsInteger("StdFloorCount") * floor->GetAsFloat("Height") +
          floor->GetAsFloat("StructuralElevation")) *
         1000;
}

double TMXTCeilingEDO::GetHostBottomAt(const geom::THVNVector2d& point) const {
  TMXTCustomSlabEDO* host = GetHostSlab();
  auto* face = host ? host->GetFaceShape() : nullptr;
  if (!face) return GetTopElev();
  geom::THVNPoint3d normal;
  host->GetTopPlaneNormal(normal);
  // The slab's thickness is measured square to its top, so the plumb distance grows with the
  // slope: 120 with a normal whose Z is 0.8 gives 120 / 0.8 = 150. A nearly vertical top would
  // divide by about zero and uses the plain thickness.
  const double vertical = std::fabs(normal.Z);
  const double top = face->GetFaceElevInfo().GetElevAt(point);
  return vertical > kTol ? top - host->GetThickness() / vertical : top - host->GetThickness();
}

void TMXTCeilingEDO::SyncElevFromHost() {
  TMXTFaceShape* own = GetFaceShape();
  if (!own) return;
  TMXTCustomSlabEDO* host = GetHostSlab();
  TMXTFaceShape* hostFace = host ? host->GetFaceShape() : nullptr;
  // A missing slab or a slab without a face shape counts as flat. Past the flat branch hostFace is
  // therefore known not to be null, which the code below relies on.
  const int hk = hostFace ? hostFace->GetElevKind() : fek::Plane;
  const double t = host ? host->GetThickness() : 0;
  if (hk == fek::Plane) {
    if (own->GetElevKind() != fek::Plane) own->SetElevKind(fek::Plane);
    return;
  }
  const auto& hostInfo = hostFace->GetFaceElevInfo();
  if (hk == fek::Arch || hk == fek::Sphere) {
    // The kind is set before the host's values are copied and before the casts below, since a
    // reference cast to the wrong info type would throw.
    own->SetElevKind(hk);
    own->GetFaceElevInfo().Assign(hostInfo);
    auto follow = [&](const auto& from, auto& to) {
      double radius = from.GetSpanOrRadius();
      double centre = from.GetBaseElev();
      // A model given by radius already holds the centre's elevation as its base, so it is taken
      // as it stands. One given by span and rise is first turned into that form.
      if (!from.GetByRadius()) {
        const double span = from.GetSpanOrRadius();
        const double rise = from.GetRise();
        // A flat arch has no radius: the ceiling keeps the copied model.
        if (std::fabs(rise) <= kTol) return;
        // A span of 6000 and a rise of 1000 give (3000² + 1000²) / 2000 = 5000, with the centre
        // 4000 below the base elevation. A rise of -1000 gives -5000 and a centre 4000 above it,
        // so a negative radius means a surface that sags.
        radius = ((span / 2) * (span / 2) + rise * rise) / (2 * rise);
        centre = rise + from.GetBaseElev() - radius;
      }
      to.SetByRadius(true);
      to.SetBaseElev(centre);
      // An upward curve shrinks by the slab's thickness: 5000 with 120 becomes 4880. A sagging one
      // grows by the ceiling's own 10, to -5010, and the slab's thickness is added later as the -t
      // offset in Build3DBody; the two places have to change together.
      to.SetSpanOrRadius(radius < -kTol ? radius - kThickness : radius - t);
    };
    if (hk == fek::Arch)
      follow(dynamic_cast<const TMXTArchElevInfo&>(hostInfo),
             dynamic_cast<TMXTArchElevInfo&>(own->GetFaceElevInfo()));
    else
      follow(dynamic_cast<const TMXTSphereElevInfo&>(hostInfo),
             dynamic_cast<TMXTSphereElevInfo&>(own->GetFaceElevInfo()));
    return;
  }
  if (hk == fek::Cone) {
    const auto& cone = dynamic_cast<const TMXTConeElevInfo&>(hostInfo);
    const double h = cone.GetHeight();
    const double rb = cone.GetRadius();
    // A flat or pointless cone has no side angle: the ceiling stays a plane under it.
    if (std::fabs(h) <= kTol || std::fabs(rb) <= kTol) {
      if (own->GetElevKind() != fek::Plane) own->SetElevKind(fek::Plane);
      return;
    }
    own->SetElevKind(fek::Cone);
    own->GetFaceElevInfo().Assign(hostInfo);
    auto& mine = dynamic_cast<TMXTConeElevInfo&>(own->GetFaceElevInfo());
    // Moving the side by d square to itself shortens the radius by d / sin and the height by d /
    // cos. With h 3000, rb 4000 and d 120 the sine is 0.6 and the cosine 0.8, giving 3800 and
    // 2850, so the slope of 0.75 is kept. A negative height makes the sine negative, and the cone
    // grows instead.
    const double alpha = std::atan(h / rb);
    const double d = h < -kTol ? kThickness : t;
    mine.SetRadius(rb - d / std::sin(alpha));
    mine.SetHeight(h - d / std::cos(alpha));
    return;
  }
  // A sloped host: the three-point plane through the ceiling's own vertices at the
  // host's underside.
  const auto* outline = own->GetOutline();
  if (!outline || outline->GetCount() == 0 || outline->GetItems(0).Count() < 3) return;
  if (own->GetElevKind() != fek::ThreePoints) own->SetElevKind(fek::ThreePoints);
  auto* three = dynamic_cast<TMXT3PtElevInfo*>(&own->GetFaceElevInfo());
  if (!three) return;
  const auto& polygon = outline->GetItems(0);
  // Three points on one line fix no plane, hence the search for a vertex off the first edge. Each
  // point is stored as a vertex index with the elevation there.
  const int k = FindThirdPointIndex(polygon);
  three->GetPoint1() = {0, GetHostBottomAt(polygon.Point(0))};
  three->GetPoint2() = {1, GetHostBottomAt(polygon.Point(1))};
  three->GetPoint3() = {k, GetHostBottomAt(polygon.Point(k))};
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCeilingEDO::Build3DBody(bool plain, double) {
  TMXTCustomSlabEDO* host = GetHostSlab();
  auto outline = GetOutline2d();
  // Without a slab or a valid outline the result is an empty solid, not null.
  if (!host || !MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  const double t = host->GetThickness();
  TMXTFaceShape* own = GetFaceShape();
  TMXTFaceShape* hostFace = host->GetFaceShape();
  const int kind = own ? own->GetElevKind() : fek::Plane;
  std::unique_ptr<geom::THVNPolyhedron3d> body;
  // The ceiling's model is used only while its kind still agrees with the slab's. A disagreement,
  // or an arch without an axis, leaves the body null and falls through to the plane layer.
  if (hostFace && kind == hostFace->GetElevKind() && kind >= fek::Arch) {
    const auto& info = own->GetFaceElevInfo();
    if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&info)) {
      const double radius = arch->GetSpanOrRadius();
      if (arch->GetAxis())
        body = std::make_unique<geom::THVNPolyhedron3d>(
            geom::MakeArchShell(*outline, *arch->GetAxis(), kThickness, arch->GetBaseElev(), radius,
                                radius < -kTol ? -t : -kThickness, plain));
    } else if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&info)) {
      const double radius = sphere->GetSpanOrRadius();
      // The sphere form outright: the combined revolution constructor drops the offset of a
      // body built with the flag, which would put the calculation body inside the slab.
      body = std::make_unique<geom::THVNPolyhedron3d>(
          geom::MakeSphereShell(*outline, sphere->GetCenter(), kThickness, sphere->GetBaseElev(),
                                radius, radius < -kTol ? -t : -kThickness, plain));
    } else if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&info)) {
      body = std::make_unique<geom::THVNPolyhedron3d>(
          geom::MakeRevolutionShell(*outline, cone->GetCenter(), kThickness, cone->GetBaseElev(),
                                    cone->GetRadius(), cone->GetHeight(), true, plain));
    }
  }
  if (!body) {
    geom::THVNPoint3d point, normal;
    host->GetTopPlanePoint(point);
    host->GetTopPlaneNormal(normal);
    // The shift runs along the normal, so the thickness needs no slope correction here. From (0,
    // 0, 3000) with normal (0.6, 0, 0.8) and thickness 100 the point becomes (-60, 0, 2920).
    const geom::THVNPoint3d under{point.X - normal.X * t, point.Y - normal.Y * t,
                                  point.Z - normal.Z * t};
    // Under any host the layer hangs below the underside's plane.
    body = std::make_unique<geom::THVNPolyhedron3d>(geom::MakePlaneLayer(
        *outline, geom::THVNPlane3d(under, normal, 0, 0), kThickness, plain, true));
  }
  // A side effect of building: under a parametric parent of this type the ceiling is hidden in the
  // scene, yet its body is still returned.
  if (ParentIsParamElement() && GetParentEDO() && GetParentEDO()->GetElementTypeID() == kDormerType)
    SetSceneVisible(false);
  return body;
}

TMXTEDOErrorSet TMXTCeilingEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTElementDrawObj* host = GetParentEDO();
  // Without a parent or one of the outlines there is nothing to compare, so no fault is given. A
  // partial overlap passes too, and other is set only together with the fault.
  if (!host) return {};
  auto mine = GetOutline2d();
  auto theirs = host->GetOutline2d();
  if (!mine || !theirs) return {};
  const auto at = geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*mine, *theirs);
  if (at != geom::TPolyPosition::Apart && at != geom::TPolyPosition::Touching) return {};
  other = host;
  return OneEDOFault(kErrOffHost);
}

bool TMXTCeilingEDO::ExcludesRelatedEDO(const TMXTElementDrawObj& other) const {
  return TMXTCustomModelEdo::ExcludesRelatedEDO(other) ||
         MXTFloorFinishElements::RoomFinishOnAnotherFloor(*this, other);
}

// ---- hung ceiling ----

bool TMXTHungCeilingEDO::IsRelatedEDO(const TMXTElementDrawObj& other) const {
  const int type = other.GetElementTypeID();
  if (type != 19 && type != 20) return false;
  if (other.GetFloorID() != GetFloorID()) return false;
  const auto& values = other.GetPropValues();
  // The comparison is strict, so a slab whose top is level with the ceiling's top is not related.
  if (!values || !(GetCalcTopElev() < values->GetFloat("TopElev"))) return false;
  auto mine = GetOutline2d();
  auto theirs = other.GetOutline2d();
  if (!mine || !theirs) return false;
  bool ok = true;
  const auto common = geom::THVNIntersectFunc2d::IntPolygon(*mine, *theirs, nullptr, kTol, &ok);
  // An intersection that fails counts as no relation. Outlines that merely share an edge have no
  // common area and are refused by the last test.
  if (!ok) return false;
  double area = 0;
  for (int i = 0; i < common.GetCount(); ++i) area += common.GetItems(i).Area();
  return area > 0;
}

double TMXTHungCeilingEDO::GetBaseElev() const {
  auto floor = GetFloorRecord();
  return floor ? floor->GetAsFloat("StructuralElevation") * 1000 : 0;
}

void TMXTHungCeilingEDO::CacheProps(IPropValues* propValues) {
  TMXTHungBaseEDO::CacheProps(propValues);
  // A missing or empty height becomes 0, which places the plate at the floor's structural
  // elevation.
  FAboveFloorHeight = propValues && propValues->HasField("AboveFloorHeight") &&
                              !propValues->IsNull("AboveFloorHeight")
                          ? propValues->GetStoredInteger("AboveFloorHeight")
                          : 0;
}

void TMXTHungCeilingEDO::CalcBox() {
  TMXTHungBaseEDO::CalcBox();
  // An unset box stays unset; giving it a height alone would make it look valid. Otherwise the
  // plan extent comes from the base class and just the two elevations are replaced.
  if (FBox.IsUnset()) return;
  FBox.MinZ = GetCalcBottomElev();
  FBox.MaxZ = GetCalcTopElev();
}

namespace MXTCeilingElements {

void RegisterCeilingClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTCeilingEDO>("TMXTCeilingEDO"), TMXTCeilingEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTHungCeilingEDO>("TMXTHungCeilingEDO"),
                   TMXTHungCeilingEDO::kTypeID);
}

}  // namespace MXTCeilingElements

}  // namespace mxt
