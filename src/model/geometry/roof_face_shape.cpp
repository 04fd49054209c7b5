/*
 * Keeps a roof polygon beside a face shape's outline and chooses the classes that face records
 * become. Setting an outline overwrites the roof polygon with a copy of it, so a differing roof
 * polygon must be set afterwards. The factories attach the property values before they hand the
 * shape out.
 */
#include "model/geometry/roof_face_shape.h"

#include "base/stream.h"
#include "model/core/prop_values_intf.h"

namespace mxt {

void TMXTRoofFaceShape::SetRoofPolygon(const geom::THVNMultiPolygon2d* polygon) {
  FRoofPolygon = polygon ? polygon->Clone() : nullptr;
}

void TMXTRoofFaceShape::SetOutline(std::unique_ptr<geom::THVNMultiPolygon2d> outline) {
  // Copied before the move, which leaves the local pointer nil.
  SetRoofPolygon(outline.get());
  TMXTFaceShape::SetOutline(std::move(outline));
}

void TMXTRoofFaceShape::Assign(const TMXTShape& source) {
  if (const auto* roof = dynamic_cast<const TMXTRoofFaceShape*>(&source); roof && roof != this)
    SetRoofPolygon(roof->FRoofPolygon.get());
  TMXTFaceShape::Assign(source);
}

std::unique_ptr<TMXTFaceShape> TMXTRoofFaceShape::NewShape() const {
  return std::make_unique<TMXTRoofFaceShape>();
}

void TMXTRoofFaceShape::LoadFromStream(base::TStream& stream) {
  TMXTFaceShape::LoadFromStream(stream);
  if (stream.Remaining() > 0) {
    // Read into a local first, so a read that throws leaves the former roof polygon in place.
    auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
    polygon->LoadFromStream(stream);
    FRoofPolygon = std::move(polygon);
  } else {
    // Relies on the outline that the face's load has just read.
    ResetRoofPolygon();
  }
}

void TMXTRoofFaceShape::SaveToStream(base::TStream& stream) const {
  TMXTFaceShape::SaveToStream(stream);
  // Nothing marks a missing roof polygon, so it reads back as a copy of the outline, not as nil.
  if (FRoofPolygon) FRoofPolygon->SaveToStream(stream);
}

std::unique_ptr<TMXTShape> TFaceShapeFactory::CreateShape(
    const std::shared_ptr<IPropValues>& propValues) const {
  std::unique_ptr<TMXTShape> shape;
  // Without property values the type is unknown and a plain face results.
  if (propValues && propValues->GetInteger("ElementTypeID") == 67)
    shape = std::make_unique<TMXTRoofFaceShape>();
  else
    shape = std::make_unique<TMXTFaceShape>();
  shape->SetPropValues(propValues);
  return shape;
}

namespace MXTShape {
namespace {

// Parametric slabs store their outline as a plain face record under their own class name.
class TParamSlabShapeFactory : public TAbstractShapeFactory {
 public:
  std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const override {
    auto shape = std::make_unique<TMXTFaceShape>();
    shape->SetPropValues(propValues);
    return shape;
  }
};

}  // namespace

void RegisterFaceShapeFactories() {
  auto factory = std::make_shared<TFaceShapeFactory>();
  RegisterShapeFactory("TMXTFaceShape", factory);
  RegisterShapeFactory("TMXTRoofFaceShape", factory);
  // This factory does not look at the element type, so even type 67 gives a plain face under this
  // name.
  RegisterShapeFactory("TMXTParamSlabShape", std::make_shared<TParamSlabShapeFactory>());
}
}  // namespace MXTShape

}  // namespace mxt
