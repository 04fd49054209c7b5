#pragma once

// Vectors, boxes, frusta and 4 x 4 matrix helpers of the scene graph. Points and vectors are
// the geometry package's 3D points (doubles, mm in the model views).

#include <array>
#include <cmath>

#include "geom/solid_point.h"
#include "view/gl/gl_canvas.h"

namespace view::scene {

using TVec3 = geom::THVNPoint3d;

inline double Dot(const TVec3& a, const TVec3& b) {
  return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
inline TVec3 Cross(const TVec3& a, const TVec3& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline double Length(const TVec3& a) {
  return std::sqrt(Dot(a, a));
}
// The unit vector along a; a itself when it is (nearly) zero.
inline TVec3 Normalized(const TVec3& a) {
  const double l = Length(a);
  return l > 1e-12 ? a * (1 / l) : a;
}

// An axis-aligned box; empty while a low coordinate lies above its high one.
struct TAABB {
  TVec3 Min{1, 1, 1};
  TVec3 Max{-1, -1, -1};
  bool IsEmpty() const { return Min.X > Max.X || Min.Y > Max.Y || Min.Z > Max.Z; }
};

// A plane a x + b y + c z + d = 0 whose normal (a, b, c) points into the kept half.
struct TPlaneEq {
  double A = 0, B = 0, C = 0, D = 0;
  double Distance(const TVec3& p) const { return A * p.X + B * p.Y + C * p.Z + D; }
};

// Six planes (left, right, bottom, top, near, far), each keeping the inside.
struct TFrustum {
  std::array<TPlaneEq, 6> Planes{};
  // From a combined projection x model-view matrix (world to clip space).
  static TFrustum FromMatrix(const view::gl::TGLMatrix& clip);
  // True when some of the box may be inside (a box wholly outside one plane is out).
  bool IntersectsBox(const TAABB& box) const;
  bool ContainsPoint(const TVec3& p) const;
};

// Inverse of a 4 x 4 matrix; false (result untouched) when it is singular.
bool InvertMatrix(const view::gl::TGLMatrix& m, view::gl::TGLMatrix& result);
// A right-handed view matrix looking from eye along direction with the up vector.
view::gl::TGLMatrix LookAlong(const TVec3& eye, const TVec3& direction, const TVec3& up);
view::gl::TGLMatrix Frustum(double left, double right, double bottom, double top, double zNear,
                            double zFar);
// The point p (w = 1) through m, and the 4D result.
std::array<double, 4> Transform4(const view::gl::TGLMatrix& m, double x, double y, double z);

}  // namespace view::scene
