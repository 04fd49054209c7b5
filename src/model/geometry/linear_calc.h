#pragma once

// Which stretches of a line other elements take, and which remain. THVNNumRangeCalc2d
// partitions [0, L] into units, each free or owned by an integer key; the first claim of a
// stretch wins. TMXTLinearCalc2d binds the interval to a plan curve, so that stretches are
// claimed by points on the curve or by an outline, and come back as pieces of the curve.
// Both may record deduction details (see calculator_common_data.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "model/geometry/calculator_common_data.h"

namespace mxt {

struct TLinearCalcUnit {
  double Start = 0;
  std::int32_t Key = -1;  // -1: free
};
using TLinearCalcUnitArray = std::vector<TLinearCalcUnit>;

class THVNNumRangeCalc2d {
 public:
  // The length's magnitude, at least the shared tolerance; one free unit.
  THVNNumRangeCalc2d(bool noDetails, double length, double factor);
  virtual ~THVNNumRangeCalc2d() = default;

  // Gives the free units inside [from, to] (either order) to key; owned units keep their
  // owner. Shorter than tol: nothing.
  void ClaimRange(std::int32_t key, const std::shared_ptr<IMXTDeductElement>& sink, double from,
                  double to, double tol = geom::kTolerance);
  // A new unit boundary at v inside a free unit, unless within tol of an end or a boundary.
  void SplitAt(double v, double tol = geom::kTolerance);

  double GetLengthOfKey(std::int32_t key) const;
  double GetFreeLength() const { return GetLengthOfKey(-1); }
  double GetTotalLength() const { return FLength * FFactor; }
  double GetLength() const { return FLength; }

  int GetCount() const { return FCount; }
  // The capacity of the unit array (grows in steps of 4 up to 16, then of 16).
  int GetCapacity() const { return static_cast<int>(FUnits.size()); }
  const TLinearCalcUnit& GetUnit(int i) const { return FUnits.at(i); }
  double GetUnitStart(int i) const { return FUnits.at(i).Start; }
  double GetUnitEnd(int i) const { return i + 1 < FCount ? FUnits[i + 1].Start : FLength; }
  std::int32_t GetUnitKey(int i) const { return FUnits.at(i).Key; }

  // One piece per unit of the key, in order: here straight pieces on the x axis.
  virtual std::unique_ptr<geom::THVNSeg2dList> GetSegsOfKey(std::int32_t key) const;
  std::unique_ptr<geom::THVNSeg2dList> GetFreeSegs() const { return GetSegsOfKey(-1); }

 protected:
  struct TNoTotal {};
  // For subclasses that record the whole length themselves, once their curve exists.
  THVNNumRangeCalc2d(TNoTotal, bool noDetails, double length, double factor);
  // The whole-length detail.
  virtual void RecordTotalDetail();
  bool Recording(const std::shared_ptr<IMXTDeductElement>* sink) const;
  // A detail of the key's stretches (texts from the thread's calculator data).
  void RecordKeyDetail(std::int32_t key, std::shared_ptr<IMXTDeductElement> element,
                       std::unique_ptr<geom::THVNMultiPolygon2d> polygon) const;
  void RecordWhole(std::unique_ptr<geom::THVNSeg2dList> remain) const;

 private:
  void InsertUnit(int index, double start);

  TLinearCalcUnitArray FUnits;
  int FCount = 1;
  double FLength = 0;
  double FFactor = 1;
  bool FNoDetails = false;
};

class TMXTLinearCalc2d : public THVNNumRangeCalc2d {
 public:
  // A copy of the curve moved sideways by offset (when not 0).
  TMXTLinearCalc2d(const geom::THVNCustomLine2d& line, bool noDetails, double factor, double offset,
                   bool recordTotal);

  const geom::THVNCustomLine2d& GetLine() const { return *FLine; }
  // Claims the stretch between the points' positions along the line; records nothing.
  void SubtractSegment(const geom::THVNVector2d& a, const geom::THVNVector2d& b, std::int32_t key,
                       const std::shared_ptr<IMXTDeductElement>& sink,
                       double tol = geom::kTolerance);
  // Claims each stretch between consecutive crossings whose middle lies inside (or on the
  // boundary, with includeBoundary).
  void SubtractPolygon(const geom::THVNMultiPolygon2d& polygon, std::int32_t key,
                       const std::shared_ptr<IMXTDeductElement>& sink, bool includeBoundary,
                       double tol = geom::kTolerance);
  virtual void SubtractPolygon(const geom::THVNPolygon2d& polygon, std::int32_t key,
                               const std::shared_ptr<IMXTDeductElement>& sink, bool includeBoundary,
                               double tol = geom::kTolerance);

  std::unique_ptr<geom::THVNSeg2dList> GetSegsOfKey(std::int32_t key) const override;
  std::unique_ptr<geom::THVNSeg2dList> GetClaimedSegs2d() const;
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> GetSubSegsOfKey(std::int32_t key) const;

 protected:
  void RecordTotalDetail() override;

 private:
  TMXTLinearCalc2d(std::unique_ptr<geom::THVNCustomLine2d> line, bool noDetails, double factor,
                   bool recordTotal);
  template <class TOutline>
  void ClaimInside(const TOutline& polygon, std::int32_t key,
                   const std::shared_ptr<IMXTDeductElement>& sink, bool includeBoundary,
                   double tol);

  std::unique_ptr<geom::THVNCustomLine2d> FLine;
  bool FRecordTotal = false;
};

}  // namespace mxt
