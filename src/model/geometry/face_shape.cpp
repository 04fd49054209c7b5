/*
 * Keeps a slab-like element's plan outline, the model of its top surface and one optional
 * attribute per outline edge, and answers elevations, boxes, validity and stream records from
 * them. The outline is the base of the rest: the model holds a plain pointer to its first polygon
 * and the edge slots are counted from it, so a new outline must be followed by rebinding the model
 * and resizing the slots. Each model enters through AdoptElevInfo, which binds polygon, owner and,
 * for a flat plane, the callback for the top elevation. Thickness, element type and the flat top
 * come from FPropValues, with fallbacks when it is not set.
 */
#include "model/geometry/face_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/stream.h"
#include "base/variant.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr double kFaceTol = kMXTTolerance;
// Element type whose edge entries carry an extra sub-kind number in the stream; LoadFromStream and
// SaveToStream must treat it alike.
constexpr std::int32_t kRoofType = 67;
// Start values of the top and bottom searches, also the answers without vertices.
constexpr double kNoTop = -2147483647.0;
constexpr double kNoBottom = 1.7e308;

// The difference is absolute, so the same tolerance serves for elevations and, in IsFlatTop, for
// an angle in radians. NaN never counts as the same.
bool Same(double a, double b) {
  return std::fabs(a - b) <= kFaceTol;
}

// Upward arch, upward dome or rising cone: the highest top is nearest the axis or centre.
bool HighestNearCentre(const TMXTFaceElevInfo& model) {
  if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&model)) return arch->IsUpward();
  if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&model))
    return sphere->IsUpward();
  if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&model))
    return cone->GetHeight() > 0;
  return false;
}

// The outline points farthest from and nearest to the curved model's axis or centre.
bool CurvedExtremePoints(const TMXTFaceElevInfo& model, const geom::THVNMultiPolygon2d& outline,
                         geom::THVNVector2d& farthest, geom::THVNVector2d& nearest) {
  if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&model)) {
    // Without an axis there is nothing to measure from; both points stay untouched and the callers
    // fall back to the base elevation.
    if (!arch->GetAxis()) return false;
    MXTFaceElevInfo::GetAxisExtremePoints(*arch->GetAxis(), outline, farthest, nearest);
    return true;
  }
  if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&model)) {
    MXTFaceElevInfo::GetCenterExtremePoints(sphere->GetCenter(), outline, farthest, nearest);
    return true;
  }
  if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&model)) {
    MXTFaceElevInfo::GetCenterExtremePoints(cone->GetCenter(), outline, farthest, nearest);
    return true;
  }
  return false;
}

double CurvedBaseElev(const TMXTFaceElevInfo& model) {
  if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&model)) return arch->GetBaseElev();
  if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&model))
    return sphere->GetBaseElev();
  if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&model)) return cone->GetBaseElev();
  return 0;
}

}  // namespace

// The outline is created before the body runs because AdoptElevInfo asks it for its count. It is
// still empty, so the first model gets no polygon.
TMXTFaceShape::TMXTFaceShape() : FOutline(std::make_unique<geom::THVNMultiPolygon2d>()) {
  AdoptElevInfo(std::make_unique<TMXTPlaneElevInfo>());
}

TMXTFaceShape::~TMXTFaceShape() = default;

std::int32_t TMXTFaceShape::ElementTypeID() const {
  return FPropValues ? FPropValues->GetInteger("ElementTypeID") : -1;
}

// Takes ownership of a model, which must not be null. The plane's callback captures this shape, so
// a model cannot simply be handed from one shape to another; Assign makes a new one for that
// reason.
void TMXTFaceShape::AdoptElevInfo(std::unique_ptr<TMXTFaceElevInfo> elevInfo) {
  if (auto* plane = dynamic_cast<TMXTPlaneElevInfo*>(elevInfo.get()))
    plane->OnGetTopElev = [this] { return GetTopElev(); };
  elevInfo->SetPolygon(FOutline->GetCount() > 0 ? &FOutline->GetItems(0) : nullptr);
  elevInfo->SetOwnerShape(this);
  FElevInfo = std::move(elevInfo);
}

// ---- outline ----

void TMXTFaceShape::SetOutline(std::unique_ptr<geom::THVNMultiPolygon2d> outline) {
  // A null or empty outline leaves the shape unchanged, so an outline once set is never replaced
  // by an empty one here.
  if (!outline || outline.get() == FOutline.get() || outline->GetCount() == 0) return;
  FOutline = std::move(outline);
  // The move above destroyed the polygon the model pointed to, so the pointer must be renewed
  // before anything evaluates the model.
  FElevInfo->SetPolygon(&FOutline->GetItems(0));
  SyncEdgeInfoCount();
  Changed(this, nullptr);
}

// ---- elevation model ----

bool TMXTFaceShape::IsFlatTop() const {
  // The casts below rely on the kind byte and the model's class agreeing.
  const TMXTFaceElevInfo& model = *FElevInfo;
  switch (model.GetKind()) {
    case fek::Plane:
      return true;
    case fek::ThreePoints: {
      // The slope factor is sloped area over plan area, that is 1/cos of the tilt, so
      // acos(1/factor) is the tilt angle. A factor of 1.25 gives acos(0.8), about 0.64 rad, which
      // is not flat. The clamp keeps a factor rounded to just under 1 from making acos return NaN.
      const double secant = model.GetSlopeFactor();
      return Same(std::acos(std::clamp(1.0 / secant, -1.0, 1.0)), 0);
    }
    case fek::EdgeVertex: {
      const auto& m = static_cast<const TMXTEdgeVertexElevInfo&>(model);
      return Same(m.GetEdgeElev(), m.GetVertex().Elevation);
    }
    case fek::EdgeSlope:
      return static_cast<const TMXTEdgeElevInfo&>(model).GetSlope() == 0;
    case fek::Arch: {
      const auto& m = static_cast<const TMXTArchElevInfo&>(model);
      // Only the parameter that bends the section counts: the radius in radius mode, otherwise the
      // rise. A chord with rise 0 is flat whatever its length.
      return m.GetByRadius() ? m.GetSpanOrRadius() == 0 : m.GetRise() == 0;
    }
    case fek::Sphere: {
      const auto& m = static_cast<const TMXTSphereElevInfo&>(model);
      return m.GetByRadius() ? m.GetSpanOrRadius() == 0 : m.GetRise() == 0;
    }
    case fek::Cone:
      return static_cast<const TMXTConeElevInfo&>(model).GetHeight() == 0;
    default:
      return false;
  }
}

void TMXTFaceShape::SetElevKind(int kind) {
  if (kind < 0 || kind > fek::Cone)
    throw EMXTShapeError("face elevation kind " + std::to_string(kind) + " does not exist");
  // This comes before the test for an unchanged kind, so asking for the curved kind already in use
  // can still write the base to the element. The value is written scaled by 0.001: a base of 3000
  // is passed as 3.
  if (IsCurvedTop() && FPropValues) {
    const double base = CurvedBaseElev(*FElevInfo);
    // The flat kinds read the top from the element, so the curved base must survive there.
    if (!Same(base, FPropValues->GetFloat("TopElev")))
      FPropValues->SetPrivateValue("TopElev", base::Variant(base * 0.001), false);
  }
  // Returning here keeps the present model's parameters; a changed kind starts from a new model
  // with all parameters 0.
  if (kind == GetElevKind()) return;
  auto model = TFaceElevInfoFactroy::CreateByKind(static_cast<std::uint8_t>(kind));
  if (!model) throw EMXTShapeError("no elevation model of kind " + std::to_string(kind));
  AdoptElevInfo(std::move(model));
}

double TMXTFaceShape::GetThickness() const {
  return FPropValues ? FPropValues->GetFloat("Thickness") : 0;
}

// ---- edge attributes ----

void TMXTFaceShape::RebuildEdgeInfos() {
  // Clearing first matters: resize alone would keep the old attributes in the slots that remain.
  FEdgeInfos.clear();
  FEdgeInfos.resize(static_cast<std::size_t>(FOutline->GetEdgeCount()));
}

void TMXTFaceShape::SyncEdgeInfoCount() {
  // Attributes stay with their index, not with the geometry of their edge. Going from 4 to 6 edges
  // keeps slots 0 to 3 and adds two empty ones; going down destroys those past the end.
  FEdgeInfos.resize(static_cast<std::size_t>(FOutline->GetEdgeCount()));
}

void TMXTFaceShape::ClearEdgeInfos() {
  RebuildEdgeInfos();
}

// The slots are built on first use. Null means either an index out of range or an edge without an
// attribute; the shape keeps ownership of what is returned.
IEdgeInfo* TMXTFaceShape::GetEdgeInfo(int index) {
  if (FEdgeInfos.empty()) RebuildEdgeInfos();
  if (index < 0 || index >= GetEdgeInfoCount()) return nullptr;
  return FEdgeInfos[static_cast<std::size_t>(index)].get();
}

void TMXTFaceShape::SetEdgeInfo(int index, std::unique_ptr<TEdgeInfo> edgeInfo) {
  if (FEdgeInfos.empty()) RebuildEdgeInfos();
  if (index < 0 || index >= GetEdgeInfoCount())
    throw EMXTShapeError(base::Format("edge attribute slot %d outside the %d outline edges",
                                      {index, GetEdgeInfoCount()}));
  // A null attribute is allowed and empties the slot.
  if (edgeInfo) edgeInfo->SetOwner(this);
  FEdgeInfos[static_cast<std::size_t>(index)] = std::move(edgeInfo);
}

// ---- elevations ----

double TMXTFaceShape::GetTopElevAt(const geom::THVNVector2d& point) const {
  return FElevInfo->GetElevAt(point);
}

double TMXTFaceShape::GetBottomElevAt(const geom::THVNVector2d& point) const {
  if (const auto* curved = dynamic_cast<const TMXTCurvedElevInfo*>(FElevInfo.get()))
    return curved->GetBottomElevAt(point);
  const geom::THVNPoint3d n = FElevInfo->GetNormal();
  const double length = n.Length();
  // The normal is not normalised, hence the division by its length. Thickness is measured square
  // to the slope, so the vertical depth is thickness/cosine: normal (3, 0, 4) has length 5 and
  // cosine 0.8, and a thickness of 100 puts the bottom 125 below the top. A zero normal is treated
  // as level.
  const double cosine = length > 0 ? n.Z / length : 1;
  return FElevInfo->GetElevAt(point) - GetThickness() / cosine;
}

// Finds where a sloped plane can be highest or lowest along an arc edge between its ends: the two
// points of the circle that lie from the centre along the slope's direction. Normal (0, 3, 4)
// gives s = (0, 12, -9) and direction (0, 1), so a circle of radius 5 about the origin offers (0,
// 5) and (0, -5).
std::vector<geom::THVNVector2d> TMXTFaceShape::GetArcSlopePoints(
    const geom::THVNCustomLine2d& curve) const {
  std::vector<geom::THVNVector2d> points;
  const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&curve);
  if (!arc) return points;
  // n x (n x up) lies in the vertical plane of the steepest slope.
  const geom::THVNPoint3d n = FElevInfo->GetNormal();
  const geom::THVNPoint3d s = n.CrossProduct(n.CrossProduct({0, 0, 1}));
  const double length = std::hypot(s.X, s.Y);
  // A level top has no steepest direction and s is zero; the negated test also catches NaN.
  if (!(length > 0)) return points;
  const geom::THVNVector2d c = arc->CenterPt();
  const geom::THVNVector2d dir{s.X / length, s.Y / length};
  for (double sign : {1.0, -1.0}) {
    const geom::THVNVector2d p = c + dir * (sign * arc->Radius());
    // The arc may cover only part of its circle, so candidates beyond its ends are dropped; none,
    // one or two points remain.
    if (geom::THVNPositionFunc2d::PointPosition(p, *arc, kFaceTol) !=
        geom::TPointCurvePosition::Off)
      points.push_back(p);
  }
  return points;
}

double TMXTFaceShape::GetTopElev() const {
  const int kind = GetElevKind();
  // The plane model's callback leads back to this method, so this branch must read the element;
  // asking the model's GetTopElev would recurse without end.
  if (kind == fek::Plane) return FPropValues ? FPropValues->GetFloat("TopElev") : 0;
  if (kind >= fek::Arch) {
    geom::THVNVector2d farthest, nearest;
    if (!CurvedExtremePoints(*FElevInfo, *FOutline, farthest, nearest))
      return CurvedBaseElev(*FElevInfo);
    // A curved top rises or falls steadily with distance from its axis or centre, so one extreme
    // point is enough: the nearest for an upward shape, the farthest otherwise.
    return FElevInfo->GetElevAt(HighestNearCentre(*FElevInfo) ? nearest : farthest);
  }
  // Height on a plane is extreme at the ends of a straight edge, so vertices suffice there; arc
  // edges add their steepest points. An outline without vertices returns this start value.
  double top = kNoTop;
  for (int i = 0; i < FOutline->GetCount(); ++i) {
    const geom::THVNPolygon2d& polygon = FOutline->GetItems(i);
    for (int k = 0; k < polygon.Count(); ++k) {
      top = std::max(top, GetTopElevAt(polygon.Point(k)));
      if (polygon.Vertex(k).IsArc())
        for (const auto& p : GetArcSlopePoints(*polygon.GetEdge(k)))
          top = std::max(top, GetTopElevAt(p));
    }
  }
  return top;
}

double TMXTFaceShape::GetBottomElev() const {
  if (IsCurvedTop()) {
    geom::THVNVector2d farthest, nearest;
    const auto& curved = static_cast<const TMXTCurvedElevInfo&>(*FElevInfo);
    if (!CurvedExtremePoints(curved, *FOutline, farthest, nearest)) return CurvedBaseElev(curved);
    // The choice is the reverse of GetTopElev: an upward shape is lowest at its farthest point.
    return curved.GetBottomElevAt(HighestNearCentre(curved) ? farthest : nearest);
  }
  double bottom = kNoBottom;
  for (int i = 0; i < FOutline->GetCount(); ++i) {
    const geom::THVNPolygon2d& polygon = FOutline->GetItems(i);
    for (int k = 0; k < polygon.Count(); ++k)
      bottom = std::min(bottom, GetBottomElevAt(polygon.Point(k)));
  }
  return bottom;
}

// ---- box, validity, snapping, texts ----

TMXTBox3d TMXTFaceShape::GetBox3d(const geom::THVNMultiPolygon2d& outline) const {
  TMXTBox3d box;
  // The plan extent comes from the outline passed in, while the curved kinds below take their
  // heights from the shape's own outline. Without either outline the box keeps its default values.
  if (FOutline->GetCount() == 0 || FOutline->GetItems(0).IsEmpty() || outline.GetCount() == 0)
    return box;
  const geom::THVNBox2d plan = outline.Box();
  box.MinX = plan.X1;
  box.MinY = plan.Y1;
  box.MaxX = plan.X2;
  box.MaxY = plan.Y2;
  const int kind = GetElevKind();
  if (kind == fek::Plane) {
    const double top = static_cast<const TMXTPlaneElevInfo&>(*FElevInfo).GetTopElev();
    box.MinZ = top - GetThickness();
    box.MaxZ = top;
    return box;
  }
  if (kind >= fek::Arch) {
    box.MinZ = GetBottomElev();
    box.MaxZ = GetTopElev();
    return box;
  }
  // A sloped top: the plane's heights over the outline's vertices and the arcs' steepest
  // points, the lowest lowered by the thickness.
  const auto plane = MXTShapeFunc::GetFaceTopPlane(*this, true);
  // The limits start crossed, so minZ stays above maxZ exactly when no point gave a height.
  double minZ = std::numeric_limits<double>::max();
  double maxZ = std::numeric_limits<double>::lowest();
  auto take = [&](const geom::THVNVector2d& p) {
    double z = 0;
    if (!plane->ZAt(p.X, p.Y, z)) return;
    minZ = std::min(minZ, z);
    maxZ = std::max(maxZ, z);
  };
  for (int i = 0; i < outline.GetCount(); ++i) {
    const geom::THVNPolygon2d& polygon = outline.GetItems(i);
    for (int k = 0; k < polygon.Count(); ++k) {
      take(polygon.Point(k));
      if (polygon.Vertex(k).IsArc())
        for (const auto& p : GetArcSlopePoints(*polygon.GetEdge(k))) take(p);
    }
  }
  if (minZ > maxZ) {
    // A vertical top plane has no heights: fall back to the elevation range of the shape.
    box.MinZ = GetBottomElev();
    box.MaxZ = GetTopElev();
    return box;
  }
  // Heights from 3000 to 3400 with a thickness of 120 give a box from 2880 to 3400.
  box.MinZ = minZ - GetThickness();
  box.MaxZ = maxZ;
  return box;
}

bool TMXTFaceShape::IsValid() const {
  if (FOutline->GetCount() == 0 || !MXTShape::IsElevationValid(GetTopElev())) return false;
  const geom::THVNPolygon2d& outer = FOutline->GetItems(0);
  if (!MXTShapeFunc::IsValidPolygon(outer)) return false;
  // No vertex may touch an edge that does not end at it.
  const int n = outer.Count();
  for (int i = 0; i < n; ++i) {
    // Edge j starts at vertex j, so the closing edge n - 1 ends at vertex 0 and would always touch
    // it. With four vertices, vertex 0 is tested against edges 1 and 2, and vertex 1 against edges
    // 2 and 3.
    const int last = i == 0 ? n - 2 : n - 1;
    for (int j = i + 1; j <= last; ++j) {
      if (geom::THVNPositionFunc2d::PointPosition(outer.Point(i), *outer.GetEdge(j), kFaceTol) !=
          geom::TPointCurvePosition::Off)
        return false;
    }
  }
  for (int h = 1; h < FOutline->GetCount(); ++h) {
    const geom::THVNPolygon2d& hole = FOutline->GetItems(h);
    if (!MXTShapeFunc::IsValidPolygon(hole)) return false;
    // A hole may touch the outer polygon from inside but not cross or leave it.
    const auto position = geom::THVNPositionFunc2d::PolyPolyPosition(outer, hole, kFaceTol);
    if (position != geom::TPolyPosition::Contains &&
        position != geom::TPolyPosition::ContainsTouching)
      return false;
  }
  return true;
}

bool TMXTFaceShape::SnapPoint3d(const geom::THVNPoint3d& point, geom::THVNPoint3d& result,
                                double tolerance) const {
  // The result is the given point itself, never moved to an edge; the answer only tells whether
  // its plan position lies within the outer polygon or near enough to it. Z plays no part, and a
  // point inside a hole counts as within.
  result = point;
  if (FOutline->GetCount() == 0) return false;
  const geom::THVNPolygon2d& outer = FOutline->GetItems(0);
  const geom::THVNVector2d plan{point.X, point.Y};
  if (geom::THVNPositionFunc2d::PointPosition(plan, outer, tolerance) !=
      geom::TPointPosition::Outside)
    return true;
  if (outer.IsEmpty()) return false;
  double d = std::numeric_limits<double>::max();
  for (int i = 0; i < outer.GetEdgeCount(); ++i)
    d = std::min(d, geom::THVNPositionFunc2d::DistanceTo(plan, *outer.GetEdge(i), true));
  return geom::Hvncommon2d::CompareValue(d, tolerance, kFaceTol) <= 0;
}

std::string TMXTFaceShape::GetDescription() const {
  std::string text;
  if (FPropValues) {
    // Without an element record the name line is still written, with an empty name.
    const auto element = FPropValues->GetElementRecord();
    text = base::Format("构件名称：%s\r\n",
                        {element ? MXTCommonUtils::GetElementDisplayName(*element) : ""});
  }
  if (FOutline->GetCount() > 0) {
    const geom::THVNPolygon2d& polygon = FOutline->GetItems(0);
    for (int i = 0; i < polygon.GetEdgeCount(); ++i)
      text += base::Format("边%d:", {i + 1}) + MXTShape::DescribeCurve(*polygon.GetEdge(i));
  }
  return text;
}

// ---- copies ----

void TMXTFaceShape::Assign(const TMXTShape& source) {
  const auto* face = dynamic_cast<const TMXTFaceShape*>(&source);
  if (!face || face == this || face->FOutline->GetCount() == 0) return;
  // The outline goes first because AdoptElevInfo takes its polygon and RebuildEdgeInfos its edge
  // count from it.
  FOutline = face->FOutline->Clone();
  auto model = face->FElevInfo->NewInstance();
  // For the flat plane this copies nothing: the copy's top elevation comes from its own
  // FPropValues.
  model->Assign(*face->FElevInfo);
  AdoptElevInfo(std::move(model));
  RebuildEdgeInfos();
  // The source may not have built its slots yet; the count is then 0 and this shape's slots stay
  // empty.
  const std::size_t count = std::min(FEdgeInfos.size(), face->FEdgeInfos.size());
  for (std::size_t i = 0; i < count; ++i) {
    const TEdgeInfo* from = face->FEdgeInfos[i].get();
    if (!from) continue;
    auto copy = from->NewInstance();
    copy->Assign(*from);
    copy->SetOwner(this);
    FEdgeInfos[i] = std::move(copy);
  }
  Changed(this, nullptr);
}

std::unique_ptr<TMXTFaceShape> TMXTFaceShape::NewShape() const {
  return std::make_unique<TMXTFaceShape>();
}

std::unique_ptr<TMXTShape> TMXTFaceShape::Clone() const {
  auto copy = NewShape();
  // Set before Assign, so that the Changed call there already finds the element's values.
  copy->SetPropValues(FPropValues);
  copy->Assign(*this);
  return copy;
}

// ---- records ----

void TMXTFaceShape::LoadFromStream(base::TStream& stream) {
  // Reading starts at the version: the class name that SaveToStream writes first must already have
  // been consumed.
  const int version = MXTShape::ReadFaceStreamVersion(stream);
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->LoadFromStream(stream);
  auto model = TFaceElevInfoFactroy::ReadElevInfo(stream);
  if (!model) throw base::EReadError("face shape record names an unknown elevation model");
  // Outline and model header were read into locals, so a failure up to here leaves the shape as it
  // was. Errors further down leave it partly loaded.
  FOutline = std::move(outline);
  AdoptElevInfo(std::move(model));
  FElevInfo->LoadFromStream(stream);

  base::TBinaryReader reader(stream);
  // Each entry holds at least its slot index.
  const std::int32_t count = MXTShape::ReadCheckedCount(reader, 4, "edge attribute");
  RebuildEdgeInfos();
  if (count > 0) {
    // The element type decides the class of each entry and so how many bytes it takes; without it
    // the entries cannot even be skipped.
    if (!FPropValues)
      throw base::EReadError("face shape record holds edge attributes but no element is known");
    const std::int32_t elementType = ElementTypeID();
    const bool withSubKind = version == 1 && elementType == kRoofType;
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t slot = reader.ReadInt32();
      const std::int32_t subKind = withSubKind ? reader.ReadInt32() : 0;
      auto edgeInfo = TEdgeInfoFactroy::CreateEdgeInfo(elementType, subKind);
      if (!edgeInfo)
        throw base::EReadError(base::Format(
            "no edge attribute class for element type %d, sub-kind %d", {elementType, subKind}));
      // An entry that names no slot is read all the same: skipping its bytes is the only way
      // to keep what follows (a roof polygon) in step.
      edgeInfo->LoadFromStream(stream);
      // With 4 edges, an entry for slot 7 is read and dropped. If two entries name the same slot,
      // the later one replaces the earlier.
      if (slot < 0 || slot >= GetEdgeInfoCount() || k >= GetEdgeInfoCount()) continue;
      edgeInfo->SetOwner(this);
      FEdgeInfos[static_cast<std::size_t>(slot)] = std::move(edgeInfo);
    }
  }
  // Whatever version was read, the shape now counts as version 1, the one SaveToStream writes.
  FStreamVersion = 1;
}

void TMXTFaceShape::SaveToStream(base::TStream& stream) const {
  MXTShape::WriteClassName(stream, ClassName());
  FStreamVersion = 1;
  MXTShape::WriteFaceStreamVersion(stream, 1);
  FOutline->SaveToStream(stream);
  FElevInfo->SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  // Only filled slots are stored, each with its index: six slots with 1 and 4 filled give count 2
  // and entries marked 1 and 4.
  std::int32_t count = 0;
  for (const auto& slot : FEdgeInfos)
    if (slot) ++count;
  writer.WriteInt32(count);
  const bool roof = ElementTypeID() == kRoofType;
  for (std::size_t i = 0; i < FEdgeInfos.size(); ++i) {
    if (!FEdgeInfos[i]) continue;
    writer.WriteInt32(static_cast<std::int32_t>(i));
    // This number must precede the entry's own data, since LoadFromStream passes it to the factory
    // to choose the class before reading the rest.
    if (roof)
      writer.WriteInt32(dynamic_cast<const IRolledEdgeFactorEdgeInfo*>(FEdgeInfos[i].get()) ? 0
                                                                                            : 1);
    FEdgeInfos[i]->SaveToStream(stream);
  }
}

}  // namespace mxt
