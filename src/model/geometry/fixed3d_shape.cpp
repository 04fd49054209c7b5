/*
 * Point shapes for beddings own a section, a solid and the parameter info the solid is built from,
 * and move all three through records, copies and rebuilds. The base class only points at the
 * section, so each replacement hands it the new pointer before the old section is freed. Rebuild
 * passes the info and the stored "Thickness" to a builder installed in this module, and SetBuilt
 * takes over the result. GetWorldSolid places a clone of the stored solid, which itself stays in
 * section coordinates. Each load reads fields in exactly the order its save writes them, so the
 * two must change together.
 */
#include "model/geometry/fixed3d_shape.h"

#include <cmath>

#include "base/stream.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/shape_common.h"

namespace mxt {

namespace {

// A list is a count followed by its values: three values take 4 + 3 * 8 = 28 bytes. The count goes
// through ReadCheckedCount, told that each value needs 8 bytes, before the vector is sized from
// it.
std::vector<double> ReadShapeDoubles(base::TBinaryReader& reader, std::string_view what) {
  const std::int32_t count = MXTShape::ReadCheckedCount(reader, 8, what);
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& v : values) v = reader.ReadDouble();
  return values;
}

void WriteShapeDoubles(base::TBinaryWriter& writer, const std::vector<double>& values) {
  writer.WriteInt32(static_cast<std::int32_t>(values.size()));
  for (double v : values) writer.WriteDouble(v);
}

// Nil stays nil, so a copied info still tells a solid that was never set from an empty one.
std::unique_ptr<geom::THVNPolyhedron3d> CopyOf(const std::unique_ptr<geom::THVNPolyhedron3d>& s) {
  return s ? s->Clone() : nullptr;
}

// The function-local static is constructed on first use, so the builder can be installed or asked
// for during static initialisation too. It starts as an empty function, which tests false; calling
// it in that state would throw, hence the test in Rebuild.
MXTFixed3D::TBuildBedding& BeddingBuilder() {
  static MXTFixed3D::TBuildBedding builder;
  return builder;
}

MXTFixed3D::TBuildColumnBaseBedding& ColumnBaseBuilder() {
  static MXTFixed3D::TBuildColumnBaseBedding builder;
  return builder;
}

}  // namespace

// ---- infos ----

void TMXTFixed3DInfo::LoadBase(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  Width = reader.ReadInt32();
  SideAngles = ReadShapeDoubles(reader, "bedding value");
}

void TMXTFixed3DInfo::SaveBase(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(Width);
  WriteShapeDoubles(writer, SideAngles);
}

// The reader, the polygon and the solid consume the same stream in turn, so no step can be moved.
// The base fields come last.
void TMXTBeddingFixed3DInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  if (!Polygon) Polygon = std::make_unique<geom::THVNPolygon2d>();
  Polygon->LoadFromStream(stream);
  D1 = reader.ReadDouble();
  D2 = reader.ReadDouble();
  FoundationHeight = reader.ReadDouble();
  EdgeAngles = ReadShapeDoubles(reader, "bedding value");
  TopInsets = ReadShapeDoubles(reader, "bedding value");
  if (!Solid) Solid = std::make_unique<geom::THVNPolyhedron3d>();
  Solid->LoadFromStream(stream);
  LoadBase(stream);
}

// The record has no flag for a missing polygon or solid, and loading expects both. Nil is
// therefore written as an empty object and comes back as an empty object, not as nil.
void TMXTBeddingFixed3DInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  (Polygon ? *Polygon : geom::THVNPolygon2d()).SaveToStream(stream);
  writer.WriteDouble(D1);
  writer.WriteDouble(D2);
  writer.WriteDouble(FoundationHeight);
  WriteShapeDoubles(writer, EdgeAngles);
  WriteShapeDoubles(writer, TopInsets);
  (Solid ? *Solid : geom::THVNPolyhedron3d()).SaveToStream(stream);
  SaveBase(stream);
}

std::unique_ptr<TMXTFixed3DInfo> TMXTBeddingFixed3DInfo::Clone() const {
  auto copy = std::make_unique<TMXTBeddingFixed3DInfo>();
  copy->Assign(*this);
  return copy;
}

// Polygon and solid are cloned, so the two infos share nothing. Width and SideAngles are copied
// here because the base class's Assign is pure virtual. Clone relies on this method, so a new
// field must be added here to be copied at all.
void TMXTBeddingFixed3DInfo::Assign(const TMXTFixed3DInfo& other) {
  const auto* o = dynamic_cast<const TMXTBeddingFixed3DInfo*>(&other);
  if (!o || o == this) return;
  Polygon = o->Polygon ? o->Polygon->Clone() : nullptr;
  D1 = o->D1;
  D2 = o->D2;
  FoundationHeight = o->FoundationHeight;
  EdgeAngles = o->EdgeAngles;
  TopInsets = o->TopInsets;
  Solid = CopyOf(o->Solid);
  Width = o->Width;
  SideAngles = o->SideAngles;
}

void TMXTColumnBaseBeddingFixed3DInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  // The order of this list is the record order and must match the list in SaveToStream.
  for (std::int32_t* v : {&Kind, &BottomSize1, &BottomSize2, &TopSize1, &TopSize2})
    *v = reader.ReadInt32();
  Height = reader.ReadDouble();
  if (!Solid) Solid = std::make_unique<geom::THVNPolyhedron3d>();
  Solid->LoadFromStream(stream);
  LoadBase(stream);
}

void TMXTColumnBaseBeddingFixed3DInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  for (std::int32_t v : {Kind, BottomSize1, BottomSize2, TopSize1, TopSize2}) writer.WriteInt32(v);
  writer.WriteDouble(Height);
  (Solid ? *Solid : geom::THVNPolyhedron3d()).SaveToStream(stream);
  SaveBase(stream);
}

std::unique_ptr<TMXTFixed3DInfo> TMXTColumnBaseBeddingFixed3DInfo::Clone() const {
  auto copy = std::make_unique<TMXTColumnBaseBeddingFixed3DInfo>();
  copy->Assign(*this);
  return copy;
}

void TMXTColumnBaseBeddingFixed3DInfo::Assign(const TMXTFixed3DInfo& other) {
  const auto* o = dynamic_cast<const TMXTColumnBaseBeddingFixed3DInfo*>(&other);
  if (!o || o == this) return;
  Kind = o->Kind, BottomSize1 = o->BottomSize1, BottomSize2 = o->BottomSize2;
  TopSize1 = o->TopSize1, TopSize2 = o->TopSize2;
  Height = o->Height;
  Solid = CopyOf(o->Solid);
  Width = o->Width;
  SideAngles = o->SideAngles;
}

// ---- the shape ----

TMXTFixed3DShape::TMXTFixed3DShape(const geom::THVNMultiPolygon2d* section,
                                   std::unique_ptr<TMXTFixed3DInfo> info,
                                   std::unique_ptr<geom::THVNPolyhedron3d> solid,
                                   const geom::THVNVector2d& basePoint)
    : TMXTPointShape(nullptr, basePoint),
      FSolid(solid ? std::move(solid) : std::make_unique<geom::THVNPolyhedron3d>()),
      FInfo(std::move(info)) {
  // FOwnSection is never left nil, since SaveExtra and Assign dereference it. The base was
  // constructed with a nil section because this copy did not exist yet.
  FOwnSection = section ? section->Clone() : std::make_unique<geom::THVNMultiPolygon2d>();
  // The qualified call is needed: the override in this class returns at once when given
  // FOwnSection's own pointer, and the base would never learn of the section.
  TMXTPointShape::SetSectionPolygon(FOwnSection.get());
}

TMXTFixed3DShape::~TMXTFixed3DShape() = default;

// CreateInfo is pure virtual here and cannot be reached from this class's constructor, so each
// concrete constructor calls InitInfo in its body. An info that was passed in is kept.
void TMXTFixed3DShape::InitInfo() {
  if (!FInfo) FInfo = CreateInfo();
}

void TMXTFixed3DShape::SetSectionPolygon(const geom::THVNMultiPolygon2d* section) {
  // Being handed its own section changes nothing. The test compares addresses, so a different
  // object with equal contents is still copied.
  if (section == FOwnSection.get()) return;
  auto copy = section ? section->Clone() : std::make_unique<geom::THVNMultiPolygon2d>();
  // The base drops its reference before the old copy goes.
  TMXTPointShape::SetSectionPolygon(copy.get());
  FOwnSection = std::move(copy);
}

// Both arguments must be non-nil, as the other methods dereference them unchecked. The solid is
// stored first, so whatever the base does on a section change already finds the matching solid.
void TMXTFixed3DShape::SetBuilt(std::unique_ptr<geom::THVNPolyhedron3d> solid,
                                std::unique_ptr<geom::THVNMultiPolygon2d> section) {
  FSolid = std::move(solid);
  TMXTPointShape::SetSectionPolygon(section.get());
  FOwnSection = std::move(section);
}

// Mirroring must come before turning. With a quarter turn counter-clockwise, a point at (0, 1)
// from the base point mirrors to (0, -1) and turns to (1, 0); the other order would give (-1, 0).
void TMXTFixed3DShape::ApplyPlacementToSolid(geom::THVNPolyhedron3d& solid) const {
  const geom::THVNVector2d base = GetBasePoint();
  if (IsMirrored()) solid.Mirror(base, base + geom::THVNVector2d{1, 0});
  solid.Rotate(base, GetAngle());
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTFixed3DShape::GetWorldSolid() const {
  auto solid = FSolid->Clone();
  // Placement comes before the move because the base point is in section coordinates; after the
  // move the solid would turn about the wrong point.
  ApplyPlacementToSolid(*solid);
  const geom::THVNPoint3d insert = GetInsertPoint3d();
  solid->Move({insert.X, insert.Y, GetSolidBaseElev()});
  return solid;
}

// A source that is not a fixed-3D shape passes on only what the base class copies.
void TMXTFixed3DShape::Assign(const TMXTShape& source) {
  const auto* other = dynamic_cast<const TMXTFixed3DShape*>(&source);
  if (other && other != this) {
    SetBuilt(other->FSolid->Clone(), other->FOwnSection->Clone());
    FInfo = other->FInfo->Clone();
    FBuild = other->FBuild;
  }
  TMXTPointShape::Assign(source);
}

void TMXTFixed3DShape::LoadExtra(base::TStream& stream) {
  // With no bytes left the present section stays.
  if (stream.Remaining() <= 0) return;
  auto section = std::make_unique<geom::THVNMultiPolygon2d>();
  section->LoadFromStream(stream);
  TMXTPointShape::SetSectionPolygon(section.get());
  FOwnSection = std::move(section);
}

void TMXTFixed3DShape::SaveExtra(base::TStream& stream) const {
  FOwnSection->SaveToStream(stream);
}

void TMXTFixed3DShape::LoadFromStream(base::TStream& stream) {
  TMXTPointShape::LoadFromStream(stream);
  // Solid and info are replaced before the checks for remaining bytes, so a short record cannot
  // leave values from an earlier load behind.
  FSolid = std::make_unique<geom::THVNPolyhedron3d>();
  FInfo = CreateInfo();
  if (stream.Remaining() > 0) FSolid->LoadFromStream(stream);
  if (stream.Remaining() > 0) FInfo->LoadFromStream(stream);
}

void TMXTFixed3DShape::SaveToStream(base::TStream& stream) const {
  TMXTPointShape::SaveToStream(stream);
  FSolid->SaveToStream(stream);
  FInfo->SaveToStream(stream);
}

// ---- bedding shapes ----

TMXTBeddingFixed3DShape::TMXTBeddingFixed3DShape(const geom::THVNMultiPolygon2d* section,
                                                 std::unique_ptr<TMXTFixed3DInfo> info,
                                                 std::unique_ptr<geom::THVNPolyhedron3d> solid,
                                                 const geom::THVNVector2d& basePoint)
    : TMXTFixed3DShape(section, std::move(info), std::move(solid), basePoint) {
  InitInfo();
}

// The present section and solid stay in place until the builder has returned. Without a builder,
// or with an info of another class, both become empty and the status remains Built.
void TMXTBeddingFixed3DShape::Rebuild() {
  auto section = std::make_unique<geom::THVNMultiPolygon2d>();
  const std::int32_t thickness = FPropValues ? FPropValues->GetStoredInteger("Thickness") : 0;
  auto solid = std::make_unique<geom::THVNPolyhedron3d>();
  const auto* info = dynamic_cast<const TMXTBeddingFixed3DInfo*>(FInfo.get());
  // Preset, so a builder has to write the status only when the build deviates.
  FBuild = TFixed3DBuild::Built;
  if (info && BeddingBuilder()) *solid = BeddingBuilder()(*info, thickness, *section, FBuild);
  SetBuilt(std::move(solid), std::move(section));
}

std::unique_ptr<TMXTShape> TMXTBeddingFixed3DShape::Clone() const {
  // The nil arguments give an empty section and solid and a default info, which Assign then
  // replaces with copies.
  auto copy = std::make_unique<TMXTBeddingFixed3DShape>(nullptr, nullptr, nullptr, GetBasePoint());
  copy->SetPropValues(FPropValues);
  copy->Assign(*this);
  return copy;
}

TMXTColumnBaseBeddingFixed3DShape::TMXTColumnBaseBeddingFixed3DShape(
    const geom::THVNMultiPolygon2d* section, std::unique_ptr<TMXTFixed3DInfo> info,
    std::unique_ptr<geom::THVNPolyhedron3d> solid, const geom::THVNVector2d& basePoint)
    : TMXTFixed3DShape(section, std::move(info), std::move(solid), basePoint) {
  InitInfo();
}

// ApplyPlacementToSolid is left out on purpose; calling it would turn the solid a second time.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTColumnBaseBeddingFixed3DShape::GetWorldSolid() const {
  auto solid = FSolid->Clone();
  const geom::THVNPoint3d insert = GetInsertPoint3d();
  solid->Move({insert.X, insert.Y, GetSolidBaseElev()});
  return solid;
}

void TMXTColumnBaseBeddingFixed3DShape::Rebuild() {
  auto section = std::make_unique<geom::THVNMultiPolygon2d>();
  const std::int32_t thickness = FPropValues ? FPropValues->GetStoredInteger("Thickness") : 0;
  auto solid = std::make_unique<geom::THVNPolyhedron3d>();
  const auto* info = dynamic_cast<const TMXTColumnBaseBeddingFixed3DInfo*>(FInfo.get());
  FBuild = TFixed3DBuild::Built;
  // This builder also receives the shape, so it can read the placement that GetWorldSolid does not
  // apply.
  if (info && ColumnBaseBuilder())
    *solid = ColumnBaseBuilder()(*info, thickness, *section, *this, FBuild);
  SetBuilt(std::move(solid), std::move(section));
}

std::unique_ptr<TMXTShape> TMXTColumnBaseBeddingFixed3DShape::Clone() const {
  auto copy = std::make_unique<TMXTColumnBaseBeddingFixed3DShape>(nullptr, nullptr, nullptr,
                                                                  GetBasePoint());
  copy->SetPropValues(FPropValues);
  copy->Assign(*this);
  return copy;
}

namespace MXTFixed3D {
// Solids built earlier stay as they are until their shape's next Rebuild.
void SetBeddingBuilders(TBuildBedding bedding, TBuildColumnBaseBedding columnBase) {
  BeddingBuilder() = std::move(bedding);
  ColumnBaseBuilder() = std::move(columnBase);
}
}  // namespace MXTFixed3D

// ---- factories ----

std::unique_ptr<TMXTShape> TSumpBeddingFixed3DShapeFactory::CreateShape(
    const std::shared_ptr<IPropValues>& propValues) const {
  // No Rebuild happens here: the new shape has an empty section and solid until it is loaded,
  // assigned or rebuilt.
  auto shape = std::make_unique<TMXTBeddingFixed3DShape>();
  shape->SetPropValues(propValues);
  return shape;
}

std::unique_ptr<TMXTShape> TColumnBaseBeddingFixed3DShapeFactory::CreateShape(
    const std::shared_ptr<IPropValues>& propValues) const {
  auto shape = std::make_unique<TMXTColumnBaseBeddingFixed3DShape>();
  shape->SetPropValues(propValues);
  return shape;
}

namespace MXTShape {
// Each name must stay equal to what ClassName answers for the shape its factory creates.
void RegisterFixed3DShapeFactories() {
  RegisterShapeFactory("TMXTBeddingFixed3DShape",
                       std::make_shared<TSumpBeddingFixed3DShapeFactory>());
  RegisterShapeFactory("TMXTColumnBaseBeddingFixed3DShape",
                       std::make_shared<TColumnBaseBeddingFixed3DShapeFactory>());
}
}  // namespace MXTShape

}  // namespace mxt
