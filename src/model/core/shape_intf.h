#pragma once

// What the element model asks of a plan shape, and the small records that shapes carry
// (haunches of beams, the arch record of line shapes, vertex elevations). The point, line
// and face shapes and the shape stream reader are built on this base elsewhere.
//
// Shapes are owned by their element; interfaces never own a shape.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/core/box3d.h"
#include "model/core/update_able_object.h"

namespace base {
class TStream;
}

namespace geom {
class THVNMultiPolygon2d;
struct THVNVector2d;
}  // namespace geom

namespace mxt {

class IPropValues;

// Change data a shape hears from its element: a pointer to this value means that the line
// information of a line shape changed; any other data is a general change.
inline constexpr std::int32_t kShapeLineInfoChanged = 2;

class IMXTShape {
 public:
  virtual ~IMXTShape() = default;
  // The section polygon of a point or line shape, nil when none; owned by the shape.
  virtual const geom::THVNMultiPolygon2d* GetSection() const = 0;
  // The world outline, owned by the shape; nil or empty when the shape has none.
  virtual const geom::THVNMultiPolygon2d* GetOutline() = 0;
  virtual double GetBottomElev() const = 0;
  virtual double GetTopElev() const = 0;
  virtual void LoadFromStream(base::TStream& stream) = 0;
  // One shape record: the class-name header, then the class's data.
  virtual void SaveToStream(base::TStream& stream) const = 0;
  virtual void FreezeOutline() = 0;
  virtual void ThawOutline() = 0;
};

// The base of every shape.
class TMXTShape : public TMXTUpdateAbleObject, public IMXTShape {
 public:
  // Keeps the owning element's property values (a reference, not owned).
  virtual void SetPropValues(std::shared_ptr<IPropValues> propValues) {
    FPropValues = std::move(propValues);
  }
  const std::shared_ptr<IPropValues>& GetPropValues() const { return FPropValues; }
  virtual std::string GetDescription() const { return {}; }
  virtual bool IsValid() const { return true; }
  virtual void UpdateOutline() {}
  virtual void Assign(const TMXTShape& source) = 0;
  virtual double GetTopElevAt(const geom::THVNVector2d& point) const = 0;
  virtual double GetBottomElevAt(const geom::THVNVector2d& point) const = 0;
  // The 3D box of the shape over the given plan outline; the base answers an unset box.
  virtual TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& /*outline*/) const { return {}; }
  virtual std::unique_ptr<TMXTShape> Clone() const = 0;
  // The class name written in the shape record's header.
  virtual std::string ClassName() const = 0;

  void FreezeOutline() override { FOutlineFrozen = true; }
  void ThawOutline() override { FOutlineFrozen = false; }
  bool IsOutlineFrozen() const { return FOutlineFrozen; }

 protected:
  bool FOutlineFrozen = false;
  std::shared_ptr<IPropValues> FPropValues;
};

// A per-edge attribute held by a shape (owned by the shape).
class IEdgeInfo {
 public:
  virtual ~IEdgeInfo() = default;
  virtual void Assign(const IEdgeInfo& source) = 0;
  virtual TMXTUpdateAbleObject* GetObject() = 0;
  virtual void SaveToStream(base::TStream& stream) const = 0;
  virtual void LoadFromStream(base::TStream& stream) = 0;
};

// The base of the haunch attributes of beams.
class THauncheInfo : public TMXTUpdateAbleObject, public IEdgeInfo {
 public:
  TMXTUpdateAbleObject* GetObject() override { return this; }
  void SaveToStream(base::TStream& /*stream*/) const override {}
  void LoadFromStream(base::TStream& /*stream*/) override {}
};

class IBeamHaunchedInfo {
 public:
  virtual ~IBeamHaunchedInfo() = default;
  virtual std::uint8_t GetFlag() const = 0;
  virtual std::int32_t GetFirstSize() const = 0;
  virtual std::int32_t GetSecondSize() const = 0;
  virtual double GetPosition() const = 0;
  virtual void SetFlag(std::uint8_t value) = 0;
  virtual void SetFirstSize(std::int32_t value) = 0;
  virtual void SetSecondSize(std::int32_t value) = 0;
  virtual void SetPosition(double value) = 0;
};

// The haunch of a beam, stored in the beam's line shape. Stream: flag u8, first size i32,
// second size i32, position f64 (17 bytes, little-endian).
class TBeamHaunchedInfo : public THauncheInfo, public IBeamHaunchedInfo {
 public:
  // Copies the four values when the source is a beam haunch; another source changes nothing.
  void Assign(const IEdgeInfo& source) override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;

  std::uint8_t GetFlag() const override { return FFlag; }
  std::int32_t GetFirstSize() const override { return FFirstSize; }
  std::int32_t GetSecondSize() const override { return FSecondSize; }
  double GetPosition() const override { return FPosition; }
  void SetFlag(std::uint8_t value) override { FFlag = value; }
  void SetFirstSize(std::int32_t value) override { FFirstSize = value; }
  void SetSecondSize(std::int32_t value) override { FSecondSize = value; }
  void SetPosition(double value) override { FPosition = value; }

 private:
  std::uint8_t FFlag = 0;
  std::int32_t FFirstSize = -1;
  std::int32_t FSecondSize = -1;
  double FPosition = -1.0;
};

// The arch record of a line shape: thirteen int32 words; word 0 is 1 when an arch is
// present. The others are millimetre values and mode codes that the element model fills.
struct TMXTLineArchInfo {
  std::array<std::int32_t, 13> Words{};
  bool HasArch() const { return Words[0] > 0; }
};

// A vertex elevation of a face elevation model: 4 bytes of index, 8 of elevation.
struct TMXTVertexElev {
  std::int32_t Index = 0;
  double Elevation = 0;
};

namespace MXTFaceElevInfoIntf {
TMXTVertexElev ReadVertexElev(base::TStream& stream);
void WriteVertexElev(base::TStream& stream, const TMXTVertexElev& value);
}  // namespace MXTFaceElevInfoIntf

}  // namespace mxt
