/*
 * Turns an arc given by centre, ends and kind into chord points: StartAndEndAngle fixes a signed
 * sweep, which BreakArc2d divides evenly into the count SolidArcPieces returns.
 */
#include "geom/solid_tessellation.h"

#include <algorithm>
#include <cmath>

namespace geom {

int SolidArcPieces(double radius, double sweep) {
  double sw = std::fabs(sweep);
  double r = std::fabs(radius);
  if (!std::isfinite(sw) || !std::isfinite(r) || !(sw > 0) || !(r > 0)) return 1;
  double step = kSolidArcMaxStep;
  // A chord of step s strays r(1 - cos(s/2)) from the arc; radius 1000 gives about 0.0632 rad, so
  // 100 pieces per turn. The guard keeps tiny radii out of acos's invalid range.
  if (kSolidChordError < r) step = std::min(step, 2 * std::acos(1 - kSolidChordError / r));
  double n = std::ceil(sw / step - 1e-9);
  // Clamped while still a double, since a huge count would overflow the int cast.
  return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kSolidArcMaxPieces)));
}

void Hvnsurface3d::StartAndEndAngle(const THVNVector2d& centre, const THVNVector2d& start,
                                    const THVNVector2d& end, THVNArcType kind, double& a0,
                                    double& a1) {
  a0 = (start - centre).Angle();
  double e = (end - centre).Angle();
  double ccwSweep = e - a0;
  while (ccwSweep < 0) ccwSweep += kTwoPi;
  while (ccwSweep >= kTwoPi) ccwSweep -= kTwoPi;
  switch (kind) {
    case THVNArcType::CCW:
    case THVNArcType::CCWMajor:
      // Coinciding ends of a counter-clockwise arc mean the full turn.
      a1 = a0 + (ccwSweep > 0 ? ccwSweep : kTwoPi);
      break;
    case THVNArcType::CW:
    case THVNArcType::CWMajor:
      // Clockwise takes the complement, negated: a counter-clockwise sweep of 270 degrees becomes
      // -90.
      a1 = a0 - (ccwSweep > 0 ? kTwoPi - ccwSweep : kTwoPi);
      break;
    default:
      a1 = a0 + (ccwSweep > kPi ? ccwSweep - kTwoPi : ccwSweep);
      break;
  }
}

std::vector<THVNVector2d> Hvnsurface3d::BreakArc2d(const THVNVector2d& centre, double a0, double a1,
                                                   double radius) {
  std::vector<THVNVector2d> pts;
  int n = SolidArcPieces(radius, a1 - a0);
  pts.reserve(n + 1);
  for (int k = 0; k <= n; ++k) {
    double a = a0 + (a1 - a0) * k / n;
    pts.push_back({centre.X + radius * std::cos(a), centre.Y + radius * std::sin(a)});
  }
  return pts;
}

}  // namespace geom
