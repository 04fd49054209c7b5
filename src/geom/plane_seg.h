#pragma once

// The value form of one curve (a straight segment or a circular arc) that every plane
// algorithm works on. Public curve and polygon classes convert to it without allocating.

#include <array>
#include <vector>

#include "geom/plane_codes.h"
#include "geom/vector2d.h"

namespace geom::detail {

struct TSeg {
  THVNVector2d A, B;  // start and end, exactly as given
  bool Arc = false;
  THVNVector2d C;    // centre
  double R = 0;      // radius
  double A0 = 0;     // angle of A about C
  double Sweep = 0;  // signed: > 0 counter-clockwise; |Sweep| in (0, 2pi)

  static TSeg Line(const THVNVector2d& a, const THVNVector2d& b) {
    TSeg s;
    s.A = a;
    s.B = b;
    return s;
  }
  // An arc from its end points, radius and kind. An impossible arc (radius not above 0.001,
  // radius below half the chord beyond tol, coincident ends or kind None) is straight.
  static TSeg ArcOf(const THVNVector2d& a, const THVNVector2d& b, double radius, THVNArcType kind,
                    double tol = kTolerance);
  // An arc about a known centre from a to b turning ccw or cw; the ends stay exact.
  static TSeg ArcAbout(const THVNVector2d& c, const THVNVector2d& a, const THVNVector2d& b,
                       bool ccw);
  // An arc from centre, radius, start angle and signed sweep.
  static TSeg ArcAngles(const THVNVector2d& c, double r, double a0, double sweep);

  bool Ccw() const { return Sweep > 0; }
  THVNArcType Kind() const;
  double Length() const;
  THVNBox2d Box() const;
  TSeg Reversed() const;
  // Signed curvature: 1/R turning left, -1/R turning right, 0 straight.
  double Curvature() const;

  // Point at a length from the start (beyond the ends: along the line or around the circle).
  THVNVector2d PointAtLength(double l) const;
  THVNVector2d MidPoint() const { return PointAtLength(Length() * 0.5); }
  // Signed length from the start to the projection of p; negative before the start. On an
  // arc the split between "before the start" and "after the end" is the middle of the gap.
  double LengthAt(const THVNVector2d& p) const;
  // Unit tangent at a length from the start.
  THVNVector2d TangentAt(double l) const;
  THVNVector2d StartTangent() const { return TangentAt(0); }
  THVNVector2d EndTangent() const { return TangentAt(Length()); }

  // Nearest point on the bounded curve, or on the extended line / full circle.
  THVNVector2d Closest(const THVNVector2d& p, bool extend) const;
  double Distance(const THVNVector2d& p, bool extend) const {
    return p.DistanceTo(Closest(p, extend));
  }
  // p lies on the bounded curve within tol (or near an end).
  bool Contains(const THVNVector2d& p, double tol) const;
  // Distance to the extended curve, positive on the right of its direction.
  double SignedExtDistance(const THVNVector2d& p) const;

  // The curve moved sideways by d, positive to the right; false when an arc's radius would
  // not stay above 0.
  bool Offset(double d, TSeg& out) const;
  // The sub-curve between two lengths (l0 < l1 keeps the direction, l0 > l1 reverses it).
  TSeg Sub(double l0, double l1) const;
  // The same carrier (line or circle) with new ends; an arc keeps its sense.
  TSeg WithEnds(const THVNVector2d& a, const THVNVector2d& b) const;
  bool IsZeroLength(double tol) const { return Length() <= tol; }
  // Same line or same circle within tol (arcs regardless of sense).
  bool SameCarrier(const TSeg& o, double tol) const;
  bool IsFinite() const;
};

// Intersection points of two curves. ext* extends that curve (line to infinity, arc to
// its full circle). Overlap: pts hold the ends of the (first) overlap in a's direction,
// or nothing when both are extended. Points are in a's direction, merged within tol.
struct TSegHits {
  TIntersectResult Code = TIntersectResult::None;
  int Count = 0;
  std::array<THVNVector2d, 2> Pts;
};
TSegHits Intersect(const TSeg& a, const TSeg& b, double tol, bool extA = false, bool extB = false);

// The least distance between two bounded curves (0 where they meet): from the ends of each
// to the other, and from the places where a curve comes nearest an arc's centre, or lies
// straight away from it, which is where the least distance to an arc falls otherwise.
double Distance(const TSeg& a, const TSeg& b);

// Length of the collinear or co-circular overlap of two curves.
double OverlapLength(const TSeg& a, const TSeg& b, double tol);

// Points along an arc (both ends included) so that no chord strays more than chordError
// from it, with at most maxStep radians a step and at most maxPoints points.
void TessellateArc(const TSeg& s, double chordError, double maxStep, int maxPoints,
                   std::vector<THVNVector2d>& out, bool includeStart = true);

}  // namespace geom::detail
