/*
 * Supplies axes and axis grids whose answers a test sets through public fields. A test makes
 * curves with LineOf or ArcOf and adds them to a grid, which owns the resulting axes and gives
 * each a pointer back to itself. The code under test reads them through the IMXT interfaces, while
 * the test reads the counters directly. The element variants add TServiceEDO, so the same axes can
 * also arrive as elements in change notices.
 */
#pragma once

// Axis grids and auxiliary axes for the intersection and axis-grid tests: plain objects over
// given curves, and elements that are axis grids or auxiliary axes.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "model/core/axis_intersections.h"
#include "services_fixture.h"

namespace mxt::test {

class TFakeAxis : public IMXTAssitAxisEDO {
 public:
  TFakeAxis(std::string name, std::unique_ptr<geom::THVNCustomLine2d> curve,
            IMXTAxisGridEDO* owner = nullptr)
      : Name(std::move(name)), Curve(std::move(curve)), Owner(owner) {}
  bool TakesPartInIntersections() const override { return TakesPart; }
  std::string GetAxisName() const override { return Name; }
  const geom::THVNCustomLine2d* GetDisplayCurve() const override { return Curve.get(); }
  // Every call gives the caller its own copy and leaves the display curve untouched. Curve must
  // not be null here.
  std::unique_ptr<geom::THVNCustomLine2d> NewIntersectionCurve() const override {
    ++CurvesMade;
    return Curve->Clone();
  }
  IMXTAxisGridEDO* GetOwnerGrid() const override { return Owner; }
  void RebuildAxisLines() override {
    // Counted before the throw, so a failed rebuild shows in Rebuilt as well.
    ++Rebuilt;
    if (FailRebuild) throw std::runtime_error("bad axis text");
  }
  bool GetLoadMark() const override { return LoadMark; }
  void SetLoadMark(bool value) override { LoadMark = value; }

  std::string Name;
  std::unique_ptr<geom::THVNCustomLine2d> Curve;
  // Not owned; null for an axis outside any grid.
  IMXTAxisGridEDO* Owner;
  bool TakesPart = true;
  bool LoadMark = false;
  bool FailRebuild = false;
  // Mutable because the const NewIntersectionCurve counts its calls here.
  mutable int CurvesMade = 0;
  int Rebuilt = 0;
};

inline std::unique_ptr<geom::THVNCustomLine2d> LineOf(double x1, double y1, double x2, double y2) {
  return std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(x1, y1), geom::THVNVector2d(x2, y2));
}
inline std::unique_ptr<geom::THVNCustomLine2d> ArcOf(geom::THVNVector2d centre, double radius,
                                                     double startAngle, double sweep) {
  return std::make_unique<geom::THVNArc2d>(
      geom::THVNArc2d::FromAngles(centre, radius, startAngle, sweep));
}

// The axes of a grid; Bound axes belong to the bound axis grid (all built by default).
class TAxesOfGrid {
 public:
  TFakeAxis& AddAxis(IMXTAxisGridEDO* grid, std::string name,
                     std::unique_ptr<geom::THVNCustomLine2d> curve) {
    // Held by pointer, so the returned reference stays valid when later axes make the vector grow.
    Axes.push_back(std::make_unique<TFakeAxis>(std::move(name), std::move(curve), grid));
    return *Axes.back();
  }
  std::vector<std::unique_ptr<TFakeAxis>> Axes;
  // A negative value reports the axis count itself. Any other value is reported as it stands, so a
  // number unlike the axis count describes an incomplete grid.
  int Bound = -1;
  int Kind = 0;
  double Rotation = 0;
};

class TFakeGrid : public IMXTAxisGridEDO, public TAxesOfGrid {
 public:
  explicit TFakeGrid(std::int32_t id) : FID(id) {}
  TFakeAxis& Add(std::string name, std::unique_ptr<geom::THVNCustomLine2d> curve) {
    return AddAxis(this, std::move(name), std::move(curve));
  }
  int GetAxisCount() const override { return static_cast<int>(Axes.size()); }
  // at() throws std::out_of_range for an index outside the list.
  IMXTCustomAxis* GetAxis(int index) const override { return Axes.at(index).get(); }
  int GetGridKind() const override { return Kind; }
  double GetNormalizedRotation() const override { return Rotation; }
  int GetBoundAxisCount() const override { return Bound < 0 ? GetAxisCount() : Bound; }
  std::int32_t GetEDOID() const override { return FID; }
  bool IsDeleted() const override { return false; }

 private:
  std::int32_t FID;
};

// 1 at x = 0, 2 at x = 6000 (upwards), A at y = 0, B at y = 4000 (to the right).
template <class TGrid>
void AddOrthogonalAxes(TGrid& grid) {
  // Each line runs 1000 past the outer crossings, so the four intersections (0,0), (6000,0),
  // (0,4000) and (6000,4000) lie well inside the curves.
  grid.Add("1", LineOf(0, -1000, 0, 5000));
  grid.Add("2", LineOf(6000, -1000, 6000, 5000));
  grid.Add("A", LineOf(-1000, 0, 7000, 0));
  grid.Add("B", LineOf(-1000, 4000, 7000, 4000));
}

// An axis-grid element.
class TGridEDO : public TServiceEDO, public IMXTAxisGridEDO, public TAxesOfGrid {
 public:
  TFakeAxis& Add(std::string name, std::unique_ptr<geom::THVNCustomLine2d> curve) {
    return AddAxis(this, std::move(name), std::move(curve));
  }
  int GetAxisCount() const override { return static_cast<int>(Axes.size()); }
  IMXTCustomAxis* GetAxis(int index) const override { return Axes.at(index).get(); }
  int GetGridKind() const override { return Kind; }
  double GetNormalizedRotation() const override { return Rotation; }
  int GetBoundAxisCount() const override { return Bound < 0 ? GetAxisCount() : Bound; }
  // Forwarded so that the grid interface reports the element's own id and deleted state.
  std::int32_t GetEDOID() const override { return TServiceEDO::GetEDOID(); }
  bool IsDeleted() const override { return TServiceEDO::IsDeleted(); }
};

// An auxiliary-axis element.
class TAuxAxisEDO : public TServiceEDO, public TFakeAxis {
 public:
  // Starts with no name and no curve; a test sets both before the axis is used for intersections.
  TAuxAxisEDO() : TFakeAxis("", nullptr) {}
};

}  // namespace mxt::test
