/*
 * Gives plan-outline building elements their elevations, boxes, 3D bodies and relation tests,
 * working in millimetres while floor rows hold metres. LoadProps evaluates elevations and
 * CacheProps reads stored sizes into fields; the virtual getters for top, bottom and thickness
 * turn these into the numbers that CalcBox, Build3DBody and the registered properties use, so both
 * loaders have to run first. Simple plates extrude their outline through BuildPlate. Foot steps
 * subtract notches from a block, and eaves drawn as a line sweep a section and may cut it where
 * neighbours join. Relation tests exclude by type or floor first and then compare outlines, boxes
 * or distances.
 */
#include "model/elements/plate_elements.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/record.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_calculator.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr double kDefaultGroundElev = -0.3;  // m
constexpr int kStairType = 29;
constexpr int kFlightType = 30;
constexpr int kSpiralFlightType = 31;
constexpr int kInsulatingLayerType = 68;
// Lower bound of the overrun at each end of a straight eave, but upper bound on an arc; see
// BuildJoinedBody.
constexpr double kEaveMinExtension = 2000;

using geom::THVNPositionFunc2d;

// Missing values, a missing field and a null field give 0, so a caller cannot tell them from a
// stored 0. The value is read as an integer.
double StoredNumber(IPropValues* values, std::string_view name) {
  return values && values->HasField(name) && !values->IsNull(name)
             ? static_cast<double>(values->GetStoredInteger(name))
             : 0.0;
}

// The floor's structural elevation in mm, false without a floor row.
bool PlateFloorBottom(const TMXTElementDrawObj& edo, double& bottom) {
  // On failure bottom is left untouched, which is why callers set it to 0 beforehand.
  auto floor = edo.GetFloorRecord();
  if (!floor || !floor->HasField("StructuralElevation")) return false;
  bottom = floor->GetAsFloat("StructuralElevation") * 1000;
  return true;
}

// The outline's plan box from the floor's bottom to its top lowered by topInset; false
// without a shape, floor or outline.
bool FloorHighBox(const TMXTElementDrawObj& edo, double topInset, TMXTBox3d& result) {
  // result is written only on success. The CalcBox callers then assign nothing and the previous
  // box stays.
  if (!edo.GetShape()) return false;
  auto floor = edo.GetFloorRecord();
  if (!floor) return false;
  auto outline = edo.GetOutline2d();
  if (!outline || outline->GetCount() == 0) return false;
  double bottom = 0, top = 0;
  MXTModelDBUtils::GetFloorBottomTop(floor.get(), bottom, top);
  const auto box = outline->Box();
  result = {box.X1, box.Y1, bottom, box.X2, box.Y2, top - topInset};
  return true;
}

// Both first outline polygons exist and share area or touch.
bool FirstPolygonsMeet(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  // Only the first polygon of each outline is compared; further polygons have no say in the
  // relation.
  auto first = a.GetOutline2d();
  auto second = b.GetOutline2d();
  if (!first || !second || first->GetCount() == 0 || second->GetCount() == 0) return false;
  return THVNPositionFunc2d::PolyPolyPosition(first->GetItems(0), second->GetItems(0)) !=
         geom::TPolyPosition::Apart;
}

bool OnFirstFloor(const TMXTElementDrawObj& edo) {
  auto floor = edo.GetFloorRecord();
  return floor && TMXTHoriPlaneBaseEDO::IsFirstFloor(*floor);
}

bool IsPlateWallKind(int type) {
  return type == ett::Wall || type == ett::InsulatingWall;
}

// The polygon counter-clockwise, with per-edge values following their edges.
void OrientCounterClockwise(geom::THVNPolygon2d& polygon, std::vector<double>& perEdge) {
  if (!polygon.IsClockwise()) return;
  const int n = polygon.Count();
  // Reversed, vertex j is old vertex n-1-j, so edge j runs along old edge n-2-j.
  std::vector<double> remapped(perEdge.size(), 0.0);
  // With n = 4, new edges 0, 1, 2, 3 take the values of old edges 2, 1, 0, 3. The closing edge
  // keeps its place because both of its end vertices are the first and last of the list.
  for (int j = 0; j < n && j < static_cast<int>(perEdge.size()); ++j) {
    // For j = n - 1 the difference is -1, and % keeps the sign in C++, so n is added before the
    // second % to bring the index back into range.
    const int old = ((n - 2 - j) % n + n) % n;
    if (old < static_cast<int>(perEdge.size())) remapped[j] = perEdge[old];
  }
  perEdge = std::move(remapped);
  polygon.Reverse();
}

}  // namespace

// ---- horizontal-plane base ----

bool TMXTHoriPlaneBaseEDO::IsFirstFloor(const zeb::IZEBRecord& floor) {
  // A missing or null flag counts as not being the first floor.
  return floor.HasField("FirstFloorFlag") && !floor.IsNull("FirstFloorFlag") &&
         floor.GetAsBoolean("FirstFloorFlag");
}

bool TMXTHoriPlaneBaseEDO::GetProjectGroundElev(const TMXTElementDrawObj& edo, double& metres) {
  // The element's own row stands in when there is no floor row. metres is meaningful only when
  // this returns true.
  auto row = edo.GetFloorRecord();
  if (!row) row = edo.GetEDORecord();
  return row && MXTModelDBUtils::GetGroundElevation(row.get(), metres);
}

double TMXTHoriPlaneBaseEDO::GetGroundBaseElev(const TMXTElementDrawObj& edo) {
  auto floor = edo.GetFloorRecord();
  double metres = 0;
  // Without a floor the element is treated as lying on the ground, like one on the first floor. If
  // the project has no ground elevation either, the result is -0.3 * 1000 = -300 mm.
  if (!floor || IsFirstFloor(*floor)) {
    if (!GetProjectGroundElev(edo, metres)) metres = kDefaultGroundElev;
  } else {
    metres = floor->HasField("StructuralElevation") ? floor->GetAsFloat("StructuralElevation") : 0;
  }
  return metres * 1000;
}

void TMXTHoriPlaneBaseEDO::CalcBox() {
  if (!GetShape()) return;
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return;
  // The heights come from the virtual getters, so a derived plate gets a matching box by
  // overriding those alone. Without an outline the previous box stays.
  const auto box = outline->Box();
  AssignBox({box.X1, box.Y1, GetBottomElev(), box.X2, box.Y2, GetTopElev()});
}

void TMXTHoriPlaneBaseEDO::CalcBoxOnGround() {
  // The qualified name is needed: the apron and the foot step override CalcBox with a call to this
  // method, so a virtual call here would recurse without end.
  TMXTHoriPlaneBaseEDO::CalcBox();
  auto floor = GetFloorRecord();
  double ground = 0;
  if (!GetShape() || !floor || !IsFirstFloor(*floor) || !GetProjectGroundElev(*this, ground))
    return;
  const double structural =
      floor->HasField("StructuralElevation") ? floor->GetAsFloat("StructuralElevation") : 0;
  TMXTBox3d box = FBox;
  // FBox was just set by the base call. A structural elevation of 0 m and a ground elevation of
  // -0.3 m raise the top by 300 mm; the bottom stays where it is.
  box.MaxZ += std::fabs(structural * 1000 - ground * 1000);
  AssignBox(box);
}

void TMXTHoriPlaneBaseEDO::RegisterPlaneProps(IPropValues& values) {
  // A pointer to a virtual member still dispatches to the override, so this one registration
  // serves the derived plates as well.
  values.RegisterGetter("TopElev", FloatGetterOf(&TMXTHoriPlaneBaseEDO::GetTopElev), 1);
  values.RegisterGetter("BottomElev", FloatGetterOf(&TMXTHoriPlaneBaseEDO::GetBottomElev), 1);
  values.RegisterGetter("Thickness", FloatGetterOf(&TMXTHoriPlaneBaseEDO::GetThickness), 1);
}

void TMXTHoriPlaneBaseEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  RegisterPlaneProps(*values);
  values->EndRegister();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTHoriPlaneBaseEDO::BuildPlate(double bottom,
                                                                         double height,
                                                                         bool plain) const {
  auto outline = GetOutline2d();
  // An invalid outline gives an empty solid, not a null pointer, so callers can tell it from a
  // body whose construction failed.
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  return OwnSolid(geom::MakePrism(*outline, bottom, height, plain));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTHoriPlaneBaseEDO::Build3DBody(bool plain, double) {
  // The prism is measured down from the top. It agrees with the box as long as a class keeps top
  // less bottom equal to its thickness.
  return BuildPlate(GetTopElev() - GetThickness(), GetThickness(), plain);
}

// ---- floor area ----

void TMXTFloorAreaEDO::CalcBox() {
  // The box covers the storey, while the inherited Build3DBody still makes a 2 mm plate at
  // FBottomElev. Changing one does not move the other.
  TMXTBox3d box;
  if (FloorHighBox(*this, 0.01, box)) AssignBox(box);
}

void TMXTFloorAreaEDO::LoadProps(IPropValues* propValues) {
  TMXTVirtalHoriPlaneBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
}

bool TMXTFloorAreaEDO::ExcludesRelatedEDO(const TMXTElementDrawObj& other) const {
  if (TMXTVirtalHoriPlaneBaseEDO::ExcludesRelatedEDO(other)) return true;
  // Tested before the floor comparison, so that an insulating layer of a neighbouring storey can
  // still reach IsRelatedEDO; the base class exclusion above applies to it all the same.
  if (other.GetElementTypeID() == kInsulatingLayerType) return false;
  return other.GetFloorID() != GetFloorID();
}

bool TMXTFloorAreaEDO::IsRelatedEDO(const TMXTElementDrawObj& other) const {
  // Stairs, flights, courtyards and stair wells are decided by floor and plan contact alone.
  // Insulating layers leave the switch and go through the height and distance tests below; other
  // types are turned down at once.
  const int type = other.GetElementTypeID();
  switch (type) {
    case kStairType:
    case kFlightType:
    case kSpiralFlightType:
    case TMXTCourtyardEDO::kTypeID:
    case TMXTStairWellEDO::kTypeID:
      return other.GetFloorID() == GetFloorID() && FirstPolygonsMeet(*this, other);
    case kInsulatingLayerType:
      break;
    default:
      return false;
  }
  // Stays 0 when the floor has no structural elevation, so the layer is then compared with
  // elevation 0.
  double z = 0;
  PlateFloorBottom(*this, z);
  const auto& values = other.GetPropValues();
  auto* line = dynamic_cast<TMXTLineShape*>(other.GetShape());
  auto outline = GetOutline2d();
  if (!values || !line || !line->GetLine() || !outline || outline->GetCount() == 0) return false;
  // A layer may slope, so its higher top and lower bottom are taken to cover its full height
  // range.
  const double top = std::max(values->GetFloat("StartPtTopElev"), values->GetFloat("EndPtTopElev"));
  const double bottom =
      std::min(values->GetFloat("StartPtBottomElev"), values->GetFloat("EndPtBottomElev"));
  // A layer ending at the structural elevation does not cross it.
  if (!(top - z > kTol) || bottom - z > kTol) return false;
  // Nearness is judged from the middle of the layer's line alone, against the closest outline
  // edge.
  const geom::THVNVector2d middle = line->GetLine()->MiddlePt();
  // Starting at the largest double makes an outline that yields no edges fail the final
  // comparison.
  double nearest = std::numeric_limits<double>::max();
  for (int i = 0; i < outline->GetEdgeCount(); ++i)
    if (auto edge = outline->GetEdge(i))
      nearest = std::min(nearest, THVNPositionFunc2d::DistanceTo(middle, *edge));
  // The layer's own thickness is the reach: at 100 mm, a middle point 80 mm from an edge relates
  // and one 100 mm away does not. A thickness of 0 relates to nothing.
  return nearest < StoredNumber(values.get(), "Thickness");
}

// ---- courtyard ----

double TMXTCourtyardEDO::GetBottomElev() const {
  double bottom = 0;
  PlateFloorBottom(*this, bottom);
  return bottom;
}

void TMXTCourtyardEDO::CalcBox() {
  TMXTBox3d box;
  if (FloorHighBox(*this, 0, box)) AssignBox(box);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCourtyardEDO::Build3DBody(bool plain, double) {
  // With a floor bottom of 3000 the top is 3002, so the body runs from 3001 to 3003. The getters
  // and the registered elevations do not include this 1 mm lift.
  return BuildPlate(GetTopElev() - GetThickness() + 1, GetThickness(), plain);
}

// ---- site levelling ----

bool TMXTSiteLevelingEDO::ExcludesRelatedEDO(const TMXTElementDrawObj& other) const {
  // The base class exclusion is not consulted, so this rule depends on type alone, whatever the
  // floor.
  return other.GetElementTypeID() != GetElementTypeID();
}

bool TMXTSiteLevelingEDO::IsRelatedEDO(const TMXTElementDrawObj& other) const {
  return other.GetElementTypeID() == kTypeID;
}

// ---- apron ----

std::unique_ptr<geom::THVNPolyhedron3d> TMXTApronEDO::Build3DBody(bool plain, double) {
  double top = GetTopElev();
  // A plain body ignores the ground. At a structural elevation of 3000 it runs from 3000 to 3002,
  // and without one from 0 to 2. Otherwise the top comes from GetGroundBaseElev by way of the
  // getters.
  if (plain) {
    double structural = 0;
    top = PlateFloorBottom(*this, structural) ? structural + GetThickness() : GetThickness();
  }
  return BuildPlate(top - GetThickness(), GetThickness(), plain);
}

bool TMXTApronEDO::ExcludesRelatedEDO(const TMXTElementDrawObj& other) const {
  if (TMXTVirtalHoriPlaneBaseEDO::ExcludesRelatedEDO(other)) return true;
  const int type = other.GetElementTypeID();
  // Not being excluded is not yet a relation: another apron passes here, but IsRelatedEDO turns it
  // down.
  return !IsPlateWallKind(type) && type != kTypeID && type != TMXTFootStepEDO::kTypeID;
}

bool TMXTApronEDO::IsRelatedEDO(const TMXTElementDrawObj& other) const {
  const int type = other.GetElementTypeID();
  if (!IsPlateWallKind(type) && type != TMXTFootStepEDO::kTypeID) return false;
  // It is the other element's floor that has to be the first one; the apron's own floor is not
  // looked at here.
  return OnFirstFloor(other) && FirstPolygonsMeet(*this, other);
}

// ---- stair well ----

double TMXTStairWellEDO::GetBottomElev() const {
  // The inherited GetTopElev adds the overridden thickness of 20 to this, so a floor at 3000 gives
  // a top of 3020.
  double bottom = 0;
  PlateFloorBottom(*this, bottom);
  return bottom;
}

// ---- canopy ----

void TMXTCanopyEDO::LoadProps(IPropValues* propValues) {
  TMXTHoriPlaneBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
}

void TMXTCanopyEDO::CacheProps(IPropValues* propValues) {
  TMXTHoriPlaneBaseEDO::CacheProps(propValues);
  // The thickness comes from here and the top from LoadProps. The bottom is derived from both, so
  // it is right only after the two have run.
  FThickness = StoredNumber(propValues, "Thickness");
}

bool TMXTCanopyEDO::IsRelatedEDO(const TMXTElementDrawObj& other) const {
  return other.GetElementTypeID() == TMXTFloorAreaEDO::kTypeID &&
         other.GetFloorID() == GetFloorID() && FirstPolygonsMeet(other, *this);
}

// ---- foot step ----

TMXTFaceShape* TMXTFootStepEDO::GetFaceShape() const {
  // Null when the shape is of another kind; callers then work without step widths.
  return dynamic_cast<TMXTFaceShape*>(GetShape());
}

void TMXTFootStepEDO::LoadProps(IPropValues* propValues) {
  TMXTHoriPlaneBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
}

void TMXTFootStepEDO::CacheProps(IPropValues* propValues) {
  TMXTHoriPlaneBaseEDO::CacheProps(propValues);
  // Has to be set before the step height below, because GetThickness reads FHeight. A height of
  // 450 with 3 steps gives 150 per step; a height of 0 counts as 2 mm.
  FHeight = StoredNumber(propValues, "Height");
  FStepCount = propValues && propValues->HasField("StepCount") && !propValues->IsNull("StepCount")
                   ? propValues->GetStoredInteger("StepCount")
                   : 1;
  // No steps at all builds as one: the plain block, never a division by 0.
  FStepHeight = GetThickness() / std::max<std::int32_t>(FStepCount, 1);
}

void TMXTFootStepEDO::RebuildFaceShape() {
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return;
  // The slot count is brought in line with the shape first; the loop then fills only the empty
  // slots and leaves the widths already entered alone.
  face->SyncEdgeInfoCount();
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (!face->GetEdgeInfo(i)) face->SetEdgeInfo(i, std::make_unique<TFootStepEdgeInfo>());
}

std::vector<double> TMXTFootStepEDO::StepWidths(const geom::THVNPolygon2d& polygon,
                                                bool absolute) const {
  // One value per polygon edge, whatever the number of slots, so edges without step information
  // stay at 0. A stored width of 300 becomes -300, which points into the outline; with absolute
  // set, a stored -300 becomes -300 too.
  std::vector<double> d(static_cast<std::size_t>(polygon.Count()), 0.0);
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return d;
  for (int i = 0; i < polygon.Count() && i < face->GetEdgeInfoCount(); ++i)
    if (auto* edge = dynamic_cast<IFootStepEdgeInfo*>(face->GetEdgeInfo(i)))
      d[i] = absolute ? -std::fabs(edge->GetValue()) : -edge->GetValue();
  return d;
}

// Makes the full block first and then takes one notch out per stepped edge. valid reports only
// whether the deepest set-back fits: it does not stop the build, and it stays true when the input
// is too small to build from.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTFootStepEDO::BuildStepBody(
    const geom::THVNPolygon2d& source, int n, double h, double bottom, std::vector<double> d,
    bool& valid) {
  valid = true;
  // Written as a negated comparison so that a step height that is not a number is refused too. The
  // result is an empty solid, not null.
  if (source.Count() < 3 || n <= 0 || !(h > kTol)) return EmptySolid();
  geom::THVNPolygon2d p = source;
  // The loops below index d by edge, so it must hold exactly one width for each.
  d.resize(static_cast<std::size_t>(p.Count()), 0.0);
  // Negative widths point into the outline: to the left of a counter-clockwise edge.
  OrientCounterClockwise(p, d);
  std::vector<double> offsets(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) {
    // n steps have n - 1 set-backs. With 3 steps of -300 the deepest is -600, eased to -599, so
    // that steps which use up the outline exactly still leave a sliver to test.
    offsets[i] = (n - 1) * d[i];
    if (offsets[i] < 0) offsets[i] += 1;  // the deepest cut taken 1 mm short
  }
  geom::THVNPolygon2d inner;
  std::vector<int> edgeMap;
  if (!geom::THVNOffsetFunc2d::Offset(p, offsets, inner, edgeMap) || inner.Count() < 3) {
    valid = false;
  } else {
    // A real remainder shares area with the outline it was cut from. One that lies apart from it
    // or merely touches it means the set-back went past the far side.
    const auto position = THVNPositionFunc2d::PolyPolyPosition(p, inner);
    if (position == geom::TPolyPosition::Apart || position == geom::TPolyPosition::Touching)
      valid = false;
  }
  // The block has its full height: 3 steps of 150 give 450. The notches are subtracted from this
  // same solid one after another, so corners between two stepped edges lose both.
  auto block = OwnSolid(geom::MakePrism(p, bottom, n * h, true));
  // Wraps the oriented polygon, not the source, so that edge i here matches the reordered d[i].
  geom::THVNMultiPolygon2d outline;
  outline.Add(p);
  for (int i = 0; i < p.Count(); ++i) {
    if (std::fabs(d[i]) <= kTol || n < 2) continue;
    auto edge = outline.GetEdge(i);
    if (!edge) continue;
    // The notch across the edge: above k steps, k widths in from the edge.
    geom::THVNPolygon2d notch;
    notch.AddLinePoint({0, h});
    // x runs across the edge and y up from the bottom. With n = 3, h = 150 and d = -300 the notch
    // is (0,150), (-300,150), (-300,300), (-600,300), (-600,450), (0,450). What remains is a first
    // tread at 150 from the edge, a second at 300 starting 300 in, and the top starting 600 in.
    for (int k = 1; k <= n - 1; ++k) {
      notch.AddLinePoint({k * d[i], k * h});
      notch.AddLinePoint({k * d[i], (k + 1) * h});
    }
    notch.AddLinePoint({0, n * h});
    geom::THVNMultiPolygon2d profile;
    profile.Add(std::move(notch));
    // Both ends of the sweep use the same elevation, so the notch stays level along the edge.
    const auto cut = geom::MakeSweep(profile, *edge, {0, 0}, bottom, bottom, true, 0, 2);
    // A notch that cannot be taken out leaves no body rather than a wrong one.
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*block, cut, geom::TBoolOp::Subtract))
      return nullptr;
  }
  return block;
}

bool TMXTFootStepEDO::HasTooManySteps() const {
  // More steps than millimetres means treads under 1 mm apart. A block without a height counts as
  // 2 mm, so 3 steps are already too many.
  return FStepCount > GetThickness();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTFootStepEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  if (FStepCount > 1 && MXTShapeFunc::IsValidMultiPolygon(outline.get())) {
    // The stepped path builds from the first outline polygon alone, whereas the plain prism at the
    // end uses the whole outline.
    const geom::THVNPolygon2d& first = outline->GetItems(0);
    // Signed widths are used for the body, while CheckSteps takes them as absolute.
    const std::vector<double> widths = StepWidths(first, false);
    // Treads lower than a millimetre are no steps to cut: no body rather than a wrong one.
    const bool stepped =
        std::any_of(widths.begin(), widths.end(), [](double w) { return std::fabs(w) > kTol; });
    if (stepped && HasTooManySteps()) return nullptr;
    // The flag is not read here; a set-back that does not fit is reported by CheckSteps.
    bool valid = true;
    // Step count times step height equals the thickness, so a block started at the bottom
    // elevation ends at the top elevation.
    return BuildStepBody(first, FStepCount, FStepHeight, GetBottomElev(), widths, valid);
  }
  return TMXTHoriPlaneBaseEDO::Build3DBody(plain, 0);
}

bool TMXTFootStepEDO::CheckSteps() const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0 || HasTooManySteps()) return false;
  const geom::THVNPolygon2d& first = outline->GetItems(0);
  bool valid = true;
  // The body is built just for its valid flag and then dropped. A standard exception from the
  // geometry code counts as steps that do not fit.
  try {
    (void)BuildStepBody(first, FStepCount, FStepHeight, GetBottomElev(), StepWidths(first, true),
                        valid);
  } catch (const std::exception&) {
    return false;
  }
  return valid;
}

TMXTEDOErrorSet TMXTFootStepEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  if (CheckSteps()) return {};
  other = this;
  return OneEDOFault(kErrInvalidShape);
}

bool TMXTFootStepEDO::IsRelatedEDO(const TMXTElementDrawObj& other) const {
  // Walls get the box test below; other kinds keep the base class rule.
  if (!IsPlateWallKind(other.GetElementTypeID())) return TMXTHoriPlaneBaseEDO::IsRelatedEDO(other);
  if (!OnFirstFloor(other)) return false;
  // GetBox is not const, hence the casts. Boxes are compared in plan and height, widened by the
  // tolerance, so a wall that merely touches the foot step relates.
  const TMXTBox3d a = const_cast<TMXTFootStepEDO&>(*this).GetBox();
  const TMXTBox3d b = const_cast<TMXTElementDrawObj&>(other).GetBox();
  return a.MinX <= b.MaxX + kTol && b.MinX <= a.MaxX + kTol && a.MinY <= b.MaxY + kTol &&
         b.MinY <= a.MaxY + kTol && a.MinZ <= b.MaxZ + kTol && b.MinZ <= a.MaxZ + kTol;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTFootStepEDO::GetAuxOutlineAt(
    double& elevation) const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  const geom::THVNPolygon2d& first = outline->GetItems(0);
  if (!MXTShapeFunc::IsValidPolygon(first)) return nullptr;
  geom::THVNPolygon2d p = first;
  std::vector<double> d = StepWidths(first, false);
  // Edges and widths must be turned together, since a negative offset leads inwards only on a
  // counter-clockwise outline.
  OrientCounterClockwise(p, d);
  geom::THVNMultiPolygon2d oriented;
  oriented.Add(p);
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  // Bands start at the edge itself and therefore overlap: 3 steps of 300 give one band 300 deep
  // and one 600 deep. With a single step the result is an empty outline, not null.
  for (int k = 1; k < FStepCount; ++k) {
    for (int i = 0; i < p.Count(); ++i) {
      if (std::fabs(d[i]) <= kTol) continue;
      auto e = oriented.GetEdge(i);
      if (!e) continue;
      // e stays on the outline as the near side of the band; the copy is moved to become the tread
      // line.
      auto f = e->Clone();
      // Negative: to the left, into the counter-clockwise outline.
      if (!geom::THVNOffsetFunc2d::Offset(*f, k * d[i])) continue;
      // The shifted edge can run past the outline where neighbouring edges slant, so it is trimmed
      // to the stretch between its first two crossings.
      const auto points = geom::THVNIntersectFunc2d::Intersect(*f, p, true, kTol);
      if (points.size() >= 2) {
        auto part = THVNPositionFunc2d::SubSeg(*f, points[0], points[1]);
        if (part) f = std::move(part);
        // Trimming may leave f in either direction, so it is compared with e. For (1000,0) and
        // (800,0) the product is 800000, above 0, and f is reversed: the band must run out along e
        // and back along f, or its sides would cross.
        const geom::THVNVector2d a = e->EndPt() - e->StartPt();
        const geom::THVNVector2d b = f->EndPt() - f->StartPt();
        if (a.X * b.X + a.Y * b.Y > 0) f->Reverse();
      } else {
        // An untrimmed copy still runs the same way as e, so it is reversed without a test.
        f->Reverse();
      }
      geom::THVNPolygon2d band;
      // A vertex carries the form of the side that starts at it. The start of an arc therefore
      // needs its kind and radius; the end points begin the straight connecting sides.
      auto addStart = [&band](const geom::THVNCustomLine2d& curve) {
        if (auto* arc = dynamic_cast<const geom::THVNArc2d*>(&curve))
          band.AddArcPoint(curve.StartPt(), arc->Kind(), arc->Radius());
        else
          band.AddLinePoint(curve.StartPt());
      };
      addStart(*e);
      band.AddLinePoint(e->EndPt());
      addStart(*f);
      band.AddLinePoint(f->EndPt());
      result->Add(std::move(band));
    }
  }
  elevation = FTopElev + 1;
  return result;
}

// ---- eave ----

TMXTLineShape* TMXTEaveEDO::GetLineShape() const {
  // Null marks an eave drawn as an outline. The elevation getters and Build3DBody use this to
  // choose between plate and sweep.
  return dynamic_cast<TMXTLineShape*>(GetShape());
}

double TMXTEaveEDO::SectionHeight() const {
  const auto& values = GetPropValues();
  return values && values->HasField("SectionHeight") ? values->GetFloat("SectionHeight") : 0.0;
}

double TMXTEaveEDO::GetStartBottom() const {
  // The section stands square to a sloping line, so its vertical extent grows with the slope. A
  // section height of 200 and a factor of 1.25 put the bottom 250 below the top.
  return FStartPtTopElev - SectionHeight() * FSlopeFactor;
}

double TMXTEaveEDO::GetEndBottom() const {
  return FEndPtTopElev - SectionHeight() * FSlopeFactor;
}

double TMXTEaveEDO::GetTopElev() const {
  if (!GetLineShape()) return FTopElev;
  return std::max(FStartPtTopElev, FEndPtTopElev);
}

double TMXTEaveEDO::GetBottomElev() const {
  if (!GetLineShape()) return FTopElev - FThickness;
  return std::min(GetStartBottom(), GetEndBottom());
}

double TMXTEaveEDO::GetSectionWidth() const {
  // An eave without a section reports a width of 0. The width is measured on the section's box,
  // not read from a property.
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  if (!section || section->GetCount() == 0) return 0;
  const auto box = section->Box();
  return std::fabs(box.X2 - box.X1);
}

void TMXTEaveEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // The top and bottom getters resolve to this class's overrides, so the shared properties follow
  // the line or the outline as well.
  RegisterPlaneProps(*values);
  values->EndRegister();
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTEaveEDO::GetStartTop), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTEaveEDO::GetEndTop), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTEaveEDO::GetStartBottom), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTEaveEDO::GetEndBottom), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTEaveEDO::GetSectionWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTEaveEDO::GetAxisOffset), 1);
  values->EndRegister();
}

void TMXTEaveEDO::LoadProps(IPropValues* propValues) {
  TMXTHoriPlaneBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
  EvaluateElevProp(propValues, "StartPtTopElev", FStartPtTopElev);
  // Must stay between the two evaluations: the start top is evaluated before the move and the end
  // top after it.
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtTopElev", FEndPtTopElev);
  // Reset on every load, so that a line made level again does not keep its former factor.
  FSlopeFactor = 1;
  TMXTLineShape* shape = GetLineShape();
  const auto* line = shape ? shape->GetLine() : nullptr;
  const double rise = FStartPtTopElev - FEndPtTopElev;
  // A line of no plan length has no slope to scale by.
  if (line && std::fabs(rise) > kTol && line->Length() > kTol) {
    // True length over plan length: 4000 in plan with a rise of 3000 gives 5000 / 4000 = 1.25.
    const double length = line->Length();
    FSlopeFactor = std::sqrt(length * length + rise * rise) / length;
  }
}

void TMXTEaveEDO::CacheProps(IPropValues* propValues) {
  TMXTHoriPlaneBaseEDO::CacheProps(propValues);
  FThickness = StoredNumber(propValues, "Thickness");
  // Presence is tested, not the value, so a stored offset of 0 is kept. Only a missing or null one
  // falls back to half the section width, 150 for a width of 300.
  if (propValues && propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset"))
    FAxisOffset = propValues->GetStoredFloat("AxisOffset");
  else
    FAxisOffset = StoredNumber(propValues, "SectionWidth") / 2;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTEaveEDO::SweepAlong(const geom::THVNCustomLine2d& line,
                                                                double startTop, double endTop,
                                                                bool plain) const {
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  if (!section || section->GetCount() == 0) return EmptySolid();
  // For a section box with X from 0 to 300, a top of 200 and an offset of 150, the reference point
  // is (150, 200), so the body hangs below the given elevations.
  const auto box = section->Box();
  // The top of the section at the axis rides on the line.
  const geom::THVNVector2d ref{box.X1 + FAxisOffset, box.Y2};
  return OwnSolid(geom::MakeSweep(*section, line, ref, startTop, endTop, plain, 0, 2));
}

// Build3DBody calls this only after checking that the line shape and its line exist; neither is
// checked again here.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTEaveEDO::BuildJoinedBody(bool plain) const {
  TMXTLineShape* shape = GetLineShape();
  const auto* line = shape->GetLine();
  auto& info = shape->GetLineInfo();
  TMXTMidlineCalculator calculator(info, false, false, nullptr, nullptr, nullptr, info);
  TMXTLineResult lines;
  // ComputeLines fills lines, so it has to come first in the chain. Both ends must be joined, as
  // each cut needs a left and a right point; with one free end the section is swept over the bare
  // line.
  const bool joinedAtBothEnds = calculator.ComputeLines(lines) && lines.Connected && lines.Left &&
                                lines.Right && !lines.Connected->StartIDs.empty() &&
                                !lines.Connected->EndIDs.empty();
  if (!joinedAtBothEnds) return SweepAlong(*line, FStartPtTopElev, FEndPtTopElev, plain);
  // The section swept past both ends, then cut where the joined eaves meet this one.
  const double length = line->Length();
  double extension = kEaveMinExtension;
  if (!line->IsArc()) {
    // A straight line of 500 is extended by 2000 at each end, one of 5000 by 5000, to give the
    // cuts enough material.
    extension = std::max(kEaveMinExtension, length);
  } else if (auto* arc = dynamic_cast<const geom::THVNArc2d*>(line)) {
    // Half of the circle left open by the arc, the most each end can grow before the two meet. A
    // radius of 1000 and a length of 3000 give b of about 1641.6 and an extension of about 1477.4.
    // Below b = 10 the b - 1 limit is the smaller one.
    const double b = (2 * M_PI * arc->Radius() - length) / 2;
    extension = std::min({kEaveMinExtension, 0.9 * b, b - 1});
  }
  auto extended = line->Clone();
  extended->ExtendBoth(extension);
  // The tops are taken at the extended ends so that the slope carries on. The original end tops
  // spread over the longer line would flatten it.
  const double startTop = shape->GetTopElevAt(extended->StartPt());
  const double endTop = shape->GetTopElevAt(extended->EndPt());
  auto swept = SweepAlong(*extended, startTop, endTop, plain);
  // Returned before the cut, which would dereference a null solid.
  if (!swept || swept->IsEmpty()) return swept;
  // Each cut joins the left and right boundary lines at one end, which gives the slanted joint
  // with the neighbour.
  const geom::THVNLine2d startCut(lines.Left->StartPt(), lines.Right->StartPt());
  const geom::THVNLine2d endCut(lines.Left->EndPt(), lines.Right->EndPt());
  return OwnSolid(swept->CutByPlanLines(startCut, endCut));
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTEaveEDO::Build3DBody(bool plain, double) {
  TMXTLineShape* shape = GetLineShape();
  if (!shape) return BuildPlate(GetTopElev() - GetThickness(), GetThickness(), plain);
  const auto* line = shape->GetLine();
  if (!line) return EmptySolid();
  // With any of these state bits set, or for a plain body, the neighbours are left out and the
  // section is swept over the bare line.
  const bool editing = GetStateBit0() || GetStateBit1() || GetStateBit2();
  if (!plain && !editing) return BuildJoinedBody(plain);
  return SweepAlong(*line, FStartPtTopElev, FEndPtTopElev, plain);
}

void TMXTEaveEDO::RefreshNeighbourEaves(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) {
  if (GetStateBit2()) return;
  auto eavesIn = [this](const TMXTBox3d& box) {
    std::vector<TMXTElementDrawObj*> eaves;
    for (TMXTElementDrawObj* edo : ElementsInBox(*this, box))
      if (edo && edo->GetElementTypeID() == kTypeID) eaves.push_back(edo);
    return eaves;
  };
  // The old box finds eaves that lose the joint and the new box those that gain one. An eave in
  // both is kept once, so it is refreshed once.
  std::vector<TMXTElementDrawObj*> all = eavesIn(oldBox);
  for (TMXTElementDrawObj* edo : eavesIn(newBox))
    if (std::find(all.begin(), all.end(), edo) == all.end()) all.push_back(edo);
  for (TMXTElementDrawObj* edo : all) {
    auto* shape = dynamic_cast<TMXTLineShape*>(edo->GetShape());
    if (edo->IsDeleted() || !shape) continue;
    // The line is told of the change before its scene objects are reset, so that a rebuild starts
    // from renewed line information.
    shape->Changed(shape, &kShapeLineInfoChanged);
    edo->ResetSceneObjects();
  }
}

bool TMXTEaveEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  const bool mineLine = MXTShapeKinds::AsLineShape(GetShape()) != nullptr;
  const bool theirsLine = MXTShapeKinds::AsLineShape(other.GetShape()) != nullptr;
  const bool mineFace = dynamic_cast<TMXTFaceShape*>(GetShape()) != nullptr;
  const bool theirsFace = dynamic_cast<TMXTFaceShape*>(other.GetShape()) != nullptr;
  // Mixed pairs, and shapes that are neither line nor face, have no relation; the common rule is
  // asked only for two of a kind.
  if (!((mineLine && theirsLine) || (mineFace && theirsFace))) return false;
  return MXTEDOValidation::CommonRelation(*this, other);
}

namespace MXTPlateElements {

// Ties each class to its type number and name. A new plate class needs its own entry here and a
// type number not yet taken.
void RegisterPlateClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTFloorAreaEDO>("TMXTFloorAreaEDO"), TMXTFloorAreaEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTCourtyardEDO>("TMXTCourtyardEDO"), TMXTCourtyardEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTSiteLevelingEDO>("TMXTSiteLevelingEDO"),
                   TMXTSiteLevelingEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTApronEDO>("TMXTApronEDO"), TMXTApronEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTFootStepEDO>("TMXTFootStepEDO"), TMXTFootStepEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTEaveEDO>("TMXTEaveEDO"), TMXTEaveEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTCanopyEDO>("TMXTCanopyEDO"), TMXTCanopyEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTStairWellEDO>("TMXTStairWellEDO"), TMXTStairWellEDO::kTypeID);
}

}  // namespace MXTPlateElements

}  // namespace mxt
