/*
 * Works out how an element lies against the wall that hosts it and how a spiral's plan band is
 * built, and keeps both in step with changes of host, shape or property values. Wall-attached
 * elements share one stored side code, taken from the last byte of the saved geometry or from the
 * position against the host's centre line; the box, the move onto the host's face and the validity
 * check read it through GetSide. Spirals draw their band, angles and direction points from cached
 * width, radius, angle and turning direction, so CacheProps or SetSpiral has to run first. Both
 * Changed methods silence notifications while they write geometry, so that the write does not come
 * back as a new change.
 */
#include "model/elements/element_bases.h"

#include <cmath>
#include <numbers>

#include "base/stream.h"
#include "engine/record.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_intf.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

using geom::THVNPositionFunc2d;

}  // namespace

// ---- wall-attached elements ----

void TMXTWallAssociateBaseEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                                      std::shared_ptr<IPropValues> propValues) {
  // Unknown has to be set before loading: LoadShapeFromStream computes the side only when it still
  // finds unknown after the read.
  FSide = kSideUnknown;
  TMXTCustomModelEdo::Create(parent, std::move(shape), std::move(propValues));
  // A new element keeps the unknown side until PlacementHook, SetSide or the first GetSide gives
  // it one.
  if (!IsNewEDO()) LoadSideFromGeoData();
}

// The side byte must stay the last thing written, because LoadSideFromGeoData finds it by counting
// back from the end of the blob.
void TMXTWallAssociateBaseEDO::SaveShapeToStream(base::TStream& stream) const {
  TMXTCustomModelEdo::SaveShapeToStream(stream);
  stream.Write(&FSide, 1);
}

// A null or exhausted stream is no error: nothing is read, and a side that is still unknown is
// computed from the geometry.
void TMXTWallAssociateBaseEDO::LoadShapeFromStream(base::TStream* stream) {
  if (stream && stream->Position() < stream->Size()) stream->Read(&FSide, 1);
  if (FSide == kSideUnknown) FSide = ComputeSide();
}

void TMXTWallAssociateBaseEDO::LoadSideFromGeoData() {
  auto row = GetEDORecord();
  if (!row || !row->HasField("GeoData")) return;
  base::TMemoryStream stream;
  MXTCommonUtils::BlobToStream(row->GetValue("GeoData"), stream);
  // Skips the shape record without parsing it: in a blob of 41 bytes the side is read at position
  // 40. An empty blob leaves the stream at its end, so the side is computed instead.
  if (stream.Size() > 0) stream.SetPosition(stream.Size() - 1);
  LoadShapeFromStream(&stream);
}

// Skipping ancestors of the element's own type lets a layer laid on another layer of that type
// still find the wall further up.
TMXTLineShape* TMXTWallAssociateBaseEDO::GetHostLineShape() const {
  for (auto* edo = GetParentEDO(); edo; edo = edo->GetParentEDO()) {
    auto* line = dynamic_cast<TMXTLineShape*>(edo->GetShape());
    if (line && edo->GetElementTypeID() != GetElementTypeID()) return line;
  }
  return nullptr;
}

// A line is represented by its start point alone, so ComputeSide judges the whole line by that
// end. The point is (0, 0) when the result is false.
bool TMXTWallAssociateBaseEDO::GetRefPoint(geom::THVNVector2d& point) const {
  point = {0, 0};
  if (auto* pointShape = dynamic_cast<TMXTPointShape*>(GetShape())) {
    point = pointShape->GetInsertPoint2d();
    return true;
  }
  if (auto* line = dynamic_cast<TMXTLineShape*>(GetShape()); line && line->GetLine()) {
    point = line->GetLine()->StartPt();
    return true;
  }
  return false;
}

// Left and right follow the drawing direction of the host's centre line, so reversing the host
// swaps them. Without a host, a reference point or a centre line the side stays unknown.
std::uint8_t TMXTWallAssociateBaseEDO::ComputeSide() const {
  auto* host = GetHostLineShape();
  geom::THVNVector2d point;
  if (!host || !GetRefPoint(point)) return kSideUnknown;
  auto centre = host->GetCenterLineExact();
  if (!centre) return kSideUnknown;
  switch (geom::THVNPositionFunc2d::PointSegSide(point, *centre, kTol)) {
    case geom::TPointSide::On:
      return kSideOnCentre;
    case geom::TPointSide::Left:
      return kSideLeft;
    default:
      return kSideRight;
  }
}

// The result can still be unknown or on-centre after computing, so callers need a branch for both;
// CalcBox and Changed treat them like the right side.
std::uint8_t TMXTWallAssociateBaseEDO::GetSide() {
  if (FSide != kSideLeft && FSide != kSideRight) FSide = ComputeSide();
  return FSide;
}

const geom::THVNCustomLine2d* TMXTWallAssociateLineEDO::GetLine() const {
  auto* line = dynamic_cast<TMXTLineShape*>(GetShape());
  return line ? line->GetLine() : nullptr;
}

bool TMXTWallAssociateLineEDO::IsSameDirectionAsHost() const {
  auto* host = GetHostLineShape();
  const auto* own = GetLine();
  return host && own && host->GetLine() &&
         THVNPositionFunc2d::IsSameDirection(*own, *host->GetLine(), kParallelTol);
}

// Cheap tests come first: the outlines are compared only once both lines exist and are parallel.
// Only the first polygon of each outline counts.
bool TMXTWallAssociateLineEDO::CanAttachTo(TMXTElementDrawObj* edo) const {
  if (!edo || dynamic_cast<TMXTWallAssociateLineEDO*>(edo)) return false;
  auto* other = dynamic_cast<TMXTLineShape*>(edo->GetShape());
  auto* own = dynamic_cast<TMXTLineShape*>(GetShape());
  if (!other || !own || !other->GetLine() || !own->GetLine()) return false;
  if (!THVNPositionFunc2d::IsParallel(*own->GetLine(), *other->GetLine(), kParallelTol))
    return false;
  const auto* a = own->GetOutline();
  const auto* b = other->GetOutline();
  if (!a || !b || a->GetCount() == 0 || b->GetCount() == 0) return false;
  return THVNPositionFunc2d::PolyPolyPosition(a->GetItems(0), b->GetItems(0), kTol) !=
         geom::TPolyPosition::Apart;
}

void TMXTWallAssociateLineEDO::CalcBox() {
  TMXTElementDrawObj* parent = GetParentEDO();
  if (!parent) {
    TMXTWallAssociateBaseEDO::CalcBox();
    return;
  }
  if (dynamic_cast<TMXTPointShape*>(parent->GetShape())) {
    AssignBox(parent->GetBox());  // a column's finish takes the column's box
    return;
  }
  auto* own = dynamic_cast<TMXTLineShape*>(GetShape());
  // The host here is the direct parent, not the ancestor GetHostLineShape would find, so a layer
  // on a layer is boxed together with the layer beneath it.
  auto* host = dynamic_cast<TMXTLineShape*>(parent->GetShape());
  if (!own || !host || !own->GetLine() || !host->GetLine()) {
    TMXTWallAssociateBaseEDO::CalcBox();
    return;
  }
  // A strip over the host's thickness and the layer on its side.
  const double ownWidth = own->GetWidth();
  const double width = ownWidth + host->GetWidth();
  auto line = own->GetLine()->Clone();
  // The side code refers to the host's direction, so the copy is turned to match it before the
  // band is laid out; the element's own line is untouched.
  if (!THVNPositionFunc2d::IsSameDirection(*line, *host->GetLine(), kParallelTol)) line->Reverse();
  // With a layer of 20 on a host of 200 the width is 220. On the left, centre is 90 and the band's
  // last argument 20, the layer's width; on the right, centre is -90 and the argument 200, the
  // host's width.
  const double centre = GetSide() == kSideLeft ? width / 2 - ownWidth : ownWidth - width / 2;
  const auto strip = geom::THVNPolygon2d::BandPolygon(*line, width, width / 2 - centre);
  if (strip.IsEmpty()) {
    TMXTWallAssociateBaseEDO::CalcBox();
    return;
  }
  const auto plan = strip.Box();
  AssignBox({plan.X1, plan.Y1, std::min(own->GetEndPtBottomElev(), own->GetStartPtBottomElev()),
             plan.X2, plan.Y2, std::max(own->GetEndPtTopElev(), own->GetStartPtTopElev())});
}

void TMXTWallAssociateLineEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  TMXTWallAssociateBaseEDO::Changed(sender, info);
  // A change kind is a byte the element sends itself (its host's change reaches it so).
  if (!GetNotifyEnabled() || !info || sender != this ||
      *static_cast<const std::uint8_t*>(info) != eck::ParentChanged)
    return;
  TMXTElementDrawObj* parent = GetParentEDO();
  auto* host = GetHostLineShape();
  auto* own = dynamic_cast<TMXTLineShape*>(GetShape());
  // A layer whose direct parent has its own type is left alone here, even though a host line may
  // exist further up.
  if (!parent || parent->GetElementTypeID() == GetElementTypeID() || !host || !own ||
      !own->GetLine())
    return;
  // The side is taken from the line's present position before the line is moved, since it decides
  // which face the line goes to.
  SetSide(ComputeSide());
  auto face = GetSide() == kSideLeft ? host->GetLeftEdgeLine() : host->GetRightEdgeLine();
  if (!face) return;
  const bool sameWay = IsSameDirectionAsHost();
  const auto& line = *own->GetLine();
  // The end points are handed over in the face's direction and the result is turned back, so the
  // line keeps its own direction. For a face from 0 to 5000 and a line from 4000 to 1000, the
  // stretch 1000 to 4000 is cut and then reversed to 4000 to 1000.
  auto moved = sameWay ? THVNPositionFunc2d::SubSeg(*face, line.StartPt(), line.EndPt())
                       : THVNPositionFunc2d::SubSeg(*face, line.EndPt(), line.StartPt());
  if (!moved) return;
  if (!sameWay) moved->Reverse();
  // Restoring to true is right because the method has already returned if notifications were off.
  // The guard also covers the early end of the scope by an exception.
  struct TQuiet {
    TMXTUpdateAbleObject& Object;
    ~TQuiet() { Object.SetNotifyEnabled(true); }
  } quiet{*this};
  SetNotifyEnabled(false);
  own->SetLine(std::move(moved));
  // Notifications are off, so the box is marked by hand; the geometry is saved last, when both
  // side and line are final.
  SetBoxDirty(true);
  SaveGeoData();
}

TMXTEDOErrorSet TMXTWallAssociateLineEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  constexpr int kOutsideHost = 1, kColumn = 25, kDado = 37, kSkirting = 38;
  TMXTElementDrawObj* parent = GetParentEDO();
  const auto* own = GetLine();
  if (!parent || !own) return {};
  auto hostOutline = parent->GetOutline2d();
  if (auto* host = GetHostLineShape(); host && host->GetLine()) {
    // Set before the checks, so in this branch other names the parent even when the result is
    // empty; the returned set alone tells whether there is a fault.
    other = parent;
    if (!THVNPositionFunc2d::IsParallel(*own, *host->GetLine(), kParallelTol))
      return {kOutsideHost};
    const std::uint8_t side = GetSide();
    auto face = side == kSideLeft    ? host->GetLeftEdgeLine()
                : side == kSideRight ? host->GetRightEdgeLine()
                                     : host->GetCenterLine();
    if (!face) return {kOutsideHost};
    auto line = own->Clone();
    if (!THVNPositionFunc2d::IsSameDirection(*line, *face, kParallelTol)) line->Reverse();
    // The line's stretch projected onto the face must lie on the face.
    auto projected = face->Clone();
    projected->SetExactVertex(THVNPositionFunc2d::ClosestPointTo(line->StartPt(), *face, true),
                              THVNPositionFunc2d::ClosestPointTo(line->EndPt(), *face, true));
    // A projection no longer than kTol is a fault too, as no usable stretch of the face is
    // covered.
    if (!(projected->Length() > kTol) || !THVNPositionFunc2d::IsSubSeg(*projected, *face, 0.5))
      return {kOutsideHost};
    if (hostOutline && hostOutline->GetCount() > 0) {
      // Projecting drops the distance from the face, so a parallel line within the wall's body
      // would pass the test above; this one catches it.
      const auto pos = THVNPositionFunc2d::LinePolyPosition(*line, hostOutline->GetItems(0), kTol);
      if (pos == geom::TLinePosition::Inside || pos == geom::TLinePosition::InsideTouching)
        return {kOutsideHost};
    }
    return {};
  }
  const int type = GetElementTypeID();
  // Without a host line only these two types on a column are checked; other combinations count as
  // valid.
  if ((type != kDado && type != kSkirting) || parent->GetElementTypeID() != kColumn) return {};
  if (hostOutline && hostOutline->GetCount() > 0) {
    const auto& polygon = hostOutline->GetItems(0);
    for (int i = 0; i < polygon.GetEdgeCount(); ++i)
      if (THVNPositionFunc2d::IsSubSeg(*own, *polygon.GetEdge(i), kTol)) return {};
  }
  other = parent;
  return {kOutsideHost};
}

// ---- spirals ----

void TMXTSpiralBaseEdo::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  // Values are reloaded only when the shape or the values sent the change, but the outline is
  // rebuilt for any sender. The base class is called last, so it works with the new outline.
  if (CanNotify()) {
    if (dynamic_cast<TMXTShape*>(sender) || dynamic_cast<IPropValues*>(sender)) {
      LoadProps(GetPropValues().get());
      CacheProps(GetPropValues().get());
    }
    if (auto* face = dynamic_cast<TMXTFaceShape*>(GetShape())) {
      struct TQuiet {
        TMXTUpdateAbleObject& Object;
        bool Was;
        ~TQuiet() { Object.SetNotifyEnabled(Was); }
      } quiet{*face, face->GetNotifyEnabled()};
      face->SetNotifyEnabled(false);
      // The face gets its own copy, while the element keeps the original in FOutline.
      face->SetOutline(BuildSpiralOutline().Clone());
    }
  }
  TMXTCustomModelEdo::Changed(sender, info);
}

void TMXTSpiralBaseEdo::CalcBox() {
  auto* shape = GetShape();
  const auto* outline = shape ? shape->GetOutline() : nullptr;
  if (!outline || outline->GetCount() == 0) {
    TMXTCustomModelEdo::CalcBox();
    return;
  }
  double first = 0, second = 0;
  GetSpiralElevations(first, second);
  const auto plan = outline->Box();
  AssignBox({plan.X1, plan.Y1, std::min(first, second), plan.X2, plan.Y2, std::max(first, second)});
}

void TMXTSpiralBaseEdo::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  FWidth = propValues->GetInteger("Width");
  FInternalRadius = propValues->GetInteger("InternalRadius");
  FSpiralAngle = propValues->GetFloat("SpiralAngle");
  FClockWise = propValues->GetInteger("ClockWise") != 0;
}

// The band starts on the positive x axis and sweeps by the signed angle. The returned reference is
// valid only until the next call, which replaces FOutline.
const geom::THVNMultiPolygon2d& TMXTSpiralBaseEdo::BuildSpiralOutline() {
  using geom::THVNArcType;
  using geom::THVNVector2d;
  constexpr double kPi = std::numbers::pi;
  double a = FSpiralAngle * kPi / 180.0;
  if (FClockWise) a = -a;
  const double r1 = FInternalRadius;
  const double r2 = FInternalRadius + FWidth;
  const THVNVector2d u0(1, 0);
  const THVNVector2d ua(std::cos(a), std::sin(a));
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  // A sweep of a full turn or more becomes a closed ring: two half arcs outside and two inside
  // running the opposite way. For radius 500 and width 1000 the outer points are (1500, 0) and
  // (-1500, 0).
  if (geom::Hvncommon2d::CompareValue(std::abs(a), 2 * kPi, kTol) != -1) {
    geom::THVNPolygon2d outer;
    outer.AddArcPoint(u0 * r2, THVNArcType::CCWMajor, r2);
    outer.AddArcPoint(u0 * -r2, THVNArcType::CCWMajor, r2);
    geom::THVNPolygon2d inner;
    inner.AddArcPoint(u0 * -r1, THVNArcType::CWMajor, r1);
    inner.AddArcPoint(u0 * r1, THVNArcType::CWMajor, r1);
    outline->Add(outer);
    outline->Add(inner);
  } else {
    // Two end points and a radius fit two arcs, so from 180 degrees on the major one must be
    // chosen. A 90 degree band with radii 500 and 1500 runs (1500, 0), (0, 1500), (0, 500), (500,
    // 0).
    const bool major = geom::Hvncommon2d::CompareValue(std::abs(a), kPi, kTol) != -1;
    THVNArcType k1 = major ? THVNArcType::CCWMajor : THVNArcType::CCW;
    THVNArcType k2 = major ? THVNArcType::CWMajor : THVNArcType::CW;
    if (FClockWise) std::swap(k1, k2);
    geom::THVNPolygon2d band;
    band.AddArcPoint(u0 * r2, k1, r2);
    band.AddLinePoint(ua * r2);
    band.AddArcPoint(ua * r1, k2, r1);
    band.AddLinePoint(u0 * r1);
    band.SetStandardOrientation();
    outline->Add(band);
  }
  FOutline = std::move(outline);
  return *FOutline;
}

// Inner and outer arcs are concentric, so the first valid arc is enough. An outline without one
// gives (0, 0).
geom::THVNVector2d TMXTSpiralBaseEdo::GetCentre() const {
  auto* shape = GetShape();
  const auto* outline = shape ? shape->GetOutline() : nullptr;
  if (!outline || outline->GetCount() == 0) return {0, 0};
  const auto& polygon = outline->GetItems(0);
  if (polygon.Count() < 2) return {0, 0};
  for (int i = 0; i < polygon.GetEdgeCount(); ++i) {
    auto edge = polygon.GetEdge(i);
    auto* arc = dynamic_cast<geom::THVNArc2d*>(edge.get());
    if (arc && arc->IsValidateArc()) return arc->CenterPt();
  }
  return {0, 0};
}

// Mirroring turns the start by half a turn and flips the sweep, so a mirrored clockwise spiral
// sweeps positively: 90 degrees at shape angle 0 runs from 180 to 270. The end may lie outside 0
// to 360 degrees.
void TMXTSpiralBaseEdo::GetAngles(double& startAngle, double& endAngle) const {
  startAngle = 0;
  bool mirrored = false;
  if (auto* point = dynamic_cast<TMXTPointShape*>(GetShape())) {
    startAngle = point->GetAngle();
    mirrored = point->IsMirrored();
    if (mirrored) startAngle += std::numbers::pi;
  }
  double sweep = FSpiralAngle * std::numbers::pi / 180.0;
  if (mirrored != FClockWise) sweep = -sweep;
  endAngle = startAngle + sweep;
}

std::vector<geom::THVNPoint3d> TMXTSpiralBaseEdo::GetDirectionPoints() const {
  constexpr double kDeg = std::numbers::pi / 180.0;
  constexpr double kHeadAngle = 0.52359876;
  double top = 0, bottom = 0, start = 0, end = 0;
  GetSpiralElevations(top, bottom);
  GetAngles(start, end);
  const geom::THVNVector2d centre = GetCentre();
  const double radius = FInternalRadius + FWidth / 2.0;
  const double sweepDeg = std::abs(end - start) / kDeg;
  const int n = static_cast<int>(std::ceil((sweepDeg - 20) / 5));
  std::vector<geom::THVNPoint3d> points;
  // Sweeps of 25 degrees or less give no points. This also ensures the two points the arrow needs
  // and keeps the division below away from zero.
  if (sweepDeg < 20 || n <= 1) return points;
  const double rise = (top - bottom) / sweepDeg;
  const double sign = end > start ? 1.0 : -1.0;
  for (int i = 0; i < n; ++i) {
    // Points keep 10 degrees off both ends. For 90 degrees n is 14: 10, 15 and so on to 70, then
    // 80, so the last step is longer than 5 and at most 10 degrees.
    const double t = i == 0 ? 10.0 : i == n - 1 ? sweepDeg - 10.0 : 5.0 * i + 10.0;
    const double angle = start + t * kDeg * sign;
    const geom::THVNVector2d p =
        centre + geom::THVNVector2d(std::cos(angle), std::sin(angle)) * radius;
    points.push_back({p.X, p.Y, bottom + rise * t});
  }
  // Copies: the arrow heads are appended below, which may move the points.
  const geom::THVNPoint3d last = points[n - 1];
  const geom::THVNPoint3d before = points[n - 2];
  geom::THVNVector2d back(before.X - last.X, before.Y - last.Y);
  const double planLength = back.Length();
  if (planLength > 0) back = back * (1.0 / planLength);
  const double head = FWidth / 2.0 * 0.7;
  // Stepping back along the 3D segment by cos(angle) * head gives the heads' elevation.
  const double dz = before.Z - last.Z;
  const double length3d = std::sqrt(planLength * planLength + dz * dz);
  const double z = length3d > 0 ? last.Z + dz * (std::cos(kHeadAngle) * head / length3d) : last.Z;
  // The two head points are always the last two of the result, after the n path points; a caller
  // drawing the path must split them off.
  for (double turn : {kHeadAngle, -kHeadAngle}) {
    const geom::THVNVector2d p = geom::THVNVector2d(last.X, last.Y) + back.Rotate(turn) * head;
    points.push_back({p.X, p.Y, z});
  }
  return points;
}

}  // namespace mxt
