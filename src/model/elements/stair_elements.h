#pragma once

// Stairs: the straight flight (element type 30), a four-sided plan whose marked start edge
// is where the steps begin; the spiral flight (31), a band around a centre climbing over its
// sweep; and the stair (29), either a group of parts placed by an insertion point or a plain
// plan area drawn as a 20 mm plate on its floor. Also the fill stipples the 3D view draws
// face fills with.
//
// Step lines of a flight are plan outlines the 2D view draws on top of it (one per step,
// each the outline with its start edge moved up the run), 1 mm above the flight's top.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "model/core/edo_validation.h"
#include "model/elements/composite_elements.h"
#include "model/elements/element_bases.h"

namespace geom {
class THVNPolygon2d;
}

namespace mxt {

class TMXTFaceShape;

inline constexpr char kMsgSpiralStepHeight[] = "螺旋楼梯踏步高度参数非法";
inline constexpr char kMsgSpiralHeight[] = "螺旋楼梯踏步总高参数非法";
inline constexpr char kMsgSpiralParams[] = "螺旋楼梯参数非法";

class TMXTFlightEDO : public TMXTCustomModelEdo, public IMXTOwnGeometryCheck {
 public:
  static constexpr std::int32_t kTypeID = 30;

  // The first polygon's plan box from BottomElev up by Height.
  void CalcBox() override;
  // "TopElev" and "BottomElev".
  void RegisterCalcProps() override;
  // The stepped flight over the outline from its start edge; an empty solid for an outline
  // that is no flight outline or without a start edge.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  // Fault 2 (bad shape) for an outline that is no flight outline, and for more steps than
  // millimetres of rise.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;

  // The step lines (nested outlines whose moved start edges are the lines) at TopElev + 1;
  // nil without a start edge, a flight outline or a sane step count, or when a step line
  // cannot be placed.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetAuxOutlineAt(double& elevation) const;
  // Every outline edge without an attribute gets a start-edge attribute, not marked.
  void RebuildFaceShape();

  double GetBottomElev() const { return FBottomElev; }
  double GetTopElev() const { return FBottomElev + FHeight; }
  double GetHeight() const { return FHeight; }
  double GetStepHeight() const { return FStepHeight; }
  std::int32_t GetThickness() const { return FThickness; }
  // The first marked edge of the outline; -1 when none.
  int FindStartEdge() const;
  // A four-sided outline: edge 0 when it is parallel to edge 2, else edge 1 when it is
  // parallel to edge 3, else -1. The guessed edge's attribute is marked, in memory only.
  int GuessStartEdge() const;
  // FindStartEdge, else GuessStartEdge.
  int StartEdge() const;
  // Four vertices with edges 0 and 2 or edges 1 and 3 parallel.
  static bool IsValidFlightOutline(const geom::THVNPolygon2d& polygon);
  // Steps a flight of this rise and step height would have; refused beyond the rise in mm.
  static bool HasSaneStepCount(double height, double stepHeight);

 private:
  TMXTFaceShape* FaceShape() const;
  // A copy of the first outline polygon; false without one.
  bool FirstPolygon(geom::THVNPolygon2d& polygon) const;

  double FHeight = 0;
  double FStepHeight = 0;
  std::int32_t FThickness = 0;
  double FBottomElev = 0;
};

class TMXTSpiralFlightEDO : public TMXTSpiralBaseEdo, public IMXTOwnParentCheck {
 public:
  static constexpr std::int32_t kTypeID = 31;

  void RegisterCalcProps() override;
  // Plain: the spiral flight. Otherwise a wider flight cut to the outline, its faces grouped
  // (undersides, inner and outer sides, treads, risers) for the 3D view; nil when the cut
  // fails.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // Step height and height must leave at least one step over the first (messages above).
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  void GetSpiralElevations(double& top, double& bottom) const override;

  // One closed band per step between the radii, at TopElev + 1; nil for a bad step count.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetAuxOutlineAt(double& elevation) const;

  double GetBottomElev() const { return FBottomElev; }
  double GetTopElev() const { return FBottomElev + FHeight; }
  std::int32_t GetStepHeight() const { return FStepHeight; }
  std::int32_t GetThickness() const { return FThickness; }
  std::int32_t GetHeight() const { return FHeight; }
  // Round((h - s) / s) > 0, with a step height of at least 1 mm.
  static bool IsValidSpiral(double stepHeight, double height);

 private:
  std::int32_t FStepHeight = 0;
  std::int32_t FThickness = 0;
  std::int32_t FHeight = 0;
  double FBottomElev = 0;
};

class TMXTStairEDO : public TMXTCompositeElementEDO, public IMXTOwnRelation {
 public:
  static constexpr std::int32_t kTypeID = 29;
  static constexpr double kAreaThickness = 20;

  // Point shape: the composite's box; face shape: the plan box over the floor's height.
  void CalcBox() override;
  void RegisterCalcProps() override;
  // Face shape: the 20 mm plate on the floor; point shape: the composite's solid.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // A stair of parts takes part in no overlap; an area stair relates as elements do.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;

  // Placed by an insertion point: its geometry row holds one.
  bool HasInsertPoint() const;
  // Parts: the composite's box top; area: the floor bottom + 20.
  double GetBoxTop();
  // Parts: the composite's box bottom; area: the floor's bottom (0 without a floor).
  double GetBaseElev();
};

namespace MXTStairElements {
// Types 29, 30 and 31.
void RegisterStairClasses();

using TStippleMask = std::array<std::uint8_t, 128>;
// The 32 x 32 mask of a fill style: styles 2 to 7 have one; style 1 has none and no
// pattern, any other style none but a pattern.
std::optional<TStippleMask> GetFillStipple(int fillStyle, bool& hasPattern);
}  // namespace MXTStairElements

}  // namespace mxt
