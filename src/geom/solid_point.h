#pragma once

// Points, boxes and 3x3 matrices of solid geometry (millimetres).

#include <cmath>

#include "geom/plane_common.h"
#include "geom/vector2d.h"

namespace base {
class TStream;
}

namespace geom {

// A point or vector in space.
struct THVNPoint3d {
  double X = 0;
  double Y = 0;
  double Z = 0;

  constexpr THVNPoint3d() = default;
  constexpr THVNPoint3d(double x, double y, double z) : X(x), Y(y), Z(z) {}
  // A plan point lifted to elevation z.
  constexpr THVNPoint3d(const THVNVector2d& p, double z) : X(p.X), Y(p.Y), Z(z) {}

  constexpr THVNPoint3d operator+(const THVNPoint3d& o) const {
    return {X + o.X, Y + o.Y, Z + o.Z};
  }
  constexpr THVNPoint3d operator-(const THVNPoint3d& o) const {
    return {X - o.X, Y - o.Y, Z - o.Z};
  }
  constexpr THVNPoint3d operator*(double s) const { return {X * s, Y * s, Z * s}; }
  constexpr THVNPoint3d operator-() const { return {-X, -Y, -Z}; }
  THVNPoint3d& operator+=(const THVNPoint3d& o) {
    X += o.X;
    Y += o.Y;
    Z += o.Z;
    return *this;
  }
  THVNPoint3d& operator-=(const THVNPoint3d& o) {
    X -= o.X;
    Y -= o.Y;
    Z -= o.Z;
    return *this;
  }
  // Exact equality (hashing and tests); geometry uses IsEqualTo.
  constexpr bool operator==(const THVNPoint3d& o) const = default;

  constexpr THVNPoint3d CrossProduct(const THVNPoint3d& v) const {
    return {Y * v.Z - Z * v.Y, Z * v.X - X * v.Z, X * v.Y - Y * v.X};
  }
  constexpr double InnerProduct(const THVNPoint3d& v) const { return X * v.X + Y * v.Y + Z * v.Z; }
  double Length() const { return std::sqrt(X * X + Y * Y + Z * Z); }
  double DistanceTo(const THVNPoint3d& p) const { return (*this - p).Length(); }
  // Unit vector; the zero vector (and a non-finite one) stays as it is.
  THVNPoint3d Normal() const;
  void NormalSelf() { *this = Normal(); }
  // Unsigned angle between the two directions, in [0, pi]; 0 when either is zero.
  double AngleBetween(const THVNPoint3d& v) const;
  // Equal per coordinate within tol (NaN is never equal).
  bool IsEqualTo(const THVNPoint3d& p, double tol = kTolerance) const;
  bool IsZeroLength(double tol = kTolerance) const { return !(Length() > tol); }
  bool IsFinite() const { return std::isfinite(X) && std::isfinite(Y) && std::isfinite(Z); }
  // The plan projection (z dropped).
  constexpr THVNVector2d Point3dTo2D() const { return {X, Y}; }
};
using HVNPoint3d = THVNPoint3d;

inline constexpr THVNPoint3d Point3d(double x, double y, double z) {
  return {x, y, z};
}
inline constexpr THVNVector2d Point3dTo2D(const THVNPoint3d& p) {
  return {p.X, p.Y};
}

// Point stream: three little-endian doubles x, y, z.
void SavePointToStream(base::TStream& stream, const THVNPoint3d& p);
THVNPoint3d LoadPoint3dFromStream(base::TStream& stream);

// Axis-aligned box. Empty is (1, 1, 1, -1, -1, -1); any axis with min above max means
// empty as well, so IsEmpty tests every axis.
struct HVNBox3d {
  double MinX = 1, MinY = 1, MinZ = 1;
  double MaxX = -1, MaxY = -1, MaxZ = -1;

  constexpr HVNBox3d() = default;
  constexpr HVNBox3d(double minX, double minY, double minZ, double maxX, double maxY, double maxZ)
      : MinX(minX), MinY(minY), MinZ(minZ), MaxX(maxX), MaxY(maxY), MaxZ(maxZ) {}
  static constexpr HVNBox3d Empty() { return {}; }
  // The box a tree answers for an id it does not hold; not empty.
  static constexpr HVNBox3d Missing() { return {-1, -1, -1, 1, 1, 1}; }

  bool IsEmpty() const { return !(MinX <= MaxX && MinY <= MaxY && MinZ <= MaxZ); }
  void Add(const THVNPoint3d& p);
  void Add(const HVNBox3d& b);
  HVNBox3d Union(const HVNBox3d& b) const {
    HVNBox3d r = *this;
    r.Add(b);
    return r;
  }
  // Grown by d on every side (shrunk for a negative d); an empty box stays empty.
  HVNBox3d OffsetBox(double d) const;
  // Stretched vertically without bound (plan tests that must ignore elevations).
  HVNBox3d VeryBigBox() const;
  THVNBox2d Box3dTo2d() const;
  THVNPoint3d MinPoint() const { return {MinX, MinY, MinZ}; }
  THVNPoint3d MaxPoint() const { return {MaxX, MaxY, MaxZ}; }
  THVNPoint3d Center() const {
    return {(MinX + MaxX) * 0.5, (MinY + MaxY) * 0.5, (MinZ + MaxZ) * 0.5};
  }

  // The boxes share a point. Inclusive: touching within tol counts. Not inclusive: they
  // must overlap by more than tol on every axis. Empty boxes never intersect.
  bool Intersects(const HVNBox3d& b, bool inclusive = true, double tol = kTolerance) const;
  bool Contains(const THVNPoint3d& p, double tol = kTolerance) const;
  // Corners equal within tol.
  bool IsEqualTo(const HVNBox3d& b, double tol = kTolerance) const;
  constexpr bool operator==(const HVNBox3d& o) const = default;
};
using THVNPolyhedron3dBox = HVNBox3d;

// A 3x3 matrix acting on column vectors.
class THVNMatrix {
 public:
  THVNMatrix();  // identity
  // The matrix whose columns are the three axes.
  static THVNMatrix FromAxes(const THVNPoint3d& xAxis, const THVNPoint3d& yAxis,
                             const THVNPoint3d& zAxis);
  // Rotation about a unit axis by the angle of the given cosine and sine (right-handed).
  static THVNMatrix Rotation(const THVNPoint3d& axis, double cosA, double sinA);

  double At(int row, int col) const { return FM[row][col]; }
  void Set(int row, int col, double v) { FM[row][col] = v; }
  THVNPoint3d Apply(const THVNPoint3d& p) const;
  THVNMatrix operator*(const THVNMatrix& o) const;
  double Determinant() const;
  // False, leaving result unchanged, when the matrix is singular or not finite.
  bool Inverse(THVNMatrix& result) const;

 private:
  double FM[3][3];
};

}  // namespace geom
