/*
 * Carries a line shape's second polygon and second line through copying, loading and saving, and
 * decides from the element's row which class a line record becomes. Both pointers are kept
 * non-null: wherever nothing is supplied an empty object is put in, so the getters and
 * SaveToStream dereference them unchecked. The extra flag is independent of the two objects, and
 * it alone decides whether they are written.
 */
#include "model/geometry/param_wall_shape.h"

#include "base/stream.h"
#include "engine/record.h"
#include "model/core/common_utils.h"
#include "model/core/multi_select_data.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/shape_common.h"

namespace mxt {

TMXTParamWallShape::TMXTParamWallShape(const geom::THVNMultiPolygon2d* section)
    : TMXTLineShape(section),
      FSecondPolygon(std::make_unique<geom::THVNMultiPolygon2d>()),
      FSecondLine(std::make_unique<geom::THVNLine2d>()) {}

void TMXTParamWallShape::SetSecondPolygon(std::unique_ptr<geom::THVNMultiPolygon2d> polygon) {
  FSecondPolygon = polygon ? std::move(polygon) : std::make_unique<geom::THVNMultiPolygon2d>();
}

void TMXTParamWallShape::SetSecondLine(std::unique_ptr<geom::THVNLine2d> line) {
  FSecondLine = line ? std::move(line) : std::make_unique<geom::THVNLine2d>();
}

void TMXTParamWallShape::Assign(const TMXTShape& source) {
  TMXTLineShape::Assign(source);
  const auto* other = dynamic_cast<const TMXTParamWallShape*>(&source);
  // A source of another class gives only what the line shape took; the extras here stay as they
  // were.
  if (!other || other == this) return;
  FSecondPolygon = other->FSecondPolygon->Clone();
  FSecondLine = std::make_unique<geom::THVNLine2d>(*other->FSecondLine);
  FHasExtra = other->FHasExtra;
}

std::unique_ptr<TMXTShape> TMXTParamWallShape::Clone() const {
  // The copy starts without a section, so all it holds must come through Assign; a new field has
  // to be added there to survive cloning.
  auto copy = std::make_unique<TMXTParamWallShape>();
  copy->Assign(*this);
  return copy;
}

void TMXTParamWallShape::LoadFromStream(base::TStream& stream) {
  TMXTLineShape::LoadFromStream(stream);
  // Reset before the early returns, so that loading into a used shape leaves nothing of its former
  // extras.
  FHasExtra = 0;
  FSecondPolygon = std::make_unique<geom::THVNMultiPolygon2d>();
  FSecondLine = std::make_unique<geom::THVNLine2d>();
  if (stream.Remaining() <= 0) return;
  FHasExtra = base::TBinaryReader(stream).ReadUInt8();
  if (FHasExtra == 0) return;
  if (stream.Remaining() > 0) FSecondPolygon->LoadFromStream(stream);
  if (stream.Remaining() > 0) FSecondLine->LoadFromStream(stream);
}

void TMXTParamWallShape::SaveToStream(base::TStream& stream) const {
  TMXTLineShape::SaveToStream(stream);
  // No zero byte marks missing extras; the reader infers them from the end of the stream. Data
  // appended after such a record would be taken for the flag.
  if (FHasExtra == 0) return;
  base::TBinaryWriter(stream).WriteUInt8(1);
  FSecondPolygon->SaveToStream(stream);
  FSecondLine->SaveToStream(stream);
}

std::unique_ptr<TMXTShape> TParamAwareLineShapeFactory::CreateShape(
    const std::shared_ptr<IPropValues>& propValues) const {
  const auto element = propValues ? propValues->GetElementRecord() : nullptr;
  if (element && element->GetAsInteger("ElementTypeID") == 0 &&
      element->HasField("ElementParamPID") && MXTCommonUtils::HasParamParent(*element)) {
    const TMXTMultiPolygon2dEx* section = MXTShape::SectionObjectOf(propValues.get());
    return std::make_unique<TMXTParamWallShape>(section ? section->GetPolygon() : nullptr);
  }
  return TLineShapeFactory().CreateShape(propValues);
}

namespace MXTShape {
// One factory serves both names, so the element's row, not the stored class name, picks the class.
void RegisterParamWallShapeFactories() {
  auto factory = std::make_shared<TParamAwareLineShapeFactory>();
  RegisterShapeFactory("TMXTLineShape", factory);
  RegisterShapeFactory("TMXTParamWallShape", factory);
}
}  // namespace MXTShape

}  // namespace mxt
