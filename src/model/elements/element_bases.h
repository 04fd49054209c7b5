#pragma once

// The bases that families of elements share: slab-like face elements, elements placed
// against a host wall (with the side of the host they lie on), and spiral elements (their
// plan band, angles and climbing direction).

#include <cstdint>
#include <memory>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "model/core/edo_validation.h"
#include "model/elements/custom_model_element.h"

namespace mxt {

class TMXTLineShape;

class TMXTSlabBaseEDO : public TMXTCustomModelEdo {
 public:
  virtual double GetThickness() const { return 0.0; }
  virtual void GetTopPlanePoint(geom::THVNPoint3d& point) const { point = {}; }
  virtual void GetTopPlaneNormal(geom::THVNPoint3d& normal) const { normal = {0, 0, 1}; }
};

// Side codes of an element against its host's centre line.
inline constexpr std::uint8_t kSideUnknown = 0;
inline constexpr std::uint8_t kSideLeft = 1;
inline constexpr std::uint8_t kSideOnCentre = 2;
inline constexpr std::uint8_t kSideRight = 3;

// Its "GeoData" holds the shape record followed by one byte, the side.
class TMXTWallAssociateBaseEDO : public TMXTCustomModelEdo {
 public:
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  void SaveShapeToStream(base::TStream& stream) const override;
  // Reads the side byte at the stream's position (no shape); an unknown side is computed.
  virtual void LoadShapeFromStream(base::TStream* stream);
  // After the element is placed: the side from the geometry.
  virtual void PlacementHook() { FSide = ComputeSide(); }

  // The first ancestor with a line shape whose type differs from the element's own.
  virtual TMXTLineShape* GetHostLineShape() const;
  virtual bool GetRefPoint(geom::THVNVector2d& point) const;
  virtual std::uint8_t ComputeSide() const;

  // A stored left or right side as it is; anything else is computed again and stored.
  std::uint8_t GetSide();
  std::uint8_t GetStoredSide() const { return FSide; }
  void SetSide(std::uint8_t side) { FSide = side; }
  void LoadSideFromGeoData();

 private:
  std::uint8_t FSide = kSideUnknown;
};

// Line elements laid along one side of a host wall (wall finishes, insulating layers).
class TMXTWallAssociateLineEDO : public TMXTWallAssociateBaseEDO, public IMXTOwnGeometryCheck {
 public:
  // When the host tells its sub-elements it changed: the side again, and the line moved
  // onto the host's face on that side (the right face for a line on the centre).
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  // Along the host's face on its side and not inside the host; a dado or skirting of a
  // column along one of the column's sides. Fault 1 names the host.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;

  const geom::THVNCustomLine2d* GetLine() const;
  bool IsSameDirectionAsHost() const;
  // Over the host's width and its own on its side of the host; a column's box when the
  // host is a column.
  void CalcBox() override;
  // Not another wall-attached line; a line shape parallel to this one whose outline
  // touches or overlaps this one's.
  bool CanAttachTo(TMXTElementDrawObj* edo) const;
};

class TMXTSpiralBaseEdo : public TMXTCustomModelEdo {
 public:
  void CacheProps(IPropValues* propValues) override;
  // A change of its shape or values rebuilds the band into a face shape's outline.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  // The outline's plan box between the spiral's two elevations.
  void CalcBox() override;
  // Top and bottom.
  virtual void GetSpiralElevations(double& first, double& second) const = 0;

  // The band around the origin (the shape places it); kept as the element's outline.
  const geom::THVNMultiPolygon2d& BuildSpiralOutline();
  const geom::THVNMultiPolygon2d* GetSpiralOutline() const { return FOutline.get(); }
  geom::THVNVector2d GetCentre() const;
  void GetAngles(double& startAngle, double& endAngle) const;
  // Points along the middle of the band climbing from bottom to top, and an arrow head.
  std::vector<geom::THVNPoint3d> GetDirectionPoints() const;

  std::int32_t GetWidth() const { return FWidth; }
  std::int32_t GetInternalRadius() const { return FInternalRadius; }
  double GetSpiralAngle() const { return FSpiralAngle; }
  bool GetClockWise() const { return FClockWise; }
  void SetSpiral(std::int32_t width, std::int32_t internalRadius, double angleDegrees,
                 bool clockWise) {
    FWidth = width;
    FInternalRadius = internalRadius;
    FSpiralAngle = angleDegrees;
    FClockWise = clockWise;
  }

 private:
  std::unique_ptr<geom::THVNMultiPolygon2d> FOutline;
  std::int32_t FWidth = 0;
  std::int32_t FInternalRadius = 0;
  double FSpiralAngle = 0;
  bool FClockWise = false;
};

}  // namespace mxt
