#pragma once

// Elements that belong to an opening or stand in for one: the lintel (type 12), a line
// element over a door, window, wall opening, alcove or ribbon opening that follows its host;
// the alcove (13), a recess in one face of a wall; the rooflight (14), an opening in a slab
// with a frame; and the plain classes of the composite dormer (11) and swing window (10).

#include <cstdint>
#include <memory>

#include "model/core/edo_validation.h"
#include "model/elements/composite_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/opening_elements.h"
#include "model/elements/slab_elements.h"

namespace geom {
class THVNCustomLine2d;
class THVNMultiPolygon2d;
}  // namespace geom

namespace mxt {

class TMXTLineShape;

inline constexpr char kMsgAlcoveTooDeep[] = "壁龛深度值非法，必须小于所在墙的厚度";
// Check-result flags.
inline constexpr int kErrLintelOffHost = 1;
inline constexpr int kErrAlcoveInVirtualWall = 31;

class TMXTLintelEDO : public TMXTCustomModelEdo, public IMXTOwnGeometryCheck {
 public:
  static constexpr std::int32_t kTypeID = 12;
  static constexpr double kDefaultWallThickness = 240.0;

  // FollowHost set, no offset pending.
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  // A pending offset is measured from the host's reference line and written back first.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  void CalcBox() override;
  void RegisterCalcProps() override;
  // The section swept along the axis, its top at TopElev.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // "TopElev" at the two ends of the host's width: the higher, or the lower for a text
  // naming a bottom elevation.
  void LoadProps(IPropValues* propValues) override;
  // The cached sizes, the write-backs to a stored row of a model open for change, and the
  // axis rebuilt from the host.
  void CacheProps(IPropValues* propValues) override;
  // {1} without a host, or when the outline misses the host's plan polygon (or, for a
  // wall opening, its wall).
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // A 5 mm plate over the openings around it, when the inherited one gives none.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;

  TMXTElementDrawObj* GetHost() const { return GetParentEDO(); }
  // The wall the host opening stands in (a ribbon's host wall); nil when none.
  TMXTElementDrawObj* GetHostWall() const;
  double GetHostWallThickness() const;
  double GetHostOpeningWidth() const;
  double GetLen() const;
  // The line shape's section; spanning the wall's thickness ("WallWidth", 240 when 0) when
  // "SectionWidth" is not set.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetSection() const;
  double GetWidth() const;
  double GetAxisOffset() const { return GetWidth() / 2; }
  double GetTop() const;
  double GetBottom() const;
  double GetCenterAxisOffset() const { return FCenterAxisOffset; }
  double GetTopElev() const { return FTopElev; }
  // The axis rebuilt from the host while it follows one; true when it was replaced.
  bool UpdateShapeFromHost();
  // The host's centre line moved through the point and cut to the lintel's length about it;
  // the unit line along x without a host.
  std::unique_ptr<geom::THVNCustomLine2d> GetLineAt(const geom::THVNVector2d& point) const;
  void SetOffsetPending(bool value) { FOffsetPending = value ? 1 : 0; }
  void SetFollowHost(bool value) { FFollowHost = value ? 1 : 0; }

 private:
  TMXTLineShape* GetLineShape() const;
  // The line the lintel's axis is measured from (see UpdateShapeFromHost); nil without one.
  std::unique_ptr<geom::THVNCustomLine2d> HostReferenceLine(bool withOffset) const;
  // Where the host opening stands (its host-axis point or insertion point).
  bool HostPosition(geom::THVNVector2d& point) const;
  bool ModelOpenForChange() const;
  void WriteBacks(IPropValues& values);

  double FSectionWidth = 0;
  std::int32_t FStartPtLenInWall = 0;
  std::int32_t FEndPtLenInWall = 0;
  double FLen = 0;
  double FOpeningWidth = 0;
  std::uint8_t FFollowHost = 1;
  double FCenterAxisOffset = 0;
  double FTopElev = 0;
  std::uint8_t FOffsetPending = 0;
};

class TMXTAlcoveEDO : public TMXTCustomOpeningEDO, public IMXTOwnParentCheck {
 public:
  static constexpr std::int32_t kTypeID = 13;

  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  void CalcBox() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  // Deeper than its wall is refused with the alcove-depth message.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // The opening's check; in a virtual wall {31} naming the wall.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  double GetTopElev() const override;
  double GetBottomElev() const override;
  double GetHostAxisOffset() const override;
  double GetHostWidth() const override { return FDepth; }
  void GetThicknessAndOffset(double& thickness, double& offset) const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetFrameLine() const override;
  void GetThicknessAndHalf(double& thickness, double& half, bool forCut) const override;
  void GetTopAndBottom(double& top, double& bottom) const override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetPlanCutPolygon() const override;

  double GetDepth() const { return FDepth; }
  // 1 (left) or 2 (right) of the host's centre line; 1 without a host.
  int GetAlcoveSide() const;
  // The host wall's own width.
  double GetWallWidth() const;

 private:
  double FDepth = 0;
};

class TMXTRooflightEDO : public TMXTSlabOpeningEDO {
 public:
  static constexpr std::int32_t kTypeID = 14;
  static constexpr double kFrameRingWidth = 40.0;

  // "FrameThickness", 1 when 0.
  void CacheProps(IPropValues* propValues) override;
  double GetThickness() const override { return FFrameThickness; }
  // The outline's first polygon with, as a hole, the same polygon 40 inward, when that lies
  // within it.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetCutOutline() const override;

 private:
  std::int32_t FFrameThickness = 1;
};

// The plain (not parametric) classes of the composite dormer and swing window: the element
// base's validity check, the rest the composite's.
class TMXTDormerEDO : public TMXTCompositeElementEDO {
 public:
  static constexpr std::int32_t kTypeID = 11;
};

class TMXTSwingWinEDO : public TMXTCompositeElementEDO {
 public:
  static constexpr std::int32_t kTypeID = 10;
};

namespace MXTLintelElements {
// Types 10 to 14.
void RegisterLintelClasses();
}  // namespace MXTLintelElements

}  // namespace mxt
