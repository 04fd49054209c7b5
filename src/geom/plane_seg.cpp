/*
 * Builds straight and circular curve values, measures them, and intersects pairs of them.
 * Positions along a curve are lengths from its start, so measuring, projecting and cutting share
 * one parameter through LengthAt and PointAtLength. An arc's turning sense lives in the sign of
 * Sweep, which most arc branches read. Intersect collects candidate points from the unbounded
 * carriers and the curve ends, and FinishCandidate then filters, merges and orders them; overlaps
 * on a shared carrier are worked out as length intervals instead. Distance and OverlapLength build
 * on Intersect.
 */
#include "geom/plane_seg.h"

#include <algorithm>
#include <cmath>

namespace geom::detail {

namespace {

// Callers take the result as the non-negative angle turned from one direction to the other in the
// given sense; the sign is put back when Sweep is set.
double Span(double from, double to, bool ccw) {
  return Hvncommon2d::GetSpanAngle(from, to, !ccw);
}

THVNVector2d Polar(const THVNVector2d& c, double r, double a) {
  return {c.X + r * std::cos(a), c.Y + r * std::sin(a)};
}

}  // namespace

TSeg TSeg::ArcOf(const THVNVector2d& a, const THVNVector2d& b, double radius, THVNArcType kind,
                 double tol) {
  double chord = a.DistanceTo(b);
  // The comparisons are written negated so that a NaN radius or chord also ends up as a straight
  // line.
  if (kind == THVNArcType::None || !(radius > 0.001) || !(chord > kEpsilon) ||
      !std::isfinite(radius) || 2 * radius < chord - tol || static_cast<int>(kind) > 4)
    return Line(a, b);
  double half = chord * 0.5;
  // Distance from the chord's middle to the centre: radius 5 over a chord of 6 gives sqrt(25 - 9)
  // = 4. A radius accepted within tol may be just under half the chord, which makes the argument
  // negative.
  double h = Hvncommon2d::Safe_Sqrt(radius * radius - half * half);
  THVNVector2d u = (b - a) * (1.0 / chord);
  THVNVector2d n{-u.Y, u.X};
  THVNVector2d m = a.MiddlePoint(b);
  bool ccw = kind == THVNArcType::CCW || kind == THVNArcType::CCWMajor;
  bool major = kind == THVNArcType::CCWMajor || kind == THVNArcType::CWMajor;
  TSeg s;
  s.A = a;
  s.B = b;
  s.Arc = true;
  // n points left of a to b. The centre lies left for a minor ccw or a major cw arc, and right for
  // the other two. From (0,0) to (6,0) with radius 5, CCW puts it at (3,4) and CCWMajor at (3,-4).
  s.C = (ccw != major) ? m + n * h : m - n * h;
  // A radius slightly short of half the chord is raised to it, so that both given ends can lie on
  // the circle.
  s.R = std::max(radius, half);
  s.A0 = (a - s.C).Angle();
  double span = Span(s.A0, (b - s.C).Angle(), ccw);
  // A half circle may come out as a hair under 2pi or over 0 from rounding: pin it.
  if (!major && span > kPi) span = kPi;
  if (major && span < kPi) span = kPi;
  s.Sweep = ccw ? span : -span;
  return s;
}

// The radius comes from a alone, so b is expected at the same distance from c. When both ends lie
// in the same direction from c the span is 0 and the result is straight: a full turn cannot be
// made this way.
TSeg TSeg::ArcAbout(const THVNVector2d& c, const THVNVector2d& a, const THVNVector2d& b, bool ccw) {
  double r = a.DistanceTo(c);
  if (!(r > kEpsilon)) return Line(a, b);
  double a0 = (a - c).Angle();
  double span = Span(a0, (b - c).Angle(), ccw);
  if (!(span > 1e-12)) return Line(a, b);
  TSeg s;
  s.A = a;
  s.B = b;
  s.Arc = true;
  s.C = c;
  s.R = r;
  s.A0 = a0;
  s.Sweep = ccw ? span : -span;
  return s;
}

// Unlike the other two builders this has no straight fallback: the result stays an arc even for a
// zero sweep, and its ends are computed from the angles.
TSeg TSeg::ArcAngles(const THVNVector2d& c, double r, double a0, double sweep) {
  TSeg s;
  s.Arc = true;
  s.C = c;
  s.R = r;
  s.A0 = a0;
  s.Sweep = sweep;
  s.A = Polar(c, r, a0);
  s.B = Polar(c, r, a0 + sweep);
  return s;
}

THVNArcType TSeg::Kind() const {
  if (!Arc) return THVNArcType::None;
  // The excess over a half turn is compared as a length along the arc, so a half circle with
  // rounding noise still counts as minor.
  bool major = (std::fabs(Sweep) - kPi) * R > kTolerance;
  if (Sweep > 0) return major ? THVNArcType::CCWMajor : THVNArcType::CCW;
  return major ? THVNArcType::CWMajor : THVNArcType::CW;
}

double TSeg::Length() const {
  return Arc ? R * std::fabs(Sweep) : A.DistanceTo(B);
}

THVNBox2d TSeg::Box() const {
  THVNBox2d b;
  b.Add(A);
  b.Add(B);
  if (Arc) {
    // An arc's box can reach past its ends only at the four axis directions, so those inside the
    // sweep are added. Measuring ccw from lo serves both senses. An arc from 45 to 135 degrees
    // takes in just the point at 90.
    double lo = Sweep > 0 ? A0 : A0 + Sweep;
    double span = std::fabs(Sweep);
    for (int k = 0; k < 4; ++k) {
      double ang = k * kHalfPi;
      if (Span(lo, ang, true) <= span) b.Add(Polar(C, R, ang));
    }
  }
  return b;
}

TSeg TSeg::Reversed() const {
  TSeg s = *this;
  std::swap(s.A, s.B);
  if (Arc) {
    // The old end angle becomes the start angle. It is not brought back into one turn, so A0 may
    // be negative or above 2pi.
    s.A0 = A0 + Sweep;
    s.Sweep = -Sweep;
  }
  return s;
}

double TSeg::Curvature() const {
  if (!Arc || !(R > 0)) return 0;
  return Sweep > 0 ? 1.0 / R : -1.0 / R;
}

THVNVector2d TSeg::PointAtLength(double l) const {
  if (Arc) {
    if (!(R > 0)) return A;
    return Polar(C, R, A0 + (Sweep > 0 ? l : -l) / R);
  }
  double len = A.DistanceTo(B);
  if (!(len > 0)) return A;
  return A + (B - A) * (l / len);
}

double TSeg::LengthAt(const THVNVector2d& p) const {
  if (Arc) {
    THVNVector2d d = p - C;
    if (d.X == 0 && d.Y == 0) return 0;
    double s = Span(A0, d.Angle(), Sweep > 0);
    double sw = std::fabs(Sweep);
    // Past the middle of the gap the point counts as before the start. With a sweep of 90 degrees
    // the gap is 270 and the split falls at 225: a point at 200 stays beyond the end, one at 300
    // becomes -60 and gives a negative length.
    if (s > sw + (kTwoPi - sw) * 0.5) s -= kTwoPi;
    return s * R;
  }
  double len = A.DistanceTo(B);
  if (!(len > 0)) return 0;
  return (p - A).InnerProduct(B - A) / len;
}

THVNVector2d TSeg::TangentAt(double l) const {
  if (Arc) {
    double t = A0 + (Sweep > 0 ? l : -l) / (R > 0 ? R : 1);
    THVNVector2d radial{std::cos(t), std::sin(t)};
    return Sweep > 0 ? radial.RotateHalfPi(false) : radial.RotateHalfPi(true);
  }
  return (B - A).Normal();
}

THVNVector2d TSeg::Closest(const THVNVector2d& p, bool extend) const {
  if (Arc) {
    THVNVector2d d = p - C;
    double dl = d.Length();
    // The centre is equally far from the whole circle and gives no direction, so the start point
    // stands in for it.
    THVNVector2d q = dl > 0 ? C + d * (R / dl) : A;
    if (extend) return q;
    // LengthAt tells whether the point on the circle falls within the sweep. Outside it the
    // nearest point of the bounded arc is one of its ends.
    double l = LengthAt(q);
    if (l >= 0 && l <= Length()) return q;
    return p.DistanceTo(A) <= p.DistanceTo(B) ? A : B;
  }
  THVNVector2d d = B - A;
  double len2 = d.InnerProduct(d);
  if (!(len2 > 0)) return A;
  double t = (p - A).InnerProduct(d) / len2;
  if (!extend) t = std::clamp(t, 0.0, 1.0);
  return A + d * t;
}

bool TSeg::Contains(const THVNVector2d& p, double tol) const {
  return Distance(p, false) <= tol;
}

double TSeg::SignedExtDistance(const THVNVector2d& p) const {
  if (Arc) {
    double dc = p.DistanceTo(C);
    // The centre of a ccw arc is on its left, so outside the circle is the right-hand, positive
    // side; for a cw arc it is the inside.
    return Sweep > 0 ? dc - R : R - dc;
  }
  THVNVector2d u = (B - A).Normal();
  return -u.CrossProduct(p - A);
}

// Moving right widens a ccw arc and tightens a cw one: R 10 and d 3 give 13 or 7. The angles stay,
// and the ends slide along their radii. On false, out is left untouched. For an arc, out must not
// be this same object, because R is read again after out.R is set.
bool TSeg::Offset(double d, TSeg& out) const {
  if (Arc) {
    double r = Sweep > 0 ? R + d : R - d;
    if (!(r > kEpsilon)) return false;
    out = *this;
    out.R = r;
    out.A = C + (A - C) * (r / R);
    out.B = C + (B - C) * (r / R);
    return true;
  }
  THVNVector2d u = (B - A).Normal();
  THVNVector2d n{u.Y, -u.X};
  out = Line(A + n * d, B + n * d);
  return true;
}

TSeg TSeg::Sub(double l0, double l1) const {
  if (l0 > l1) return Sub(l1, l0).Reversed();
  if (!Arc) return Line(PointAtLength(l0), PointAtLength(l1));
  double sign = Sweep > 0 ? 1.0 : -1.0;
  // Lengths turn into angles by dividing by R. On a cw arc with R 10, Sub(5, 15) starts at A0 -
  // 0.5 and sweeps -1. Lengths outside the curve are not clamped and run on along the carrier.
  return ArcAngles(C, R, A0 + sign * l0 / R, sign * (l1 - l0) / R);
}

TSeg TSeg::WithEnds(const THVNVector2d& a, const THVNVector2d& b) const {
  if (!Arc) return Line(a, b);
  return ArcAbout(C, a, b, Sweep > 0);
}

bool TSeg::SameCarrier(const TSeg& o, double tol) const {
  if (Arc != o.Arc) return false;
  if (Arc) return C.DistanceTo(o.C) <= tol && std::fabs(R - o.R) <= tol;
  // The longer curve serves as the reference, since extending a very short one would magnify small
  // errors in its direction. If even the longer is within tol, the start points are compared
  // instead.
  const TSeg& longer = Length() >= o.Length() ? *this : o;
  const TSeg& other = &longer == this ? o : *this;
  if (longer.Length() <= tol) return other.A.DistanceTo(longer.A) <= tol;
  return longer.Distance(other.A, true) <= tol && longer.Distance(other.B, true) <= tol;
}

bool TSeg::IsFinite() const {
  return A.IsFinite() && B.IsFinite() &&
         (!Arc || (C.IsFinite() && std::isfinite(R) && std::isfinite(Sweep)));
}

// ---------------------------------------------------------------------------------------
// Intersections

namespace {

// At most six points: two where the carriers meet and the four ends. Kept in place: the
// position tests intersect every pair of nearby edges, and a list on the heap cost two
// allocations a pair.
struct TCand {
  std::array<THVNVector2d, 6> Pts;
  int Count = 0;
  void Add(const THVNVector2d& p) {
    if (p.IsFinite() && Count < static_cast<int>(Pts.size())) Pts[Count++] = p;
  }
};

// Candidate points of the two carriers (line or circle), before bounding.
void CarrierLineLine(const TSeg& a, const TSeg& b, TCand& out) {
  THVNVector2d da = a.B - a.A, db = b.B - b.A;
  double denom = da.CrossProduct(db);
  // Exactly parallel lines alone are turned away here. Nearly parallel ones may give a far point,
  // which the later test against both curves drops when it lies off a bounded one.
  if (denom == 0 || !std::isfinite(denom)) return;
  // t is the fraction along a. For a from (0,0) to (4,0) and b from (1,-1) to (1,1) it is 2 / 8 =
  // 0.25, the point (1,0).
  double t = (b.A - a.A).CrossProduct(db) / denom;
  out.Add(a.A + da * t);
}

void CarrierLineCircle(const TSeg& line, const THVNVector2d& c, double r, double tol, TCand& out) {
  THVNVector2d d = line.B - line.A;
  double len = d.Length();
  if (!(len > 0)) return;
  THVNVector2d u = d * (1.0 / len);
  THVNVector2d f = line.A + u * (c - line.A).InnerProduct(u);
  double h = f.DistanceTo(c);
  if (h > r + tol) return;
  if (h >= r) {
    // Tangent within tol: the foot, pulled onto the circle.
    out.Add(h > 0 ? c + (f - c) * (r / h) : f);
    return;
  }
  // Half the chord the line cuts from the circle: r 5 and h 3 give points 4 either side of the
  // foot. When both would fall within tol of each other, one point on the circle replaces them.
  double s = std::sqrt(r * r - h * h);
  if (2 * s <= tol) {
    out.Add(h > 0 ? c + (f - c) * (r / h) : f);
    return;
  }
  out.Add(f - u * s);
  out.Add(f + u * s);
}

void CarrierCircleCircle(const THVNVector2d& c1, double r1, const THVNVector2d& c2, double r2,
                         double tol, TCand& out) {
  THVNVector2d d = c2 - c1;
  double dist = d.Length();
  if (!(dist > 0)) return;
  if (dist > r1 + r2 + tol || dist < std::fabs(r1 - r2) - tol) return;
  // Distance from c1 along the line of centres to the chord shared by the circles. Radii 5 and 5
  // with centres 6 apart give a = 3 and h = 4. Circles that miss by no more than tol can make h2
  // negative, which then counts as touching at one point.
  double a = (r1 * r1 - r2 * r2 + dist * dist) / (2 * dist);
  double h2 = r1 * r1 - a * a;
  THVNVector2d u = d * (1.0 / dist);
  THVNVector2d p = c1 + u * a;
  double h = h2 > 0 ? std::sqrt(h2) : 0;
  if (2 * h <= tol) {
    out.Add(p);
    return;
  }
  THVNVector2d n{-u.Y, u.X};
  out.Add(p + n * h);
  out.Add(p - n * h);
}

bool OnSeg(const TSeg& s, const THVNVector2d& p, double tol, bool ext) {
  return ext ? s.Distance(p, true) <= tol : s.Contains(p, tol);
}

// Candidates are taken in the order they were added, so an exact carrier point wins over a curve
// end within tol of it, and at most the first two distinct points survive. They are put in a's
// direction after that cut.
void FinishCandidate(const TSeg& a, const TSeg& b, double tol, bool extA, bool extB, TCand& cand,
                     TSegHits& hits) {
  std::array<THVNVector2d, 6> kept;
  int count = 0;
  for (int i = 0; i < cand.Count; ++i) {
    const THVNVector2d& p = cand.Pts[i];
    if (!OnSeg(a, p, tol, extA) || !OnSeg(b, p, tol, extB)) continue;
    bool dup = false;
    for (int k = 0; k < count; ++k)
      if (kept[k].DistanceTo(p) <= tol) dup = true;
    if (!dup) kept[count++] = p;
  }
  if (count > 2) count = 2;
  if (count == 2 && a.LengthAt(kept[1]) < a.LengthAt(kept[0])) std::swap(kept[0], kept[1]);
  hits.Count = count;
  for (int i = 0; i < hits.Count; ++i) hits.Pts[i] = kept[i];
  hits.Code = hits.Count == 0
                  ? TIntersectResult::None
                  : (hits.Count == 1 ? TIntersectResult::OnePoint : TIntersectResult::TwoPoints);
}

// Both carriers are one line within tol.
bool CollinearLines(const TSeg& a, const TSeg& b, double tol) {
  // Checked both ways because a short segment can lie within tol of a long one's line while its
  // own extension drifts far from the long one's ends.
  return a.Distance(b.A, true) <= tol && a.Distance(b.B, true) <= tol &&
         b.Distance(a.A, true) <= tol && b.Distance(a.B, true) <= tol;
}

void OverlapResult(const TSeg& a, double lo, double hi, double tol, TSegHits& hits, bool& handled) {
  handled = true;
  if (hi - lo > tol) {
    hits.Code = TIntersectResult::Overlap;
    hits.Count = 2;
    hits.Pts[0] = a.PointAtLength(lo);
    hits.Pts[1] = a.PointAtLength(hi);
  } else {
    handled = false;  // touching at most: the end-point candidates decide
  }
}

}  // namespace

TSegHits Intersect(const TSeg& a, const TSeg& b, double tol, bool extA, bool extB) {
  TSegHits hits;
  if (!a.IsFinite() || !b.IsFinite()) return hits;
  TCand cand;
  // A bounded curve this short has no usable direction, so its start point is simply tested
  // against the other curve.
  bool aPoint = !extA && a.Length() <= kEpsilon;
  bool bPoint = !extB && b.Length() <= kEpsilon;
  if (aPoint || bPoint) {
    cand.Add(aPoint ? a.A : b.A);
    FinishCandidate(a, b, tol, extA, extB, cand, hits);
    return hits;
  }
  if (!a.Arc && !b.Arc) {
    if (CollinearLines(a, b, tol)) {
      if (extA && extB) {
        hits.Code = TIntersectResult::Overlap;
        return hits;
      }
      double la = a.Length();
      double t0 = a.LengthAt(b.A), t1 = a.LengthAt(b.B);
      // The shared stretch in lengths along a, with huge bounds standing for an extended b. If a
      // is 10 long and b runs from 12 back to 4, the stretch is 4 to 10.
      double lo = extB ? -1e300 : std::min(t0, t1);
      double hi = extB ? 1e300 : std::max(t0, t1);
      if (!extA) {
        lo = std::max(lo, 0.0);
        hi = std::min(hi, la);
      }
      bool handled = false;
      OverlapResult(a, lo, hi, tol, hits, handled);
      if (handled) return hits;
      cand.Add(a.A);
      cand.Add(a.B);
      cand.Add(b.A);
      cand.Add(b.B);
      FinishCandidate(a, b, tol, extA, extB, cand, hits);
      // Collinear segments that merely touch meet at one place, so a second point left by the
      // tolerance is dropped.
      if (hits.Count > 1) hits.Count = 1, hits.Code = TIntersectResult::OnePoint;
      return hits;
    }
    CarrierLineLine(a, b, cand);
  } else if (a.Arc != b.Arc) {
    const TSeg& line = a.Arc ? b : a;
    const TSeg& arc = a.Arc ? a : b;
    CarrierLineCircle(line, arc.C, arc.R, tol, cand);
  } else {
    if (a.C.DistanceTo(b.C) <= tol && std::fabs(a.R - b.R) <= tol) {
      if (extA && extB) {
        hits.Code = TIntersectResult::Overlap;
        return hits;
      }
      // Co-circular: the overlap measured along a (or along b when a is the full circle).
      const TSeg& base = extA ? b : a;
      const TSeg& other = extA ? a : b;
      double lb = base.Length();
      double best = -1, bestLo = 0, bestHi = 0;
      if (extB || extA) {
        // Exactly one curve is extended here, and it covers the whole of the bounded one, which is
        // base.
        best = lb, bestLo = 0, bestHi = lb;
      } else {
        // other's interval in base's length parameter, tried at the three turns.
        double o0 = base.LengthAt(other.A), o1 = base.LengthAt(other.B);
        double olen = other.Length();
        bool same = (other.Sweep > 0) == (base.Sweep > 0);
        // An arc of opposite sense runs backwards along base, so its end is where its interval
        // begins.
        double start = same ? o0 : o1;
        double circ = kTwoPi * base.R;
        // The interval may wrap past base's start, so it is tried a turn lower and higher and the
        // longest overlap kept. In degrees, with base 0 to 300 and other starting at 200 for 200,
        // the trials give 40 and 100, and 200 to 300 is kept.
        for (int k = -1; k <= 1; ++k) {
          double s = start + k * circ;
          double lo = std::max(0.0, s), hi = std::min(lb, s + olen);
          if (hi - lo > best) best = hi - lo, bestLo = lo, bestHi = hi;
        }
      }
      if (best > tol) {
        hits.Code = TIntersectResult::Overlap;
        hits.Count = 2;
        THVNVector2d p = base.PointAtLength(bestLo), q = base.PointAtLength(bestHi);
        if (extA) {
          // Report in a's direction.
          if (a.LengthAt(q) < a.LengthAt(p)) std::swap(p, q);
        }
        hits.Pts[0] = p;
        hits.Pts[1] = q;
        return hits;
      }
      // Arcs of one circle can still touch at two places, as two halves of a circle do, so both
      // points may be reported.
      cand.Add(a.A);
      cand.Add(a.B);
      cand.Add(b.A);
      cand.Add(b.B);
      FinishCandidate(a, b, tol, extA, extB, cand, hits);
      return hits;
    }
    CarrierCircleCircle(a.C, a.R, b.C, b.R, tol, cand);
  }
  // End points that touch within tol are intersections even where the carriers' exact
  // points fall just outside (a curve ending on another).
  if (!extA) {
    if (OnSeg(b, a.A, tol, extB)) cand.Add(a.A);
    if (OnSeg(b, a.B, tol, extB)) cand.Add(a.B);
  }
  if (!extB) {
    if (OnSeg(a, b.A, tol, extA)) cand.Add(b.A);
    if (OnSeg(a, b.B, tol, extA)) cand.Add(b.B);
  }
  FinishCandidate(a, b, tol, extA, extB, cand, hits);
  return hits;
}

double Distance(const TSeg& a, const TSeg& b) {
  if (Intersect(a, b, 0).Count > 0) return 0;
  // Two straight segments that do not cross are nearest at an end of one of them, so these four
  // distances settle that case; arcs need the extra points below.
  double best = std::min({b.Distance(a.A, false), b.Distance(a.B, false), a.Distance(b.A, false),
                          a.Distance(b.B, false)});
  // Points of `on` where its distance to the arc `arc` may be least inside both curves: its
  // nearest point to the centre, and on an arc the points straight towards and away from it.
  auto inner = [&best](const TSeg& on, const TSeg& arc) {
    if (!arc.Arc) return;
    best = std::min(best, arc.Distance(on.Closest(arc.C, false), false));
    if (!on.Arc) return;
    THVNVector2d dir = arc.C - on.C;
    double len = dir.Length();
    if (!(len > 0)) return;
    for (double sign : {1.0, -1.0}) {
      THVNVector2d p = on.C + dir * (sign * on.R / len);
      // p lies on on's full circle, so it counts only if the bounded arc reaches it, within a
      // margin that grows with the radius.
      if (on.Closest(p, false).DistanceTo(p) <= 1e-9 * (on.R + 1))
        best = std::min(best, arc.Distance(p, false));
    }
  };
  inner(a, b);
  inner(b, a);
  return best;
}

double OverlapLength(const TSeg& a, const TSeg& b, double tol) {
  TSegHits h = Intersect(a, b, tol);
  if (h.Code != TIntersectResult::Overlap || h.Count != 2) return 0;
  return std::fabs(a.LengthAt(h.Pts[1]) - a.LengthAt(h.Pts[0]));
}

void TessellateArc(const TSeg& s, double chordError, double maxStep, int maxPoints,
                   std::vector<THVNVector2d>& out, bool includeStart) {
  if (includeStart) out.push_back(s.A);
  if (s.Arc && s.R > 0) {
    double step = maxStep;
    // A chord over angle t strays R(1 - cos(t/2)) from the arc, solved here for t. R 100 and an
    // error of 0.5 give about 0.2 radians, so a quarter circle takes 8 pieces if maxStep allows
    // it.
    if (chordError < s.R) step = std::min(step, 2 * std::acos(1 - chordError / s.R));
    double sw = std::fabs(s.Sweep);
    // The small subtraction keeps a quotient that should be whole from being rounded up to an
    // extra piece.
    int n = static_cast<int>(std::ceil(sw / step - 1e-9));
    // The limit on points outranks chordError and maxStep, and there is at least one piece.
    n = std::clamp(n, 1, std::max(1, maxPoints - 1));
    for (int k = 1; k < n; ++k) out.push_back(Polar(s.C, s.R, s.A0 + s.Sweep * k / n));
  }
  out.push_back(s.B);
}

}  // namespace geom::detail
