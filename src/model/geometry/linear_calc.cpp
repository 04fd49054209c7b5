/*
 * Divides a length into consecutive stretches owned by integer keys and reports how much each key
 * took. Units stay sorted by start, and a unit ends where the next one begins, so claiming means
 * inserting boundaries and then marking the free units between them. The curve-bound class turns
 * points and outline crossings into positions along its curve, passes them through the same
 * claiming code, and cuts the curve into pieces by unit. The order of claims matters, since a
 * later one gets only what is still free. When recording is on, details go to the shared current
 * detail list.
 */
#include "model/geometry/linear_calc.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "base/math_utils.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "model/geometry/deduct_detail.h"

namespace mxt {

using geom::Hvncommon2d;

// A virtual call made from this constructor reaches the base version even while a derived object
// is being built. Derived classes therefore start from the TNoTotal form and record from their own
// constructor.
THVNNumRangeCalc2d::THVNNumRangeCalc2d(bool noDetails, double length, double factor)
    : THVNNumRangeCalc2d(TNoTotal{}, noDetails, length, factor) {
  RecordTotalDetail();
}

THVNNumRangeCalc2d::THVNNumRangeCalc2d(TNoTotal, bool noDetails, double length, double factor)
    : FUnits(1),
      FLength(std::max(std::fabs(length), geom::kTolerance)),
      FFactor(factor),
      FNoDetails(noDetails) {}

void THVNNumRangeCalc2d::InsertUnit(int index, double start) {
  ++FCount;
  if (static_cast<int>(FUnits.size()) < FCount) {
    // Small partitions grow by 4, larger ones by 16: claims come one at a time.
    const int step = FCount <= 16 ? 4 : 16;
    // Slots from FCount on are spare, so loops must stop at FCount and not at the vector's size.
    // The capacity goes from 1 to 4 at the second unit, to 8 at the fifth, and from 16 to 32 at
    // the seventeenth.
    FUnits.resize((FCount / step + 1) * step);
  }
  for (int i = FCount - 1; i > index; --i) FUnits[i] = FUnits[i - 1];
  FUnits[index] = {start, -1};
}

void THVNNumRangeCalc2d::SplitAt(double v, double tol) {
  // Positions beyond the interval are dropped here too, so a claim overhanging an end is simply
  // cut off at that end.
  if (v < tol || v > FLength - tol) return;
  int at = FCount;
  for (int i = 0; i < FCount; ++i) {
    if (Hvncommon2d::SameValue(FUnits[i].Start, v, tol)) return;
    if (FUnits[i].Start > v) {
      at = i;
      break;
    }
  }
  // An owned unit is never split: its owner keeps it whole.
  if (FUnits[at - 1].Key == -1) InsertUnit(at, v);
}

// With length 10, key 7 claiming [2, 5] leaves units starting at 0 (free), 2 (key 7) and 5 (free).
// If key 9 then claims [4, 8], 4 falls in an owned unit and adds no boundary, 8 splits the last
// unit, and key 9 gets only [5, 8], a length of 3.
void THVNNumRangeCalc2d::ClaimRange(std::int32_t key,
                                    const std::shared_ptr<IMXTDeductElement>& sink, double from,
                                    double to, double tol) {
  if (std::fabs(from - to) < tol) return;
  SplitAt(from, tol);
  SplitAt(to, tol);
  if (from > to) std::swap(from, to);
  // SplitAt adds no boundary within tol of an existing one, so the unit meant by from may start
  // slightly before it; the slack in both comparisons allows for that.
  for (int i = 0; i < FCount && FUnits[i].Start <= to - tol; ++i)
    if (FUnits[i].Key == -1 && FUnits[i].Start >= from - tol) FUnits[i].Key = key;
  // The curve-bound calculator records its own details, with the deducting outline.
  if (typeid(*this) != typeid(TMXTLinearCalc2d) && Recording(&sink) &&
      std::fabs(GetLengthOfKey(key)) > 1e-12)
    RecordKeyDetail(key, MXTCalculatorCommonData::GetCurrentInterface(), nullptr);
}

// The factor scales the reported length only; unit starts and the pieces from GetSegsOfKey stay
// unscaled.
double THVNNumRangeCalc2d::GetLengthOfKey(std::int32_t key) const {
  double sum = 0;
  for (int i = 0; i < FCount; ++i)
    if (FUnits[i].Key == key) sum += GetUnitEnd(i) - FUnits[i].Start;
  return sum * FFactor;
}

std::unique_ptr<geom::THVNSeg2dList> THVNNumRangeCalc2d::GetSegsOfKey(std::int32_t key) const {
  auto list = std::make_unique<geom::THVNSeg2dList>();
  for (int i = 0; i < FCount; ++i)
    if (FUnits[i].Key == key)
      list->Add(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{FUnits[i].Start, 0},
                                                   geom::THVNVector2d{GetUnitEnd(i), 0}));
  return list;
}

// A null sink pointer means that no element is needed, as for the whole-length detail; a pointer
// to an empty shared_ptr turns recording off for that claim.
bool THVNNumRangeCalc2d::Recording(const std::shared_ptr<IMXTDeductElement>* sink) const {
  if (FNoDetails || !MXTCalculatorCommonData::GetRecordDetails()) return false;
  if (!MXTCalculatorCommonData::GetCurrentDetailList()) return false;
  return !sink || *sink;
}

void THVNNumRangeCalc2d::RecordWhole(std::unique_ptr<geom::THVNSeg2dList> remain) const {
  auto detail = std::make_unique<TMXTLine2dDeductDetail>();
  detail->RemainSegs = std::move(remain);
  detail->LengthText = base::FRoundToStr(GetTotalLength() / 1000, 4);
  detail->Element = MXTCalculatorCommonData::GetCurrentInterface();
  detail->IsTotal = true;
  MXTCalculatorCommonData::GetCurrentDetailList()->Add(std::move(detail));
}

void THVNNumRangeCalc2d::RecordTotalDetail() {
  if (!Recording(nullptr)) return;
  auto remain = std::make_unique<geom::THVNSeg2dList>();
  remain->Add(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0}, geom::THVNVector2d{FLength, 0}));
  RecordWhole(std::move(remain));
}

void THVNNumRangeCalc2d::RecordKeyDetail(std::int32_t key,
                                         std::shared_ptr<IMXTDeductElement> element,
                                         std::unique_ptr<geom::THVNMultiPolygon2d> polygon) const {
  auto detail = std::make_unique<TMXTLine2dDeductDetail>();
  TMXTCalculatorData data;
  if (MXTCalculatorCommonData::ThreadData(data)) {
    detail->Text1 = data.Text1;
    detail->Text2 = data.Text2;
  }
  // Segments and length cover everything the key owns by now, not just its latest claim.
  detail->DeductSegs = GetSegsOfKey(key);
  detail->RemainSegs = GetFreeSegs();
  detail->DeductPolygon = std::move(polygon);
  detail->LengthText = base::FRoundToStr(GetLengthOfKey(key) / 1000, 4);
  detail->Element = std::move(element);
  MXTCalculatorCommonData::GetCurrentDetailList()->Add(std::move(detail));
}

// ---- on a curve ----

namespace {

std::unique_ptr<geom::THVNCustomLine2d> ShiftedCopy(const geom::THVNCustomLine2d& line,
                                                    double offset) {
  auto copy = line.Clone();
  if (offset != 0) geom::THVNOffsetFunc2d::Offset(*copy, offset);
  return copy;
}

}  // namespace

TMXTLinearCalc2d::TMXTLinearCalc2d(const geom::THVNCustomLine2d& line, bool noDetails,
                                   double factor, double offset, bool recordTotal)
    : TMXTLinearCalc2d(ShiftedCopy(line, offset), noDetails, factor, recordTotal) {}

// The base is initialised before the members, so line->Length() is read before the curve is moved
// into FLine. The curve arrives already shifted, so the interval has the length of the shifted
// curve.
TMXTLinearCalc2d::TMXTLinearCalc2d(std::unique_ptr<geom::THVNCustomLine2d> line, bool noDetails,
                                   double factor, bool recordTotal)
    : THVNNumRangeCalc2d(TNoTotal{}, noDetails, line->Length(), factor),
      FLine(std::move(line)),
      FRecordTotal(recordTotal) {
  RecordTotalDetail();
}

void TMXTLinearCalc2d::RecordTotalDetail() {
  if (FRecordTotal && Recording(nullptr)) RecordWhole(GetFreeSegs());
}

void TMXTLinearCalc2d::SubtractSegment(const geom::THVNVector2d& a, const geom::THVNVector2d& b,
                                       std::int32_t key,
                                       const std::shared_ptr<IMXTDeductElement>& sink, double tol) {
  ClaimRange(key, sink, geom::THVNPositionFunc2d::LengthAtPoint(*FLine, a),
             geom::THVNPositionFunc2d::LengthAtPoint(*FLine, b), tol);
}

// Crossings split the curve into gaps, and the middle of each gap decides for all of it. With
// length 10 and crossings at 3 and 7, the middles are 1.5, 5 and 8.5; if only 5 lies inside, [3,
// 7] is claimed. Without crossings, the single middle at 5 decides for the whole curve.
template <class TOutline>
void TMXTLinearCalc2d::ClaimInside(const TOutline& polygon, std::int32_t key,
                                   const std::shared_ptr<IMXTDeductElement>& sink,
                                   bool includeBoundary, double tol) {
  std::vector<double> positions{0};
  for (const auto& p : geom::THVNIntersectFunc2d::Intersect(*FLine, polygon, false, tol))
    positions.push_back(geom::THVNPositionFunc2d::LengthAtPoint(*FLine, p));
  positions.push_back(GetLength());
  std::sort(positions.begin(), positions.end());
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
    const double a = positions[i], b = positions[i + 1];
    // Repeated crossings, or one at an end of the curve, give gaps of no real length, which are
    // skipped.
    if (!Hvncommon2d::GreaterThan(b, a, tol)) continue;
    const auto mid = geom::THVNPositionFunc2d::PointAtLength(*FLine, (a + b) / 2);
    const auto where = geom::THVNPositionFunc2d::PointPosition(mid, polygon, tol);
    if (where == geom::TPointPosition::Inside ||
        (includeBoundary && where == geom::TPointPosition::OnBoundary))
      ClaimRange(key, sink, b, a, tol);
  }
}

void TMXTLinearCalc2d::SubtractPolygon(const geom::THVNMultiPolygon2d& polygon, std::int32_t key,
                                       const std::shared_ptr<IMXTDeductElement>& sink,
                                       bool includeBoundary, double tol) {
  ClaimInside(polygon, key, sink, includeBoundary, tol);
  // Recording waits until all gaps are claimed, so one call adds at most one detail. The detail
  // gets its own copy of the outline.
  if (Recording(&sink) && std::fabs(GetLengthOfKey(key)) > 1e-12)
    RecordKeyDetail(key, sink, polygon.Clone());
}

void TMXTLinearCalc2d::SubtractPolygon(const geom::THVNPolygon2d& polygon, std::int32_t key,
                                       const std::shared_ptr<IMXTDeductElement>& sink,
                                       bool includeBoundary, double tol) {
  ClaimInside(polygon, key, sink, includeBoundary, tol);
  if (Recording(&sink) && std::fabs(GetLengthOfKey(key)) > 1e-12) {
    auto wrapped = std::make_unique<geom::THVNMultiPolygon2d>();
    wrapped->Add(polygon);
    RecordKeyDetail(key, sink, std::move(wrapped));
  }
}

std::unique_ptr<geom::THVNSeg2dList> TMXTLinearCalc2d::GetSegsOfKey(std::int32_t key) const {
  auto list = std::make_unique<geom::THVNSeg2dList>();
  for (auto& piece : GetSubSegsOfKey(key)) list->Add(std::move(piece));
  return list;
}

std::unique_ptr<geom::THVNSeg2dList> TMXTLinearCalc2d::GetClaimedSegs2d() const {
  auto list = std::make_unique<geom::THVNSeg2dList>();
  for (int i = 0; i < GetCount(); ++i)
    if (GetUnitKey(i) != -1)
      list->Add(geom::THVNPositionFunc2d::SubSeg(*FLine, GetUnitStart(i), GetUnitEnd(i)));
  return list;
}

// Touching units of the same key come back as separate pieces, and a unit for which SubSeg yields
// nothing is left out, so there can be fewer pieces than units.
std::vector<std::unique_ptr<geom::THVNCustomLine2d>> TMXTLinearCalc2d::GetSubSegsOfKey(
    std::int32_t key) const {
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> pieces;
  for (int i = 0; i < GetCount(); ++i)
    if (GetUnitKey(i) == key)
      if (auto piece = geom::THVNPositionFunc2d::SubSeg(*FLine, GetUnitStart(i), GetUnitEnd(i)))
        pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace mxt
