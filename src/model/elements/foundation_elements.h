#pragma once

// Foundations that carry the building: strip foundations (type 51) and trenches (80) along an
// axis, made of layer units (81, 84) that each carry a cross-section; isolated foundations
// (52) and pile caps (53) stacked from layer units (82, 83) over a bottom elevation; and piles
// (54) hanging from their top. The parents have no body of their own: their units do. A unit
// or pile whose section is parametric gets its solid from foundation_param_solids.h.
//
// Placing a strip, trench, isolated foundation or pile cap re-targets the bottoms of the walls
// and columns standing on it on its floor from the floor bottom ("层底标高") to the foundation
// bottom ("基础底标高"); see foundation_elev_refs.h.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/core/edo_validation.h"
#include "model/elements/composite_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/haunch_mould_builders.h"

namespace geom {
class THVNCustomLine2d;
class THVNPolygon2d;
}  // namespace geom

namespace mxt {

inline constexpr int kStripFDType = 51;
inline constexpr int kIsolatedFDType = 52;
inline constexpr int kPileCapType = 53;
inline constexpr int kPileType = 54;
inline constexpr int kTrenchType = 80;
inline constexpr int kStripFDUnitType = 81;
inline constexpr int kIsolatedFDUnitType = 82;
inline constexpr int kPileCapUnitType = 83;
inline constexpr int kTrenchUnitType = 84;

// How far an isolated foundation's box reaches beyond its units in plan.
inline constexpr double kIsolatedFDBoxMargin = 150;

namespace MXTFoundationElements {
// True when the element has a "SectionTypeID" and it reads 3.
bool IsParamSection(const TMXTElementDrawObj* edo);
// The shared coincidence test: the first polygons of both outlines are equal.
bool SameFirstOutline(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b);
// Types 51 to 54 and 80 to 84.
void RegisterFoundationClasses();
}  // namespace MXTFoundationElements

// ---- strips and trenches ----

class TMXTStripFDEDO : public TMXTComplexElementEDO, public IMXTOwnRelation {
 public:
  void RegisterCalcProps() override;
  // Bottoms evaluated at the two ends of the axis; tops and slope factor follow.
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // "Width" may not fall below the axis offset, "AxisOffset" not above the width.
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // The walls and columns standing on it get the foundation bottom (see foundation_elev_refs.h).
  void UpdateRelatedElevRefs(std::int32_t floorID) override;
  // Their boxes meet and their first outlines are equal.
  bool GetRelation(TMXTElementDrawObj& other);
  bool GetOwnRelation(TMXTElementDrawObj& other) override { return GetRelation(other); }
  // The width of the unit spanning the elevation; above all units the highest unit's width;
  // -1 otherwise.
  double GetWidthAtElev(double z) const;

  double GetStartBottom() const { return FStartBottom; }
  double GetEndBottom() const { return FEndBottom; }
  double GetStartTop() const { return FStartTop; }
  double GetEndTop() const { return FEndTop; }
  double GetAxisOffset() const { return FAxisOffset; }
  double GetSlopeFactor() const { return FSlopeFactor; }
  double GetWidthValue() const { return FWidth; }
  const geom::THVNCustomLine2d* GetAxis() const;

  // The rise over the run of a strip: the section height measured square to a falling axis
  // (h′) and the factor f by which a unit's height grows; f is 1 unless the axis is straight.
  static void SlopeOf(double startBottom, double endBottom, double height, double length,
                      bool straight, double& slopedHeight, double& factor);

 private:
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  double FStartBottom = 0;
  double FEndBottom = 0;
  double FStartTop = 0;
  double FEndTop = 0;
  double FAxisOffset = 0;
  double FSlopeFactor = 1.0;
};

class TMXTTrenchEDO : public TMXTComplexElementEDO, public IMXTOwnRelation {
 public:
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  void UpdateRelatedElevRefs(std::int32_t floorID) override;
  // Parallel axes and the common relation.
  bool GetRelation(TMXTElementDrawObj& other);
  bool GetOwnRelation(TMXTElementDrawObj& other) override { return GetRelation(other); }

  double GetBottom() const { return FBottom; }
  double GetTop() const { return FBottom + FHeight; }
  double GetAxisOffset() const { return FAxisOffset; }
  double GetWidthValue() const { return FWidth; }
  const geom::THVNCustomLine2d* GetAxis() const;

 private:
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  double FBottom = 0;
  double FAxisOffset = 0;
};

// What strip and trench units share: a cross-section laid across the parent's axis, its left
// edge placed relative to the leftmost unit.
class TMXTLineUnitBaseEDO : public TMXTCustomModelEdo {
 public:
  // The section's extents: w across the axis, h upward.
  double GetSectionWidth() const;
  double GetSectionHeight() const;
  double GetLateralOffset() const { return FOffset; }
  // The parent's axis offset + w / 2 - offset + m, m the smallest (offset - w / 2) among the
  // sibling units.
  double GetUnitAxisOffset() const;
  // Where the section's reference point lies on the sweep: across the axis and at its top.
  geom::THVNVector2d PlacementPoint() const;

 protected:
  virtual double ParentAxisOffset() const = 0;
  // The siblings that take part in the leftmost-edge search (self included).
  virtual std::vector<const TMXTLineUnitBaseEDO*> Siblings() const = 0;
  double SmallestLeftEdge() const;
  const geom::THVNMultiPolygon2d* Section() const;

  double FOffset = 0;
};

class TMXTStripFDUnitEDO : public TMXTLineUnitBaseEDO {
 public:
  void CalcBox() override;
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  // The brick-mould thickness when the shared routine shows it and the unit is level; else 0.
  std::int32_t GetBrickMoldThickness() const;
  // The moulds by "SectionTypeID": 0 a ring round the plan, 2 walls against the section's
  // risers, 3 the parametric section's ring; none for other kinds.
  TPolyhedronList BuildBrickMoldBodies(bool flag);
  bool HasBrickMold() const override { return FHasBrickMold; }

  TMXTStripFDEDO* GetStrip() const;
  double GetBottomOffset() const { return FBottomOffset; }
  double GetStartBottom() const;
  double GetEndBottom() const;
  double GetStartTop() const;
  double GetEndTop() const;

 protected:
  double ParentAxisOffset() const override;
  std::vector<const TMXTLineUnitBaseEDO*> Siblings() const override;

 private:
  double FBottomOffset = 0;
  std::int32_t FBrickMoldThickness = 0;
  bool FHasBrickMold = false;
  bool FRingMade = false;  // the side-wall builder's working flag
};

class TMXTTrenchUnitEDO : public TMXTLineUnitBaseEDO {
 public:
  void CalcBox() override;
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;

  TMXTTrenchEDO* GetTrench() const;
  double GetBottom() const;
  double GetTop() const { return GetBottom() + GetSectionHeight(); }

 protected:
  double ParentAxisOffset() const override;
  std::vector<const TMXTLineUnitBaseEDO*> Siblings() const override;

 private:
  std::int32_t FBottomOffset = 0;
};

// ---- isolated foundations, pile caps, piles ----

class TMXTPointFaceBaseComplexEDO : public TMXTComplexElementEDO, public IMXTOwnRelation {
 public:
  // A face shape's own outline; else the units' union.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  void UpdateRelatedElevRefs(std::int32_t floorID) override;
  bool GetRelation(TMXTElementDrawObj& other);
  bool GetOwnRelation(TMXTElementDrawObj& other) override { return GetRelation(other); }

  double GetBottom() const { return FBottom; }
  double GetTop() const { return FBottom + FHeight; }
  double GetThickness() const { return FHeight; }

 private:
  double FBottom = 0;
  std::int32_t FHeight = 0;
};

class TMXTIsolatedFDEDO : public TMXTPointFaceBaseComplexEDO {
 public:
  // The units' box widened in plan by kIsolatedFDBoxMargin.
  void CalcBox() override;
};

class TMXTPileCapEDO : public TMXTPointFaceBaseComplexEDO {};

class TMXTPointFaceBaseUnitEDO : public TMXTCustomModelEdo {
 public:
  // A face unit takes its parent's outline.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  // The parametric solid's box for a parametric section.
  void CalcBox() override;
  void RegisterCalcProps() override;
  // The parametric solid, else the outline from the unit's bottom up by its height.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  std::int32_t GetBrickMoldThickness() const;
  std::int32_t GetBrickMoldThicknessValue() const { return FBrickMoldThickness; }
  // A ring of the brick-mould thickness round the plan outline over the unit's height.
  virtual TPolyhedronList BuildBrickMoldBodies(bool flag);

  // The parent's bottom plus the unit's own offset.
  double GetUnitBottom() const;
  double GetUnitTop() const { return GetUnitBottom() + FHeight; }
  double GetThickness() const { return FHeight; }

 protected:
  // The parametric builder's solid.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildParamSolid() = 0;
  // The ring round the plan; the empty solid when the offset fails.
  std::unique_ptr<geom::THVNPolyhedron3d> RingRound(const geom::THVNPolygon2d& plan,
                                                    bool flag) const;

 private:
  std::int32_t FBottomOffset = 0;
  std::int32_t FHeight = 0;
  std::int32_t FBrickMoldThickness = 0;
};

class TMXTIsolatedFDUnitEDO : public TMXTPointFaceBaseUnitEDO {
 protected:
  std::unique_ptr<geom::THVNPolyhedron3d> BuildParamSolid() override;
};

class TMXTPileCapUnitEDO : public TMXTPointFaceBaseUnitEDO {
 public:
  // Sections 55 to 59 take the ring's plan from their parametric solid's projection; an
  // offset that fails leaves one empty solid.
  TPolyhedronList BuildBrickMoldBodies(bool flag) override;

 protected:
  std::unique_ptr<geom::THVNPolyhedron3d> BuildParamSolid() override;
};

class TMXTPileEDO : public TMXTCustomModelEdo, public IMXTOwnRelation {
 public:
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  bool GetRelation(TMXTElementDrawObj& other);
  bool GetOwnRelation(TMXTElementDrawObj& other) override { return GetRelation(other); }

  double GetTopElev() const { return FTop; }
  double GetBottomElev() const { return FTop - FHeight; }
  double GetThickness() const { return FHeight; }

 private:
  double FTop = 0;
  std::int32_t FHeight = 0;
};

}  // namespace mxt
