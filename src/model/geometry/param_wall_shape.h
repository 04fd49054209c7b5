#pragma once

// The line shape of a wall that belongs to a parametric element (the side walls of a
// dormer, for instance). Besides the axis it keeps a second polygon and a second line that
// the parametric element's builder supplies; they reach the record only when the builder
// set the extra flag. Record: the line shape's data, then, only with the flag set, u8 1,
// the second polygon (multipolygon stream) and the second line (line stream). A record
// that ends after the line data reads with the flag 0 and empty extras.

#include <cstdint>
#include <memory>
#include <string>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt {

class TMXTParamWallShape : public TMXTLineShape {
 public:
  explicit TMXTParamWallShape(const geom::THVNMultiPolygon2d* section = nullptr);

  std::string ClassName() const override { return "TMXTParamWallShape"; }

  const geom::THVNMultiPolygon2d& GetSecondPolygon() const { return *FSecondPolygon; }
  const geom::THVNLine2d& GetSecondLine() const { return *FSecondLine; }
  // Each takes the argument (nil gives an empty one); no notification.
  void SetSecondPolygon(std::unique_ptr<geom::THVNMultiPolygon2d> polygon);
  void SetSecondLine(std::unique_ptr<geom::THVNLine2d> line);
  bool HasExtra() const { return FHasExtra != 0; }
  void SetHasExtra(bool value) { FHasExtra = value ? 1 : 0; }

  void Assign(const TMXTShape& source) override;
  std::unique_ptr<TMXTShape> Clone() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

 private:
  std::unique_ptr<geom::THVNMultiPolygon2d> FSecondPolygon;
  std::unique_ptr<geom::THVNLine2d> FSecondLine;
  std::uint8_t FHasExtra = 0;
};

// The factory of line records: a parametric-wall shape for a wall (type 0) whose Element
// row has a parametric parent ("ElementParamPID" not null), a line shape otherwise; both
// get the section of the element's section object.
class TParamAwareLineShapeFactory : public TAbstractShapeFactory {
 public:
  std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const override;
};

namespace MXTShape {
// Registers TParamAwareLineShapeFactory for "TMXTLineShape" and "TMXTParamWallShape".
void RegisterParamWallShapeFactories();
}  // namespace MXTShape

}  // namespace mxt
