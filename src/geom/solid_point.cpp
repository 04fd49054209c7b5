/*
 * Does the vector, box and matrix arithmetic that solid geometry rests on, and streams points.
 * Boxes grow by adding points or other boxes, and an empty box is handled apart because its corner
 * values are only markers, not coordinates. Matrices hold their axes as columns, so applying one
 * to a point sums those columns weighted by the point's coordinates.
 */
#include "geom/solid_point.h"

#include <algorithm>
#include <cmath>

#include "base/stream.h"

namespace geom {

THVNPoint3d THVNPoint3d::Normal() const {
  double l = Length();
  // Written as a negation so that a NaN length also returns here instead of being divided by.
  if (!(l > 0) || !std::isfinite(l)) return *this;
  return {X / l, Y / l, Z / l};
}

double THVNPoint3d::AngleBetween(const THVNPoint3d& v) const {
  double a = Length(), b = v.Length();
  if (!(a > 0) || !(b > 0)) return 0;
  // atan2 of |cross| and dot keeps precision near 0 and pi.
  return std::atan2(CrossProduct(v).Length(), InnerProduct(v));
}

bool THVNPoint3d::IsEqualTo(const THVNPoint3d& p, double tol) const {
  return std::fabs(X - p.X) <= tol && std::fabs(Y - p.Y) <= tol && std::fabs(Z - p.Z) <= tol;
}

void SavePointToStream(base::TStream& stream, const THVNPoint3d& p) {
  base::TBinaryWriter w(stream);
  w.WriteDouble(p.X);
  w.WriteDouble(p.Y);
  w.WriteDouble(p.Z);
}

THVNPoint3d LoadPoint3dFromStream(base::TStream& stream) {
  base::TBinaryReader r(stream);
  THVNPoint3d p;
  p.X = r.ReadDouble();
  p.Y = r.ReadDouble();
  p.Z = r.ReadDouble();
  return p;
}

void HVNBox3d::Add(const THVNPoint3d& p) {
  // The first point replaces the markers. Taking min and max against the empty values 1 and -1
  // would turn a first point at 5 into the range 1 to 5.
  if (IsEmpty()) {
    MinX = MaxX = p.X;
    MinY = MaxY = p.Y;
    MinZ = MaxZ = p.Z;
    return;
  }
  MinX = std::min(MinX, p.X);
  MinY = std::min(MinY, p.Y);
  MinZ = std::min(MinZ, p.Z);
  MaxX = std::max(MaxX, p.X);
  MaxY = std::max(MaxY, p.Y);
  MaxZ = std::max(MaxZ, p.Z);
}

void HVNBox3d::Add(const HVNBox3d& b) {
  if (b.IsEmpty()) return;
  if (IsEmpty()) {
    *this = b;
    return;
  }
  MinX = std::min(MinX, b.MinX);
  MinY = std::min(MinY, b.MinY);
  MinZ = std::min(MinZ, b.MinZ);
  MaxX = std::max(MaxX, b.MaxX);
  MaxY = std::max(MaxY, b.MaxY);
  MaxZ = std::max(MaxZ, b.MaxZ);
}

HVNBox3d HVNBox3d::OffsetBox(double d) const {
  if (IsEmpty()) return *this;
  // A negative d beyond half the extent crosses the limits: 0 to 10 with d = -6 becomes 6 to 4,
  // which IsEmpty reports as empty.
  HVNBox3d r{MinX - d, MinY - d, MinZ - d, MaxX + d, MaxY + d, MaxZ + d};
  return r;
}

HVNBox3d HVNBox3d::VeryBigBox() const {
  // Far beyond any building, yet small enough that sums of such values stay finite.
  constexpr double kFar = 1e30;
  HVNBox3d r = *this;
  if (IsEmpty()) return r;
  r.MinZ = -kFar;
  r.MaxZ = kFar;
  return r;
}

THVNBox2d HVNBox3d::Box3dTo2d() const {
  if (IsEmpty()) return THVNBox2d{};
  return THVNBox2d{MinX, MinY, MaxX, MaxY};
}

bool HVNBox3d::Intersects(const HVNBox3d& b, bool inclusive, double tol) const {
  if (IsEmpty() || b.IsEmpty()) return false;
  if (inclusive)
    return MinX <= b.MaxX + tol && b.MinX <= MaxX + tol && MinY <= b.MaxY + tol &&
           b.MinY <= MaxY + tol && MinZ <= b.MaxZ + tol && b.MinZ <= MaxZ + tol;
  // Boxes spanning 0 to 10 and 10 to 20 on one axis fail here, since 10 < 10 - tol is false, but
  // pass the inclusive test.
  return MinX < b.MaxX - tol && b.MinX < MaxX - tol && MinY < b.MaxY - tol && b.MinY < MaxY - tol &&
         MinZ < b.MaxZ - tol && b.MinZ < MaxZ - tol;
}

bool HVNBox3d::Contains(const THVNPoint3d& p, double tol) const {
  if (IsEmpty()) return false;
  return p.X >= MinX - tol && p.X <= MaxX + tol && p.Y >= MinY - tol && p.Y <= MaxY + tol &&
         p.Z >= MinZ - tol && p.Z <= MaxZ + tol;
}

bool HVNBox3d::IsEqualTo(const HVNBox3d& b, double tol) const {
  // Compares the raw corners without asking IsEmpty, so two empty boxes with different corner
  // values are not equal.
  return MinPoint().IsEqualTo(b.MinPoint(), tol) && MaxPoint().IsEqualTo(b.MaxPoint(), tol);
}

THVNMatrix::THVNMatrix() {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) FM[r][c] = r == c ? 1 : 0;
}

THVNMatrix THVNMatrix::FromAxes(const THVNPoint3d& xAxis, const THVNPoint3d& yAxis,
                                const THVNPoint3d& zAxis) {
  THVNMatrix m;
  const THVNPoint3d* cols[3] = {&xAxis, &yAxis, &zAxis};
  for (int c = 0; c < 3; ++c) {
    m.FM[0][c] = cols[c]->X;
    m.FM[1][c] = cols[c]->Y;
    m.FM[2][c] = cols[c]->Z;
  }
  return m;
}

// Sums cosA times the identity, (1 - cosA) times the outer product of u with itself, and sinA
// times the cross-product matrix of u. About (0, 0, 1) with cosA = 0 and sinA = 1, the point (1,
// 0, 0) goes to (0, 1, 0). The cosine and sine must belong to the same angle; nothing here checks
// that.
THVNMatrix THVNMatrix::Rotation(const THVNPoint3d& axis, double cosA, double sinA) {
  THVNPoint3d u = axis.Normal();
  double t = 1 - cosA;
  THVNMatrix m;
  m.FM[0][0] = cosA + u.X * u.X * t;
  m.FM[0][1] = u.X * u.Y * t - u.Z * sinA;
  m.FM[0][2] = u.X * u.Z * t + u.Y * sinA;
  m.FM[1][0] = u.Y * u.X * t + u.Z * sinA;
  m.FM[1][1] = cosA + u.Y * u.Y * t;
  m.FM[1][2] = u.Y * u.Z * t - u.X * sinA;
  m.FM[2][0] = u.Z * u.X * t - u.Y * sinA;
  m.FM[2][1] = u.Z * u.Y * t + u.X * sinA;
  m.FM[2][2] = cosA + u.Z * u.Z * t;
  return m;
}

THVNPoint3d THVNMatrix::Apply(const THVNPoint3d& p) const {
  return {FM[0][0] * p.X + FM[0][1] * p.Y + FM[0][2] * p.Z,
          FM[1][0] * p.X + FM[1][1] * p.Y + FM[1][2] * p.Z,
          FM[2][0] * p.X + FM[2][1] * p.Y + FM[2][2] * p.Z};
}

// Applying the product equals applying o first and then this matrix, so the order of the factors
// matters.
THVNMatrix THVNMatrix::operator*(const THVNMatrix& o) const {
  THVNMatrix m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      m.FM[r][c] = FM[r][0] * o.FM[0][c] + FM[r][1] * o.FM[1][c] + FM[r][2] * o.FM[2][c];
  return m;
}

double THVNMatrix::Determinant() const {
  return FM[0][0] * (FM[1][1] * FM[2][2] - FM[1][2] * FM[2][1]) -
         FM[0][1] * (FM[1][0] * FM[2][2] - FM[1][2] * FM[2][0]) +
         FM[0][2] * (FM[1][0] * FM[2][1] - FM[1][1] * FM[2][0]);
}

bool THVNMatrix::Inverse(THVNMatrix& result) const {
  double det = Determinant();
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
  // A determinant tiny against the entries means the axes are (nearly) dependent.
  double scale = 0;
  for (auto& row : FM)
    for (double v : row) scale = std::max(scale, std::fabs(v));
  // The determinant grows with the cube of the entries, so the limit does too. A uniform scaling
  // by 0.001 has determinant 1e-9 and is accepted, because scale cubed is also 1e-9.
  if (std::fabs(det) <= 1e-14 * scale * scale * scale) return false;
  THVNMatrix m;
  double inv = 1 / det;
  // Each entry is a cofactor of the transposed position divided by the determinant. Building in m
  // lets result be this same matrix, whose entries are still being read.
  m.FM[0][0] = (FM[1][1] * FM[2][2] - FM[1][2] * FM[2][1]) * inv;
  m.FM[0][1] = (FM[0][2] * FM[2][1] - FM[0][1] * FM[2][2]) * inv;
  m.FM[0][2] = (FM[0][1] * FM[1][2] - FM[0][2] * FM[1][1]) * inv;
  m.FM[1][0] = (FM[1][2] * FM[2][0] - FM[1][0] * FM[2][2]) * inv;
  m.FM[1][1] = (FM[0][0] * FM[2][2] - FM[0][2] * FM[2][0]) * inv;
  m.FM[1][2] = (FM[0][2] * FM[1][0] - FM[0][0] * FM[1][2]) * inv;
  m.FM[2][0] = (FM[1][0] * FM[2][1] - FM[1][1] * FM[2][0]) * inv;
  m.FM[2][1] = (FM[0][1] * FM[2][0] - FM[0][0] * FM[2][1]) * inv;
  m.FM[2][2] = (FM[0][0] * FM[1][1] - FM[0][1] * FM[1][0]) * inv;
  result = m;
  return true;
}

}  // namespace geom
