#pragma once

// The roof face shape: a face shape with a second multipolygon, the roof polygon, written
// after the face's data. A record without it (bytes exhausted) reads with the roof polygon a
// copy of the outline.

#include <memory>
#include <string>

#include "model/geometry/face_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt {

class TMXTRoofFaceShape : public TMXTFaceShape {
 public:
  std::string ClassName() const override { return "TMXTRoofFaceShape"; }

  // nil until set or read.
  const geom::THVNMultiPolygon2d* GetRoofPolygon() const { return FRoofPolygon.get(); }
  // Keeps a copy of the argument; nil leaves none.
  void SetRoofPolygon(const geom::THVNMultiPolygon2d* polygon);
  void ResetRoofPolygon() { SetRoofPolygon(FOutline.get()); }
  // The roof polygon follows the new outline too.
  void SetOutline(std::unique_ptr<geom::THVNMultiPolygon2d> outline) override;

  void Assign(const TMXTShape& source) override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

 protected:
  std::unique_ptr<TMXTFaceShape> NewShape() const override;

 private:
  std::unique_ptr<geom::THVNMultiPolygon2d> FRoofPolygon;
};

// The shape factory of face records: a roof face shape for roofs (element type 67), a face
// shape otherwise.
class TFaceShapeFactory : public TAbstractShapeFactory {
 public:
  std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const override;
};

namespace MXTShape {
// Registers TFaceShapeFactory for "TMXTFaceShape" and "TMXTRoofFaceShape", and a plain face
// shape for "TMXTParamSlabShape".
void RegisterFaceShapeFactories();
}  // namespace MXTShape

}  // namespace mxt
