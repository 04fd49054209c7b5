#pragma once

// Openings in walls. Doors (type 4), windows (5), door-windows (6) and wall openings (7) are
// point elements standing in their host (the parent, normally a wall): the point shape holds
// the section of the opening in elevation (x along the wall, y upward) and the insertion
// point in plan. Each answers where it sits in its host, its elevations, the solid that cuts
// the host (through it, four cut depths beyond each face), the frame it shows and the hole
// it leaves. Ribbon windows (8) and ribbon openings (9) are line elements along walls with
// their own elevations at both ends; where they turn a corner they are drawn as a chain of
// pieces of one type, each the parent of the next.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

class TMXTLineShape;
class TMXTPointShape;

inline constexpr char kMsgFrameOffsetInvalid[] = "立樘距离值非法";
inline constexpr char kMsgFrameOutsideHost[] = "立樘距离值非法，框不能露在%s外";
inline constexpr char kMsgFrameThicknessTooLarge[] = "框厚值非法，不能超过%s的厚度";
inline constexpr char kMsgSettingFailed[] = "\r\n属性值不合法，设置失败";
inline constexpr char kMsgRibbonTopBelowBottom[] = "顶标高非法，不能小于底标高";

// Check-result flags of openings.
inline constexpr int kErrOpeningOffHost = 1;
inline constexpr int kErrRibbonOverlap = 0;
inline constexpr int kErrRibbonHeight = 33;

class TMXTCustomOpeningEDO : public TMXTCustomModelEdo, public IMXTOwnGeometryCheck {
 public:
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  void CalcBox() override;
  void RegisterCalcProps() override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  // {1} naming the host, unless the opening has a host whose height range it shares and
  // whose plan outline it meets; without a host {1} with no element named.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // The hole the opening leaves in its host (the host's own thickness); flag: the whole
  // host thickness for doors and windows.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildOpeningBody(bool flag);
  // The plate of the plan symbol on top of the host: the cut band, 5 thick under
  // GetAuxElevation; nil without a host.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody();
  // The outline of the plan symbol and its elevation; nil without a host.
  std::unique_ptr<geom::THVNMultiPolygon2d> GetAuxOutlineAt(double& elevation);
  // A line element whose axis runs along the opening's line in its wall.
  bool CanAttachTo(TMXTElementDrawObj* edo) const;

  virtual double GetOpeningHeight() const;
  virtual double GetOpeningWidth() const;
  virtual double GetTopElev() const { return 1000.0; }
  virtual double GetBottomElev() const { return 0.0; }
  virtual double GetAboveFloorHeight() const { return FAboveFloorHeight; }
  virtual void GetElevsAt(const geom::THVNVector2d& point, double& bottom, double& top) const;
  virtual double GetHostAxisOffset() const;
  virtual double GetHostWidth() const;
  virtual void GetThicknessAndOffset(double& thickness, double& offset) const = 0;
  virtual double GetNormalAngle() const { return 90.0; }
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetSectionPolygon() const;
  virtual bool IsRectangular() const;
  virtual std::unique_ptr<geom::THVNCustomLine2d> GetFrameLine() const = 0;
  virtual void GetThicknessAndHalf(double& thickness, double& half, bool forCut) const = 0;
  virtual void GetTopAndBottom(double& top, double& bottom) const = 0;
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildArcCutBody(bool flag);
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildArcFrameBody(bool flag);
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetPlanCutPolygon() const;
  virtual double GetAuxElevation() const;

  // The host's centre line cut to the opening's width about the opening's place on it;
  // without a host a line of that width through the insertion point along its angle.
  std::unique_ptr<geom::THVNCustomLine2d> GetLineInWall() const;
  geom::THVNPoint3d GetInsertPointOnHost() const;
  // The direction of the host at the opening (the point shape's direction without a host).
  geom::THVNVector2d HostDirection() const;
  geom::THVNVector2d ProjectOnHostCentre() const;
  // The depth given to the last cut; else 5000 without a line-shaped host, the width of a
  // strip foundation's unit at the opening's bottom, or the host's width.
  double GetCutDepth() const;
  bool HasHostRecord() const;
  bool IsOnArcHost() const;
  // Across the host at the opening: for a cut, four cut depths beyond each side.
  std::unique_ptr<geom::THVNCustomLine2d> GetAcrossLine(bool forCut) const;
  // The section swept along the line, its bottom at the opening's bottom.
  std::unique_ptr<geom::THVNPolyhedron3d> SweepSection(
      bool flag, const geom::THVNCustomLine2d& line, const geom::THVNMultiPolygon2d& section) const;

  TMXTLineShape* GetHostLineShape() const;
  TMXTPointShape* GetPointShape() const;
  double GetStoredCutDepth() const { return FCutDepth; }
  // The floor's "StructuralElevation" in mm; false without a floor record.
  bool FloorElevation(double& elevation) const;

 protected:
  // A box along the line between bottom and top, thickness wide with half of it on the left.
  static std::unique_ptr<geom::THVNPolyhedron3d> LineBox(const geom::THVNCustomLine2d& line,
                                                         double thickness, double half,
                                                         double bottom, double top, bool flag);
  // The host's centre line offset sideways and cut to length about the insertion point.
  std::unique_ptr<geom::THVNCustomLine2d> HostSegment(double offset, double length) const;

  double FAuxElev = 0;
  double FCutDepth = 0;
  double FAboveFloorHeight = 0;
};

class TMXTDoorWinOpeningEDO : public TMXTCustomOpeningEDO, public IMXTOwnParentCheck {
 public:
  std::unique_ptr<geom::THVNMultiPolygon2d> GetOutline2d() const override;
  void CalcBox() override;
  // With the flag the solid that cuts the host, else the frame.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // The frame must fit the host's thickness.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildOpeningBody(bool flag) override;
  double GetTopElev() const override;
  double GetBottomElev() const override;
  void GetThicknessAndOffset(double& thickness, double& offset) const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetFrameLine() const override;
  void GetThicknessAndHalf(double& thickness, double& half, bool forCut) const override;
  void GetTopAndBottom(double& top, double& bottom) const override;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildArcFrameBody(bool flag) override;

  virtual double GetFrameWidth() const { return 70.0; }
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetFrameSection() const;
  void GetWallThicknessAndHalf(double& thickness, double& half) const;
  std::unique_ptr<geom::THVNCustomLine2d> GetWholeAcrossLine() const;

  std::int32_t GetFrameThickness() const { return FFrameThickness; }
  double GetFrameOffset() const { return FFrameOffset; }
  // The message of a frame offset that does not fit, empty when it fits.
  std::string FrameOffsetFault(const std::string& text) const;

 protected:
  std::int32_t FFrameThickness = 0;
  double FFrameOffset = 0;
};

class TMXTDoorEDO : public TMXTDoorWinOpeningEDO {};
class TMXTWindowEDO : public TMXTDoorWinOpeningEDO {};

class TMXTDoorWinEDO : public TMXTDoorWinOpeningEDO {
 public:
  void CacheProps(IPropValues* propValues) override;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildOpeningBody(bool flag) override;
  double GetOpeningHeight() const override { return FOpeningHeight; }
  double GetOpeningWidth() const override { return FOpeningWidth; }
  double GetAboveFloorHeight() const override { return FAboveFloorHeight; }
  void GetElevsAt(const geom::THVNVector2d& point, double& bottom, double& top) const override;
  double GetNormalAngle() const override;
  bool IsRectangular() const override { return true; }
  std::unique_ptr<geom::THVNCustomLine2d> GetFrameLine() const override;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildArcCutBody(bool flag) override;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildArcFrameBody(bool flag) override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetFrameSection() const override;

  double GetWinWidth() const { return FWinWidth; }
  double GetDoorWidth() const { return FOpeningWidth - FWinWidth; }

 private:
  // The door part and the window part of the frame line.
  bool SplitFrameLine(std::unique_ptr<geom::THVNCustomLine2d>& door,
                      std::unique_ptr<geom::THVNCustomLine2d>& window) const;
  // Boxes of both parts with the thickness and half given, united.
  std::unique_ptr<geom::THVNPolyhedron3d> PartBoxes(double thickness, double half, bool flag);

  double FOpeningWidth = 0;
  double FOpeningHeight = 0;
  double FWinWidth = 0;
  double FWinAboveFloorHeight = 0;
  std::uint8_t FWinPosition = 0;
};

class TMXTOpeningEDO : public TMXTCustomOpeningEDO {
 public:
  // Only the cutting solid; nothing to show.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  double GetTopElev() const override;
  double GetBottomElev() const override;
  void GetThicknessAndOffset(double& thickness, double& offset) const override;
  std::unique_ptr<geom::THVNCustomLine2d> GetFrameLine() const override;
  void GetThicknessAndHalf(double& thickness, double& half, bool forCut) const override;
  void GetTopAndBottom(double& top, double& bottom) const override;
};

// ---- ribbons ----

class TMXTRibbonOpeningBaseEDO : public TMXTCustomModelEdo,
                                 public IMXTOwnParentCheck,
                                 public IMXTOwnGeometryCheck {
 public:
  // A later piece of a chain answers the head's box; the head covers the whole chain.
  void CalcBox() override;
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // {33} for a body of no height, else {0} naming a ribbon that overlaps on the same wall.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildOpeningBody(bool flag);
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody();
  virtual std::unique_ptr<geom::THVNMultiPolygon2d> GetAuxOutlineAt(double& elevation);

  virtual double GetAxisOffset() const { return GetWidth() / 2; }
  virtual double GetWidth() const { return GetThickness(); }
  virtual double GetThickness() const = 0;
  virtual void GetThicknessAndHalf(double& thickness, double& half) const;

  TMXTElementDrawObj* GetHostWall() const;
  TMXTElementDrawObj* GetHostWallOrUnit() const;
  // Whether the ribbon (this one, or the given one) lies on the line element.
  bool LiesOn(const TMXTElementDrawObj& element, const TMXTRibbonOpeningBaseEDO* ribbon) const;
  bool GetHostLine(std::unique_ptr<geom::THVNCustomLine2d>& line, double& wallWidth) const;
  // The highest host-wall top + 30 and the widest host wall.
  bool GetHostTopAndWidth(double& top, double& width) const;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetHostBand() const;
  TMXTRibbonOpeningBaseEDO* OverlapsOnWall(TMXTElementDrawObj& wall) const;
  static bool SameWallOverlap(const TMXTRibbonOpeningBaseEDO& self,
                              const TMXTRibbonOpeningBaseEDO& other);
  // Whether the extents of two collinear axes overlap (touching ends do not).
  static bool ExtentsOverlap(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b,
                             int depth);

  // The first piece of the chain, and every piece from it in order.
  TMXTRibbonOpeningBaseEDO* GetChainHead();
  std::vector<TMXTRibbonOpeningBaseEDO*> GetChainList();

  const geom::THVNCustomLine2d* GetAxis() const;
  double GetStartTopElev() const { return FStartTopElev; }
  double GetStartBottomElev() const { return FStartBottomElev; }
  double GetEndTopElev() const { return FEndTopElev; }
  double GetEndBottomElev() const { return FEndBottomElev; }
  bool BodyHeightValid() const;

 protected:
  // The walls, insulating walls and parapets (and insulating units) the ribbon lies on.
  std::vector<TMXTElementDrawObj*> WallsUnder(bool withUnits) const;
  // The box of the piece alone.
  TMXTBox3d PieceBox();

  double FStartTopElev = 0;
  double FStartBottomElev = 0;
  double FEndTopElev = 0;
  double FEndBottomElev = 0;
};

class TMXTRibbonOpeningEDO : public TMXTRibbonOpeningBaseEDO {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;
  std::unique_ptr<geom::THVNMultiPolygon2d> GetAuxOutlineAt(double& elevation) override;
  double GetAxisOffset() const override { return GetWidth() / 2; }
  double GetWidth() const override { return 100.0; }
  // The host wall's thickness (100 without a host wall).
  double GetThickness() const override;
  void GetThicknessAndHalf(double& thickness, double& half) const override;
};

class TMXTRibbonWinEDO : public TMXTRibbonOpeningBaseEDO {
 public:
  // Without the flag the frame: the inner box cut out of the base solid.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  double GetAxisOffset() const override { return FFrameThickness != 0 ? FAxisOffset : 50.0; }
  double GetThickness() const override { return FFrameThickness != 0 ? FFrameThickness : 100.0; }
  double GetFrameWidth() const { return 70.0; }
  // The four elevations moved inward by the frame at each end that is higher than it.
  void AdjustFrameElevs(double& startTop, double& startBottom, double& endTop,
                        double& endBottom) const;
  // w · cot(θ/2), θ = arccot(rise / length) in [0, π].
  static double CornerInset(double frameWidth, double rise, double length);

 private:
  double FAxisOffset = 0;
  std::int32_t FFrameThickness = 0;
};

namespace MXTOpeningElements {
// Types 4 to 9, and the opening hooks of the deduction rules.
void RegisterOpeningClasses();
}  // namespace MXTOpeningElements

}  // namespace mxt
