#pragma once

// Walls (type 0), insulating walls (type 1) with their layers (type 86), and wall piers
// (type 3). A wall is a band along an axis curve, Thickness wide, AxisOffset from the axis to
// its left edge, between a bottom and a top at each end of the axis. A wall whose _GEO
// "Type" is 255 is virtual; one of Type 253 sits against concrete walls: a concrete wall
// takes the space they share, and the Type-253 wall shows a thin plate above it.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/edo_validation.h"
#include "model/elements/composite_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_bases.h"

namespace geom {
class THVNCustomLine2d;
}

namespace mxt {

inline constexpr char kMsgWallThicknessBelowOffset[] =
    "输入数据非法,厚度不能小于图元轴线距左边线距离。";
inline constexpr char kMsgWallOffsetAboveThickness[] =
    "输入数据非法,轴线距左边线距离不能大于图元的厚度。";
inline constexpr char kMsgSubElevInvalid[] = "子图元标高非法";
inline constexpr char kMsgPierOutsideWall[] = "墙垛标高非法，不能超过所在墙的标高范围";
inline constexpr char kMsgPierBottomAboveTop[] = "底标高必须小于自身顶标高";

// Check-result flags of walls and piers.
inline constexpr int kErrBodyHeight = 33;
inline constexpr int kErrPierAboveWall = 35;
inline constexpr int kErrPierOffWall = 1;

// What walls and insulating walls share: the four cached elevations, Thickness and AxisOffset.
struct TMXTWallValues {
  double StartTopElev = 0;
  double StartBottomElev = 0;
  double EndTopElev = 0;
  double EndBottomElev = 0;
  std::int32_t Thickness = 0;
  double AxisOffset = 0;

  // Start top and bottom, then the end's, evaluated at their ends of the axis.
  void Load(TMXTCustomModelEdo& edo, IPropValues* propValues);
  // Thickness, and AxisOffset (half the thickness when not set).
  void Cache(IPropValues* propValues);
  bool BodyHeightValid() const;
};

class TMXTCustomWallEDO : public TMXTCustomModelEdo,
                          public IMXTOwnParentCheck,
                          public IMXTOwnGeometryCheck {
 public:
  // Standing on a foundation, the floor-bottom texts take the foundation bottom.
  void UpdateRelatedElevRefs(std::int32_t floorID) override;
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // No end may have its top below its bottom, and not both ends may be flat.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // {33} when the body height check fails.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // The row is a sub-element row of this element.
  bool IsParentOfRecord(const zeb::IZEBRecord& edoRow) const;
  // The rooms the wall bounds that can no longer find their region without it go with it.
  void Delete(int flag) override;

  const geom::THVNCustomLine2d* GetLine() const;
  bool HasLength() const;
  double GetStartTopElev() const { return FValues.StartTopElev; }
  double GetStartBottomElev() const { return FValues.StartBottomElev; }
  double GetEndTopElev() const { return FValues.EndTopElev; }
  double GetEndBottomElev() const { return FValues.EndBottomElev; }
  std::int32_t GetThickness() const { return FValues.Thickness; }
  // Thickness, or 100 for a wall drawn without one.
  double GetWidth() const { return FValues.Thickness != 0 ? FValues.Thickness : 100.0; }
  double GetAxisOffset() const {
    return FValues.Thickness != 0 ? FValues.AxisOffset : GetWidth() / 2;
  }

 protected:
  TMXTWallValues FValues;
};

class TMXTWallEDO : public TMXTCustomWallEDO, public IMXTOwnRelation {
 public:
  // After a change of its shape, the rooms the wall bounds that are no longer closed go.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  // The wall's own band; a concrete wall less the Type-253 walls it overlaps.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;

  bool IsVirtualWall() const { return GeoType() == 255; }
  bool IsType253Wall() const { return GeoType() == 253; }
  bool IsConcrete() const;
  // Type-253 walls only: whether concrete walls run parallel over its outline, and the
  // highest top among them.
  bool GetMaxTopOfParallelConcreteWalls(double& top) const;
  // The same over the virtual walls running parallel over its outline.
  bool GetMaxTopOfParallelVirtualWalls(double& top) const;
  // The plate a Type-253 wall shows 25 above the concrete walls it lies against, 5 thick;
  // nil otherwise.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;
  // A Type-253 wall and a concrete wall are unrelated: false; else the common relation.
  bool GetOwnRelation(TMXTElementDrawObj& other) override;

 private:
  // _GEO "Type", -1 without rows or field.
  std::int32_t GeoType() const;
  bool GetMaxTopOfParallelWalls(bool virtualWalls, double& top) const;
};

// One layer of an insulating wall, laid beside the layers before it.
class TMXTInsulatingWallUnitEDO : public TMXTCustomModelEdo {
 public:
  void CalcBox() override;
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  double GetThickness() const { return FThickness; }
  double GetUnitAxisOffset() const;

 private:
  double FThickness = 0;
};

class TMXTInsulatingWallEDO : public TMXTComplexElementEDO,
                              public IMXTOwnParentCheck,
                              public IMXTOwnGeometryCheck {
 public:
  void UpdateRelatedElevRefs(std::int32_t floorID) override;
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // Neither end may have its top below its bottom (flat ends pass).
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // After a change of its shape, and on its deletion, the rooms the wall bounds that can no
  // longer find their region go.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  void Delete(int flag) override;

  // A shape with an axis, a sane height and, for an arc, a radius above 2.
  bool IsBodyValid() const;
  // The wall's AxisOffset less the thicknesses of the layers before the unit.
  static double GetUnitAxisOffset(const TMXTInsulatingWallEDO& wall,
                                  const TMXTElementDrawObj& unit);
  // The layer whose axis lies nearest the point; nil when a layer's axis cannot be placed.
  TMXTElementDrawObj* FindNearestUnit(const geom::THVNVector2d& point) const;

  const geom::THVNCustomLine2d* GetLine() const;
  const TMXTWallValues& GetValues() const { return FValues; }

 private:
  TMXTWallValues FValues;
};

// A pier standing against its wall: a point element between a bottom and a top that must
// stay within its wall's height.
class TMXTPierEDO : public TMXTWallAssociateBaseEDO,
                    public IMXTOwnParentCheck,
                    public IMXTOwnGeometryCheck {
 public:
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  TMXTElementTypeSet GetTypeSet() const override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  bool GetRefPoint(geom::THVNVector2d& point) const override;

  double GetTopElev() const { return FTopElev; }
  double GetBottomElev() const { return FBottomElev; }
  bool TopIsNumber() const { return FTopIsNumber; }

 private:
  // The host wall's shape, when the parent is a wall or an insulating wall.
  TMXTLineShape* WallHost() const;
  // The pier's heights against its wall and itself; message empty when they pass.
  std::string CheckHeights(double top, double bottom) const;

  double FLen = 0;
  double FWidth = 0;
  double FTopElev = 0;
  double FBottomElev = 0;
  bool FTopIsNumber = false;
};

namespace MXTWallElements {
// The axis offsets of an insulating wall's layers, given in order with their thicknesses.
std::vector<double> LayerAxisOffsets(double axisOffset, const std::vector<double>& thicknesses);
double Sum(const std::vector<double>& values);
// Types 0, 1, 3 and 86.
void RegisterWallClasses();
// A finish on an insulating wall takes its material from the layer nearest to a point of its
// own line (the middle of its axis curve); uninstalled, such a finish gets an empty material.
void InstallNearestLayerFinder();
void UninstallNearestLayerFinder();
}  // namespace MXTWallElements

}  // namespace mxt
