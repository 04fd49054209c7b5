#pragma once

// Plan points and vectors, infinite lines and axis-aligned boxes.

#include <string>
#include <string_view>

#include "geom/plane_common.h"

namespace base {
class TStream;
}

namespace geom {

// A plan point or vector (millimetres).
struct THVNVector2d {
  double X = 0;
  double Y = 0;

  constexpr THVNVector2d() = default;
  constexpr THVNVector2d(double x, double y) : X(x), Y(y) {}

  constexpr THVNVector2d operator+(const THVNVector2d& o) const { return {X + o.X, Y + o.Y}; }
  constexpr THVNVector2d operator-(const THVNVector2d& o) const { return {X - o.X, Y - o.Y}; }
  constexpr THVNVector2d operator*(double s) const { return {X * s, Y * s}; }
  constexpr THVNVector2d operator-() const { return {-X, -Y}; }
  THVNVector2d& operator+=(const THVNVector2d& o) {
    X += o.X;
    Y += o.Y;
    return *this;
  }
  THVNVector2d& operator-=(const THVNVector2d& o) {
    X -= o.X;
    Y -= o.Y;
    return *this;
  }
  // Exact equality (for hashing and tests); geometry uses IsEqualTo.
  constexpr bool operator==(const THVNVector2d& o) const = default;

  THVNVector2d Scale(double s) const { return {X * s, Y * s}; }
  double Length() const;
  double DistanceTo(const THVNVector2d& p) const { return (*this - p).Length(); }
  // z of the 2D cross product.
  double CrossProduct(const THVNVector2d& v) const { return X * v.Y - Y * v.X; }
  double InnerProduct(const THVNVector2d& v) const { return X * v.X + Y * v.Y; }
  // Unit vector; the zero vector stays zero.
  THVNVector2d Normal() const;
  void NormalSelf() { *this = Normal(); }
  // Direction angle in (-pi, pi].
  double Angle() const;
  // Angle turned from this vector to v, counter-clockwise (or clockwise), in [0, 2pi).
  double AngleTo(const THVNVector2d& v, bool clockwise = false) const;
  // Unsigned angle between the two, in [0, pi].
  double AngleBetween(const THVNVector2d& v) const;
  // Counter-clockwise rotation by angle.
  THVNVector2d Rotate(double angle) const;
  // Quarter turn: (x, y) -> (-y, x) counter-clockwise, (y, -x) when clockwise. A caller's
  // direction argument 1 means clockwise, 0 or none counter-clockwise.
  THVNVector2d RotateHalfPi(bool clockwise = false) const;
  THVNVector2d InverseXY() const { return {-X, -Y}; }
  THVNVector2d MiddlePoint(const THVNVector2d& p) const {
    return {(X + p.X) * 0.5, (Y + p.Y) * 0.5};
  }

  // Equal per coordinate within tol.
  bool IsEqualTo(const THVNVector2d& p, double tol = kTolerance) const;
  // |sin| of the angle between the directions within tol; a zero vector is parallel to all.
  bool IsParallelTo(const THVNVector2d& v, double tol = kTolerance) const;
  // |cos| of the angle between the directions within tol (perpendicular).
  bool IsApeakTo(const THVNVector2d& v, double tol = kTolerance) const;
  bool IsZeroLength(double tol = kTolerance) const { return !(Length() > tol); }
  bool IsFinite() const;

  // Text form "x,y" with the shortest decimals that read back to the same doubles.
  std::string UnParseString() const;
  // Reads "x,y" (blanks around the numbers allowed); a malformed number raises
  // base::EConvertError.
  static THVNVector2d ParseString(std::string_view text);
};

inline constexpr THVNVector2d Point2d(double x, double y) {
  return {x, y};
}

// Point streams: two little-endian doubles.
void SavePointToStream(base::TStream& stream, const THVNVector2d& p);
THVNVector2d LoadPointFromStream(base::TStream& stream);

// An infinite line through a point along a direction.
struct THVNBeeline2d {
  THVNVector2d Point;
  THVNVector2d Direction;
};
inline THVNBeeline2d Beeline2d(const THVNVector2d& point, const THVNVector2d& direction) {
  return {point, direction};
}

// Axis-aligned box, corners (X1, Y1) lower left and (X2, Y2) upper right. The default
// box is empty (X1 > X2); adding a point to an empty box makes it that point.
struct THVNBox2d {
  double X1 = 1, Y1 = 1, X2 = -1, Y2 = -1;

  bool IsEmpty() const { return !(X1 <= X2 && Y1 <= Y2); }
  void Add(const THVNVector2d& p);
  void Add(const THVNBox2d& b);
  THVNBox2d Union(const THVNBox2d& b) const {
    THVNBox2d r = *this;
    r.Add(b);
    return r;
  }
  // Grown by d on every side (shrunk for negative d).
  THVNBox2d Offset(double d) const;
  double Width() const { return IsEmpty() ? 0 : X2 - X1; }
  double Height() const { return IsEmpty() ? 0 : Y2 - Y1; }
  THVNVector2d Center() const { return {(X1 + X2) * 0.5, (Y1 + Y2) * 0.5}; }
  // Shares at least a point with b within tol.
  bool Intersects(const THVNBox2d& b, double tol = kTolerance) const;
  bool Contains(const THVNVector2d& p, double tol = kTolerance) const;
};
inline THVNBox2d Box2d(double x1, double y1, double x2, double y2) {
  return {x1, y1, x2, y2};
}

}  // namespace geom
