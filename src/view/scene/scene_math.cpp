/*
 * Builds view and perspective matrices, inverts and applies 4 x 4 matrices, and tests boxes and
 * points against a view volume. Matrices are indexed by row then column and multiply column
 * vectors, so a translation sits in column 3. FromMatrix turns a clip matrix into six planes, and
 * the two tests read those planes by signed distance.
 */
#include "view/scene/scene_math.h"

#include <algorithm>

namespace view::scene {

using view::gl::TGLMatrix;

TFrustum TFrustum::FromMatrix(const TGLMatrix& m) {
  // Rows of the clip matrix combined: left = w + x, right = w - x, and so on.
  auto row = [&](int r) { return std::array<double, 4>{m(r, 0), m(r, 1), m(r, 2), m(r, 3)}; };
  const auto x = row(0), y = row(1), z = row(2), w = row(3);
  auto plane = [&](const std::array<double, 4>& a, double s) {
    TPlaneEq p{w[0] + s * a[0], w[1] + s * a[1], w[2] + s * a[2], w[3] + s * a[3]};
    // A unit normal makes Distance a true length. A zero normal is left unscaled to avoid dividing
    // by zero.
    const double l = std::sqrt(p.A * p.A + p.B * p.B + p.C * p.C);
    if (l > 0) {
      p.A /= l;
      p.B /= l;
      p.C /= l;
      p.D /= l;
    }
    return p;
  };
  TFrustum f;
  f.Planes = {plane(x, 1), plane(x, -1), plane(y, 1), plane(y, -1), plane(z, 1), plane(z, -1)};
  return f;
}

bool TFrustum::IntersectsBox(const TAABB& box) const {
  if (box.IsEmpty()) return false;
  for (const TPlaneEq& p : Planes) {
    // The corner farthest along the plane's normal: when even it is outside, all are.
    const TVec3 far{p.A >= 0 ? box.Max.X : box.Min.X, p.B >= 0 ? box.Max.Y : box.Min.Y,
                    p.C >= 0 ? box.Max.Z : box.Min.Z};
    // One failed plane is enough to reject. Passing all six is no proof of visibility: a box
    // beyond an edge of the volume can still pass.
    if (p.Distance(far) < 0) return false;
  }
  return true;
}

bool TFrustum::ContainsPoint(const TVec3& pt) const {
  return std::all_of(Planes.begin(), Planes.end(),
                     [&](const TPlaneEq& p) { return p.Distance(pt) >= 0; });
}

bool InvertMatrix(const TGLMatrix& src, TGLMatrix& result) {
  // Gauss-Jordan elimination with partial pivoting on [m | I].
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      a[r][c] = src(r, c);
      a[r][c + 4] = r == c ? 1 : 0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    // NaN slips past the size comparison, hence the finiteness test. The result has not been
    // written yet, so it stays untouched.
    if (std::abs(a[pivot][c]) < 1e-300 || !std::isfinite(a[pivot][c])) return false;
    if (pivot != c)
      for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
    const double inv = 1 / a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == c || a[r][c] == 0) continue;
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) result(r, c) = a[r][c + 4];
  return true;
}

TGLMatrix LookAlong(const TVec3& eye, const TVec3& direction, const TVec3& up) {
  const TVec3 f = Normalized(direction);
  TVec3 s = Normalized(Cross(f, up));
  // Up parallel to the direction gives no side vector, so another axis stands in. For direction
  // (0, 0, -1) and up (0, 0, 1), the y axis is used and s becomes (1, 0, 0).
  if (Length(s) < 1e-9)
    s = Normalized(Cross(f, std::abs(f.Z) < 0.9 ? TVec3{0, 0, 1} : TVec3{0, 1, 0}));
  const TVec3 u = Cross(s, f);
  TGLMatrix m;
  m(0, 0) = s.X;
  m(0, 1) = s.Y;
  m(0, 2) = s.Z;
  m(1, 0) = u.X;
  m(1, 1) = u.Y;
  m(1, 2) = u.Z;
  m(2, 0) = -f.X;
  m(2, 1) = -f.Y;
  m(2, 2) = -f.Z;
  m(0, 3) = -Dot(s, eye);
  m(1, 3) = -Dot(u, eye);
  m(2, 3) = Dot(f, eye);
  return m;
}

TGLMatrix Frustum(double l, double r, double b, double t, double n, double f) {
  TGLMatrix m;
  m(0, 0) = 2 * n / (r - l);
  m(1, 1) = 2 * n / (t - b);
  m(0, 2) = (r + l) / (r - l);
  m(1, 2) = (t + b) / (t - b);
  // Maps depth to -1..1 after the division by w = -z. With n = 1 and f = 3 the entries are -2 and
  // -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
  m(2, 2) = -(f + n) / (f - n);
  m(2, 3) = -2 * f * n / (f - n);
  m(3, 2) = -1;
  m(3, 3) = 0;
  return m;
}

// The result is not divided by w; a caller that wants a projected point must do that.
std::array<double, 4> Transform4(const TGLMatrix& m, double x, double y, double z) {
  std::array<double, 4> out{};
  for (int r = 0; r < 4; ++r) out[r] = m(r, 0) * x + m(r, 1) * y + m(r, 2) * z + m(r, 3);
  return out;
}

}  // namespace view::scene
