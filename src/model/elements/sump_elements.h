#pragma once

// The sump (type 56): a pit in a raft or slab. Its bottom slab (thickness "BottomSlabThick",
// top "SlabTopElev") and the sloped pit walls rising from it to the underside of the rafts it
// lies in, widened first by "Outside", are built by the sump builder of the parametric layer
// (src/model/param/sump_builder.h). This layer sits below that one, so the element reaches the
// builder through hooks that MXTParamModelStartup::Initialize installs; without them the sump
// is its bottom-slab prism and its box the shape's.
//
// Rafts cut the sump's void (its outline from "SlabTopElev" up by 20 m) out of themselves;
// beddings its top deduction body.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace geom {
class THVNPolygon2d;
}

namespace mxt {

class ISumpEdgeInfo;

inline constexpr int kSumpType = 56;
inline constexpr int kErrSumpOffHost = 1;

class TMXTSumpEDO;

// What the sump builder lends the element.
struct TMXTSumpBuilderHooks {
  // The pit solid (nil when none can be built).
  std::function<std::unique_ptr<geom::THVNPolyhedron3d>(TMXTSumpEDO&, bool mode)> Build;
  // The part of the sump's void that lies in concrete (nil when none).
  std::function<std::unique_ptr<geom::THVNPolyhedron3d>(TMXTSumpEDO&, bool mode)> BuildVoid;
  // The outline widened by the outside distances (nil when the offset fails).
  std::function<std::unique_ptr<geom::THVNPolygon2d>(TMXTSumpEDO&)> OffsetOutline;
  // The sump's 3D box; false when it cannot be given.
  std::function<bool(TMXTSumpEDO&, TMXTBox3d&)> SumpBox;
  // The outline lies within the rafts around it.
  std::function<bool(TMXTSumpEDO&)> CheckInRafts;
};

namespace MXTSumpElements {
void SetBuilderHooks(TMXTSumpBuilderHooks hooks);
const TMXTSumpBuilderHooks& GetBuilderHooks();
void RegisterSumpClasses();
// Keeps an edge's own (outside, slope) pair in step with the sump's properties: each value is
// taken from the properties when its flag says it changed (or the edge has no pair yet), else
// kept. The slope is "Angle" when "SlopeInput" is 0, "BottomWide" when it is 1, else 0.
void UpdateSumpEdgeValues(ISumpEdgeInfo& edge, IPropValues& values, bool outsideChanged,
                          bool slopeChanged);
}  // namespace MXTSumpElements

class TMXTSumpEDO : public TMXTCustomModelEdo, public IMXTOwnGeometryCheck {
 public:
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // The builder's box; the shape's without the builder.
  void CalcBox() override;
  // The pit when the sump has one and is valid; else the bottom-slab prism (plain) or the
  // void in concrete (not plain).
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // {1} naming the parent when the outline lies apart from or only touches the parent's, lies
  // outside the rafts, or "SlabTopElev" is above the parent's top.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;

  // The bottom slab: the outline from S - t up by t (1 mm when t < 1); empty for an invalid
  // shape.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildBody() const;
  // The void: the outline up by 20 m from the pit bottom (fromBottom) or from S.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildBodyForDeduction(bool fromBottom) const;
  // The widened outline (the first polygon without the builder) up by 20 m from the bottom.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildTopDeductionBody();
  // A bottom slab, or a raft parent whose bottom lies above S with an outside or usable slope.
  bool HasPit() const;

  double GetSlabTop() const { return FSlabTop; }
  double GetPitBottom() const { return FSlabTop - FBottomThickness; }
  double GetTopElev() const { return FSlabTop; }
  double GetBottomElev() const { return GetPitBottom(); }
  // From the pit bottom up to the parent's box top; 500 above S without a parent.
  double GetCalcThickness() const;
  double GetAngle() const { return FAngle; }
  std::int32_t GetOutside() const { return FOutside; }
  std::int32_t GetBottomThickness() const { return FBottomThickness; }
  std::int32_t GetBottomWide() const { return FBottomWide; }
  std::int32_t GetSlopeInput() const { return FSlopeInput; }
  // The edge's own (outside, slope) pair when it has one.
  const ISumpEdgeInfo* GetSumpEdge(int index) const;
  int GetEdgeSlotCount() const;

 private:
  double FSlabTop = 0;
  double FAngle = 0;
  std::int32_t FOutside = 0;
  std::int32_t FBottomThickness = 0;
  std::int32_t FBottomWide = 0;
  std::int32_t FSlopeInput = 0;
  std::int32_t FBrickMoldThickness = 0;
  bool FCached = false;
};

}  // namespace mxt
