#pragma once

// Face elevation models: the top surface of a slab-like element, owned by its face shape.
// Seven kinds (the kind byte in brackets): a flat plane (0), a plane through three outline
// vertices (1), through an outline edge and a vertex (2), through an edge with a slope (3),
// a barrel arch along an axis (4), a spherical dome (5) and a cone (6). A model answers the
// top elevation at a plan point, the slope factor of the top (sloped over plan area), its
// upward normal and, for the curved kinds, the bottom elevation at a point.
//
// A model refers to (does not own) the first polygon of its face shape's outline, for vertex
// and edge numbers and for tests on the outline boundary, and to its owner shape, for the
// shape's thickness (IMXTFaceThickness) and its element: a ceiling (element type 34) stops
// at the springing line instead of adding its thickness, and a ceiling under a parent
// element steps down by the thickness of the parent's face.
//
// Models are registered by class name, in kind order, through
// TFaceElevInfoFactroy::RegisterFaceElevInfos at start-up (the first class registered for a
// name stays); reading looks the name up without regard to letter case.
//
// Evaluating a model with vertex or edge numbers outside its polygon, without a polygon, or
// an arch without an axis raises EMXTShapeError. Division by zero (a zero-length edge, a cone
// of radius 0) gives infinities or NaN, as all arithmetic of the geometry does.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "model/core/shape_intf.h"
#include "model/core/update_able_object.h"
#include "model/geometry/shape_common.h"

namespace base {
class TStream;
}

namespace mxt {

// Kind bytes.
namespace fek {
inline constexpr std::uint8_t Plane = 0;
inline constexpr std::uint8_t ThreePoints = 1;
inline constexpr std::uint8_t EdgeVertex = 2;
inline constexpr std::uint8_t EdgeSlope = 3;
inline constexpr std::uint8_t Arch = 4;
inline constexpr std::uint8_t Sphere = 5;
inline constexpr std::uint8_t Cone = 6;
}  // namespace fek

// What a model asks of the face shape that owns it.
class IMXTFaceThickness {
 public:
  virtual ~IMXTFaceThickness() = default;
  virtual double GetThickness() const = 0;
};

class IMXTFaceElevInfo {
 public:
  virtual ~IMXTFaceElevInfo() = default;
  // Copies the kind's own parameters from a model of the same kind; another kind changes
  // nothing. Polygon and owner are never copied.
  virtual void Assign(const IMXTFaceElevInfo& source) = 0;
  virtual double GetElevAt(const geom::THVNVector2d& point) const = 0;
  virtual double GetSlopeFactor() const = 0;
  virtual std::uint8_t GetKind() const = 0;
  // The upward normal of the top, not normalised.
  virtual geom::THVNPoint3d GetNormal() const = 0;
  virtual const geom::THVNPolygon2d* GetPolygon() const = 0;
  virtual void SetPolygon(const geom::THVNPolygon2d* polygon) = 0;
  virtual TMXTShape* GetOwnerShape() const = 0;
  virtual void SetOwnerShape(TMXTShape* shape) = 0;
};

// The base of the seven kinds. A model's record: a class-name header (u8 n, n ASCII bytes)
// written by SaveToStream and read by TFaceElevInfoFactroy::ReadElevInfo, then the kind's
// data, written by SaveToStream and read by LoadFromStream (see each class). Setters store
// only; none notifies.
class TMXTFaceElevInfo : public TMXTUpdateAbleObject, public IMXTFaceElevInfo {
 public:
  virtual std::string ClassName() const = 0;
  // A new model of this class with every parameter 0.
  virtual std::unique_ptr<TMXTFaceElevInfo> NewInstance() const = 0;
  // Reads the kind's data (the header was read by the factory).
  virtual void LoadFromStream(base::TStream& stream) = 0;
  // Writes the header and the kind's data.
  virtual void SaveToStream(base::TStream& stream) const;

  geom::THVNPoint3d GetNormal() const override { return {0, 0, 1}; }
  const geom::THVNPolygon2d* GetPolygon() const override { return FPolygon; }
  void SetPolygon(const geom::THVNPolygon2d* polygon) override { FPolygon = polygon; }
  TMXTShape* GetOwnerShape() const override { return FOwnerShape; }
  void SetOwnerShape(TMXTShape* shape) override { FOwnerShape = shape; }

 protected:
  // The owner shape's thickness (0 without an owner that tells it).
  double Thickness() const;
  // The owner shape's element is a ceiling.
  bool IsCeilingOwner() const;
  // A ceiling owner's parent element, and the thickness of that parent's face shape.
  bool CeilingParentThickness(double& thickness) const;
  geom::THVNVector2d Vertex(std::int32_t index) const;
  std::unique_ptr<geom::THVNCustomLine2d> Edge(std::int32_t index) const;
  bool OnOutlineBoundary(const geom::THVNVector2d& point) const;

  const geom::THVNPolygon2d* FPolygon = nullptr;
  TMXTShape* FOwnerShape = nullptr;
};

// Data: f64 the current top elevation (written from GetTopElev; skipped on reading).
class TMXTPlaneElevInfo : public TMXTFaceElevInfo {
 public:
  using TGetTopElev = std::function<double()>;
  static constexpr std::uint8_t Kind() { return fek::Plane; }

  std::string ClassName() const override { return "TMXTPlaneElevInfo"; }
  std::unique_ptr<TMXTFaceElevInfo> NewInstance() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const IMXTFaceElevInfo& /*source*/) override {}
  double GetElevAt(const geom::THVNVector2d& point) const override;
  double GetSlopeFactor() const override { return 1; }
  std::uint8_t GetKind() const override { return Kind(); }
  // The event's answer (the face shape binds its own top elevation), 0 without one.
  double GetTopElev() const { return OnGetTopElev ? OnGetTopElev() : 0; }

  TGetTopElev OnGetTopElev;
};

// Data: Point1, Point2, Point3, each i32 vertex index then f64 elevation (36 bytes).
class TMXT3PtElevInfo : public TMXTFaceElevInfo {
 public:
  static constexpr std::uint8_t Kind() { return fek::ThreePoints; }

  std::string ClassName() const override { return "TMXT3PtElevInfo"; }
  std::unique_ptr<TMXTFaceElevInfo> NewInstance() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const IMXTFaceElevInfo& source) override;
  double GetElevAt(const geom::THVNVector2d& point) const override;
  double GetSlopeFactor() const override;
  std::uint8_t GetKind() const override { return Kind(); }
  geom::THVNPoint3d GetNormal() const override;
  // The records themselves, read and changed in place.
  TMXTVertexElev& GetPoint1() { return FPoint1; }
  TMXTVertexElev& GetPoint2() { return FPoint2; }
  TMXTVertexElev& GetPoint3() { return FPoint3; }
  const TMXTVertexElev& GetPoint1() const { return FPoint1; }
  const TMXTVertexElev& GetPoint2() const { return FPoint2; }
  const TMXTVertexElev& GetPoint3() const { return FPoint3; }

 private:
  // (Q2 - Q1) x (Q3 - Q1) turned upward, and Q1.
  geom::THVNPoint3d Normal(geom::THVNPoint3d& q1) const;

  TMXTVertexElev FPoint3, FPoint2, FPoint1;
};

// Data: i32 EdgeIndex, f64 EdgeElev, Vertex as i32 index then f64 elevation (24 bytes).
// The plane runs through the edge at EdgeElev and through the vertex at its elevation.
class TMXTEdgeVertexElevInfo : public TMXTFaceElevInfo {
 public:
  static constexpr std::uint8_t Kind() { return fek::EdgeVertex; }

  std::string ClassName() const override { return "TMXTEdgeVertexElevInfo"; }
  std::unique_ptr<TMXTFaceElevInfo> NewInstance() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const IMXTFaceElevInfo& source) override;
  double GetElevAt(const geom::THVNVector2d& point) const override;
  double GetSlopeFactor() const override;
  std::uint8_t GetKind() const override { return Kind(); }
  geom::THVNPoint3d GetNormal() const override;
  TMXTVertexElev& GetVertex() { return FVertex; }
  const TMXTVertexElev& GetVertex() const { return FVertex; }
  std::int32_t GetEdgeIndex() const { return FEdgeIndex; }
  double GetEdgeElev() const { return FEdgeElev; }
  void SetEdgeIndex(std::int32_t value) { FEdgeIndex = value; }
  void SetEdgeElev(double value) { FEdgeElev = value; }
  void SetVertex(const TMXTVertexElev& value) { FVertex = value; }

 private:
  std::int32_t FEdgeIndex = 0;
  double FEdgeElev = 0;
  TMXTVertexElev FVertex;
};

// Data: i32 EdgeIndex, f64 Slope, f64 Elev (20 bytes). Points left of the edge's direction
// rise for a positive slope (rise per unit of horizontal distance).
class TMXTEdgeElevInfo : public TMXTFaceElevInfo {
 public:
  static constexpr std::uint8_t Kind() { return fek::EdgeSlope; }

  std::string ClassName() const override { return "TMXTEdgeElevInfo"; }
  std::unique_ptr<TMXTFaceElevInfo> NewInstance() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const IMXTFaceElevInfo& source) override;
  double GetElevAt(const geom::THVNVector2d& point) const override;
  double GetSlopeFactor() const override;
  std::uint8_t GetKind() const override { return Kind(); }
  geom::THVNPoint3d GetNormal() const override;
  std::int32_t GetEdgeIndex() const { return FEdgeIndex; }
  double GetSlope() const { return FSlope; }
  double GetElev() const { return FElev; }
  void SetEdgeIndex(std::int32_t value) { FEdgeIndex = value; }
  void SetSlope(double value) { FSlope = value; }
  void SetElev(double value) { FElev = value; }

 private:
  std::int32_t FEdgeIndex = 0;
  double FSlope = 0;
  double FElev = 0;
};

// The curved kinds: they also give the bottom elevation, and their top counts as level for
// the slope factor (1) and the normal (0, 0, 1).
class TMXTCurvedElevInfo : public TMXTFaceElevInfo {
 public:
  virtual double GetBottomElevAt(const geom::THVNVector2d& point) const = 0;
  double GetSlopeFactor() const override { return 1; }

 protected:
  // Top and bottom of a vaulted circular section of radius r whose centre lies at elevation
  // e, at a point distance away from the section's axis or centre; position(w) places the
  // point against the band or disc of half-width w.
  template <class TPosition>
  double SectionTopAt(const geom::THVNVector2d& point, bool upward, double r, double e,
                      double distance, TPosition position) const;
  template <class TPosition>
  double SectionBottomAt(const geom::THVNVector2d& point, bool upward, double r, double e,
                         double distance, TPosition position) const;
};

// Data: u8 axis kind (0 straight line, any other value an arc), the axis curve's stream,
// f64 BaseElev, f64 Rise, f64 SpanOrRadius, u8 ByRadius. An arch without an axis writes an
// empty straight line.
//
// The section is a circle: with ByRadius set SpanOrRadius is its radius, positive for a
// vault bulging upward; otherwise SpanOrRadius is the chord and Rise the signed height of
// the segment. BaseElev is the springing elevation.
class TMXTArchElevInfo : public TMXTCurvedElevInfo {
 public:
  static constexpr std::uint8_t Kind() { return fek::Arch; }

  std::string ClassName() const override { return "TMXTArchElevInfo"; }
  std::unique_ptr<TMXTFaceElevInfo> NewInstance() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const IMXTFaceElevInfo& source) override;
  double GetElevAt(const geom::THVNVector2d& point) const override;
  double GetBottomElevAt(const geom::THVNVector2d& point) const override;
  std::uint8_t GetKind() const override { return Kind(); }

  double GetSpanOrRadius() const { return FSpanOrRadius; }
  double GetRise() const { return FRise; }
  bool GetByRadius() const { return FByRadius; }
  // The owned axis, nil before one is set or read.
  const geom::THVNCustomLine2d* GetAxis() const { return FAxis.get(); }
  double GetBaseElev() const { return FBaseElev; }
  void SetRise(double value) { FRise = value; }
  void SetSpanOrRadius(double value) { FSpanOrRadius = value; }
  void SetByRadius(bool value) { FByRadius = value; }
  // Keeps a copy (nil clears the axis).
  void SetAxis(const geom::THVNCustomLine2d* axis);
  void SetBaseElev(double value) { FBaseElev = value; }
  bool IsUpward() const;
  // Overlapping axes, and equal signed radii and centre elevations.
  bool SameAs(const TMXTArchElevInfo& other) const;
  // The radius of the section circle and the elevation of its centre.
  double Radius() const;
  double CenterElev() const;

 private:
  std::unique_ptr<geom::THVNCustomLine2d> ExtendedAxis() const;

  std::unique_ptr<geom::THVNCustomLine2d> FAxis;
  double FRise = 0;
  double FSpanOrRadius = 0;
  bool FByRadius = false;
  double FBaseElev = 0;
};

// Data: Center (f64 x, f64 y), f64 BaseElev, f64 Rise, f64 SpanOrRadius, u8 ByRadius. The
// parameters read as for the arch; with neither an upward nor a downward sense it is flat.
class TMXTSphereElevInfo : public TMXTCurvedElevInfo {
 public:
  static constexpr std::uint8_t Kind() { return fek::Sphere; }

  std::string ClassName() const override { return "TMXTSphereElevInfo"; }
  std::unique_ptr<TMXTFaceElevInfo> NewInstance() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const IMXTFaceElevInfo& source) override;
  double GetElevAt(const geom::THVNVector2d& point) const override;
  double GetBottomElevAt(const geom::THVNVector2d& point) const override;
  std::uint8_t GetKind() const override { return Kind(); }

  double GetSpanOrRadius() const { return FSpanOrRadius; }
  double GetRise() const { return FRise; }
  bool GetByRadius() const { return FByRadius; }
  geom::THVNVector2d GetCenter() const { return FCenter; }
  double GetBaseElev() const { return FBaseElev; }
  void SetRise(double value) { FRise = value; }
  void SetSpanOrRadius(double value) { FSpanOrRadius = value; }
  void SetByRadius(bool value) { FByRadius = value; }
  void SetCenter(const geom::THVNVector2d& value) { FCenter = value; }
  void SetBaseElev(double value) { FBaseElev = value; }
  bool IsUpward() const;
  bool IsDownward() const;
  bool SameAs(const TMXTSphereElevInfo& other) const;
  double Radius() const;
  double CenterElev() const;

 private:
  geom::THVNVector2d FCenter;
  double FRise = 0;
  double FSpanOrRadius = 0;
  bool FByRadius = false;
  double FBaseElev = 0;
};

// Data: Center (f64 x, f64 y), f64 Height, f64 Radius, f64 BaseElev. Radius is the base
// circle's, Height the apex's above (positive) or below (zero or negative) the base circle
// at BaseElev.
class TMXTConeElevInfo : public TMXTCurvedElevInfo {
 public:
  static constexpr std::uint8_t Kind() { return fek::Cone; }

  std::string ClassName() const override { return "TMXTConeElevInfo"; }
  std::unique_ptr<TMXTFaceElevInfo> NewInstance() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;
  void Assign(const IMXTFaceElevInfo& source) override;
  double GetElevAt(const geom::THVNVector2d& point) const override;
  double GetBottomElevAt(const geom::THVNVector2d& point) const override;
  std::uint8_t GetKind() const override { return Kind(); }

  double GetHeight() const { return FHeight; }
  geom::THVNVector2d GetCenter() const { return FCenter; }
  double GetBaseElev() const { return FBaseElev; }
  double GetRadius() const { return FRadius; }
  void SetRadius(double value) { FRadius = value; }
  void SetHeight(double value) { FHeight = value; }
  void SetCenter(const geom::THVNVector2d& value) { FCenter = value; }
  void SetBaseElev(double value) { FBaseElev = value; }
  bool SameAs(const TMXTConeElevInfo& other) const;

 private:
  geom::THVNVector2d FCenter;
  double FRadius = 0;
  double FHeight = 0;
  double FBaseElev = 0;
};

// A model class: its name, its kind and how to make a new model of it.
struct TMXTFaceElevInfoClass {
  std::string Name;
  std::uint8_t Kind = 0;
  std::function<std::unique_ptr<TMXTFaceElevInfo>()> New;
};

template <class T>
TMXTFaceElevInfoClass FaceElevInfoClassOf() {
  return {T().ClassName(), T::Kind(),
          [] { return std::unique_ptr<TMXTFaceElevInfo>(std::make_unique<T>()); }};
}

struct TFaceElevInfoFactroy {
  // Adds a class unless one of that name (letter case ignored) is registered.
  static bool RegisterFaceElevInfo(TMXTFaceElevInfoClass elevInfoClass);
  // The seven kinds, in kind order.
  static void RegisterFaceElevInfos();
  // Reads a model record's header and answers a new model of the named class (the caller
  // reads its data with LoadFromStream), nil when no class has the name. A stream that ends
  // inside the header raises base::EReadError.
  static std::unique_ptr<TMXTFaceElevInfo> ReadElevInfo(base::TStream& stream);
  // A new model of the first class of that kind, nil when none.
  static std::unique_ptr<TMXTFaceElevInfo> CreateByKind(std::uint8_t kind);
};

namespace MXTFaceElevInfo {

// The outline points at the largest and smallest distance from an axis (extended far beyond
// both ends) or from a centre point; of equal candidates the first stays. Candidates: where
// the extended axis first meets the outline (the centre itself when it is not outside),
// then per edge the points an arc edge shares with the line through its centre across the
// axis (towards the centre), the points a straight edge shares with the extended axis (the
// foot of the perpendicular from the centre), and the edge's ends. The face shape takes an
// upward vault's, an upward dome's or a rising cone's highest top at the nearest point.
void GetAxisExtremePoints(const geom::THVNCustomLine2d& axis,
                          const geom::THVNMultiPolygon2d& outline, geom::THVNVector2d& farthest,
                          geom::THVNVector2d& nearest);
void GetCenterExtremePoints(const geom::THVNVector2d& center,
                            const geom::THVNMultiPolygon2d& outline, geom::THVNVector2d& farthest,
                            geom::THVNVector2d& nearest);
// Moves an arch's, a sphere's or a cone's base elevation by rise; other kinds stay.
void RaiseCurvedBase(TMXTFaceElevInfo& info, double rise);

}  // namespace MXTFaceElevInfo

}  // namespace mxt
