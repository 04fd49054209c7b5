#pragma once

// The post-cast strip (type 63): a band of concrete cast later across walls, beams, slabs and
// foundations, drawn as a line with a width. Its elevations are its floor's, reaching 6 m
// further at the first and last floor of its region; its body is the part of the
// cast-in-place structure it crosses, the plain band only when it crosses none.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace geom {
class THVNCustomLine2d;
}

namespace mxt {

class TMXTPostCastStripEDO : public TMXTCustomModelEdo, public IMXTOwnRelation {
 public:
  static constexpr std::int32_t kTypeID = 63;
  static constexpr double kRegionEndReach = 6000.0;

  // The outline's plan box between Bottom and Top.
  void CalcBox() override;
  void RegisterCalcProps() override;
  // The parts of the crossed cast-in-place elements inside the band; the band itself for a
  // new strip or one that crosses none. Nil when the parts cannot be joined.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  // Only elements of its own floor relate to a strip.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;

  // The plan box over the floor's own height (what drawing and labels use).
  TMXTBox3d GetFloorBox();
  // The cast-in-place elements of the crossed types whose first outline polygon shares
  // area with the strip's, found in its box.
  std::vector<TMXTElementDrawObj*> CrossedElements();

  std::int32_t GetWidth() const { return FWidth; }
  double GetWidthValue() const { return FWidth; }
  double GetAxisOffset() const { return FWidth / 2.0; }
  double GetTop() const { return FTop; }
  double GetBottom() const { return FBottom; }
  double GetFloorBottom() const { return FFloorBottom; }
  double GetFloorTop() const { return FFloorTop; }

 private:
  const geom::THVNCustomLine2d* GetLine() const;
  std::int32_t FWidth = 0;
  double FFloorBottom = 0, FFloorTop = 0;
  double FBottom = 0, FTop = 0;
};

namespace MXTPostCastStrip {
// Type 63.
void RegisterPostCastStripClass();
}  // namespace MXTPostCastStrip

}  // namespace mxt
