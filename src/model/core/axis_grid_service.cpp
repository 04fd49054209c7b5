/*
 * Keeps lists of axis grids and auxiliary axes, computes their intersections, and answers axis
 * labels and offset positions from them. Element notifications and the closing of an update
 * bracket lead to Recalc, which refills FAxisInts; the label and location queries only read that
 * container. While a bracket is open Recalc returns at once, so queries see the earlier
 * intersections until the outermost EndUpdate. For labels, the class finds the nearest
 * intersection, and the MXTAxisGridService functions choose the name order and format the text.
 */
#include "model/core/axis_grid_service.h"

#include <cmath>
#include <stdexcept>

#include "base/format.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "model/core/cast_memo.h"
#include "model/core/element_draw_obj.h"
#include "model/core/project_model_state.h"
#include "model/core/shape_kinds.h"

namespace mxt {

using geom::Hvncommon2d;
using geom::THVNVector2d;

namespace {
constexpr double kGridTol = geom::kTolerance;
}  // namespace

TMXTAxisGridService::TMXTAxisGridService(std::shared_ptr<IMXTProjectModelState> modelState)
    : FModelState(std::move(modelState)) {
  // Calculate is later called without arguments, so the calculator works on the containers given
  // here. They are declared before FCalculator and therefore outlive it.
  FCalculator = std::make_unique<TAxisIntsCalculator>(FGrids, FAxisInts, &FAuxAxes);
}

TMXTAxisGridService::~TMXTAxisGridService() = default;

void TMXTAxisGridService::Clear() {
  FGrids.Clear();
  FAuxAxes.Clear();
  FAxisInts.Clear();
  // The owned grids go last, after the list of plain pointers to them and the intersections have
  // been emptied.
  FOwnedGrids.clear();
}

void TMXTAxisGridService::AddAxisGrid(std::unique_ptr<IMXTAxisGridEDO> grid) {
  if (!grid) return;
  // The pointer is listed before the move, which leaves grid null. Nothing is recalculated here;
  // the caller does that through Recalc or an update bracket.
  FGrids.Add(grid.get());
  FOwnedGrids.push_back(std::move(grid));
}

void TMXTAxisGridService::Recalc() {
  if (FUpdateCount != 0) return;
  // Every rebuild first: a failing one leaves the previous intersections in place.
  for (int i = 0; i < FAuxAxes.GetCount(); ++i) FAuxAxes.GetItem(i)->RebuildAxisLines();
  FAxisInts.Clear();
  // Counted before the call, so a calculation that throws is counted too.
  ++FCalcCount;
  FCalculator->Calculate();
}

void TMXTAxisGridService::EndUpdate() {
  // An unmatched EndUpdate is ignored. A negative count would make Recalc return early, as it
  // tests for any non-zero count.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount > 0) return;
  // The handler runs with the count already at 0 but before the recalculation, so it still finds
  // the previous intersections.
  if (FOnAxisChanged) FOnAxisChanged();
  Recalc();
}

void TMXTAxisGridService::EDOChanged(const TMXTEDOChangeInfo& info) {
  if (!info.EDO) return;
  switch (info.Kind) {
    case TMXTEDOChangeKind::Added:
      EDOAdded(*info.EDO);
      break;
    case TMXTEDOChangeKind::Changed:
      EDOModified(*info.EDO);
      break;
    case TMXTEDOChangeKind::Removed:
      EDORemoved(*info.EDO);
      break;
  }
}

void TMXTAxisGridService::EDOAdded(TMXTElementDrawObj& edo) {
  if (auto* grid = dynamic_cast<IMXTAxisGridEDO*>(&edo)) {
    FGrids.Add(grid);
    Recalc();
  } else if (auto* axis = dynamic_cast<IMXTAssitAxisEDO*>(&edo)) {
    FAuxAxes.Add(axis);
    Recalc();
  }
}

void TMXTAxisGridService::EDORemoved(TMXTElementDrawObj& edo) {
  if (auto* grid = dynamic_cast<IMXTAxisGridEDO*>(&edo)) {
    // Taken out of the list first, so that the recalculation no longer reads the element being
    // removed.
    FGrids.Remove(grid);
    Recalc();
  } else if (auto* axis = dynamic_cast<IMXTAssitAxisEDO*>(&edo)) {
    FAuxAxes.Remove(axis);
    Recalc();
  }
}

void TMXTAxisGridService::EDOModified(TMXTElementDrawObj& edo) {
  // Told of every element's every change; few are grids or axes.
  auto* grid = MXTCastMemo::CastTo<IMXTAxisGridEDO>(&edo);
  auto* axis = MXTCastMemo::CastTo<IMXTAssitAxisEDO>(&edo);
  if ((!grid && !axis) || edo.IsNewEDO()) return;
  // Only elements already listed count; a change to an unlisted grid or axis does not add it.
  if (grid ? FGrids.IndexOf(grid) < 0 : FAuxAxes.IndexOf(axis) < 0) return;
  // The load mark absorbs one change notice: the first one clears it and returns, the next one
  // recalculates.
  if (axis && axis->GetLoadMark()) {
    axis->SetLoadMark(false);
    return;
  }
  Recalc();
}

bool TMXTAxisGridService::GetOffset(double& a, double& b, bool asCartesian) const {
  a = b = 0;
  const TMXTOffsetSetting setting =
      FModelState ? FModelState->GetOffsetSetting() : TMXTOffsetSetting{};
  if (setting.Kind == 1) {
    a = setting.FirstValue;
    b = setting.SecondValue;
    return true;
  }
  if (setting.Kind == 2) {
    if (asCartesian) {
      // A distance of 2000 at 30 degrees gives a of about 1732 and b of 1000.
      const double t = Hvncommon2d::DegreeToRadian(setting.SecondValue);
      a = setting.FirstValue * std::cos(t);
      b = setting.FirstValue * std::sin(t);
    } else {
      a = setting.FirstValue;
      b = setting.SecondValue;
    }
    return true;
  }
  return false;
}

std::uint8_t TMXTAxisGridService::GetOffsetFlag() const {
  return FModelState ? FModelState->GetOffsetSetting().Flag : 0;
}

double TMXTAxisGridService::GetOffsetValue() const {
  return FModelState ? FModelState->GetOffsetSetting().Value : 0;
}

bool TMXTAxisGridService::LocateFromAxisInt(const geom::THVNPoint3d& point, double maxDistance,
                                            TMXTAxisLocation& location) {
  const TMXTOffsetSetting setting =
      FModelState ? FModelState->GetOffsetSetting() : TMXTOffsetSetting{};
  return LocateFromAxisIntBy(point, setting.Kind, maxDistance, setting.FirstValue,
                             setting.SecondValue, location);
}

namespace {
// The first axes are compared by curve address, so equal geometry held in two curve objects does
// not count as the same axis.
bool SameSpot(const TMXTAxisInt& a, const TMXTAxisInt& b) {
  return a.Point.IsEqualTo(b.Point, kGridTol) && a.AxisInfo1.Curve == b.AxisInfo1.Curve;
}
}  // namespace

// Works in two steps: the loop picks the nearest intersection and fills its point, angle and
// radius, then the offset is applied to it. If nothing is within maxDistance, location is left
// untouched.
bool TMXTAxisGridService::LocateFromAxisIntBy(const geom::THVNPoint3d& point, int kind,
                                              double maxDistance, double first, double second,
                                              TMXTAxisLocation& location) {
  const THVNVector2d plan(point.X, point.Y);
  double best = 2147483647.0;
  const TMXTAxisInt* chosen = nullptr;
  for (int i = 0; i < FAxisInts.Count(); ++i) {
    const TMXTAxisInt& candidate = FAxisInts.GetItem(i);
    const double d = candidate.Point.DistanceTo(plan);
    if (d > maxDistance) continue;
    // A tie keeps the earlier candidate. A NaN distance passes the test above and is dropped here.
    if (!(d < best)) continue;
    // Of two intersections at one spot on the same first axis, the lower owner stands for it.
    if (chosen && SameSpot(*chosen, candidate) && chosen->OwnerID < candidate.OwnerID) continue;
    location.IntPoint = {candidate.Point.X, candidate.Point.Y, 0};
    location.Angle = candidate.Angle;
    location.Radius = static_cast<std::int32_t>(Hvncommon2d::Round(candidate.Radius));
    best = d;
    chosen = &candidate;
  }
  if (!chosen) return false;
  const TMXTAxisInt& c = *chosen;
  THVNVector2d p = c.Point;
  try {
    if (kind == 1) {
      // The offset is measured in the intersection's own directions: with an angle of a quarter
      // turn, (300, 0) moves the point by 300 along plan Y.
      p = c.Point + THVNVector2d(first, second).Rotate(c.Angle);
      // With a non-zero radius the first offset also changes the radius: 5000 with an offset of
      // 300 reports 5300.
      if (location.Radius != 0)
        location.Radius += static_cast<std::int32_t>(Hvncommon2d::Round(first));
    } else if (kind == 2) {
      const double t = Hvncommon2d::DegreeToRadian(second) + c.Angle;
      const THVNVector2d direction(std::cos(t), std::sin(t));
      // Without a radius the polar offset starts at the intersection. Otherwise it is measured
      // about the arc's centre, as below.
      if (c.Radius == 0) {
        p = c.Point + direction * first;
      } else {
        const geom::THVNCustomLine2d* curve = c.AxisInfo1.Curve;
        // The first axis is preferred and the second is the fallback. If neither is an arc, p
        // stays at the intersection.
        if (!curve || !curve->IsArc()) curve = c.AxisInfo2.Curve;
        if (curve && curve->IsArc()) {
          const THVNVector2d centre = static_cast<const geom::THVNArc2d*>(curve)->CenterPt();
          // first lengthens the distance from the centre instead of being a step from the
          // intersection: at 5000 from the centre, an offset of 300 puts the result at 5300 in
          // direction t, which also becomes the reported angle.
          p = centre + direction * (c.Point.DistanceTo(centre) + first);
          location.Angle = t;
        }
      }
    }
    // Throwing sends a non-finite result to the same fallback as an exception from the calls
    // above: the bare intersection with z = 0. The method still returns true, because an
    // intersection was found.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) throw std::range_error("offset");
    location.ResultPoint = {p.X, p.Y, point.Z};
  } catch (...) {
    location.ResultPoint = {c.Point.X, c.Point.Y, 0};
  }
  return true;
}

// ---- labels ----

std::string MXTAxisGridService::FormatAxisName(const std::string& name, std::int32_t offset) {
  if (offset == 0) return name;
  if (offset > 0) return base::Format("%s+%d", {name, offset});
  // Widened to 64 bits before negation, because the lowest 32-bit value has no positive
  // counterpart. The format supplies the minus sign, so A with -150 gives "A-150".
  return base::Format("%s-%d", {name, -static_cast<std::int64_t>(offset)});
}

namespace {

// The direction of the intersection's second axis there.
THVNVector2d SecondDirection(const TMXTAxisInt& intersection) {
  const geom::THVNCustomLine2d* curve = intersection.AxisInfo2.Curve;
  // Without a curve the direction is taken as plan X, so the name order is still defined.
  return curve ? curve->DirectionAt(intersection.Point) : THVNVector2d(1, 0);
}

bool Between(double a, double low, double high) {
  return Hvncommon2d::GreaterThan(a, low, kGridTol) && Hvncommon2d::LessThan(a, high, kGridTol);
}

std::int32_t Truncated(double value) {
  // Drops the fraction towards zero: -149.8 becomes -149, and 0.9 becomes 0, which leaves the name
  // without an offset.
  return static_cast<std::int32_t>(std::trunc(value));
}

std::string Label(const TMXTAxisInt& intersection, const THVNVector2d& point, bool inOrder,
                  std::int32_t& dx, std::int32_t& dy) {
  std::string first = intersection.AxisInfo1.GetName();
  std::string second = intersection.AxisInfo2.GetName();
  // Only the names swap; dx always follows the first printed name and dy the second. For A and 1
  // crossing at (1000, 2000), the point (1300.7, 1850.2) gives "<A+300,1-149>" in order and
  // "<1+300,A-149>" otherwise.
  if (!inOrder) std::swap(first, second);
  dx = dy = 0;
  if (!point.IsEqualTo(intersection.Point, kGridTol)) {
    dx = Truncated(point.X - intersection.Point.X);
    dy = Truncated(point.Y - intersection.Point.Y);
  }
  return base::Format("<%s,%s>", {MXTAxisGridService::FormatAxisName(first, dx),
                                  MXTAxisGridService::FormatAxisName(second, dy)});
}

}  // namespace

std::string MXTAxisGridService::FormatIntLabel(const TMXTAxisInt& intersection,
                                               const THVNVector2d& point) {
  // The normal turns the direction a quarter clockwise.
  const double a = SecondDirection(intersection).RotateHalfPi(true).Angle();
  std::int32_t dx = 0, dy = 0;
  // A second axis pointing up, (0, 1), has its normal at angle 0 and keeps the name order. One
  // pointing down has it half a turn away, and the names swap. The offsets are not needed here.
  return Label(intersection, point, Between(a, -geom::kHalfPi, geom::kHalfPi), dx, dy);
}

std::string MXTAxisGridService::FormatIntLabelEx(const TMXTAxisInt& intersection,
                                                 const THVNVector2d& point, std::int32_t& dx,
                                                 std::int32_t& dy) {
  const double a = SecondDirection(intersection).Angle();
  const double quarter = geom::kPi / 4;
  // Uses the direction itself, not its normal: the order is kept when the second axis runs within
  // 45 degrees of plan X, either way. The leftward case takes two tests because the angle jumps
  // between pi and -pi there. An upward second axis therefore swaps the names, unlike in
  // FormatIntLabel.
  const bool inOrder = Between(a, -quarter, quarter) ||
                       Hvncommon2d::GreaterThan(a, 3 * quarter, kGridTol) ||
                       Hvncommon2d::LessThan(a, -3 * quarter, kGridTol);
  return Label(intersection, point, inOrder, dx, dy);
}

std::string TMXTAxisGridService::LabelAt(const THVNVector2d& point) const {
  const TMXTAxisInt* nearest = FAxisInts.GetTree().FindNearest(point);
  return nearest ? MXTAxisGridService::FormatIntLabel(*nearest, point) : std::string();
}

std::string TMXTAxisGridService::LabelAtEx(const THVNVector2d& point, std::int32_t& dx,
                                           std::int32_t& dy) const {
  const TMXTAxisInt* nearest = FAxisInts.GetTree().FindNearest(point);
  // When no intersection is found, dx and dy keep the values they came with, so the caller must
  // set them beforehand.
  return nearest ? MXTAxisGridService::FormatIntLabelEx(*nearest, point, dx, dy) : std::string();
}

namespace {

// The point a point or face shape is labelled at.
bool LabelPoint(const TMXTShape* shape, THVNVector2d& point) {
  if (const IMXTPointShape* p = MXTShapeKinds::AsPointShape(shape)) {
    point = p->GetInsertPoint2d();
    return true;
  }
  if (MXTShapeKinds::AsFaceShape(shape)) {
    const geom::THVNMultiPolygon2d* outline = const_cast<TMXTShape*>(shape)->GetOutline();
    // An empty box must be refused, since Center would average its inverted corners into a point,
    // (0, 0) for the default box.
    if (!outline || outline->Box().IsEmpty()) return false;
    point = outline->Box().Center();
    return true;
  }
  return false;
}

}  // namespace

std::string TMXTAxisGridService::GetElementAxisLabel(const TMXTElementDrawObj& edo) const {
  const TMXTShape* shape = edo.GetShape();
  if (const IMXTLineShape* line = MXTShapeKinds::AsLineShape(shape)) {
    const geom::THVNCustomLine2d* axis = line->GetLine();
    // The two labels are joined without a separator, start first, as in "<A,1><B,1>".
    return axis ? LabelAt(axis->StartPt()) + LabelAt(axis->EndPt()) : std::string();
  }
  THVNVector2d point;
  return LabelPoint(shape, point) ? LabelAt(point) : std::string();
}

std::string TMXTAxisGridService::GetElementAxisLabelEx(const TMXTElementDrawObj& edo,
                                                       TMXTAxisLabelOffsets& offsets) const {
  // Zeroed first, so that the early return and a failed lookup leave zero offsets and IsLine
  // false.
  offsets = {};
  const TMXTShape* shape = edo.GetShape();
  if (const IMXTLineShape* line = MXTShapeKinds::AsLineShape(shape)) {
    const geom::THVNCustomLine2d* axis = line->GetLine();
    if (!axis) return {};
    // The pair DX1, DY1 belongs to the start and DX2, DY2 to the end. The text still puts the
    // start first, although the end is looked up first.
    const std::string end = LabelAtEx(axis->EndPt(), offsets.DX2, offsets.DY2);
    const std::string start = LabelAtEx(axis->StartPt(), offsets.DX1, offsets.DY1);
    offsets.IsLine = true;
    return start + end;
  }
  THVNVector2d point;
  // A point or face shape fills only the first pair of offsets.
  return LabelPoint(shape, point) ? LabelAtEx(point, offsets.DX1, offsets.DY1) : std::string();
}

}  // namespace mxt
