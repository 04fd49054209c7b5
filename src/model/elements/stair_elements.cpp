/*
 * Turns the stored sizes and plan outlines of stairs, straight flights and spiral flights into
 * boxes, solids and step lines. CacheProps reads the plain sizes and LoadProps evaluates the
 * bottom elevation; boxes and solids are worked out from those fields, so both must have run
 * first. A straight flight is laid out from its start edge, a spiral one from its angles and radii
 * about a centre. In both, one step-count test gates the solid, the step lines and the validity
 * check alike. A stair with an insert point leaves its work to the composite base, while one
 * without is a thin plate at its floor's bottom.
 */
#include "model/elements/stair_elements.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/elevation_checks.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

// A null value set, a missing field and a null field all read as 0, so callers need no checks of
// their own. For a step height, 0 then means a flight without steps.
double StairStoredFloat(IPropValues* values, std::string_view name) {
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetStoredFloat(name)
                                                                   : 0.0;
}

std::int32_t StairStoredInteger(IPropValues* values, std::string_view name) {
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetStoredInteger(name)
                                                                   : 0;
}

// Also false when either edge cannot be had, so a short outline fails the test instead of being
// read past its end.
bool EdgesParallel(const geom::THVNPolygon2d& polygon, int a, int b) {
  auto first = polygon.GetEdge(a);
  auto second = polygon.GetEdge(b);
  return first && second && geom::THVNPositionFunc2d::IsParallel(*first, *second, kParallelTol);
}

// The floor's bottom and height in mm; false without a floor row.
bool FloorRange(const TMXTElementDrawObj& edo, double& bottom, double& height) {
  // The record holds metres: an elevation of 3.5 comes out as 3500. A missing Height field still
  // succeeds with a height of 0, and on a false return both outputs keep what the caller put in
  // them.
  auto floor = edo.GetFloorRecord();
  if (!floor || !floor->HasField("StructuralElevation")) return false;
  bottom = floor->GetAsFloat("StructuralElevation") * 1000;
  height = floor->HasField("Height") ? floor->GetAsFloat("Height") * 1000 : 0;
  return true;
}

geom::THVNVector2d StairUnit(double angle) {
  return {std::cos(angle), std::sin(angle)};
}

}  // namespace

// ---- straight flight ----

TMXTFaceShape* TMXTFlightEDO::FaceShape() const {
  return dynamic_cast<TMXTFaceShape*>(GetShape());
}

// Only the first polygon of the outline counts for a flight; the copy handed out can be changed
// without touching the shape. On false the argument is left as it was.
bool TMXTFlightEDO::FirstPolygon(geom::THVNPolygon2d& polygon) const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return false;
  polygon = outline->GetItems(0);
  return true;
}

// Without an outline the box keeps its earlier value. The height comes from the properties, not
// from the built solid, so the box can be had even where Build3DBody yields nothing.
void TMXTFlightEDO::CalcBox() {
  geom::THVNPolygon2d polygon;
  if (!FirstPolygon(polygon) || polygon.Count() == 0) return;
  const auto box = polygon.Box();
  AssignBox({box.X1, box.Y1, FBottomElev, box.X2, box.Y2, FBottomElev + FHeight});
}

void TMXTFlightEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTFlightEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTFlightEDO::GetBottomElev), 1);
  values->EndRegister();
}

// BottomElev goes through the elevation evaluation and not through the plain reads of CacheProps.
// CalcBox and Build3DBody both start from the resulting FBottomElev.
void TMXTFlightEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

void TMXTFlightEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  FHeight = StairStoredFloat(propValues, "Height");
  FStepHeight = StairStoredFloat(propValues, "StepHeight");
  FThickness = StairStoredInteger(propValues, "Thickness");
}

// The edge infos can be completed only after the base has taken over the shape, hence the order of
// the two calls.
void TMXTFlightEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                           std::shared_ptr<IPropValues> propValues) {
  TMXTCustomModelEdo::Create(parent, std::move(shape), std::move(propValues));
  RebuildFaceShape();
}

// Brings the edge infos in step with the outline and fills only the empty slots, so a start mark
// already stored on an edge survives. FindStartEdge and GuessStartEdge rely on the infos made
// here; a shape that is not a face is left alone.
void TMXTFlightEDO::RebuildFaceShape() {
  TMXTFaceShape* face = FaceShape();
  if (!face) return;
  face->SyncEdgeInfoCount();
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (!face->GetEdgeInfo(i)) face->SetEdgeInfo(i, std::make_unique<TRecStairsStartEdgeInfo>());
}

// One parallel pair of opposite sides is enough, so a trapezoid passes as well as a rectangle.
// GuessStartEdge tests the pairs in the same order.
bool TMXTFlightEDO::IsValidFlightOutline(const geom::THVNPolygon2d& polygon) {
  return polygon.Count() == 4 && (EdgesParallel(polygon, 0, 2) || EdgesParallel(polygon, 1, 3));
}

// Keeps a tiny step height from asking for a huge number of steps. From a height of 1 up, the test
// comes down to a step of at least 1: 3000 / 150 = 20 passes, while 3000 / 0.5 = 6000 exceeds 3000
// and fails. Below a height of 1 at most one step is allowed.
bool TMXTFlightEDO::HasSaneStepCount(double height, double stepHeight) {
  if (!(stepHeight > 0) || !std::isfinite(height)) return true;  // no steps at all
  return height / stepHeight <= std::max(height, 1.0);
}

// The first marked edge wins if several are marked. The search stops at the shorter of the edge
// and info counts, so it stays in range when the two differ; -1 means no mark was found.
int TMXTFlightEDO::FindStartEdge() const {
  TMXTFaceShape* face = FaceShape();
  geom::THVNPolygon2d polygon;
  if (!face || !FirstPolygon(polygon)) return -1;
  const int count = std::min(polygon.GetEdgeCount(), face->GetEdgeInfoCount());
  for (int i = 0; i < count; ++i)
    if (auto* edge = dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(i));
        edge && edge->GetIsStart() != 0)
      return i;
  return -1;
}

// Picks edge 0 when edges 0 and 2 are parallel, else edge 1 when 1 and 3 are, so a rectangle
// starts at edge 0. Though const, it marks the chosen edge in the shape, and the next
// FindStartEdge then returns the same edge without guessing.
int TMXTFlightEDO::GuessStartEdge() const {
  geom::THVNPolygon2d polygon;
  if (!FirstPolygon(polygon) || polygon.Count() != 4) return -1;
  const int edge = EdgesParallel(polygon, 0, 2) ? 0 : EdgesParallel(polygon, 1, 3) ? 1 : -1;
  TMXTFaceShape* face = FaceShape();
  if (edge >= 0 && face && edge < face->GetEdgeInfoCount())
    if (auto* info = dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(edge)))
      info->SetIsStart(1);  // in memory: the shape is written back only when it is saved
  return edge;
}

int TMXTFlightEDO::StartEdge() const {
  const int found = FindStartEdge();
  return found >= 0 ? found : GuessStartEdge();
}

// The host thickness plays no part. The start edge is passed on as an index into this very
// polygon, so the points must not be reordered or reversed between StartEdge and MakeFlight.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTFlightEDO::Build3DBody(bool plain, double) {
  const int start = StartEdge();
  geom::THVNPolygon2d polygon;
  if (start < 0 || !FirstPolygon(polygon) || !IsValidFlightOutline(polygon) ||
      !HasSaneStepCount(FHeight, FStepHeight))
    return EmptySolid();
  // The flight solid takes either orientation, so the outline keeps its edge numbering.
  return OwnSolid(geom::MakeFlight(polygon, plain, FStepHeight, FBottomElev + FHeight, FBottomElev,
                                   FThickness, start));
}

// Applies the outline and step tests of Build3DBody, so a flight refused there is reported here.
// The fault names the flight itself as the other element; on success that argument is not touched.
TMXTEDOErrorSet TMXTFlightEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  geom::THVNPolygon2d polygon;
  if (FirstPolygon(polygon) && IsValidFlightOutline(polygon) &&
      HasSaneStepCount(FHeight, FStepHeight))
    return {};
  other = this;
  return OneEDOFault(kErrInvalidShape);
}

// Gives one copy of the outline per step line, each with the start edge pushed further in, and
// reports a height 1 above the flight's top. On a null result the elevation is not set.
std::unique_ptr<geom::THVNMultiPolygon2d> TMXTFlightEDO::GetAuxOutlineAt(double& elevation) const {
  const int start = StartEdge();
  geom::THVNPolygon2d polygon;
  if (start < 0 || !FirstPolygon(polygon) || !IsValidFlightOutline(polygon)) return nullptr;
  if (!(FStepHeight > 0) || !HasSaneStepCount(FHeight, FStepHeight)) return nullptr;
  // There is one tread fewer than there are risers: 3000 / 150 - 1 = 19. A flight with a single
  // riser gives 0 and has no step lines.
  const auto n = base::Round(FHeight / FStepHeight - 1);
  if (n <= 0) return nullptr;
  // A side next to the start edge, whose length is the run: edge 1 for start 0, otherwise the edge
  // before the start.
  auto run = polygon.GetEdge(start == 0 ? 1 : start - 1);
  if (!run) return nullptr;
  // The tread depth is rounded to a whole number: a run of 5000 over 19 treads gives 263, and the
  // last line then lies 18 x 263 = 4734 in from the start edge.
  const double step = static_cast<double>(base::Round(run->Length() / static_cast<double>(n)));
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  std::vector<double> distances(static_cast<std::size_t>(polygon.Count()), 0.0);
  // The first pass has a distance of 0, so the first polygon is the outline itself. Only the start
  // edge's entry changes; the other edges stay at 0.
  for (std::int64_t e = 0; e < n; ++e) {
    // Our offsets move an edge outward for a positive distance whatever the orientation:
    // the step lines run into the flight.
    distances[static_cast<std::size_t>(start)] = -static_cast<double>(e) * step;
    geom::THVNPolygon2d moved;
    std::vector<int> edgeMap;
    // A step line that cannot be placed leaves no step lines at all, not a flight that
    // seems to have fewer steps.
    if (!geom::THVNOffsetFunc2d::Offset(polygon, distances, moved, edgeMap)) return nullptr;
    result->Add(moved);
  }
  elevation = FBottomElev + FHeight + 1;
  return result;
}

// ---- spiral flight ----

void TMXTSpiralFlightEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTSpiralFlightEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTSpiralFlightEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTSpiralFlightEDO::LoadProps(IPropValues* propValues) {
  TMXTSpiralBaseEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

// Unlike the straight flight, the step height and height are read as integers here.
void TMXTSpiralFlightEDO::CacheProps(IPropValues* propValues) {
  TMXTSpiralBaseEdo::CacheProps(propValues);
  FStepHeight = StairStoredInteger(propValues, "StepHeight");
  FThickness = StairStoredInteger(propValues, "Thickness");
  FHeight = StairStoredInteger(propValues, "Height");
}

void TMXTSpiralFlightEDO::GetSpiralElevations(double& top, double& bottom) const {
  top = GetTopElev();
  bottom = FBottomElev;
}

// Asks for at least one tread after rounding: 3000 at 150 gives 19 and passes, 150 at 150 gives 0
// and fails. The finiteness and minimum step tests come first because the division and the
// rounding below depend on them.
bool TMXTSpiralFlightEDO::IsValidSpiral(double stepHeight, double height) {
  if (!std::isfinite(stepHeight) || !std::isfinite(height) || std::fabs(stepHeight) < 1)
    return false;
  return base::Round((height - stepHeight) / stepHeight) > 0 &&
         TMXTFlightEDO::HasSaneStepCount(height, stepHeight);
}

// Tests the pair as it would be after the edit: the new value stands in for its own field and the
// current one is kept for the other. With a height of 3000, a step of 150 passes and a step of
// 3000 is refused. An edit of another field is refused too while the current pair is invalid, and
// the message is then left alone.
bool TMXTSpiralFlightEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                         std::string& message) const {
  if (!TMXTSpiralBaseEdo::CheckPropValue(field, value, message)) return false;
  double s = FStepHeight, h = FHeight;
  const char* text = nullptr;
  // An empty value or text that is no number counts as 0, which IsValidSpiral refuses for either
  // field.
  auto number = [&value] {
    if (value.IsNullOrEmpty()) return 0.0;
    if (value.IsNumeric()) return value.AsDouble();
    return base::StrToFloatDef(value.AsString(), 0);
  };
  if (base::SameText(field.Name(), "StepHeight")) {
    s = number();
    text = kMsgSpiralStepHeight;
  } else if (base::SameText(field.Name(), "Height")) {
    h = number();
    text = kMsgSpiralHeight;
  }
  if (IsValidSpiral(s, h)) return true;
  if (text) message = text;
  return false;
}

// Checks the stored pair, which need not have come through CheckPropValue, and reports a bad one
// against this element.
bool TMXTSpiralFlightEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  if (IsValidSpiral(FStepHeight, FHeight)) return true;
  MXTEDOCommon::AddEDOError(errors, kMsgSpiralParams, this);
  return false;
}

namespace {

// Groups the faces of a display flight for the 3D view and records the groups' ranges.
void GroupSpiralFaces(geom::THVNPolyhedron3d& solid, const geom::THVNVector2d& centre) {
  enum { kBottom, kInner, kOuter, kTread, kRiser };
  std::vector<int> groups[5];
  for (int i = 0; i < solid.FaceCount(); ++i) {
    const geom::THVNPoint3d n = solid.FaceNormal(i);
    // Faces that are not upright are sorted by the sign of the normal's Z: upward ones are treads,
    // downward ones belong to the underside.
    if (std::fabs(n.Z) > kTol) {
      groups[n.Z > 0 ? kTread : kBottom].push_back(i);
      continue;
    }
    // For an upright face, the middle of its first edge gives the direction from the centre to
    // compare with the normal. The modulo keeps the second index in range for a loop of one point.
    const auto& loop = solid.Face(i).Loops.at(0);
    const geom::THVNPoint3d a = solid.Vertex(loop.at(0));
    const geom::THVNPoint3d b = solid.Vertex(loop.at(1 % loop.size()));
    geom::THVNVector2d r{(a.X + b.X) / 2 - centre.X, (a.Y + b.Y) / 2 - centre.Y};
    geom::THVNVector2d p{n.X, n.Y};
    const double lr = std::hypot(r.X, r.Y), lp = std::hypot(p.X, p.Y);
    if (lr > 0) r = {r.X / lr, r.Y / lr};
    if (lp > 0) p = {p.X / lp, p.Y / lp};
    // For unit vectors this is the sine of the angle between radius and normal: near 0 on the
    // curved sides, near 1 on a riser. The limit of 0.25, about 14 degrees, leaves room for side
    // facets whose sampled point is not at their middle.
    const double cross = std::fabs(r.X * p.Y - r.Y * p.X);
    const double dot = r.X * p.X + r.Y * p.Y;
    if (cross >= 0.25 - kTol)
      groups[kRiser].push_back(i);
    else
      groups[dot > kTol ? kOuter : kInner].push_back(i);
  }
  // The highest and the lowest riser are taken out of the group and get entries of their own. The
  // tolerance keeps the first one found when two are level.
  int top = -1, bottom = -1;
  auto& risers = groups[kRiser];
  for (int i : risers) {
    const auto box = solid.FaceBox(i);
    if (top < 0 || box.MaxZ > solid.FaceBox(top).MaxZ + kTol) top = i;
    if (bottom < 0 || box.MinZ < solid.FaceBox(bottom).MinZ - kTol) bottom = i;
  }
  std::erase_if(risers, [&](int i) { return i == top || i == bottom; });
  geom::THVNSpiralFlightData data;
  std::vector<int> order;
  // Ranges are inclusive positions in the new face order: 2 bottom faces followed by 3 inner ones
  // give 0 to 1 and 2 to 4. An empty group leaves its range at the default.
  auto put = [&](const std::vector<int>& group, std::int32_t& first, std::int32_t& last) {
    if (group.empty()) return;
    first = static_cast<std::int32_t>(order.size());
    order.insert(order.end(), group.begin(), group.end());
    last = static_cast<std::int32_t>(order.size()) - 1;
  };
  put(groups[kBottom], data.BottomFirst, data.BottomLast);
  put(groups[kInner], data.InnerFirst, data.InnerLast);
  put(groups[kOuter], data.OuterFirst, data.OuterLast);
  put(groups[kTread], data.TreadFirst, data.TreadLast);
  put(risers, data.RiserFirst, data.RiserLast);
  // When a single riser is both lowest and highest, it is entered once, as the top one; a second
  // entry would repeat the face in the order.
  if (bottom >= 0 && bottom != top) {
    data.BottomRiser = static_cast<std::int32_t>(order.size());
    order.push_back(bottom);
  }
  if (top >= 0) {
    data.TopRiser = static_cast<std::int32_t>(order.size());
    order.push_back(top);
  }
  data.UndersideFirst = data.BottomFirst;
  data.UndersideLast = data.BottomLast;
  // The ranges hold only for the new order, so they are attached only if the reordering succeeded.
  if (solid.ReorderFaces(order)) solid.SetSpiralFlightData(data);
}

}  // namespace

// Without the flag the flight is built straight from the radii. With it, the solid is cut to the
// drawn outline and its faces are grouped. Bad parameters or an unusable outline give an empty
// solid, a failed cut gives null.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSpiralFlightEDO::Build3DBody(bool plain, double) {
  if (!IsValidSpiral(FStepHeight, FHeight)) return EmptySolid();
  double start = 0, end = 0;
  GetAngles(start, end);
  const double bottom = FBottomElev, top = FBottomElev + FHeight;
  const double inner = GetInternalRadius();
  const geom::THVNVector2d centre = GetCentre();
  if (!plain)
    return OwnSolid(geom::MakeSpiralFlight(start, end, bottom, top, inner, inner + GetWidth(),
                                           FThickness, FStepHeight, centre));
  // Wider than the band, then cut to the outline, so that its sides are the outline's.
  auto solid = geom::MakeSpiralFlight(start, end, bottom, top, std::max(inner / 2, inner - 200),
                                      inner + GetWidth() + 200, FThickness, FStepHeight, centre);
  auto outline = GetOutline2d();
  if (solid.IsEmpty() || !MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  const auto cut = geom::MakePrism(*outline, bottom, FHeight);
  if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(solid, cut, 0)) return nullptr;
  // Grouping has to follow the cut, since the cut changes the faces that the recorded ranges refer
  // to.
  GroupSpiralFaces(solid, centre);
  return OwnSolid(std::move(solid));
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTSpiralFlightEDO::GetAuxOutlineAt(
    double& elevation) const {
  if (!IsValidSpiral(FStepHeight, FHeight)) return nullptr;
  // The cast makes this a floating-point division: 3000 / 170 - 1 = 16.65 rounds to 17 treads.
  const auto n = base::Round(static_cast<double>(FHeight) / FStepHeight - 1);
  if (n <= 0) return nullptr;
  double start = 0, end = 0;
  GetAngles(start, end);
  const geom::THVNVector2d c = GetCentre();
  const double r1 = GetInternalRadius(), r2 = GetInternalRadius() + GetWidth();
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  // Splits the sweep evenly: half a turn over 18 treads gives 10 degrees each. Neighbouring bands
  // compute their common edge from the same index, so they meet exactly.
  auto at = [&](std::int64_t i) { return start + (end - start) * static_cast<double>(i) / n; };
  for (std::int64_t i = 0; i < n; ++i) {
    const geom::THVNVector2d u0 = StairUnit(at(i)), u1 = StairUnit(at(i + 1));
    geom::THVNPolygon2d band;
    // Each band runs out along its first radius, round the outer arc, back in along its second
    // radius and home along the inner arc. The arc kind given with a point belongs to the edge
    // that leaves it, so the inner arc runs the other way.
    band.AddLinePoint(c + u0 * r1);
    band.AddArcPoint(c + u0 * r2, geom::THVNArcType::CCW, r2);
    band.AddLinePoint(c + u1 * r2);
    band.AddArcPoint(c + u1 * r1, geom::THVNArcType::CW, r1);
    result->Add(band);
  }
  elevation = GetTopElev() + 1;
  return result;
}

// ---- stair ----

bool TMXTStairEDO::HasInsertPoint() const {
  auto geo = GetGeoRecord();
  return geo && geo->HasField("InsertPt") && !geo->IsNull("InsertPt");
}

// Without an insert point the stair stands on its floor's bottom, or at 0 when there is no floor
// row.
double TMXTStairEDO::GetBaseElev() {
  if (HasInsertPoint()) return TMXTCompositeElementEDO::GetBottomElev();
  double bottom = 0, height = 0;
  return FloorRange(*this, bottom, height) ? bottom : 0;
}

double TMXTStairEDO::GetBoxTop() {
  if (HasInsertPoint()) return TMXTCompositeElementEDO::GetTopElev();
  return GetBaseElev() + kAreaThickness;
}

// An area stair's box spans the whole floor height, although its solid is a plate of
// kAreaThickness. Without an outline or a floor row the box is left as it was.
void TMXTStairEDO::CalcBox() {
  if (dynamic_cast<TMXTPointShape*>(GetShape())) {
    TMXTCompositeElementEDO::CalcBox();
    return;
  }
  auto* face = dynamic_cast<TMXTFaceShape*>(GetShape());
  double bottom = 0, height = 0;
  if (!face || face->Outline().GetCount() == 0 || !FloorRange(*this, bottom, height)) return;
  const auto box = face->Outline().GetItems(0).Box();
  AssignBox({box.X1, box.Y1, bottom, box.X2, box.Y2, bottom + height});
}

void TMXTStairEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  // Wraps a non-const member function as a property getter; an object of another class yields 0.
  auto getter = [](double (TMXTStairEDO::*method)()) -> TPropFloatGetter {
    return [method](TMXTUpdateAbleObject* object) {
      auto* stair = dynamic_cast<TMXTStairEDO*>(object);
      return stair ? (stair->*method)() : 0.0;
    };
  };
  values->BeginRegister();
  values->RegisterGetter("TopElev", getter(&TMXTStairEDO::GetBoxTop), 1);
  values->RegisterGetter("BottomElev", getter(&TMXTStairEDO::GetBaseElev), 1);
  // Only an area stair is a plate of its own thickness.
  values->RegisterGetter("Thickness", TPropFloatGetter([](TMXTUpdateAbleObject* object) {
                           auto* stair = dynamic_cast<TMXTStairEDO*>(object);
                           return stair && !stair->HasInsertPoint() ? kAreaThickness : 0.0;
                         }),
                         1);
  values->EndRegister();
}

// The kind of shape decides here, as in CalcBox, while the elevations and the Thickness property
// go by the insert point in the record.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTStairEDO::Build3DBody(bool plain,
                                                                  double hostThickness) {
  if (dynamic_cast<TMXTPointShape*>(GetShape()))
    return TMXTCompositeElementEDO::Build3DBody(plain, hostThickness);
  if (!dynamic_cast<TMXTFaceShape*>(GetShape())) return EmptySolid();
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  return OwnSolid(geom::MakePrism(*outline, GetBaseElev(), kAreaThickness, plain));
}

// A stair with an insert point reports no relation of its own; only an area stair is compared with
// the other element.
bool TMXTStairEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  if (HasInsertPoint()) return false;
  return MXTEDOValidation::CommonRelation(*this, other);
}

namespace MXTStairElements {

void RegisterStairClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTStairEDO>("TMXTStairEDO"), TMXTStairEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTFlightEDO>("TMXTFlightEDO"), TMXTFlightEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTSpiralFlightEDO>("TMXTSpiralFlightEDO"),
                   TMXTSpiralFlightEDO::kTypeID);
}

std::optional<TStippleMask> GetFillStipple(int fillStyle, bool& hasPattern) {
  static constexpr std::uint8_t kBlocks[6][8] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // 2 horizontal lines
      {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // 3 vertical lines
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // 4 diagonal one way
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // 5 diagonal the other way
      {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF},  // 6 grid
      {0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41, 0x80},  // 7 cross-hatch
  };
  // Style 1 alone reports no pattern. A style outside 1 to 7 reports a pattern and still returns
  // no mask, so callers must look at both results.
  hasPattern = fillStyle != 1;
  if (fillStyle < 2 || fillStyle > 7) return std::nullopt;
  TStippleMask mask{};
  // Repeats the 8-row block over 32 rows of 4 bytes: row 9, column 2 is byte 38 and takes the
  // block's row 1.
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 4; ++column)
      mask[static_cast<std::size_t>(row * 4 + column)] = kBlocks[fillStyle - 2][row % 8];
  return mask;
}

}  // namespace MXTStairElements

}  // namespace mxt
