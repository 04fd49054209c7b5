#pragma once

// Overhead finishes: the ceiling (type 34), a 10 mm layer under its host slab's underside
// that follows the slab's flat, sloped or curved top; and the hung ceiling (type 35), a flat
// 10 mm plate at a height above its floor's structural elevation.

#include <cstdint>
#include <memory>

#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/room_element.h"

namespace mxt {

class TMXTCustomSlabEDO;
class TMXTFaceShape;

class TMXTCeilingEDO : public TMXTCustomModelEdo, public IMXTOwnGeometryCheck {
 public:
  static constexpr std::int32_t kTypeID = 34;
  static constexpr double kThickness = 10;

  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  // A changed host or shape makes the ceiling follow the host's underside again.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  bool IsSelectable() const override { return false; }
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // Rooms and room finishes of another floor are not related.
  bool ExcludesRelatedEDO(const TMXTElementDrawObj& other) const override;

  // 1, the slab named, when the ceiling lies outside its slab or only touches it.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;

  double GetThickness() const { return kThickness; }
  // The host slab's bottom; without one the top of the ceiling's floor (3000 without it).
  double GetTopElev() const;
  // Kept 1000 below the top: stored quantities were taken that way.
  double GetBottomElev() const { return GetTopElev() - GetThickness() - 990; }
  // Makes the elevation model follow the host's underside.
  void SyncElevFromHost();
  // The host's underside at a plan point (measured vertically); GetTopElev without a host.
  double GetHostBottomAt(const geom::THVNVector2d& point) const;
  TMXTCustomSlabEDO* GetHostSlab() const;
  TMXTFaceShape* GetFaceShape() const;
};

class TMXTHungCeilingEDO : public TMXTHungBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 35;

  void CalcBox() override;
  void CacheProps(IPropValues* propValues) override;
  double GetHeightAboveBase() const override { return FAboveFloorHeight; }
  // The structural elevation of the ceiling's floor; 0 without one.
  double GetBaseElev() const override;
  // The slabs (cast or precast) of its floor whose top lies above the ceiling's top and whose
  // outline shares area with the ceiling's.
  bool IsRelatedEDO(const TMXTElementDrawObj& other) const override;

 private:
  std::int32_t FAboveFloorHeight = 0;
};

namespace MXTCeilingElements {
// Types 34 and 35.
void RegisterCeilingClasses();
}  // namespace MXTCeilingElements

}  // namespace mxt
