#pragma once

// Flat plates drawn as a plan outline: the building floor area (type 58), the courtyard (59),
// the site levelling (60), the apron (61), the canopy (65) and the stair well (85); the foot
// step (62), a block cut back in steps along chosen edges; and the eave (64), a plate under a
// top elevation when drawn as an outline, or its section swept along a line.
//
// Several of the plates carry no thickness of their own: they are marks of an area, built as
// a 2 mm (a stair well 20 mm) plate at a reference elevation, so that the 3D view shows them
// and the quantities have a body to measure the area from.

#include <cstdint>
#include <memory>

#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

class TMXTFaceShape;
class TMXTLineShape;

class TMXTHoriPlaneBaseEDO : public TMXTCustomModelEdo {
 public:
  // Millimetres; every consumer (box, body, computed values) goes through these three.
  virtual double GetTopElev() const { return 0; }
  virtual double GetBottomElev() const { return 0; }
  virtual double GetThickness() const { return 0; }

  // The outline's plan box from bottom to top; nothing without a shape.
  void CalcBox() override;
  // "TopElev", "BottomElev" and "Thickness".
  void RegisterCalcProps() override;
  // The outline as a prism from top less thickness up by the thickness; empty for an outline
  // that is not a valid multipolygon.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // The elevation a plate on the ground sits on (mm): the project's ground elevation on the
  // first floor or without a floor row (-0.3 m when the project has none), else the floor's
  // structural elevation.
  static double GetGroundBaseElev(const TMXTElementDrawObj& edo);
  // The project's ground elevation (m) read through the element's floor or its own row.
  static bool GetProjectGroundElev(const TMXTElementDrawObj& edo, double& metres);
  static bool IsFirstFloor(const zeb::IZEBRecord& floor);

 protected:
  void RegisterPlaneProps(IPropValues& values);
  // The outline as a prism from bottom up by height; empty without a valid outline.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildPlate(double bottom, double height,
                                                     bool plain) const;
  // The base box with its top raised by the drop from the first floor down to the ground.
  void CalcBoxOnGround();
};

// Plates without a thickness of their own: 2 mm above their bottom.
class TMXTVirtalHoriPlaneBaseEDO : public TMXTHoriPlaneBaseEDO {
 public:
  double GetBottomElev() const override { return 0; }
  double GetThickness() const override { return 2; }
  double GetTopElev() const override { return GetBottomElev() + GetThickness(); }
};

class TMXTFloorAreaEDO : public TMXTVirtalHoriPlaneBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 58;

  double GetBottomElev() const override { return FBottomElev; }
  // The whole storey less 0.01 mm, when the floor row is found.
  void CalcBox() override;
  void LoadProps(IPropValues* propValues) override;
  // Insulating layers always count; elements of another floor never.
  bool ExcludesRelatedEDO(const TMXTElementDrawObj& other) const override;
  // Stairs, flights, courtyards and stair wells of the floor meeting its outline; insulating
  // layers crossing the floor's structural elevation near the outline.
  bool IsRelatedEDO(const TMXTElementDrawObj& other) const override;

 private:
  double FBottomElev = 0;
};

class TMXTCourtyardEDO : public TMXTVirtalHoriPlaneBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 59;

  // The floor's structural elevation; 0 without a floor row.
  double GetBottomElev() const override;
  // The whole storey, when the floor row is found.
  void CalcBox() override;
  // The plate 1 mm above the floor bottom.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
};

class TMXTSiteLevelingEDO : public TMXTVirtalHoriPlaneBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 60;

  double GetBottomElev() const override { return GetGroundBaseElev(*this); }
  bool ExcludesRelatedEDO(const TMXTElementDrawObj& other) const override;
  bool IsRelatedEDO(const TMXTElementDrawObj& other) const override;
};

class TMXTApronEDO : public TMXTVirtalHoriPlaneBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 61;

  double GetBottomElev() const override { return GetGroundBaseElev(*this); }
  void CalcBox() override { CalcBoxOnGround(); }
  // With the flag the plate lies on the floor's structural elevation, else on the ground.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // Only walls, insulating walls, aprons and foot steps may relate.
  bool ExcludesRelatedEDO(const TMXTElementDrawObj& other) const override;
  // First-floor walls, insulating walls and foot steps meeting its outline.
  bool IsRelatedEDO(const TMXTElementDrawObj& other) const override;
};

class TMXTStairWellEDO : public TMXTVirtalHoriPlaneBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 85;

  double GetBottomElev() const override;
  double GetThickness() const override { return 20; }
};

class TMXTCanopyEDO : public TMXTHoriPlaneBaseEDO {
 public:
  static constexpr std::int32_t kTypeID = 65;

  double GetTopElev() const override { return FTopElev; }
  double GetBottomElev() const override { return FTopElev - FThickness; }
  double GetThickness() const override { return FThickness; }
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // Floor areas of the same floor meeting its outline.
  bool IsRelatedEDO(const TMXTElementDrawObj& other) const override;

 private:
  double FTopElev = 0;
  double FThickness = 0;
};

class TMXTFootStepEDO : public TMXTHoriPlaneBaseEDO, public IMXTOwnGeometryCheck {
 public:
  static constexpr std::int32_t kTypeID = 62;

  double GetTopElev() const override { return FTopElev; }
  // Height, or 2 for a block without one.
  double GetThickness() const override { return FHeight == 0 ? 2.0 : FHeight; }
  double GetBottomElev() const override { return GetTopElev() - GetThickness(); }
  void CalcBox() override { CalcBoxOnGround(); }
  // The stepped body with more than one step, else the plain prism; nil for steps along an
  // edge with more steps than millimetres of height.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // Fault 2 (the foot step at fault) when the steps do not fit into the outline.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // First-floor walls and insulating walls whose boxes meet its box.
  bool IsRelatedEDO(const TMXTElementDrawObj& other) const override;
  // Every edge gets a step-width slot (0: no steps along it).
  void RebuildFaceShape();
  // The plan step lines: per stepped edge and step a band from the edge to the tread line,
  // at TopElev + 1; nil without a valid first outline polygon.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetAuxOutlineAt(double& elevation) const;
  // The steps fit: no more steps than millimetres of height, and the deepest set-back (1 mm
  // short) leaves a polygon sharing area with the outline.
  bool CheckSteps() const;
  bool HasTooManySteps() const;

  // The block over polygon p from bottom, n steps of height h, cut back by d[i] (negative:
  // into the outline) per step along edge i. valid is cleared when the deepest set-back
  // leaves no polygon overlapping p.
  static std::unique_ptr<geom::THVNPolyhedron3d> BuildStepBody(const geom::THVNPolygon2d& p, int n,
                                                               double h, double bottom,
                                                               std::vector<double> d, bool& valid);

  std::int32_t GetStepCount() const { return FStepCount; }
  double GetStepHeight() const { return FStepHeight; }
  TMXTFaceShape* GetFaceShape() const;

 private:
  // -width per edge slot of the first polygon (0 for an empty slot); absolute when asked.
  std::vector<double> StepWidths(const geom::THVNPolygon2d& polygon, bool absolute) const;

  double FTopElev = 0;
  double FHeight = 0;
  double FStepHeight = 0;
  std::int32_t FStepCount = 1;
};

class TMXTEaveEDO : public TMXTHoriPlaneBaseEDO, public IMXTOwnRelation {
 public:
  static constexpr std::int32_t kTypeID = 64;

  // Face eave: TopElev; line eave: the higher top of the two ends.
  double GetTopElev() const override;
  // Face eave: TopElev less the thickness; line eave: the lower bottom of the two ends.
  double GetBottomElev() const override;
  double GetThickness() const override { return FThickness; }
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // Face eave: the plate; line eave: the section swept along the line, cut at the eaves
  // joined at both ends when it has neighbours there.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // Line eaves relate only to line elements, face eaves only to face elements.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;

  double GetStartTop() const { return FStartPtTopElev; }
  double GetEndTop() const { return FEndPtTopElev; }
  // The tops less the section height taken across the slope.
  double GetStartBottom() const;
  double GetEndBottom() const;
  double GetSectionWidth() const;
  double GetAxisOffset() const { return FAxisOffset; }
  double GetSlopeFactor() const { return FSlopeFactor; }
  TMXTLineShape* GetLineShape() const;

 protected:
  // The eaves in the old box and in the new one join anew: their lines are told they
  // changed and their scene objects rebuilt.
  void RefreshNeighbourEaves(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) override;

 private:
  double SectionHeight() const;
  std::unique_ptr<geom::THVNPolyhedron3d> SweepAlong(const geom::THVNCustomLine2d& line,
                                                     double startTop, double endTop,
                                                     bool plain) const;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildJoinedBody(bool plain) const;

  double FTopElev = 0;
  double FThickness = 0;
  double FStartPtTopElev = 0;
  double FEndPtTopElev = 0;
  double FAxisOffset = 0;
  double FSlopeFactor = 1;
};

namespace MXTPlateElements {
// Types 58, 59, 60, 61, 62, 64, 65 and 85.
void RegisterPlateClasses();
}  // namespace MXTPlateElements

}  // namespace mxt
