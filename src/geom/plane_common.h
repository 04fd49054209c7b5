#pragma once

// Scalars, tolerances and angles shared by every plane-geometry routine.
//
// Units are millimetres and radians. Every equality, comparison, position and intersection
// test takes a tolerance; kTolerance is the one the callers pass unless they name another.
// Floating-point traps are masked, so inf and NaN can reach us: no routine here throws on
// them, and a comparison involving NaN never answers "equal".

#include <cmath>
#include <numbers>

#include "base/math_utils.h"

namespace geom {

// The shared geometry tolerance (float64 bits 0x3F509615E551E0B0), base's one constant.
inline constexpr double kTolerance = base::kGeomTolerance;
// Tolerance for parallel lines and axes.
inline constexpr double kParallelTolerance = 0.002;
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kHalfPi = 0.5 * std::numbers::pi;
// The package epsilon: smaller than any length the model can mean.
inline constexpr double kEpsilon = 1e-9;

// The scalar unit of the plane kit; its routines are statics so that calls read
// Hvncommon2d::CompareValue(...) as the callers write them.
struct Hvncommon2d {
  // -1 when a < b - tol, 1 when a > b + tol, else 0. NaN on either side answers 1 (never
  // equal, so SameValue is false and GreaterThan true).
  static int CompareValue(double a, double b, double tol = kTolerance);
  static bool SameValue(double a, double b, double tol = kTolerance) {
    return CompareValue(a, b, tol) == 0;
  }
  static bool LessThan(double a, double b, double tol = kTolerance) {
    return CompareValue(a, b, tol) < 0;
  }
  static bool LessEqualThan(double a, double b, double tol = kTolerance) {
    return CompareValue(a, b, tol) <= 0;
  }
  static bool GreaterThan(double a, double b, double tol = kTolerance) {
    return CompareValue(a, b, tol) > 0;
  }
  static bool GreaterEqualThan(double a, double b, double tol = kTolerance) {
    return CompareValue(a, b, tol) >= 0;
  }

  // Nearest integer, halves to even (the runtime's rounding). Values outside the int64
  // range, inf and NaN give 0.
  static long long Round(double x);
  // Square root of max(x, 0); NaN stays NaN.
  static double Safe_Sqrt(double x);
  template <class T>
  static void Swap(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
  }

  // Angle brought into [0, 2pi); a value within tol below 2pi becomes 0.
  static double NormalAngle2PI_max2PI(double angle, double tol = kTolerance);
  // Angle brought into [0, pi) (a direction without sense).
  static double NormalAnglePI(double angle, double tol = kTolerance);
  // Angle brought into [0, pi/2) (an axis pair without order).
  static double NormalAngleHalfPI(double angle, double tol = kTolerance);
  // Equal modulo a full turn / modulo a half turn within tol.
  static bool IsSameAngle2PI(double a, double b, double tol = kTolerance);
  static bool IsSameAnglePI(double a, double b, double tol = kTolerance);
  // The angle swept from startAngle to endAngle turning counter-clockwise (or clockwise),
  // in [0, 2pi).
  static double GetSpanAngle(double startAngle, double endAngle, bool clockwise = false);
  static double DegreeToRadian(double degrees) { return degrees * kPi / 180.0; }
  static double RadianToDegree(double radians) { return radians * 180.0 / kPi; }
};

}  // namespace geom
