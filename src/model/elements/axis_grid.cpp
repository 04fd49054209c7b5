/*
 * Keeps axis grids (straight, slanted and arc) laid out from the distances between neighbouring
 * axes. Each axis stores only its distance from the one before it; a layout pass adds these up and
 * derives the axis curve, the dimension leader and its text. Edits to spacings, lists or grid
 * settings end in Changed, which rebuilds the whole grid and then calls the change handler, unless
 * an update is open, when the outermost EndUpdate does it once. A rebuild must set the dimension
 * offsets before it lays out the lists, since every axis reads them. Labels are a separate step,
 * run by Renumber.
 */
#include "model/elements/axis_grid.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "geom/plane_common.h"
#include "geom/transform2d.h"

namespace mxt {

using geom::Hvncommon2d;
using geom::THVNVector2d;

namespace {

// Close to the largest double. It stands for "no position" both in an untouched extent box and for
// a used-up list in NumberPair.
constexpr double kAxisGridHuge = 1.7e308;
// Slightly below zero, so that a sweep of exactly half a turn, whose sine is only rounding noise,
// does not count as negative.
constexpr double kArcSinLimit = -5e-6;

THVNVector2d Polar(double radius, double angle) {
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

// A box whose minima start at +huge and maxima at -huge (so an untouched box is empty).
struct TExtentBox {
  geom::THVNBox2d Box{kAxisGridHuge, kAxisGridHuge, -kAxisGridHuge, -kAxisGridHuge};
  void Add(const THVNVector2d& p) {
    Box.X1 = std::min(Box.X1, p.X);
    Box.Y1 = std::min(Box.Y1, p.Y);
    Box.X2 = std::max(Box.X2, p.X);
    Box.Y2 = std::max(Box.Y2, p.Y);
  }
  // Takes the end points only: enough for a straight line, but the bulge of an arc would not be
  // covered.
  void AddCurve(const geom::THVNCustomLine2d& curve) {
    Add(curve.StartPt());
    Add(curve.EndPt());
  }
};

}  // namespace

// ---- axis ----

TMXTCustomAxisGrid* TMXTAxis::Grid() const {
  return FOwnerList ? FOwnerList->GetGrid() : nullptr;
}

int TMXTAxis::GetGridKind() const {
  TMXTCustomAxisGrid* grid = Grid();
  return grid ? grid->GetKind() : 0;
}

// The curve is made on first use and then kept. The grid chooses its class by side, so an axis
// asked for its line before it has a grid keeps a straight one.
geom::THVNCustomLine2d& TMXTAxis::GetLine() {
  if (!FCurve) {
    TMXTCustomAxisGrid* grid = Grid();
    FCurve = grid ? grid->CreateAxisCurve(FSideKind) : std::make_unique<geom::THVNLine2d>();
  }
  return *FCurve;
}

// The running sum of the signed spacings up to and including this axis: spacings 0, 3000, 3600 put
// the third axis at 6600. An axis without a list, or not found in it, gives 0.
double TMXTAxis::GetPosition() const {
  if (!FOwnerList) return 0;
  double position = 0;
  for (int i = 0; i < FOwnerList->Count(); ++i) {
    const TMXTAxis& axis = FOwnerList->GetItem(i);
    position += axis.GetSpacing();
    if (&axis == this) return position;
  }
  return 0;
}

namespace {
// Bays of an arc grid are angles: callers give and read degrees, while the stored spacing is in
// radians because Layout passes the running sum to sine and cosine. All other spacings are lengths
// and are stored as given.
bool IsArcBay(const TMXTCustomAxisGrid* grid, int side) {
  return grid && grid->GetKind() == agk::Arc && side == axs::BottomBay;
}
}  // namespace

void TMXTAxis::SetSpacing(double spacing) {
  TMXTCustomAxisGrid* grid = Grid();
  FSpacing = IsArcBay(grid, FSideKind) ? Hvncommon2d::DegreeToRadian(spacing) : spacing;
  if (grid) grid->Changed();
}

double TMXTAxis::GetDisplaySpacing() const {
  return IsArcBay(Grid(), FSideKind) ? Hvncommon2d::RadianToDegree(FSpacing) : FSpacing;
}

// Takes points in the grid's unrotated axes and turns them about the insertion point by the grid
// angle, so Layout can work as if the grid were upright.
void TMXTAxis::SetLine(const THVNVector2d& from, const THVNVector2d& to) {
  TMXTCustomAxisGrid* grid = Grid();
  THVNVector2d a = from, b = to;
  if (grid) {
    const double angle = Hvncommon2d::DegreeToRadian(grid->GetAngle());
    geom::THVNRotateFunc2d::Rotate(a, grid->GetInsertPoint(), angle);
    geom::THVNRotateFunc2d::Rotate(b, grid->GetInsertPoint(), angle);
  }
  GetLine().SetExactVertex(a, b);
}

// p is the running position of this axis and otherTotal the extent of the crossing direction,
// which gives the axis its length (its sweep, for the arcs of an arc grid). radius matters to arc
// grids only.
void TMXTAxis::Layout(double p, double ownTotal, double otherTotal, double radius) {
  TMXTCustomAxisGrid* grid = Grid();
  if (!grid) return;
  (void)ownTotal;
  const int count = FOwnerList->Count();
  const double off = grid->GetDimOffset(FLevel);
  FDimLine.SetText(FName);
  THVNVector2d leaderFrom, leaderTo;
  // A lone axis has nothing to dimension, so its leader is collapsed; the top bay of the four-side
  // grids is the exception and keeps a leader with a single axis.
  bool drawn = count > 1;
  switch (grid->GetKind()) {
    case agk::Arc: {
      const bool cw = grid->GetClockWise();
      if (FSideKind == axs::BottomBay) {
        // Angles grow counter-clockwise from the X axis, so a clockwise grid mirrors them by sign.
        // The line runs outwards from the start radius across all depths, and the leader continues
        // it.
        const double theta = cw ? -p : p;
        SetLine(Polar(radius, theta), Polar(radius + otherTotal, theta));
        leaderFrom = Polar(radius + otherTotal, theta);
        leaderTo = Polar(radius + otherTotal + off, theta);
      } else {
        const double r = p + radius;
        const double sweep = cw ? -otherTotal : otherTotal;
        if (auto* arc = dynamic_cast<geom::THVNArc2d*>(&GetLine())) {
          // The running depth may be negative, and then r can be too; the radius takes its size
          // while the end points keep the sign.
          arc->SetRadius(std::fabs(r));
          if (count > 1) {
            // The sign of the sine tells whether the sweep passes half a turn, and its meaning
            // flips with the direction. Counter-clockwise 270° has sine -1 and needs the major
            // arc; clockwise 90° also has sine -1 but is the minor one.
            const bool down = std::sin(sweep) < kArcSinLimit;
            arc->SetKind(cw ? (down ? geom::THVNArcType::CW : geom::THVNArcType::CWMajor)
                            : (down ? geom::THVNArcType::CCWMajor : geom::THVNArcType::CCW));
          }
        }
        SetLine({r, 0}, Polar(r, sweep));
        leaderFrom = {r, 0};
        // The leader leaves the arc's start on the side away from the sweep: below the X axis for
        // a counter-clockwise grid, above it for a clockwise one.
        leaderTo = {r, cw ? off : -off};
      }
      break;
    }
    case agk::Diagonal: {
      const double alpha = Hvncommon2d::DegreeToRadian(grid->GetIncludedAngle());
      // Bays are spaced along X and run in this slanted direction; depths are spaced along it and
      // run parallel to X.
      const THVNVector2d along(std::cos(alpha), std::sin(alpha));
      THVNVector2d s, e;
      if (FSideKind == axs::TopBay || FSideKind == axs::BottomBay) {
        s = {p, 0};
        e = s + along * otherTotal;
      } else {
        s = along * p;
        e = s + THVNVector2d(otherTotal, 0);
      }
      // Top and right axes start at their own outer edge, because the leader is drawn backwards
      // from the start of the curve.
      if (FSideKind == axs::TopBay || FSideKind == axs::RightDepth) std::swap(s, e);
      SetLine(s, e);
      drawn = FSideKind == axs::TopBay ? count >= 1 : count > 1;
      const geom::THVNCustomLine2d& curve = GetLine();
      leaderFrom = curve.StartPt();
      leaderTo = leaderFrom - curve.StartDirection() * off;
      break;
    }
    default: {
      switch (FSideKind) {
        case axs::TopBay:
          SetLine({p, otherTotal}, {p, 0});
          leaderFrom = {p, otherTotal};
          leaderTo = {p, otherTotal + off};
          drawn = count >= 1;
          break;
        case axs::BottomBay:
          SetLine({p, 0}, {p, otherTotal});
          leaderFrom = {p, 0};
          leaderTo = {p, -off};
          break;
        case axs::LeftDepth:
          SetLine({0, p}, {otherTotal, p});
          leaderFrom = {0, p};
          leaderTo = {-off, p};
          break;
        default:
          SetLine({otherTotal, p}, {0, p});
          leaderFrom = {otherTotal, p};
          leaderTo = {otherTotal + off, p};
          break;
      }
      break;
    }
  }
  // A leader that is not drawn shrinks to a point instead of keeping its old ends, so it adds no
  // length to GetMaxDimLineLength.
  FDimLine.SetPoints(leaderFrom, drawn ? leaderTo : leaderFrom);
}

// ---- list ----

std::unique_ptr<TMXTAxis> TMXTAxisList::CreateAxis() const {
  switch (FSideKind) {
    case axs::TopBay:
      return std::make_unique<TMXTTopBayAxis>();
    case axs::BottomBay:
      return std::make_unique<TMXTBottomBayAxis>();
    case axs::LeftDepth:
      return std::make_unique<TMXTLeftDepthAxis>();
    default:
      return std::make_unique<TMXTRightDepthAxis>();
  }
}

// Takes ownership of the axis. A null axis or one made for another side is refused with -1 and
// freed.
int TMXTAxisList::Add(std::unique_ptr<TMXTAxis> axis) {
  if (!axis || axis->GetSideKind() != FSideKind) return -1;
  // With automatic first axes on, an empty list gets a leading axis before the given one, so the
  // first axis added lands at index 1.
  if (FItems.empty() && FGrid && FGrid->GetAutoFirstAxis()) {
    auto first = CreateAxis();
    first->SetOwnerList(this);
    FItems.push_back(std::move(first));
  }
  axis->SetOwnerList(this);
  FItems.push_back(std::move(axis));
  const int index = Count() - 1;
  if (FGrid) FGrid->Changed();
  return index;
}

std::unique_ptr<TMXTAxis> TMXTAxisList::Prepared(std::int32_t id, const std::string& name,
                                                 double spacing, int level) const {
  auto axis = CreateAxis();
  // The new axis is not attached to this list yet and cannot find the grid itself, so the list
  // converts degrees for it.
  axis->SetRawSpacing(IsArcBay(FGrid, FSideKind) ? Hvncommon2d::DegreeToRadian(spacing) : spacing);
  axis->SetID(id);
  axis->SetName(name);
  axis->SetLevel(level);
  return axis;
}

int TMXTAxisList::AddAxis(std::int32_t id, const std::string& name, double spacing, int level) {
  return Add(Prepared(id, name, spacing, level));
}

// Unlike Add, this never creates an automatic first axis. The index is clamped to the list, and
// every later axis moves by the new spacing: inserting 1000 at index 1 of 0, 3000 gives positions
// 0, 1000, 4000.
void TMXTAxisList::InsertAxis(std::int32_t id, const std::string& name, double spacing, int level,
                              int index, bool renumber) {
  auto axis = Prepared(id, name, spacing, level);
  axis->SetOwnerList(this);
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, std::move(axis));
  if (!FGrid) return;
  FGrid->Changed();
  if (renumber) FGrid->Renumber();
}

TMXTAxis& TMXTAxisList::GetItem(int index) const {
  if (index < 0 || index >= Count())
    throw EMXTAxisGridError(base::Format("List index out of bounds (%d)", {index}));
  return *FItems[index];
}

int TMXTAxisList::IndexOf(const TMXTAxis* axis) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == axis) return i;
  return -1;
}

// Sums sizes, not signed values, so it can exceed the last position: spacings 3000 and -1000 total
// 4000 while the last axis stands at 2000.
double TMXTAxisList::TotalSpacing() const {
  double total = 0;
  for (const auto& axis : FItems) total += std::fabs(axis->GetSpacing());
  return total;
}

// Skips the first axis, whose level LayoutList overwrites with this result; counting it would keep
// the level from ever falling again. The result is at least 1.
int TMXTAxisList::MaxLevel() const {
  int level = 1;
  for (int i = 1; i < Count(); ++i) level = std::max(level, FItems[i]->GetLevel());
  return level;
}

double TMXTAxisList::GetMaxDimLineLength() const {
  double length = 0;
  for (const auto& axis : FItems) length = std::max(length, axis->GetDimLine().GetCurve().Length());
  return length;
}

// ---- grid ----

std::unique_ptr<geom::THVNCustomLine2d> TMXTCustomAxisGrid::CreateAxisCurve(int /*side*/) const {
  return std::make_unique<geom::THVNLine2d>();
}

std::vector<int> TMXTCustomAxisGrid::GetSides() const {
  if (FKind == agk::Arc) return {axs::BottomBay, axs::LeftDepth};
  return {axs::TopBay, axs::BottomBay, axs::LeftDepth, axs::RightDepth};
}

// Calls without a matching BeginUpdate are ignored. The outermost one rebuilds even when nothing
// was changed in between.
void TMXTCustomAxisGrid::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TMXTCustomAxisGrid::Changed() {
  if (IsUpdating()) return;
  Rebuild();
  if (FOnChange) FOnChange(*this);
}

// The update bracket holds back the rebuild that the list's Add asks for, so it happens once at
// the end. A side for which the grid returns no list is ignored.
void TMXTCustomAxisGrid::AddAxisToSide(std::int32_t id, int side, const std::string& name,
                                       int level, double spacing) {
  TMXTAxisList* list = GetAxisList(side);
  if (!list) return;
  BeginUpdate();
  try {
    list->AddAxis(id, name, spacing, level);
  } catch (...) {
    // The count must be balanced on failure too, or the grid would stay in update and stop
    // rebuilding.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TMXTCustomAxisGrid::SetAngle(double degrees) {
  if (degrees == FAngle) return;
  FAngle = degrees;
  Changed();
}

void TMXTCustomAxisGrid::SetInsertPoint(const THVNVector2d& point) {
  if (point.IsEqualTo(FInsertPoint, geom::kTolerance)) return;
  FInsertPoint = point;
  Changed();
}

// Only whether extent is zero matters, not its size. With dimensions, two levels give the offsets
// 0, 1500, 3000; without them every offset is 0 and the leaders have no length.
void TMXTCustomAxisGrid::SetDimensionLevels(int levels, double extent) {
  if (!HasDimensionLines()) extent = 0;
  FDimBase = extent == 0 ? 0 : 1500.0;
  FDimOffsets.assign(static_cast<std::size_t>(std::max(levels, 0)) + 1, 0);
  for (std::size_t i = 0; i < FDimOffsets.size(); ++i) FDimOffsets[i] = i * FDimBase;
}

// One step further out than GetLevelOffset: level 1 gives 3000 here and 1500 there. A level
// outside the table gives 0.
double TMXTCustomAxisGrid::GetDimOffset(int level) const {
  if (level < 0 || level >= static_cast<int>(FDimOffsets.size())) return 0;
  return FDimOffsets[level] + FDimBase;
}

double TMXTCustomAxisGrid::GetLevelOffset(int level) const {
  if (level < 0 || level >= static_cast<int>(FDimOffsets.size())) return 0;
  return FDimOffsets[level];
}

void TMXTCustomAxisGrid::LayoutList(TMXTAxisList* list, double ownTotal, double otherTotal,
                                    double radius) {
  if (!list || list->Count() == 0) return;
  // The first axis reaches out to the outermost level its list uses. This must precede the loop,
  // as Layout looks up the offset by level.
  list->GetItem(0).SetLevel(list->MaxLevel());
  double p = 0;
  for (int i = 0; i < list->Count(); ++i) {
    TMXTAxis& axis = list->GetItem(i);
    p += axis.GetSpacing();
    axis.Layout(p, ownTotal, otherTotal, radius);
  }
}

// The two lists must differ, since the target is emptied before the source is read. Spacings are
// copied as stored, so arc bays are not converted from degrees a second time.
void TMXTCustomAxisGrid::CopyList(const TMXTAxisList* from, TMXTAxisList* to) {
  if (!from || !to) return;
  to->Clear();
  for (int i = 0; i < from->Count(); ++i) {
    const TMXTAxis& source = from->GetItem(i);
    auto axis = to->CreateAxis();
    axis->SetID(source.GetID());
    axis->SetName(source.GetName());
    axis->SetRawSpacing(source.GetSpacing());
    axis->SetLevel(source.GetLevel());
    axis->SetSharesOppositePosition(source.GetSharesOppositePosition());
    // The source's first axis is copied like the others; with the option left on, Add would put an
    // extra one in front of it.
    const bool autoFirst = to->GetGrid() && to->GetGrid()->GetAutoFirstAxis();
    if (autoFirst) to->GetGrid()->SetAutoFirstAxis(false);
    to->Add(std::move(axis));
    if (autoFirst) to->GetGrid()->SetAutoFirstAxis(true);
  }
}

// ---- four-side grids ----

TMXTFourSideAxisGrid::TMXTFourSideAxisGrid(std::uint8_t kind) : TMXTCustomAxisGrid(kind) {
  // The side code doubles as the index into the lists, which GetAxisList and FindOppositeAxis also
  // rely on.
  for (int side = 0; side < 4; ++side)
    FLists[side] = std::make_unique<TMXTAxisList>(static_cast<std::uint8_t>(side), this);
}

TMXTAxisList* TMXTFourSideAxisGrid::GetAxisList(int side) const {
  return side >= 0 && side < 4 ? FLists[side].get() : nullptr;
}

double TMXTFourSideAxisGrid::Width() const {
  return std::max(FLists[axs::BottomBay]->TotalSpacing(), FLists[axs::TopBay]->TotalSpacing());
}

double TMXTFourSideAxisGrid::Height() const {
  return std::max(FLists[axs::LeftDepth]->TotalSpacing(), FLists[axs::RightDepth]->TotalSpacing());
}

// The wider of two opposite sides sets the size, so top and bottom axes both span the full height,
// and left and right ones the full width. The level count is shared by all sides.
void TMXTFourSideAxisGrid::Rebuild() {
  const double w = Width(), h = Height();
  int levels = 1;
  for (const auto& list : FLists) levels = std::max(levels, list->MaxLevel());
  SetDimensionLevels(levels, std::max(w, h));
  LayoutList(FLists[axs::BottomBay].get(), w, h, 0);
  LayoutList(FLists[axs::TopBay].get(), w, h, 0);
  LayoutList(FLists[axs::LeftDepth].get(), h, w, 0);
  LayoutList(FLists[axs::RightDepth].get(), h, w, 0);
}

void TMXTFourSideAxisGrid::Assign(const TMXTCustomAxisGrid& source) {
  const auto* other = dynamic_cast<const TMXTFourSideAxisGrid*>(&source);
  if (!other) return;
  BeginUpdate();
  for (int side = 0; side < 4; ++side) CopyList(other->FLists[side].get(), FLists[side].get());
  EndUpdate();
}

// Needs at least two axes in some bay list and two in some depth list; a grid with one direction
// only gets no dimension offsets.
bool TMXTFourSideAxisGrid::HasDimensionLines() const {
  const int top = FLists[axs::TopBay]->Count(), bottom = FLists[axs::BottomBay]->Count();
  const int left = FLists[axs::LeftDepth]->Count(), right = FLists[axs::RightDepth]->Count();
  return !((top <= 1 && bottom < 2) || (left <= 1 && right <= 1));
}

// Finds the axis of the facing side at the same position. The axis must belong to this grid's own
// list for its side; otherwise the answer is nil.
TMXTAxis* TMXTFourSideAxisGrid::FindOppositeAxis(const TMXTAxis& axis) const {
  static constexpr int kOpposite[4] = {axs::BottomBay, axs::TopBay, axs::RightDepth,
                                       axs::LeftDepth};
  const int side = axis.GetSideKind();
  if (side < 0 || side > 3 || axis.GetOwnerList() != FLists[side].get()) return nullptr;
  const double position = axis.GetPosition();
  const TMXTAxisList& opposite = *FLists[kOpposite[side]];
  double running = 0;
  for (int i = 0; i < opposite.Count(); ++i) {
    running += opposite.GetItem(i).GetSpacing();
    // Exact comparison: whole-number spacings add up without rounding, so 3000 + 3000 meets a
    // single 6000, but fractional ones split differently may miss each other.
    if (running == position) return &opposite.GetItem(i);
  }
  return nullptr;
}

// Facing axes at one position count once. Bottom axes at 0, 3000, 6000 and top axes at 0, 6000,
// 7000 make 4, since only 7000 has no partner.
int TMXTFourSideAxisGrid::GetAxisCount() const {
  auto pairCount = [this](int main, int other) {
    const TMXTAxisList& first = *FLists[main];
    const TMXTAxisList& second = *FLists[other];
    if (first.Count() == 0) return second.Count();
    int count = first.Count();
    for (int i = 0; i < second.Count(); ++i)
      if (!FindOppositeAxis(second.GetItem(i))) ++count;
    return count;
  };
  return pairCount(axs::BottomBay, axs::TopBay) + pairCount(axs::LeftDepth, axs::RightDepth);
}

geom::THVNBox2d TMXTOrthoAxisGrid::GetExtents() const {
  return {0, 0, Width() + GetAxisList(axs::RightDepth)->GetMaxDimLineLength(),
          Height() + GetAxisList(axs::TopBay)->GetMaxDimLineLength()};
}

void TMXTOrthoAxisGrid::Renumber() {
  auto pair = [this](int firstSide, int secondSide, int style) {
    TMXTAxisList& first = *GetAxisList(firstSide);
    TMXTAxisList& second = *GetAxisList(secondSide);
    if (first.Count() > 0 && second.Count() > 0) {
      TMXTAxisNumBuilder::NumberPair(first, second, style);
    } else if (first.Count() > 0) {
      TMXTAxisNumBuilder::NumberList(first, style);
    } else if (second.Count() > 0) {
      TMXTAxisNumBuilder::NumberList(second, style);
    }
  };
  pair(axs::BottomBay, axs::TopBay, 1);
  pair(axs::LeftDepth, axs::RightDepth, 2);
}

// Covers the end points of the leaders and of those axis lines that already exist, without
// creating any. A grid with no axes returns the inverted starting box, which callers must expect.
geom::THVNBox2d TMXTDiagonalAxisGrid::GetExtents() const {
  TExtentBox box;
  for (int side = 0; side < 4; ++side) {
    const TMXTAxisList& list = *GetAxisList(side);
    for (int i = 0; i < list.Count(); ++i) {
      const TMXTAxis& axis = list.GetItem(i);
      box.AddCurve(axis.GetDimLine().GetCurve());
      if (const auto* curve = axis.GetLineIfAny()) box.AddCurve(*curve);
    }
  }
  return box.Box;
}

void TMXTDiagonalAxisGrid::SetIncludedAngle(double degrees) {
  if (degrees == FIncludedAngle) return;
  FIncludedAngle = degrees;
  Changed();
}

// ---- arc grids ----

TMXTArcAxisGrid::TMXTArcAxisGrid()
    : TMXTCustomAxisGrid(agk::Arc),
      FBays(std::make_unique<TMXTAxisList>(axs::BottomBay, this)),
      FDepths(std::make_unique<TMXTAxisList>(axs::LeftDepth, this)) {}

// Throws for a side an arc grid does not have, where the four-side grids return nil for an unknown
// one.
TMXTAxisList* TMXTArcAxisGrid::GetAxisList(int side) const {
  if (side == axs::BottomBay) return FBays.get();
  if (side == axs::LeftDepth) return FDepths.get();
  throw EMXTAxisGridError(kMsgArcGridSide);
}

// The bay total is an angle in radians and becomes the sweep of the depth arcs; the depth total is
// the length of the radial lines.
void TMXTArcAxisGrid::Rebuild() {
  const double a = FBays->TotalSpacing(), d = FDepths->TotalSpacing();
  SetDimensionLevels(std::max(FBays->MaxLevel(), FDepths->MaxLevel()), d);
  LayoutList(FBays.get(), a, d, FStartRadius);
  LayoutList(FDepths.get(), d, a, FStartRadius);
}

// The direction is set directly, without its setter, because the closing EndUpdate rebuilds with
// the new lists and direction together. The start radius is left as it is.
void TMXTArcAxisGrid::Assign(const TMXTCustomAxisGrid& source) {
  const auto* other = dynamic_cast<const TMXTArcAxisGrid*>(&source);
  if (!other) return;
  BeginUpdate();
  CopyList(other->FBays.get(), FBays.get());
  CopyList(other->FDepths.get(), FDepths.get());
  FClockWise = other->FClockWise;
  EndUpdate();
}

bool TMXTArcAxisGrid::HasDimensionLines() const {
  return FBays->Count() > 1 && FDepths->Count() > 1;
}

geom::THVNBox2d TMXTArcAxisGrid::GetExtents() const {
  TExtentBox box;
  for (const TMXTAxisList* list : {FBays.get(), FDepths.get()})
    for (int i = 0; i < list->Count(); ++i) box.AddCurve(list->GetItem(i).GetDimLine().GetCurve());
  return box.Box;
}

void TMXTArcAxisGrid::Renumber() {
  TMXTAxisNumBuilder::NumberList(*FBays, 1);
  TMXTAxisNumBuilder::NumberList(*FDepths, 2);
}

// Depth axes are arcs; Layout sets radius and arc kind only on a curve of this class.
std::unique_ptr<geom::THVNCustomLine2d> TMXTArcAxisGrid::CreateAxisCurve(int side) const {
  if (side == axs::LeftDepth) return std::make_unique<geom::THVNArc2d>();
  return std::make_unique<geom::THVNLine2d>();
}

int TMXTArcAxisGrid::GetAxisCount() const {
  return FBays->Count() + FDepths->Count();
}

void TMXTArcAxisGrid::SetStartRadius(double radius) {
  if (radius == FStartRadius) return;
  FStartRadius = radius;
  Changed();
}

void TMXTArcAxisGrid::SetClockWise(bool value) {
  if (value == FClockWise) return;
  FClockWise = value;
  Changed();
}

// ---- automatic labels ----

namespace TMXTAxisNumBuilder {

// Style 1 counts from 1; any other style gives letters, in base 26 with A as zero: 0 is A, 25 is
// Z, 26 is BA. A negative index gives no letters.
std::string AxisLabel(int style, int index) {
  if (style == 1) return std::to_string(index + 1);
  if (index < 0) return {};
  std::string letters;
  do {
    letters.insert(letters.begin(), static_cast<char>('A' + index % 26));
    index /= 26;
  } while (index > 0);
  return letters;
}

void NumberList(TMXTAxisList& list, int style) {
  for (int i = 0; i < list.Count(); ++i) list.GetItem(i).SetName(AxisLabel(style, i));
}

// Merges two facing lists by position so that labels rise across both and axes at one position
// share a label. With spacings 0, 3000, 3000 and 0, 2000, 4000 in style 1, the first list gets 1,
// 3, 4 and the second 1, 2, 4, its last one marked as shared. Spacings should not be negative, or
// the labels no longer follow the positions.
void NumberPair(TMXTAxisList& first, TMXTAxisList& second, int style) {
  for (int i = 0; i < second.Count(); ++i) second.GetItem(i).SetSharesOppositePosition(false);
  // The first axes of both lists get the first label whatever their spacing, and positions are
  // then counted from them as 0.
  if (first.Count() > 0) first.GetItem(0).SetName(AxisLabel(style, 0));
  if (second.Count() > 0) second.GetItem(0).SetName(AxisLabel(style, 0));
  int i = 1, j = 1;
  double p1 = 0, p2 = 0;
  auto positionOf = [](const TMXTAxisList& list, int index, double running) {
    // A used-up list reports a huge position, so the other one always comes first; the loop ends
    // before both can be used up and compare as equal.
    return index < list.Count() ? running + list.GetItem(index).GetSpacing() : kAxisGridHuge;
  };
  // e counts distinct positions, not axes: it advances once when both lists step together.
  for (int e = 1; i < first.Count() || j < second.Count(); ++e) {
    const double a = positionOf(first, i, p1);
    const double b = positionOf(second, j, p2);
    if (b < a) {
      second.GetItem(j++).SetName(AxisLabel(style, e));
      p2 = b;
    } else if (b > a) {
      first.GetItem(i++).SetName(AxisLabel(style, e));
      p1 = a;
    } else {
      first.GetItem(i++).SetName(AxisLabel(style, e));
      TMXTAxis& shared = second.GetItem(j++);
      shared.SetName(AxisLabel(style, e));
      shared.SetSharesOppositePosition(true);
      p1 = a;
      p2 = b;
    }
  }
}

}  // namespace TMXTAxisNumBuilder

}  // namespace mxt
