#pragma once

// Fixed-3D shapes: point shapes that carry a ready-made solid, for beddings under sumps and
// foundations and under column bases. The shape owns its section (a copy), the solid in
// section coordinates and the bedding info from which the solid is rebuilt.
//
// Record: the point shape's record with the section between the insertion point and the
// attribute count (read only when bytes remain), then the solid (polyhedron stream) and the
// info's data, each read only when bytes remain. A record that ends after the attribute
// entries reads with an empty solid and a default info.
//
// The solid is built by the bedding builder of the foundation elements. Until one is
// installed (MXTFixed3D::SetBeddingBuilders) the builders answer an empty solid.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt {

// How the last rebuild of a fixed-3D solid went: built as its info asks; built with an
// outline left unmoved because its offset could not be formed (the solid then differs from
// what the info asks for); or not built, because a solid operation or an offset without a
// stand-in failed (the solid is then empty and counts for nothing).
enum class TFixed3DBuild : std::uint8_t { Built, OffsetUnmoved, Failed };

// The parameters of a bedding solid, read and written byte for byte; the bedding builder
// (bedding_elements.h) gives them their meaning.
class TMXTFixed3DInfo {
 public:
  virtual ~TMXTFixed3DInfo() = default;
  virtual void LoadFromStream(base::TStream& stream) = 0;
  virtual void SaveToStream(base::TStream& stream) const = 0;
  virtual std::unique_ptr<TMXTFixed3DInfo> Clone() const = 0;
  // Copies the other's values when it is of the same class; another class changes nothing.
  virtual void Assign(const TMXTFixed3DInfo& other) = 0;

  // The fields every bedding info ends with: i32, i32 k and k doubles. The bedding's width
  // beyond the foundation (w) and the side angles of the built bedding.
  std::int32_t Width = 0;
  std::vector<double> SideAngles;

 protected:
  void LoadBase(base::TStream& stream);
  void SaveBase(base::TStream& stream) const;
};

// Stream: outline polygon; 3 doubles; i32 n, n doubles; i32 m, m doubles; solid; the base.
class TMXTBeddingFixed3DInfo : public TMXTFixed3DInfo {
 public:
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  std::unique_ptr<TMXTFixed3DInfo> Clone() const override;
  void Assign(const TMXTFixed3DInfo& other) override;

  // The foundation's bottom polygon in local coordinates; nil until read or set.
  std::unique_ptr<geom::THVNPolygon2d> Polygon;
  // Defaults for edges the offset adds (side angle, top inset) and the foundation's height H.
  double D1 = 0, D2 = 0, FoundationHeight = 0;
  // Per edge of the polygon: the side angle (radians, pi/2 vertical) and the top inset (mm).
  std::vector<double> EdgeAngles, TopInsets;
  // The solid the bedding is kept within (nil until read or set).
  std::unique_ptr<geom::THVNPolyhedron3d> Solid;
};

// Stream: five i32; one double; solid; the base.
class TMXTColumnBaseBeddingFixed3DInfo : public TMXTFixed3DInfo {
 public:
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  std::unique_ptr<TMXTFixed3DInfo> Clone() const override;
  void Assign(const TMXTFixed3DInfo& other) override;

  // 5 rectangle, 6 circle, 7 sloped rectangle, 8 sloped circle.
  std::int32_t Kind = 0;
  // The base's bottom sizes B1, B2 and top sizes b1, b2 (a circle's radius in the first).
  std::int32_t BottomSize1 = 0, BottomSize2 = 0, TopSize1 = 0, TopSize2 = 0;
  double Height = 0;
  // The column base's own solid (nil until read or set).
  std::unique_ptr<geom::THVNPolyhedron3d> Solid;
};

class TMXTFixed3DShape : public TMXTPointShape {
 public:
  // Keeps a copy of the section (an empty one without), takes solid and info (an empty
  // solid and CreateInfo's info without).
  TMXTFixed3DShape(const geom::THVNMultiPolygon2d* section, std::unique_ptr<TMXTFixed3DInfo> info,
                   std::unique_ptr<geom::THVNPolyhedron3d> solid,
                   const geom::THVNVector2d& basePoint);
  ~TMXTFixed3DShape() override;

  virtual std::unique_ptr<TMXTFixed3DInfo> CreateInfo() const = 0;
  virtual double GetSolidBaseElev() const = 0;
  // A new solid placed in the world: mirrored and turned about the base point as the
  // shape is, raised to the base elevation at the insertion point.
  virtual std::unique_ptr<geom::THVNPolyhedron3d> GetWorldSolid() const;
  // Rebuilds section and solid from the info.
  virtual void Rebuild() = 0;
  // The world solid (the caller owns it).
  std::unique_ptr<geom::THVNPolyhedron3d> GetSolidInfo() const { return GetWorldSolid(); }
  // Whether the last rebuild had to leave an outline unmoved because its offset could not be
  // formed: the solid then differs from what the info asks for, and its element must say so.
  bool GetOffsetFailed() const { return FBuild == TFixed3DBuild::OffsetUnmoved; }
  // Whether the last rebuild could not build the solid at all: its element has no true body.
  bool GetBuildFailed() const { return FBuild == TFixed3DBuild::Failed; }

  // Keeps a copy; the attribute slots are rebuilt and the shape notifies.
  void SetSectionPolygon(const geom::THVNMultiPolygon2d* section) override;
  const geom::THVNPolyhedron3d& GetSolid() const { return *FSolid; }
  TMXTFixed3DInfo& GetInfo() const { return *FInfo; }
  // Applies the shape's mirror flag and angle to a solid in section coordinates.
  void ApplyPlacementToSolid(geom::THVNPolyhedron3d& solid) const;

  void Assign(const TMXTShape& source) override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

 protected:
  void LoadExtra(base::TStream& stream) override;
  void SaveExtra(base::TStream& stream) const override;
  // Finishes construction once the subclass can answer CreateInfo.
  void InitInfo();
  void SetBuilt(std::unique_ptr<geom::THVNPolyhedron3d> solid,
                std::unique_ptr<geom::THVNMultiPolygon2d> section);

  std::unique_ptr<geom::THVNMultiPolygon2d> FOwnSection;
  std::unique_ptr<geom::THVNPolyhedron3d> FSolid;
  std::unique_ptr<TMXTFixed3DInfo> FInfo;
  TFixed3DBuild FBuild = TFixed3DBuild::Built;
};

class TMXTBeddingFixed3DShape : public TMXTFixed3DShape {
 public:
  explicit TMXTBeddingFixed3DShape(const geom::THVNMultiPolygon2d* section = nullptr,
                                   std::unique_ptr<TMXTFixed3DInfo> info = nullptr,
                                   std::unique_ptr<geom::THVNPolyhedron3d> solid = nullptr,
                                   const geom::THVNVector2d& basePoint = {});
  std::string ClassName() const override { return "TMXTBeddingFixed3DShape"; }
  std::unique_ptr<TMXTFixed3DInfo> CreateInfo() const override {
    return std::make_unique<TMXTBeddingFixed3DInfo>();
  }
  double GetSolidBaseElev() const override { return GetTopElev(); }
  void Rebuild() override;
  std::unique_ptr<TMXTShape> Clone() const override;
};

class TMXTColumnBaseBeddingFixed3DShape : public TMXTFixed3DShape {
 public:
  explicit TMXTColumnBaseBeddingFixed3DShape(
      const geom::THVNMultiPolygon2d* section = nullptr,
      std::unique_ptr<TMXTFixed3DInfo> info = nullptr,
      std::unique_ptr<geom::THVNPolyhedron3d> solid = nullptr,
      const geom::THVNVector2d& basePoint = {});
  std::string ClassName() const override { return "TMXTColumnBaseBeddingFixed3DShape"; }
  std::unique_ptr<TMXTFixed3DInfo> CreateInfo() const override {
    return std::make_unique<TMXTColumnBaseBeddingFixed3DInfo>();
  }
  double GetSolidBaseElev() const override { return GetTopElev(); }
  // Moved to the insertion point only: the column base's solid is already turned.
  std::unique_ptr<geom::THVNPolyhedron3d> GetWorldSolid() const override;
  void Rebuild() override;
  std::unique_ptr<TMXTShape> Clone() const override;
};

namespace MXTFixed3D {
// The builders fill the section with the bedding's plan outline, answer its solid and say in
// status how the build went.
using TBuildBedding =
    std::function<geom::THVNPolyhedron3d(const TMXTBeddingFixed3DInfo& info, std::int32_t thickness,
                                         geom::THVNMultiPolygon2d& section, TFixed3DBuild& status)>;
using TBuildColumnBaseBedding = std::function<geom::THVNPolyhedron3d(
    const TMXTColumnBaseBeddingFixed3DInfo& info, std::int32_t thickness,
    geom::THVNMultiPolygon2d& section, const TMXTColumnBaseBeddingFixed3DShape& shape,
    TFixed3DBuild& status)>;
// Installs the builders (nil restores the ones answering an empty solid).
void SetBeddingBuilders(TBuildBedding bedding, TBuildColumnBaseBedding columnBase);
}  // namespace MXTFixed3D

class TSumpBeddingFixed3DShapeFactory : public TAbstractShapeFactory {
 public:
  std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const override;
};

class TColumnBaseBeddingFixed3DShapeFactory : public TAbstractShapeFactory {
 public:
  std::unique_ptr<TMXTShape> CreateShape(
      const std::shared_ptr<IPropValues>& propValues) const override;
};

namespace MXTShape {
// Registers the two bedding factories under their class names.
void RegisterFixed3DShapeFactories();
}  // namespace MXTShape

}  // namespace mxt
