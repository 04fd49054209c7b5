#pragma once

// The bedding (type 55): the thin layer under a foundation, in four shapes chosen by "Shape":
// 0 a point bedding (its outline from the top down by its thickness), 1 a line bedding (its
// section swept along the axis), 2 a face bedding (a layer under its top plane, with the sumps
// through it cut out), 3 a fixed-3D bedding whose solid is built once around a foundation or
// under a column base and kept in its shape. The fixed-3D builders below are installed into
// the fixed-3D shapes (MXTFixed3D::SetBeddingBuilders) when the bedding class is registered.
//
// A face bedding's edges may carry profiles (TBeddingEdgeInfo); under a sloped top a kind-4
// lip is swept in the top's own frame, so that it follows the sloped underside.

#include <cstdint>
#include <memory>
#include <string>

#include "geom/solid_plane.h"
#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/raft_elements.h"
#include "model/geometry/fixed3d_shape.h"

namespace geom {
class THVNMultiPolygon2d;
class THVNPolyhedron3d;
}  // namespace geom

namespace mxt {

class TMXTBeddingFixed3DInfo;
class TMXTColumnBaseBeddingFixed3DInfo;
class TMXTColumnBaseBeddingFixed3DShape;

inline constexpr int kBeddingType = 55;
inline constexpr char kMsgBeddingWidthEmpty[] = "宽度不能设成空值";
// Our wording: a slope that cannot be built (the edge number counts from 1).
inline constexpr char kMsgBeddingSlopeNotBuilt[] =
    "垫层第%d条边的边坡（类型4）在倾斜顶面下无法生成";
// Our wording: a fixed-3D bedding whose solid could not be built (an offset without a stand-in
// or a solid operation failed); its quantity is missing, not nothing.
inline constexpr char kMsgBeddingNotBuilt[] = "垫层实体运算失败，实体未生成，工程量未计入";

enum class TBeddingShape : std::uint8_t { Point = 0, Line = 1, Face = 2, Fixed3D = 3 };

class TMXTBeddingEDO : public TMXTCustomModelEdo, public IMXTOwnGeometryCheck {
 public:
  void RegisterCalcProps() override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  void CalcBox() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  // A point bedding's width may not be cleared; a line bedding's width may not fall below its
  // axis offset nor the axis offset exceed the width.
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // {2} (an invalid shape) for a point bedding without its width from "SectionHeight", a line
  // bedding of width 0, and a fixed-3D bedding whose info cannot be built.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;
  // The same box corners and the same first outline.
  bool GetRelation(TMXTElementDrawObj& other);

  TBeddingShape GetShapeKind() const { return FShapeKind; }
  double GetTop() const { return FTop; }
  double GetBottom() const { return FTop - FThickness; }
  double GetThickness() const { return FThickness; }
  double GetStartTop() const { return FStartTop; }
  double GetEndTop() const { return FEndTop; }
  double GetStartBottom() const { return FStartTop - FThickness * FSlopeFactor; }
  double GetEndBottom() const { return FEndTop - FThickness * FSlopeFactor; }
  double GetWidth() const { return FWidth; }
  double GetAxisOffset() const { return FAxisOffset; }
  double GetSlopeFactor() const { return FSlopeFactor; }
  // The line bedding's section: the shape's, its first four vertices put across the width
  // unless the width comes from "SectionHeight".
  std::unique_ptr<geom::THVNMultiPolygon2d> GetSectionPolygon() const;
  // The first kind-4 edge of a face bedding under a sloped top whose slope frame cannot be
  // formed (a top normal that is not upward, a first edge without length), or -1. The face
  // body is then nil and the edge listed with the model's check errors, rather than a body
  // without that lip; so is a lip whose sweep fails.
  int UnbuiltSlopeEdge() const;
  // The plane of a face bedding's top: through its reference point, along its normal.
  geom::THVNPlane3d GetTopPlane() const;
  bool GetSlopeFrame(MXTRaftEdges::TSlopeFrame& frame) const;

 private:
  bool WidthFromSectionHeight() const;
  std::unique_ptr<geom::THVNPolyhedron3d> BuildFaceBody(bool plain);
  // Lists how the fixed-3D shape's last rebuild fell short: an outline left unmoved, or a
  // solid not built.
  void ReportFixedBuild(const TMXTFixed3DShape& fixed) const;

  TBeddingShape FShapeKind = TBeddingShape::Point;
  double FTop = 0;
  std::int32_t FThickness = 0;
  double FStartTop = 0;
  double FEndTop = 0;
  double FAxisOffset = 0;
  std::int32_t FWidth = 0;
  double FSlopeFactor = 1.0;
  bool FCached = false;
};

namespace TMXTBeddingFixed3DInfoBuilder {
// The bedding round a foundation: its sides follow the foundation's side angles at thickness t,
// widened by the info's width, kept within the clip solid; the plan outline goes to outline.
// An info that cannot be built (CheckInfo) gives the empty solid. Where an offset of the
// plan cannot be formed the outline stays unmoved (a part it would have added is left out)
// and status, when given, says so; where a solid operation fails the solid is empty and
// status says the build failed.
geom::THVNPolyhedron3d BuildBedding(const TMXTBeddingFixed3DInfo& info, std::int32_t t,
                                    geom::THVNMultiPolygon2d& outline,
                                    TFixed3DBuild* status = nullptr);
// The bedding under a column base of kind 5 to 8, placed as the shape is; status as above, a
// sloped foot that cannot be moved out along its slopes failing the build.
geom::THVNPolyhedron3d BuildColumnBaseBedding(const TMXTColumnBaseBeddingFixed3DInfo& info,
                                              std::int32_t t,
                                              const TMXTColumnBaseBeddingFixed3DShape& shape,
                                              geom::THVNMultiPolygon2d& outline,
                                              TFixed3DBuild* status = nullptr);
// What makes a foundation bedding's info unbuildable (empty when it can be built): no
// polygon, angle or inset lists shorter than its edges, no clip solid.
std::string CheckInfo(const TMXTBeddingFixed3DInfo& info);
}  // namespace TMXTBeddingFixed3DInfoBuilder

namespace MXTBeddingElements {
// Type 55, and the fixed-3D bedding builders.
void RegisterBeddingClasses();
}  // namespace MXTBeddingElements

}  // namespace mxt
