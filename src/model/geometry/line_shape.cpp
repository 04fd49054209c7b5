// The line shape and its line info. Record layout: see line_shape.h.
//
// Line shape record (version 2)      offset      size
//   class-name length n              0           1     u8 (13)
//   class name                       1           n     "TMXTLineShape"
//   version tag                      1+n         4     u32 0xABCD0002
//   curve kind k                     5+n         1     u8, 0 straight, else arc
//   axis                             6+n         c     line: 4 x f64 (c = 32);
//                                                      arc: 4 x f64, f64 radius, u8 kind (41)
//   arch flag                        6+n+c       4     i32; 1: 12 more i32 follow
//   arch words 1..12 (flag 1 only)   10+n+c      48    i32 each
//   haunch count h                   ...         4     i32
//   h haunches                       ...         17 h  u8, i32, i32, f64
// Version 1 ends after the arch; version 0 (no tag) after the axis.

#include "model/geometry/line_shape.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <span>

#include "base/format.h"
#include "base/stream.h"
#include "engine/record.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/core/element_types.h"
#include "model/core/model_exception.h"
#include "model/core/outline_memo.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/line_calculator.h"
#include "model/geometry/shape_common.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNPositionFunc2d;

// Bytes of one stored haunch: u8, two i32 and an f64 make 1 + 4 + 4 + 8 = 17. LoadFromStream
// divides the bytes left by it to refuse a haunch count the stream cannot hold, so it must follow
// any change to the haunch record.
constexpr std::size_t kHaunchBytes = 17;

}  // namespace

// ---- line info ----

std::int32_t TMXTLineShapeInfo::GetEDOID() const {
  // The record comes through the property values; without values or without a record the id is -1.
  const auto row = GetEDORecord();
  return row ? row->ID() : -1;
}

const geom::THVNCustomLine2d* TMXTLineShapeInfo::GetLine() const {
  return FLineShape ? FLineShape->GetLine() : nullptr;
}

double TMXTLineShapeInfo::GetWidth() const {
  return FLineShape ? FLineShape->GetWidth() : 0;
}

double TMXTLineShapeInfo::GetAxisOffset() const {
  return FLineShape ? FLineShape->GetAxisOffset() : 0;
}

// Without property values the element does not count as an eave, so ComputeMidlines makes no lines
// for it.
bool TMXTLineShapeInfo::IsEave() const {
  return FPropValues && FPropValues->GetInteger("ElementTypeID") == ett::Eave;
}

std::shared_ptr<zeb::IZEBRecord> TMXTLineShapeInfo::GetEDORecord() const {
  return FPropValues ? FPropValues->GetEDORecord() : nullptr;
}

TMXTLineShapeInfo::~TMXTLineShapeInfo() = default;

// Only marks the midlines stale. The old curves are not freed here; they are replaced when a
// midline getter next runs ComputeMidlines.
void TMXTLineShapeInfo::Reset() {
  FDirty = true;
  FConnectedKnown = false;
  FConnectedIDs.clear();
}

// Curves are cloned, so the two infos never share one. The stale flag and the neighbour ids come
// along as they are, while the line shape and the property values this info answers for stay its
// own.
void TMXTLineShapeInfo::Assign(const TMXTLineShapeInfo& other) {
  FDirty = other.FDirty;
  FMidlineResult = other.FMidlineResult ? other.FMidlineResult->Clone() : nullptr;
  FMidlineA = other.FMidlineA ? other.FMidlineA->Clone() : nullptr;
  FMidlineB = other.FMidlineB ? other.FMidlineB->Clone() : nullptr;
  FConnectedKnown = other.FConnectedKnown;
  FConnectedTypes = other.FConnectedTypes;
  FConnectedIDs = other.FConnectedIDs;
}

std::vector<IMXTLineEdoInfo*> TMXTLineShapeInfo::GetConnectedInfos(
    const TMXTElementTypeSet& types) const {
  // The cache holds the answer for one type set only; asking for another set searches again and
  // replaces it. Reset and ComputeMidlines also drop it.
  if (!FConnectedKnown || !(FConnectedTypes == types)) {
    FConnectedIDs = MXTLineCalculatorImpl::FindLineNeighbours(*this, types);
    FConnectedTypes = types;
    FConnectedKnown = true;
  }
  std::vector<IMXTLineEdoInfo*> infos;
  // Ids are kept rather than pointers, and are resolved anew at each call, so a neighbour that has
  // gone since the search is left out instead of dangling.
  for (std::int32_t id : FConnectedIDs)
    if (IMXTLineEdoInfo* info = MXTLineCalculatorImpl::LineInfoOfID(*this, id))
      infos.push_back(info);
  return infos;
}

std::vector<IMXTLineEdoInfo*> TMXTLineShapeInfo::GetConnectedAtStart() {
  return MXTLineCalculatorImpl::GetConnectedChain(*this, {ett::Eave}, true);
}

std::vector<IMXTLineEdoInfo*> TMXTLineShapeInfo::GetConnectedAtEnd() {
  return MXTLineCalculatorImpl::GetConnectedChain(*this, {ett::Eave}, false);
}

void TMXTLineShapeInfo::ComputeMidlines() {
  // The midline getters all come through here, so the three lines are worked out together, once
  // per Reset.
  if (!FDirty) return;
  // Cleared before the work: the calculator gets this object as its provider, and a nested call
  // then returns at once instead of recursing. It also means that a failed calculation is not
  // tried again until Reset.
  FDirty = false;
  // Neighbours found earlier may be out of date, so the calculator has to search afresh.
  FConnectedKnown = false;
  FConnectedIDs.clear();
  if (!FPropValues || !FLineShape || !IsEave()) return;
  FMidlineResult.reset();
  FMidlineA.reset();
  FMidlineB.reset();
  // This info is both the provider of neighbours and the element being worked out. The three null
  // comparisons select the calculator's defaults, which go by the elevations of the line shapes.
  TMXTMidlineCalculator calculator(*this, false, false, nullptr, nullptr, nullptr, *this);
  TMXTLineResult lines;
  // On failure all three lines stay null, so callers of the getters must expect null even for an
  // eave.
  if (calculator.ComputeLines(lines)) {
    FMidlineResult = std::move(lines.Center);
    FMidlineA = std::move(lines.Left);
    FMidlineB = std::move(lines.Right);
  }
  // The neighbour ids gathered during the calculation are dropped too, so the next
  // GetConnectedInfos searches for itself.
  FConnectedKnown = false;
  FConnectedIDs.clear();
}

// The curve stays owned by this info; the pointer is good only until the midlines are next
// recomputed or assigned.
const geom::THVNCustomLine2d* TMXTLineShapeInfo::GetMidlineResult() {
  ComputeMidlines();
  return FMidlineResult.get();
}

const geom::THVNCustomLine2d* TMXTLineShapeInfo::GetMidlineA() {
  ComputeMidlines();
  return FMidlineA.get();
}

const geom::THVNCustomLine2d* TMXTLineShapeInfo::GetMidlineB() {
  ComputeMidlines();
  return FMidlineB.get();
}

// ---- line shape ----

TMXTLineShape::TMXTLineShape(const geom::THVNMultiPolygon2d* section)
    : FSection(section),
      FAxis(std::make_unique<geom::THVNLine2d>()),
      FLineInfo(std::make_unique<TMXTLineShapeInfo>(this)) {}

TMXTLineShape::~TMXTLineShape() {
  // Another shape made at this address is no heir to this one's outline.
  if (TMXTOutlineMemo* memo = TMXTOutlineMemo::Current()) memo->ForgetShape(this);
}

void TMXTLineShape::Changed(TMXTUpdateAbleObject* sender, const void* data) {
  // The signal is known by the address of kShapeLineInfoChanged, not by its content. It concerns
  // only the line info, so the outline is left alone and the base class is not told.
  if (data == &kShapeLineInfoChanged) {
    FLineInfo->Reset();
    return;
  }
  // With notifications off or an update under way the outline is not rebuilt here; GetOutline
  // still brings it up to date when asked. Otherwise the outline is refreshed before the base
  // class handles the change.
  if (GetNotifyEnabled() && GetUpdateCount() == 0) {
    FLineInfo->Reset();
    UpdateOutline();
  }
  TMXTShape::Changed(sender, data);
}

void TMXTLineShape::SetPropValues(std::shared_ptr<IPropValues> propValues) {
  // The line info takes its copy of the pointer first, because the next line moves the parameter
  // away.
  FLineInfo->SetPropValues(propValues);
  TMXTShape::SetPropValues(std::move(propValues));
}

double TMXTLineShape::Prop(std::string_view name) const {
  return FPropValues ? FPropValues->GetFloat(name) : 0;
}

// ---- axis ----

void TMXTLineShape::TakeArcOfAxis() {
  // Keeps FArcKind and FRadius in step with a newly set axis. A straight axis leaves FRadius
  // untouched, so SetArcKind can later bend the axis with the last known radius.
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(FAxis.get())) {
    FArcKind = static_cast<std::uint8_t>(arc->Kind());
    FRadius = arc->Radius();
  } else {
    FArcKind = 0;
  }
}

void TMXTLineShape::SetLine(std::unique_ptr<geom::THVNCustomLine2d> curve) {
  if (!curve) throw EMXTShapeError("a line shape needs an axis");
  // The caller handed back the very axis this shape owns. Releasing it keeps the parameter from
  // deleting the curve that FAxis still holds.
  if (curve.get() == FAxis.get()) {
    (void)curve.release();  // already ours
    return;
  }
  FAxis = std::move(curve);
  TakeArcOfAxis();
  // Done explicitly because Changed skips the reset while notifications are off or an update is
  // under way.
  FLineInfo->Reset();
  Changed(this, nullptr);
}

void TMXTLineShape::SetArcKind(std::uint8_t kind) {
  if (kind > 4) throw EMXTShapeError(base::Format("arc kind %d is not 0..4", {kind}));
  // Setting the same kind again normally does nothing. The exception is an arc that no longer
  // validates, for instance after a new radius: it goes on with kind 0 and becomes a straight
  // line.
  if (kind == FArcKind) {
    if (kind == 0) return;
    const auto* arc = dynamic_cast<const geom::THVNArc2d*>(FAxis.get());
    if (!arc || arc->IsValidateArc(kMXTTolerance)) return;
    kind = 0;
  }
  const geom::THVNVector2d start = FAxis->StartPt(), end = FAxis->EndPt();
  if (kind == 0) {
    if (FAxis->IsArc()) FAxis = std::make_unique<geom::THVNLine2d>(start, end);
  } else {
    // A straight axis is first turned into an arc between the same ends with the remembered
    // radius; an existing arc just changes its kind.
    if (!FAxis->IsArc())
      FAxis = std::make_unique<geom::THVNArc2d>(start, FRadius,
                                                static_cast<geom::THVNArcType>(kind), end);
    auto& arc = static_cast<geom::THVNArc2d&>(*FAxis);
    arc.SetKind(static_cast<geom::THVNArcType>(kind));
    // If no valid arc fits these ends, radius and kind, the axis falls back to the straight line
    // between the ends and the stored kind becomes 0. The caller gets no error, so the kind has to
    // be read back to know.
    if (!arc.IsValidateArc(kMXTTolerance)) {
      FAxis = std::make_unique<geom::THVNLine2d>(start, end);
      kind = 0;
    }
  }
  FArcKind = kind;
  Changed(this, nullptr);
}

void TMXTLineShape::SetRadius(double radius) {
  if (radius == FRadius) return;
  FRadius = radius;
  // On a straight axis the radius is only stored, ready for a later SetArcKind.
  if (FArcKind != 0) {
    if (auto* arc = dynamic_cast<geom::THVNArc2d*>(FAxis.get())) arc->SetRadius(radius);
  }
  Changed(this, nullptr);
}

// ---- edge lines ----

std::unique_ptr<geom::THVNCustomLine2d> TMXTLineShape::OffsetAxis(double distance) const {
  // The offset works on a copy, so the axis itself never moves. Negative distances go to the left
  // edge, positive ones to the right. Null comes back when the offset cannot be made, and callers
  // must check for it.
  auto copy = FAxis->Clone();
  if (!geom::THVNOffsetFunc2d::Offset(*copy, distance)) return nullptr;
  return copy;
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTLineShape::GetLeftEdgeLine() const {
  return OffsetAxis(-GetAxisOffset());
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTLineShape::GetRightEdgeLine() const {
  // With width 240 and axis offset 100 the left edge lies at -100, the right edge at 240 - 100 =
  // 140 and the centre line at 120 - 100 = 20.
  return OffsetAxis(GetWidth() - GetAxisOffset());
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTLineShape::GetCenterLine() const {
  return OffsetAxis(GetWidth() / 2 - GetAxisOffset());
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTLineShape::GetCenterLineExact() const {
  const double width = GetWidth(), axisOffset = GetAxisOffset();
  // When the axis already runs along the middle, or there is no real width, a plain copy is
  // returned and no offset can fail. Width 200 with offset 100 gives the copy; with offset 40 the
  // axis is shifted by 60, and that may still give null.
  if (width > geom::kEpsilon && !Hvncommon2d::SameValue(width / 2, axisOffset, kMXTTolerance))
    return OffsetAxis(width / 2 - axisOffset);
  return FAxis->Clone();
}

// ---- arch and haunches ----

void TMXTLineShape::SetArchInfo(const std::array<std::int32_t, 13>& words) {
  // Word 0 is the arch flag: zero removes the arch, any other value stores all 13 words.
  if (words[0] == 0) {
    FArch.reset();
    return;
  }
  if (!FArch) FArch = std::make_unique<TMXTLineArchInfo>();
  FArch->Words = words;
}

void TMXTLineShape::AddHaunchInfo(std::unique_ptr<TBeamHaunchedInfo> haunch) {
  if (!haunch) return;
  // The list is made with the first haunch, so a null list and an empty one both mean no haunches.
  // Changed is not called here, so adding a haunch does not notify anyone.
  if (!FHaunches) FHaunches = std::make_unique<THaunchList>();
  FHaunches->push_back(std::move(haunch));
}

// ---- elevations ----

double TMXTLineShape::InterpolateElev(const geom::THVNVector2d& point, double startValue,
                                      double endValue) const {
  // Ends within a millimetre of each other count as level.
  if (Hvncommon2d::SameValue(startValue, endValue, 1.0)) return startValue;
  const double length = FAxis->Length();
  // Guards the division below: an axis shorter than a millimetre has no usable slope.
  if (length < 1.0) return startValue;
  const geom::THVNVector2d closest = THVNPositionFunc2d::ClosestPointTo(point, *FAxis, false);
  const double along = THVNPositionFunc2d::LengthAtPoint(*FAxis, closest);
  // For an axis 4000 long rising from 3000 to 3400, a point whose nearest axis point is 1000 from
  // the start gets 3000 + 1000 / 4000 * 400 = 3100.
  return startValue + along / length * (endValue - startValue);
}

double TMXTLineShape::GetTopElevAt(const geom::THVNVector2d& point) const {
  return InterpolateElev(point, GetStartPtTopElev(), GetEndPtTopElev());
}

double TMXTLineShape::GetBottomElevAt(const geom::THVNVector2d& point) const {
  return InterpolateElev(point, GetStartPtBottomElev(), GetEndPtBottomElev());
}

double TMXTLineShape::GetTopElev() const {
  // Each end goes through the interpolation, so ends of 3000 and 3000.6 count as level and give
  // 3000, the start value.
  return std::max(GetTopElevAt(FAxis->StartPt()), GetTopElevAt(FAxis->EndPt()));
}

double TMXTLineShape::GetBottomElev() const {
  return std::min(GetBottomElevAt(FAxis->StartPt()), GetBottomElevAt(FAxis->EndPt()));
}

// ---- outline and boxes ----

namespace {
// What a band along an axis depends on: the axis's ends and, for an arc, its radius, kind and
// the circle it runs on; then the band's width and offset. Nil for no axis.
std::span<const double> BandInputs(const geom::THVNCustomLine2d* axis, double width, double offset,
                                   std::array<double, TMXTOutlineMemo::kShapeValues>& values) {
  // The result is a view into the caller's array, which must outlive it. A straight axis fills 7
  // values and an arc 7 + 12 = 19, so kShapeValues must not be smaller than that. Anything new
  // that shapes the band must be added here, or the memo would keep an old outline.
  if (!axis) return {};
  std::size_t n = 0;
  for (double v : {axis->IsArc() ? 1.0 : 0.0, axis->StartPt().X, axis->StartPt().Y, axis->EndPt().X,
                   axis->EndPt().Y, width, offset})
    values[n++] = v;
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(axis)) {
    const geom::detail::TSeg seg = arc->Seg();
    for (double v : {arc->Radius(), static_cast<double>(arc->Kind()), seg.A.X, seg.A.Y, seg.B.X,
                     seg.B.Y, seg.Arc ? 1.0 : 0.0, seg.C.X, seg.C.Y, seg.R, seg.A0, seg.Sweep})
      values[n++] = v;
  }
  return {values.data(), n};
}
}  // namespace

const geom::THVNMultiPolygon2d* TMXTLineShape::RefreshOutline() const {
  // A frozen outline is returned as it is, whatever has changed since; if none exists yet, it is
  // still built once.
  if (FOutlineFrozen && FOutline) return FOutline.get();
  TMXTOutlineMemo* memo = TMXTOutlineMemo::Current();
  const double width = GetWidth();
  const double offset = GetAxisOffset();
  std::array<double, TMXTOutlineMemo::kShapeValues> values;
  const std::span<const double> inputs =
      memo ? BandInputs(FAxis.get(), width, offset, values) : std::span<const double>();
  // The memo confirms that the present outline was made from these same inputs, so the band need
  // not be rebuilt.
  if (!inputs.empty() && memo->ShapeOutlineHolds(this, FOutline.get(), nullptr, inputs))
    return FOutline.get();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  geom::THVNPolygon2d band = geom::THVNPolygon2d::BandPolygon(*FAxis, width, offset);
  // An empty band gives an outline without polygons, not a null one.
  if (!band.IsEmpty()) outline->Add(std::make_unique<geom::THVNPolygon2d>(std::move(band)));
  FOutline = std::move(outline);
  if (memo) {
    // Without inputs there is nothing to compare next time, so any earlier entry for this shape
    // has to go.
    if (inputs.empty())
      memo->ForgetShape(this);
    else
      memo->ShapeOutlineMade(this, FOutline.get(), nullptr, inputs);
  }
  return FOutline.get();
}

void TMXTLineShape::UpdateOutline() {
  RefreshOutline();
}

const geom::THVNMultiPolygon2d* TMXTLineShape::GetOutline() {
  return RefreshOutline();
}

TMXTBox3d TMXTLineShape::GetBox3d(const geom::THVNMultiPolygon2d& outline) const {
  const geom::THVNBox2d plan = outline.Box();
  if (plan.IsEmpty()) return {};
  // Takes the end elevations directly, without the levelling of InterpolateElev: ends at 3000 and
  // 3000.6 give a top of 3000.6 here. If the top lies below the bottom, the two are swapped so
  // that MinZ never exceeds MaxZ.
  double top = std::max(GetStartPtTopElev(), GetEndPtTopElev());
  double bottom = std::min(GetStartPtBottomElev(), GetEndPtBottomElev());
  if (top < bottom) std::swap(top, bottom);
  return {plan.X1, plan.Y1, bottom, plan.X2, plan.Y2, top};
}

namespace {
// Guards the builder, which all line shapes share.
std::mutex gArchBuilderLock;
TMXTArchSectionBuilder gArchBuilder;
}  // namespace

void TMXTLineShape::SetArchSectionBuilder(TMXTArchSectionBuilder builder) {
  std::lock_guard lock(gArchBuilderLock);
  gArchBuilder = std::move(builder);
}

TMXTBox3d TMXTLineShape::GetBox3dWithArch(const geom::THVNMultiPolygon2d& outline) const {
  TMXTBox3d box = GetBox3d(outline);
  if (!FAxis || box.IsUnset() || !HasArchInfo()) return box;
  TMXTArchSectionBuilder builder;
  {
    // The builder is copied under the lock and called outside it, so a long build does not block
    // other shapes, and a builder may itself install another one without deadlock.
    std::lock_guard lock(gArchBuilderLock);
    builder = gArchBuilder;
  }
  if (!builder) throw EMXTException("arched line shape: no arch section builder is installed", -1);
  auto section = builder(*FAxis, *FArch, Prop("SectionHeight"), GetAxisOffset(), GetWidth());
  if (!section || section->GetCount() == 0) return box;
  // The section's heights are measured from the top elevation at the axis start. The section is
  // turned about its origin by the slope of the top: a rise of 400 over 4000 gives atan(0.1),
  // about 0.0997 radians. Only the heights of the box are replaced; its plan extent stays that of
  // the outline.
  const double base = GetTopElevAt(FAxis->StartPt());
  const double length = FAxis->Length();
  if (length > geom::kTolerance)
    geom::THVNRotateFunc2d::Rotate(*section, {0, 0},
                                   std::atan((GetTopElevAt(FAxis->EndPt()) - base) / length));
  const geom::THVNBox2d side = section->Box();
  box.MinZ = base + side.Y1;
  box.MaxZ = base + side.Y2;
  return box;
}

TMXTBox3d TMXTLineShape::GetBox3dWithHaunches(const geom::THVNMultiPolygon2d& outline,
                                              bool upward) const {
  TMXTBox3d box = GetBox3d(outline);
  if (!FHaunches || box.IsUnset()) return box;
  // The elevation is taken at each haunch's own position, so a sloping element is handled
  // correctly, and the box can only grow. Downward, a bottom of 2500 at the haunch and a height of
  // 300 bring MinZ to 2200 or lower.
  for (const auto& haunch : *FHaunches) {
    const geom::THVNVector2d at = THVNPositionFunc2d::PointAtLength(*FAxis, haunch->GetPosition());
    const double height = haunch->GetSecondSize();
    if (upward) {
      box.MaxZ = std::max(box.MaxZ, GetTopElevAt(at) + height);
    } else {
      box.MinZ = std::min(box.MinZ, GetBottomElevAt(at) - height);
    }
  }
  return box;
}

TMXTBox3d TMXTLineShape::GetEndSection(bool atStart) const {
  const geom::THVNVector2d p = atStart ? FAxis->StartPt() : FAxis->EndPt();
  const geom::THVNVector2d d = atStart ? FAxis->StartDirection() : FAxis->EndDirection();
  // The right side of the axis direction is the positive offset side.
  const geom::THVNVector2d right = d.RotateHalfPi(true);
  // The two corners are the ends of the section across the element. For an axis along +X starting
  // at the origin, width 240 and offset 100, they are (0, -140) and (0, 100), so the box has no
  // thickness in X.
  const geom::THVNVector2d rightCorner = p + right * (GetWidth() - GetAxisOffset());
  const geom::THVNVector2d leftCorner = p - right * GetAxisOffset();
  return {std::min(rightCorner.X, leftCorner.X),
          std::min(rightCorner.Y, leftCorner.Y),
          atStart ? GetStartPtBottomElev() : GetEndPtBottomElev(),
          std::max(rightCorner.X, leftCorner.X),
          std::max(rightCorner.Y, leftCorner.Y),
          atStart ? GetStartPtTopElev() : GetEndPtTopElev()};
}

bool TMXTLineShape::SnapPoint3d(const geom::THVNPoint3d& point, geom::THVNPoint3d& result,
                                double tolerance) const {
  // Set first, so that a failed snap hands back the point unchanged.
  result = point;
  const auto center = GetCenterLineExact();
  if (!center) return false;
  const geom::THVNVector2d plan = point.Point3dTo2D();
  const geom::THVNVector2d closest = THVNPositionFunc2d::ClosestPointTo(plan, *center, false);
  // The plan distance to the centre line must be less than half the width plus the tolerance: with
  // width 200 and tolerance 10, less than 110. The height plays no part and is passed through.
  if (!(GetWidth() / 2 + tolerance > closest.DistanceTo(plan))) return false;
  result = {closest.X, closest.Y, point.Z};
  return true;
}

bool TMXTLineShape::IsValid() const {
  // Without property values there are no elevations to judge, so the shape passes.
  if (!FPropValues) return true;
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(FAxis.get());
      arc && !arc->IsValidateArc(kMXTTolerance))
    return false;
  for (double elev :
       {GetStartPtTopElev(), GetStartPtBottomElev(), GetEndPtTopElev(), GetEndPtBottomElev()})
    if (!MXTShape::IsElevationValid(elev)) return false;
  if (FAxis->StartPt().IsEqualTo(FAxis->EndPt(), kMXTTolerance)) return false;
  // Catches arcs too tight for their width, where an edge would fall past the centre and cannot be
  // made.
  return GetRightEdgeLine() != nullptr && GetLeftEdgeLine() != nullptr;
}

std::string TMXTLineShape::GetDescription() const {
  std::string text;
  if (FPropValues) {
    const auto element = FPropValues->GetElementRecord();
    text = base::Format("构件名称：%s\r\n",
                        {element ? MXTCommonUtils::GetElementDisplayName(*element) : ""});
  }
  return text + MXTShape::DescribeCurve(*FAxis);
}

// ---- copies and records ----

void TMXTLineShape::Assign(const TMXTShape& source) {
  // A source of another class, or this shape itself, is ignored without an error. FSection is not
  // taken over; Clone passes it to the constructor instead.
  const auto* other = dynamic_cast<const TMXTLineShape*>(&source);
  if (!other || other == this) return;
  FAxis = other->FAxis->Clone();
  // If the source is straight, this shape keeps its own earlier radius, not the source's.
  TakeArcOfAxis();
  FArch = other->FArch ? std::make_unique<TMXTLineArchInfo>(*other->FArch) : nullptr;
  if (FHaunches) FHaunches->clear();
  if (other->FHaunches) {
    if (!FHaunches) FHaunches = std::make_unique<THaunchList>();
    for (const auto& haunch : *other->FHaunches) {
      auto copy = std::make_unique<TBeamHaunchedInfo>();
      copy->Assign(*haunch);
      FHaunches->push_back(std::move(copy));
    }
  }
  // The copied midlines survive only while notifications are off or an update is under way;
  // otherwise Changed resets them straight away.
  FLineInfo->Assign(*other->FLineInfo);
  Changed(this, nullptr);
}

std::unique_ptr<TMXTShape> TMXTLineShape::Clone() const {
  auto copy = std::make_unique<TMXTLineShape>(FSection);
  copy->Assign(*this);
  return copy;
}

void TMXTLineShape::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  const int version = MXTShape::ReadLineStreamVersion(stream);
  if (FHaunches) FHaunches->clear();
  FArch.reset();

  std::unique_ptr<geom::THVNCustomLine2d> axis;
  if (reader.ReadUInt8() != 0) {
    axis = std::make_unique<geom::THVNArc2d>();
  } else {
    axis = std::make_unique<geom::THVNLine2d>();
  }
  // Read into a local first, so the old axis stays in place if the stream fails midway. The arch
  // and the haunches are already gone by then.
  axis->LoadFromStream(stream);
  FAxis = std::move(axis);
  TakeArcOfAxis();

  // The order of the tests matters: a version 0 record has no arch flag, so nothing may be read
  // for it. Any flag other than 1 means that no words follow.
  if (version >= 1 && reader.ReadInt32() == 1) {
    auto arch = std::make_unique<TMXTLineArchInfo>();
    arch->Words[0] = 1;
    for (std::size_t i = 1; i < arch->Words.size(); ++i) arch->Words[i] = reader.ReadInt32();
    FArch = std::move(arch);
  }
  if (version >= 2) {
    const std::int32_t count = reader.ReadInt32();
    const std::int64_t left = stream.Remaining();
    // Dividing the bytes left avoids an overflow in count times 17. With 40 bytes left, 40 / 17
    // gives 2, so a count of 3 is refused before anything is allocated. A zero or negative count
    // reads no haunches.
    if (count > 0 && left >= 0 &&
        static_cast<std::int64_t>(count) > left / static_cast<std::int64_t>(kHaunchBytes))
      throw base::EReadError("invalid haunch count " + std::to_string(count));
    for (std::int32_t i = 0; i < count; ++i) {
      auto haunch = std::make_unique<TBeamHaunchedInfo>();
      haunch->LoadFromStream(stream);
      AddHaunchInfo(std::move(haunch));
    }
  }
  FStreamVersion = 2;
}

void TMXTLineShape::SaveToStream(base::TStream& stream) const {
  MXTShape::WriteClassName(stream, ClassName());
  FStreamVersion = 2;
  // Records are written as version 2 whatever version was loaded. A straight shape without arch or
  // haunches takes 14 bytes of class name, 4 of tag, 1 of kind, 32 of axis and two counts of 4: 59
  // in all.
  MXTShape::WriteLineStreamVersion(stream, 2);
  base::TBinaryWriter writer(stream);
  writer.WriteUInt8(FAxis->IsArc() ? 1 : 0);
  FAxis->SaveToStream(stream);
  if (HasArchInfo()) {
    // The reader knows an arch only by a flag of exactly 1.
    writer.WriteInt32(1);
    for (std::size_t i = 1; i < FArch->Words.size(); ++i) writer.WriteInt32(FArch->Words[i]);
  } else {
    writer.WriteInt32(0);
  }
  // A missing list and an empty one both write 0, which the reader needs even when no haunch
  // follows.
  writer.WriteInt32(FHaunches ? static_cast<std::int32_t>(FHaunches->size()) : 0);
  if (FHaunches)
    for (const auto& haunch : *FHaunches) haunch->SaveToStream(stream);
}

}  // namespace mxt
