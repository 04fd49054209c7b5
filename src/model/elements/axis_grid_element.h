#pragma once

// The axis-grid element (type 74): an axis grid placed on a floor. Its point shape places
// the grid (insertion point, rotation, mirror); it turns each distinct axis line into an
// axis element, keeps per-axis display information (which ends carry dimensions, visible
// segments) behind the shape in its GeoData, and builds the dimension rows between
// neighbouring axes.
//
// The grid is the object the element's Element row carries (built from the records on first
// use, shared by every element of that row and by clones); it lives while an element holds it.
//
// GeoData after the point shape's record:
//   count      4  int32 n
//   n infos       int32 Key, u8 AutoSides, u8 DimSides, int32 m, m points (f64 x, f64 y)
// A negative point count reads as none.
//
// The single-axis base TCustomAxisEDO is shared with the auxiliary axis (assit_axis.h).

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/vector2d.h"
#include "model/core/axis_intersections.h"
#include "model/elements/axis_grid.h"
#include "model/elements/custom_model_element.h"

namespace base {
class TStream;
}

namespace mxt {

class TMXTAxisGridEDO;
class TMXTPointShape;

// The room the grid's scene object keeps beyond an axis end for its label, for an axis of
// the given length; a grid whose scene object does not answer keeps none.
class IMXTAxisLabelAllowance {
 public:
  virtual ~IMXTAxisLabelAllowance() = default;
  virtual double LabelAllowance(double length) const = 0;
};

// Display information of one axis.
class TMXTAxisEDOInfo {
 public:
  virtual ~TMXTAxisEDOInfo() = default;
  virtual void Assign(const TMXTAxisEDOInfo& source);
  virtual void LoadFromStream(base::TStream& stream);
  virtual void SaveToStream(base::TStream& stream) const;

  std::int32_t Key = -1;  // side kind * 1000 + axis ID
  bool AutoSides = true;
  std::uint8_t DimSides = 1;  // 1 own side, 2 opposite side, 3 both
  std::vector<geom::THVNVector2d> Segments;
};

// Infos by Key, in the order they were added; owns them.
class TMXTAxisEDOInfoContainer {
 public:
  TMXTAxisEDOInfo* Find(std::int32_t key) const;
  TMXTAxisEDOInfo& Add(std::unique_ptr<TMXTAxisEDOInfo> info);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMXTAxisEDOInfo& Item(int index) const { return *FItems.at(index); }
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;

 private:
  std::vector<std::unique_ptr<TMXTAxisEDOInfo>> FItems;
};

// The single-axis operations of axis elements and auxiliary axes.
class TCustomAxisEDO : public TMXTCustomModelEdo, public IMXTCustomAxis {
 public:
  virtual bool IsAxis() const { return true; }
  // The axis curve in model coordinates, owned by the element; nil without one.
  virtual const geom::THVNCustomLine2d* GetFullCurve() const = 0;
  // New curves the caller owns; nil without a curve.
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetVisibleCurve() const = 0;
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetVisibleGridCurve() const = 0;
  virtual int GetSegmentCount() const;
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetSegment(int index) const = 0;
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetModelSegment(int index) const = 0;
  virtual void SetAxisName(const std::string& name) = 0;
  virtual int GetDimSides() const = 0;
  virtual void SetDimSides(int value) = 0;
  virtual void GetAxisTag(std::int32_t& a, std::int32_t& b) const = 0;
  virtual void SetAxisTag(std::int32_t a, std::int32_t b) = 0;
  virtual geom::THVNVector2d GetStartPoint() const = 0;
  virtual geom::THVNVector2d GetEndPoint() const = 0;
  virtual std::vector<geom::THVNVector2d> GetSegmentPoints() const = 0;
  // index >= 0 without merge removes that pair; -1 appends the points; merge joins one pair
  // into the visible pieces; sort orders all points along the axis.
  virtual void EditSegments(int index, const std::vector<geom::THVNVector2d>& points,
                            bool asModelPoints, bool sort, bool merge) = 0;
  virtual void ClearSegments() = 0;

  // IMXTCustomAxis
  bool TakesPartInIntersections() const override { return GetFullCurve() != nullptr; }
  const geom::THVNCustomLine2d* GetDisplayCurve() const override { return GetFullCurve(); }
  std::unique_ptr<geom::THVNCustomLine2d> NewIntersectionCurve() const override {
    return GetVisibleCurve();
  }

 protected:
  virtual const TMXTAxisEDOInfo* Info() const = 0;
};

// Segment editing on a copy of the points along a curve (the rules both axis kinds share).
namespace MXTAxisSegments {
std::vector<geom::THVNVector2d> Edit(const geom::THVNCustomLine2d& curve,
                                     std::vector<geom::THVNVector2d> points, int index,
                                     const std::vector<geom::THVNVector2d>& given, bool sort,
                                     bool merge);
// The piece of curve from p1 to p2, running with the curve.
std::unique_ptr<geom::THVNCustomLine2d> Piece(const geom::THVNCustomLine2d& curve,
                                              const geom::THVNVector2d& p1,
                                              const geom::THVNVector2d& p2);
}  // namespace MXTAxisSegments

// One axis line of an axis-grid element (type 250, never stored on its own).
class TMXTAxisEDO : public TCustomAxisEDO {
 public:
  TMXTAxisEDO(TMXTAxisGridEDO& grid, TMXTAxisEDOInfo& info, TMXTAxis& axis);

  TMXTAxis& GetGridAxis() const { return FAxis; }
  TMXTAxisGridEDO& GetGridElement() const { return FGrid; }
  void ResetModelCurve() { FModelCurve.reset(); }

  std::string GetAxisName() const override { return FAxis.GetName(); }
  IMXTAxisGridEDO* GetOwnerGrid() const override;
  const geom::THVNCustomLine2d* GetFullCurve() const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetVisibleCurve() const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetVisibleGridCurve() const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetSegment(int index) const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetModelSegment(int index) const override;
  void SetAxisName(const std::string& name) override;
  int GetDimSides() const override { return FInfo.DimSides; }
  void SetDimSides(int value) override;
  void GetAxisTag(std::int32_t& a, std::int32_t& b) const override {
    a = FTag[0];
    b = FTag[1];
  }
  void SetAxisTag(std::int32_t a, std::int32_t b) override {
    FTag[0] = a;
    FTag[1] = b;
  }
  geom::THVNVector2d GetStartPoint() const override;
  geom::THVNVector2d GetEndPoint() const override;
  std::vector<geom::THVNVector2d> GetSegmentPoints() const override { return FInfo.Segments; }
  void EditSegments(int index, const std::vector<geom::THVNVector2d>& points, bool asModelPoints,
                    bool sort, bool merge) override;
  void ClearSegments() override;

  std::int32_t ReadElementTypeID() const override { return 250; }
  std::int32_t GetElementTypeID() const override { return 250; }
  std::int32_t GetFloorID() const override;
  std::int32_t GetEDOID() const override;
  std::shared_ptr<zeb::IZEBRecord> GetFloorRecord() const override;
  bool GetSceneVisible() const override;
  void CalcBox() override;

 protected:
  const TMXTAxisEDOInfo* Info() const override { return &FInfo; }

 private:
  TMXTAxisGridEDO& FGrid;
  TMXTAxisEDOInfo& FInfo;
  TMXTAxis& FAxis;
  std::int32_t FTag[2] = {0, 0};
  mutable std::unique_ptr<geom::THVNCustomLine2d> FModelCurve;
};

// One span of a dimension row.
class TMXTDimLineEDO {
 public:
  TMXTAxisGridEDO* GridElement = nullptr;
  TMXTAxis* FirstAxis = nullptr;
  TMXTAxis* SecondAxis = nullptr;
  std::uint8_t Level = 0;
  std::uint8_t Side = 0;
  double Offset = 0;
  // Built on first use; nil when the span has none.
  const geom::THVNCustomLine2d* GetCurve();

 private:
  bool FBuilt = false;
  std::unique_ptr<geom::THVNCustomLine2d> FCurve;
};

class TMXTAxisGridEDO : public TMXTCustomModelEdo, public IMXTAxisGridEDO {
 public:
  TMXTAxisGridEDO();
  ~TMXTAxisGridEDO() override;

  // ---- element operations ----
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  std::string GetDescriptionText() const override;
  void CalcBox() override;
  void RegisterCalcProps() override;
  virtual void LoadShapeFromStream(base::TStream& stream);
  void SaveShapeToStream(base::TStream& stream) const override;
  void LoadProps(IPropValues* propValues) override;
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  // The base clone, the infos copied, the grid shared, axes and rows rebuilt.
  std::unique_ptr<TMXTAxisGridEDO> CloneGrid() const;
  // 1 (the same) for equal boxes and ElementIDs, or equal axis curves; else 0.
  int GetRelation(TMXTAxisGridEDO& other);

  // ---- IMXTAxisGridEDO ----
  int GetAxisCount() const override { return static_cast<int>(FAxes.size()); }
  IMXTCustomAxis* GetAxis(int index) const override { return GetAxisItem(index); }
  int GetGridKind() const override { return FGrid ? FGrid->GetKind() : 0; }
  double GetNormalizedRotation() const override;
  int GetBoundAxisCount() const override { return FGrid ? FGrid->GetAxisCount() : 0; }
  std::int32_t GetEDOID() const override { return TMXTCustomModelEdo::GetEDOID(); }
  bool IsDeleted() const override { return TMXTCustomModelEdo::IsDeleted(); }

  // ---- axes and grid ----
  TMXTAxisEDO* GetAxisItem(int index) const;
  TMXTAxisEDO* FindAxisElement(const TMXTAxis* axis) const;
  TMXTCustomAxisGrid* GetGrid() const { return FGrid.get(); }
  const std::shared_ptr<TMXTCustomAxisGrid>& GetSharedGrid() const { return FGrid; }
  double GetElevation();
  double GetCachedElevation() const { return FElevation; }
  double GetRotationRadians() const;
  geom::THVNVector2d GetInsertPoint() const;
  bool GetClockWise() const;
  // Grid frame or model frame; with labels the ends reach past the label leaders.
  geom::THVNBox2d GetAxisExtents(bool gridFrame, bool withLabels) const;
  void AttachAxisGrid(std::shared_ptr<TMXTCustomAxisGrid> grid);
  void MirrorInfos();
  void LoadInfos();
  double GetSpacingBetweenAxes(const TMXTDimLineEDO& row) const;
  std::unique_ptr<geom::THVNCustomLine2d> BuildDimLineBetweenAxes(const TMXTDimLineEDO& row) const;
  const std::vector<std::unique_ptr<TMXTDimLineEDO>>& GetDimRows(int side) const {
    return FDimRows[side & 3];
  }
  TMXTAxisEDOInfoContainer& GetInfos() const { return *FInfos; }
  bool GetTransient() const { return FTransient; }
  void SetTransient(bool value) { FTransient = value; }
  // After a segment edit of one of its axes.
  virtual void PlacementHook() {}

  // Grid coordinates to model coordinates and back.
  geom::THVNVector2d GridToModel(const geom::THVNVector2d& p) const;
  geom::THVNVector2d ModelToGrid(const geom::THVNVector2d& p) const;
  std::unique_ptr<geom::THVNCustomLine2d> CurveToModel(const geom::THVNCustomLine2d& curve) const;

 private:
  const TMXTPointShape* PointShape() const;
  void RebuildInfos();
  void BuildAxisElements();
  void JoinRows(int side, TMXTAxis& axis);
  void ClearAxes();

  std::unique_ptr<TMXTAxisEDOInfoContainer> FInfos;
  std::shared_ptr<TMXTCustomAxisGrid> FGrid;
  std::vector<std::unique_ptr<TMXTDimLineEDO>> FDimRows[4];
  std::vector<std::unique_ptr<TMXTAxisEDO>> FAxes;
  std::bitset<256> FUsedLevels;
  double FElevation = 0;
  bool FTransient = false;
  bool FLastClockWise = false;
};

namespace MXTAxisGridCarrier {
// The grid the Element row carries, built from its geometry row on first use; nil for a row
// without a geometry row or with an unknown grid kind.
std::shared_ptr<TMXTCustomAxisGrid> GridOfElementRow(const std::shared_ptr<zeb::IZEBRecord>& row);
// The grid an Element row carries now, nil when none (never builds one).
std::shared_ptr<TMXTCustomAxisGrid> CarriedGrid(const zeb::IZEBRecord& row);
}  // namespace MXTAxisGridCarrier

}  // namespace mxt
