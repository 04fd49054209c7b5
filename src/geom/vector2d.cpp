/*
 * Computes lengths, directions and angles of plan vectors, compares them within tolerances, and
 * grows and tests axis-aligned boxes. The parallel and perpendicular tests normalise both vectors
 * first, so their tolerance does not depend on length. The box methods check for emptiness first,
 * since the inverted corners of an empty box must not enter a minimum or maximum.
 */
#include "geom/vector2d.h"

#include <algorithm>
#include <cmath>

namespace geom {

double THVNVector2d::Length() const {
  return std::hypot(X, Y);
}

THVNVector2d THVNVector2d::Normal() const {
  double l = Length();
  // The negated test also catches a NaN length.
  if (!(l > 0) || !std::isfinite(l)) return {0, 0};
  return {X / l, Y / l};
}

double THVNVector2d::Angle() const {
  return std::atan2(Y, X);
}

double THVNVector2d::AngleTo(const THVNVector2d& v, bool clockwise) const {
  // Signed angle in [-pi, pi]: from (1, 0) to (0, -1) it is -pi/2, which becomes 3pi/2
  // counter-clockwise or pi/2 clockwise.
  double a = std::atan2(CrossProduct(v), InnerProduct(v));
  if (clockwise) a = -a;
  if (a < 0) a += kTwoPi;
  // A tiny negative angle plus a full turn can round to exactly kTwoPi, which the half-open range
  // excludes.
  if (a >= kTwoPi) a = 0;
  return a;
}

double THVNVector2d::AngleBetween(const THVNVector2d& v) const {
  return std::fabs(std::atan2(CrossProduct(v), InnerProduct(v)));
}

THVNVector2d THVNVector2d::Rotate(double angle) const {
  double c = std::cos(angle), s = std::sin(angle);
  return {X * c - Y * s, X * s + Y * c};
}

THVNVector2d THVNVector2d::RotateHalfPi(bool clockwise) const {
  return clockwise ? THVNVector2d{Y, -X} : THVNVector2d{-Y, X};
}

bool THVNVector2d::IsEqualTo(const THVNVector2d& p, double tol) const {
  return std::fabs(X - p.X) <= tol && std::fabs(Y - p.Y) <= tol;
}

bool THVNVector2d::IsParallelTo(const THVNVector2d& v, double tol) const {
  THVNVector2d a = Normal(), b = v.Normal();
  return std::fabs(a.CrossProduct(b)) <= tol;
}

bool THVNVector2d::IsApeakTo(const THVNVector2d& v, double tol) const {
  THVNVector2d a = Normal(), b = v.Normal();
  return std::fabs(a.InnerProduct(b)) <= tol;
}

bool THVNVector2d::IsFinite() const {
  return std::isfinite(X) && std::isfinite(Y);
}

void THVNBox2d::Add(const THVNVector2d& p) {
  if (IsEmpty()) {
    X1 = X2 = p.X;
    Y1 = Y2 = p.Y;
    return;
  }
  X1 = std::min(X1, p.X);
  Y1 = std::min(Y1, p.Y);
  X2 = std::max(X2, p.X);
  Y2 = std::max(Y2, p.Y);
}

void THVNBox2d::Add(const THVNBox2d& b) {
  if (b.IsEmpty()) return;
  if (IsEmpty()) {
    *this = b;
    return;
  }
  X1 = std::min(X1, b.X1);
  Y1 = std::min(Y1, b.Y1);
  X2 = std::max(X2, b.X2);
  Y2 = std::max(Y2, b.Y2);
}

THVNBox2d THVNBox2d::Offset(double d) const {
  // Growing the default empty box by 2 would turn its corners 1 and -1 into -1 and 1, a box with
  // an area.
  if (IsEmpty()) return *this;
  return {X1 - d, Y1 - d, X2 + d, Y2 + d};
}

bool THVNBox2d::Intersects(const THVNBox2d& b, double tol) const {
  if (IsEmpty() || b.IsEmpty()) return false;
  return X1 <= b.X2 + tol && b.X1 <= X2 + tol && Y1 <= b.Y2 + tol && b.Y1 <= Y2 + tol;
}

bool THVNBox2d::Contains(const THVNVector2d& p, double tol) const {
  if (IsEmpty()) return false;
  return p.X >= X1 - tol && p.X <= X2 + tol && p.Y >= Y1 - tol && p.Y <= Y2 + tol;
}

}  // namespace geom
