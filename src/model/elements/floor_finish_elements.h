#pragma once

// Finishes not laid along walls: the floor finish (type 33), a layer under a room's floor
// surface that may turn its waterproofing up along chosen edges, and the isolated column
// finish (type 39), a ring around a free-standing column between two elevations.

#include <cstdint>
#include <memory>

#include "model/core/edo_validation.h"
#include "model/elements/element_bases.h"

namespace mxt {

class TMXTFaceShape;

class TMXTFloorFinishEDO : public TMXTSlabBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 33;
  // The narrowest layer the quantities count, whatever is stored.
  static constexpr double kMinThickness = 50;

  void RegisterCalcProps() override;
  // The layer under the top surface, with a band up to each edge's upturn height.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // Every edge gets an upturn slot; with waterproofing off every height is cleared.
  void RebuildFaceShape();
  // Rooms and room finishes of another floor are not related.
  bool ExcludesRelatedEDO(const TMXTElementDrawObj& other) const override;

  double GetThickness() const override { return std::max<double>(FThickness, kMinThickness); }
  void GetTopPlanePoint(geom::THVNPoint3d& point) const override;
  void GetTopPlaneNormal(geom::THVNPoint3d& normal) const override;
  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return GetTopElev() - GetThickness(); }
  bool GetNeedCalcWaterProof() const { return FNeedCalcWaterProof; }
  TMXTFaceShape* GetFaceShape() const;

 private:
  std::int32_t FThickness = 0;
  bool FNeedCalcWaterProof = false;
  double FTopElev = 0;
};

class TMXTIsolatedColumnFinishEDO : public TMXTCustomModelEdo,
                                    public IMXTOwnGeometryCheck,
                                    public IMXTOwnRelation {
 public:
  static constexpr std::int32_t kTypeID = 39;

  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  void CalcBox() override;
  // The ring as a prism from BottomElev to TopElev; empty without a ring.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // A new elevation must keep the finish within its column's height.
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // Rooms and room finishes of another floor are not related.
  bool ExcludesRelatedEDO(const TMXTElementDrawObj& other) const override;

  // 33 when the finish leaves its column's height (or has none).
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // Two finishes are related when their footprints meet and their heights overlap; any
  // other element by the common rule.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;
  // The column's outline pushed out by the stored thickness (the bare outline for 0).
  std::unique_ptr<geom::THVNPolygon2d> GetFootprint() const;

  // Takes the host column's section and base point into its own point shape (one change).
  void CopyHostPointShape();
  // Thickness, or 50 for 0.
  double GetRingThickness() const;
  // The ring between the column's outline and that outline pushed out by the ring
  // thickness (outer boundary first, then the hole); nil without a column outline.
  std::unique_ptr<geom::THVNMultiPolygon2d> BuildRing() const;
  // Whether the elevations lie within a host column's top and bottom.
  static bool WithinHost(double hostTop, double hostBottom, double top, double bottom);

  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FBottomElev; }
  std::int32_t GetThickness() const { return FThickness; }

 private:
  bool GetHostElevs(double& top, double& bottom) const;

  double FTopElev = 0;
  double FBottomElev = 0;
  std::int32_t FThickness = 0;
};

namespace MXTFloorFinishElements {
// The rule the room finishes share: a room or room finish (types 32 to 34, 36 to 39) on
// another floor than the finish is never related to it.
bool RoomFinishOnAnotherFloor(const TMXTElementDrawObj& finish, const TMXTElementDrawObj& other);
// Types 33 and 39.
void RegisterFloorFinishClasses();
}  // namespace MXTFloorFinishElements

}  // namespace mxt
