#pragma once

// The axis-grid service of an element container: it keeps the model's axis-grid elements
// and auxiliary axes, recomputes their intersections whenever one of them is added, changed
// or removed (once per outermost update bracket), and answers from them the axis label of
// a position or an element ("<A+300,1-150>"), the intersection nearest to a picked point
// with the model state's offset applied, and the offset setting.
//
// The comparison also makes services of its own, one per floor: it opens a bracket, adds
// that floor's grids and auxiliary axes, closes the bracket (one calculation) and asks for
// the label of each compared element.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/solid_point.h"
#include "model/core/axis_intersections.h"
#include "model/core/edo_container_observer.h"

namespace mxt {

class IMXTProjectModelState;
class TMXTElementDrawObj;

// What placing by axis intersection answers.
struct TMXTAxisLocation {
  geom::THVNPoint3d IntPoint;     // the intersection, z = 0
  geom::THVNPoint3d ResultPoint;  // with the offset applied, z of the given point
  std::int32_t Radius = 0;
  double Angle = 0;
};

// Offsets of a label from its intersection, in whole millimetres.
struct TMXTAxisLabelOffsets {
  std::int32_t DX1 = 0, DY1 = 0, DX2 = 0, DY2 = 0;
  bool IsLine = false;
};

class IMXTAxisService {
 public:
  virtual ~IMXTAxisService() = default;
  // Forgets every grid and auxiliary axis (the elements stay) and every intersection.
  virtual void Clear() = 0;
  virtual void Recalc() = 0;
  // Keeps a grid that no element of the model holds; the service owns it.
  virtual void AddAxisGrid(std::unique_ptr<IMXTAxisGridEDO> grid) = 0;
  // Add without recalculating; nil and elements already present are ignored.
  virtual void AddGridEDO(IMXTAxisGridEDO* grid) = 0;
  virtual void AddAuxAxisEDO(IMXTAssitAxisEDO* axis) = 0;
  virtual void BeginUpdate() = 0;
  // The outermost EndUpdate fires OnAxisChanged and recalculates.
  virtual void EndUpdate() = 0;
  // LocateFromAxisIntBy with the model state's offset setting (polar values as distance and
  // degrees).
  virtual bool LocateFromAxisInt(const geom::THVNPoint3d& point, double maxDistance,
                                 TMXTAxisLocation& location) = 0;
  // The intersection nearest to the point (within maxDistance) with an offset of the kind
  // (1 Cartesian dx, dy; 2 polar distance, degrees) applied. False when none is that near.
  virtual bool LocateFromAxisIntBy(const geom::THVNPoint3d& point, int kind, double maxDistance,
                                   double first, double second, TMXTAxisLocation& location) = 0;
  virtual const TMXTAxisInts& GetAxisInts() const = 0;
  virtual std::uint8_t GetOffsetFlag() const = 0;
  virtual double GetOffsetValue() const = 0;
  virtual bool IsUpdating() const = 0;
  virtual const std::function<void()>& GetOnAxisChanged() const = 0;
  virtual void SetOnAxisChanged(std::function<void()> event) = 0;
  // The label of the element's position: its insertion point, the two ends of its axis
  // (one label after the other), or the centre of its outline's box; "" without a named
  // intersection or for another shape.
  virtual std::string GetElementAxisLabel(const TMXTElementDrawObj& edo) const = 0;
  // The same with the other name order and the offsets returned.
  virtual std::string GetElementAxisLabelEx(const TMXTElementDrawObj& edo,
                                            TMXTAxisLabelOffsets& offsets) const = 0;
  // The offset setting: kind 1 gives dx, dy; kind 2 the distance and the angle in degrees,
  // or as dx, dy when asCartesian. False for any other kind (a = b = 0).
  virtual bool GetOffset(double& a, double& b, bool asCartesian) const = 0;
};

class TMXTAxisGridService : public IMXTAxisService, public IMXTEDOContainerObserver {
 public:
  explicit TMXTAxisGridService(std::shared_ptr<IMXTProjectModelState> modelState);
  ~TMXTAxisGridService() override;
  TMXTAxisGridService(const TMXTAxisGridService&) = delete;
  TMXTAxisGridService& operator=(const TMXTAxisGridService&) = delete;

  void Clear() override;
  void Recalc() override;
  void AddAxisGrid(std::unique_ptr<IMXTAxisGridEDO> grid) override;
  void AddGridEDO(IMXTAxisGridEDO* grid) override { FGrids.Add(grid); }
  void AddAuxAxisEDO(IMXTAssitAxisEDO* axis) override { FAuxAxes.Add(axis); }
  void BeginUpdate() override { ++FUpdateCount; }
  void EndUpdate() override;
  bool LocateFromAxisInt(const geom::THVNPoint3d& point, double maxDistance,
                         TMXTAxisLocation& location) override;
  bool LocateFromAxisIntBy(const geom::THVNPoint3d& point, int kind, double maxDistance,
                           double first, double second, TMXTAxisLocation& location) override;
  const TMXTAxisInts& GetAxisInts() const override { return FAxisInts; }
  std::uint8_t GetOffsetFlag() const override;
  double GetOffsetValue() const override;
  bool IsUpdating() const override { return FUpdateCount > 0; }
  const std::function<void()>& GetOnAxisChanged() const override { return FOnAxisChanged; }
  void SetOnAxisChanged(std::function<void()> event) override { FOnAxisChanged = std::move(event); }
  std::string GetElementAxisLabel(const TMXTElementDrawObj& edo) const override;
  std::string GetElementAxisLabelEx(const TMXTElementDrawObj& edo,
                                    TMXTAxisLabelOffsets& offsets) const override;
  bool GetOffset(double& a, double& b, bool asCartesian) const override;

  void EDOChanged(const TMXTEDOChangeInfo& info) override;

  // The label of a plan position.
  std::string LabelAt(const geom::THVNVector2d& point) const;
  const TAxisGridEDOContainer& GetGrids() const { return FGrids; }
  const TAssisAxisContainer& GetAuxAxes() const { return FAuxAxes; }
  // How often the intersections were computed (for tests and statistics).
  int GetCalcCount() const { return FCalcCount; }

 private:
  void EDOAdded(TMXTElementDrawObj& edo);
  void EDOModified(TMXTElementDrawObj& edo);
  void EDORemoved(TMXTElementDrawObj& edo);
  std::string LabelAtEx(const geom::THVNVector2d& point, std::int32_t& dx, std::int32_t& dy) const;

  TAxisGridEDOContainer FGrids;
  TAssisAxisContainer FAuxAxes;
  TMXTAxisInts FAxisInts;
  std::unique_ptr<TAxisIntsCalculator> FCalculator;
  std::shared_ptr<IMXTProjectModelState> FModelState;
  int FUpdateCount = 0;
  std::function<void()> FOnAxisChanged;
  std::vector<std::unique_ptr<IMXTAxisGridEDO>> FOwnedGrids;
  int FCalcCount = 0;
};

namespace MXTAxisGridService {
// "<first,second>" for a point on the intersection; otherwise each name followed by its
// truncated offset ("A+300", "1-150"). The name order follows the second axis's direction.
std::string FormatIntLabel(const TMXTAxisInt& intersection, const geom::THVNVector2d& point);
std::string FormatIntLabelEx(const TMXTAxisInt& intersection, const geom::THVNVector2d& point,
                             std::int32_t& dx, std::int32_t& dy);
// The name alone for 0, else "%s+%d" or "%s-%d".
std::string FormatAxisName(const std::string& name, std::int32_t offset);
}  // namespace MXTAxisGridService

}  // namespace mxt
