#pragma once

// Beams drawn along an axis (a line or an arc): the beam (type 15), the embedded beam (16,
// a plain model element), the link beam (17), the tie beam (18) and the foundation beam
// (47). A beam's section hangs from its top elevations; on a sloping axis the section is
// measured square to the axis, so its vertical depth grows by sqrt(L² + d²) / L.

#include <cstdint>
#include <memory>
#include <string>

#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/haunch_mould_builders.h"

namespace geom {
class THVNCustomLine2d;
}

namespace mxt {

class TMXTLineShape;

inline constexpr char kMsgBeamWidthBelowOffset[] =
    "输入数据非法,厚度不能小于图元轴线距左边线距离。";
inline constexpr char kMsgBeamOffsetAboveWidth[] =
    "输入数据非法,轴线距左边线距离不能大于图元的厚度。";

class TMXTCustomBeamEDO : public TMXTCustomModelEdo, public IMXTOwnRelation {
 public:
  void CalcBox() override;
  void RegisterCalcProps() override;
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  bool CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                      std::string& message) const override;
  // 0 without a positive thickness, with an arch, or while the property is hidden.
  virtual std::int32_t GetBrickMoldThickness() const;
  virtual TPolyhedronList BuildBrickMoldBodies(bool flag);
  // Same type: the common relation; another type only when the plan outlines are equal.
  bool GetRelation(TMXTElementDrawObj& other);
  bool GetOwnRelation(TMXTElementDrawObj& other) override { return GetRelation(other); }
  // The plate shown on top of the beam in the 3D view; nil at the base.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() { return nullptr; }

  double GetStartTopElev() const { return FStartTopElev; }
  double GetEndTopElev() const { return FEndTopElev; }
  double GetStartBottomElev() const { return FStartBottomElev; }
  double GetEndBottomElev() const { return FEndBottomElev; }
  double GetAxisOffset() const { return FAxisOffset; }
  // The x extent of the section polygon.
  double GetSectionWidth() const;
  const geom::THVNMultiPolygon2d* GetSectionPolygon() const;
  const geom::THVNCustomLine2d* GetAxisLine() const;
  TMXTLineShape* GetLineShape() const;

  // The vertical depth of a section of height h on an axis of length L rising d.
  static double SlopedDepth(double h, double length, double rise);

 protected:
  virtual void CalcBottomElevs(double startTop, double endTop, double& endBottom,
                               double& startBottom, double length, double height);
  // The section swept along the axis from the top elevations, its depth stretched to the
  // bottoms.
  std::unique_ptr<geom::THVNPolyhedron3d> SweepBody(bool flag, double startTop, double endTop,
                                                    double startBottom) const;
  std::int32_t IntProp(const char* name, std::int32_t fallback) const;
  // Stored integer "SectionHeight" differs from "EndPtGradChangeHeight" on a rectangular
  // section (both present).
  bool HasVariableSection() const;

  double FStartTopElev = 0;
  double FEndTopElev = 0;
  double FStartBottomElev = 0;
  double FEndBottomElev = 0;
  double FAxisOffset = 0;
  std::int32_t FBrickMoldThickness = 0;
};

class TMXTBeamEDO : public TMXTCustomBeamEDO {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;

 protected:
  void CalcBottomElevs(double startTop, double endTop, double& endBottom, double& startBottom,
                       double length, double height) override;
};

class TMXTEmbedBeamEDO : public TMXTCustomModelEdo {};

class TMXTLinkBeamEDO : public TMXTCustomBeamEDO {
 public:
  // A 5 mm plate of the beam's outline at GetAuxPlateElevation.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;
  // 40 above the beam's higher top, raised to the plan-symbol elevation of the openings in
  // the beam's box.
  double GetAuxPlateElevation();
};

class TMXTTieBeamEDO : public TMXTCustomBeamEDO {};

class TMXTFDBeamEDO : public TMXTCustomBeamEDO {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void LoadProps(IPropValues* propValues) override;
  void CacheProps(IPropValues* propValues) override;
  // A 5 mm plate 30 above the highest of the beam and the rafts it crosses; nil without a
  // raft.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildAuxBody() override;
  TPolyhedronList BuildBrickMoldBodies(bool flag) override;
  double GetVerticalHeight() const { return FVerticalHeight; }

 protected:
  void CalcBottomElevs(double startTop, double endTop, double& endBottom, double& startBottom,
                       double length, double height) override;

 private:
  double FVerticalHeight = 0;
};

namespace MXTBeamElements {
// Types 15 to 18 and 47.
void RegisterBeamClasses();
}  // namespace MXTBeamElements

}  // namespace mxt
