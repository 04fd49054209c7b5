/*
 * Compares, rounds and normalises scalars and angles for the plane kit, with no shared state. The
 * angle routines reduce with fmod, lift a negative remainder by one period, and differ mainly in
 * that period. Non-finite angles are answered before fmod, which would turn infinity into NaN.
 */
#include "geom/plane_common.h"

#include <cmath>

namespace geom {

int Hvncommon2d::CompareValue(double a, double b, double tol) {
  if (std::isnan(a) || std::isnan(b)) return 1;
  if (a < b - tol) return -1;
  if (a > b + tol) return 1;
  return 0;
}

long long Hvncommon2d::Round(double x) {
  // The limit lies just under 2^63, about 9.223e18, because casting a larger value to long long is
  // undefined.
  if (!std::isfinite(x) || std::fabs(x) >= 9.2e18) return 0;
  // nearbyint rounds halves to even under the default rounding mode.
  return static_cast<long long>(std::nearbyint(x));
}

double Hvncommon2d::Safe_Sqrt(double x) {
  return x > 0 ? std::sqrt(x) : (std::isnan(x) ? x : 0.0);
}

double Hvncommon2d::NormalAngle2PI_max2PI(double angle, double tol) {
  if (!std::isfinite(angle)) return angle;
  double a = std::fmod(angle, kTwoPi);
  if (a < 0) a += kTwoPi;
  if (a >= kTwoPi - tol) a = 0;
  return a;
}

double Hvncommon2d::NormalAnglePI(double angle, double tol) {
  if (!std::isfinite(angle)) return angle;
  double a = std::fmod(angle, kPi);
  if (a < 0) a += kPi;
  if (a >= kPi - tol) a = 0;
  return a;
}

double Hvncommon2d::NormalAngleHalfPI(double angle, double tol) {
  if (!std::isfinite(angle)) return angle;
  double a = std::fmod(angle, kHalfPi);
  if (a < 0) a += kHalfPi;
  if (a >= kHalfPi - tol) a = 0;
  return a;
}

namespace {
bool SameModulo(double a, double b, double period, double tol) {
  double d = b - a;
  if (!std::isfinite(d)) return false;
  d = std::fmod(d, period);
  if (d < 0) d += period;
  // Angles on both sides of the wrap count as near: with period 2pi, a = 0.0002 and b = 2pi -
  // 0.0003 leave d = 2pi - 0.0005, so period - d is 0.0005.
  return d <= tol || period - d <= tol;
}
}  // namespace

bool Hvncommon2d::IsSameAngle2PI(double a, double b, double tol) {
  return SameModulo(a, b, kTwoPi, tol);
}

bool Hvncommon2d::IsSameAnglePI(double a, double b, double tol) {
  return SameModulo(a, b, kPi, tol);
}

double Hvncommon2d::GetSpanAngle(double startAngle, double endAngle, bool clockwise) {
  double d = clockwise ? startAngle - endAngle : endAngle - startAngle;
  if (!std::isfinite(d)) return d;
  d = std::fmod(d, kTwoPi);
  if (d < 0) d += kTwoPi;
  return d;
}

}  // namespace geom
