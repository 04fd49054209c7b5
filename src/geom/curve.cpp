/*
 * Implements lines and arcs on top of the value form TSeg, in which lengths, tangents and
 * extensions are computed. An arc stores its ends, radius and kind and also keeps the matching
 * TSeg in FSeg, so whatever changes one side has to bring the other into line. The setters do this
 * through Update, while code that already holds an exact segment stores it directly. The list owns
 * its curves and copies them by Clone, and the factories fall back to a straight line where no arc
 * fits.
 */
#include "geom/curve.h"

#include <algorithm>
#include <cmath>

namespace geom {

using detail::TSeg;

// An arc rebuilds its segment after each call, so it passes through a state with the new start and
// the old end; the second call recomputes everything from the stored fields.
void THVNCustomLine2d::SetExactVertex(const THVNVector2d& start, const THVNVector2d& end) {
  SetStartPt(start);
  SetEndPt(end);
}

THVNVector2d THVNCustomLine2d::DirectionAt(const THVNVector2d& p) const {
  TSeg s = Seg();
  return s.TangentAt(s.LengthAt(p));
}

void THVNCustomLine2d::ExtendBoth(double d) {
  Extend(d, d);
}
void THVNCustomLine2d::ExtendBack(double d) {
  Extend(d, 0);
}
void THVNCustomLine2d::ExtendForward(double d) {
  Extend(0, d);
}

// Works in lengths along the curve, with 0 at the start and len at the end: a curve of length 10
// extended by 2 both ways runs from -2 to 12.
void THVNCustomLine2d::Extend(double atStart, double atEnd) {
  if (!std::isfinite(atStart) || !std::isfinite(atEnd)) return;
  TSeg s = Seg();
  double len = s.Length();
  if (!s.Arc && !(len > 0)) return;  // no direction to extend along
  double lo = -atStart, hi = len + atEnd;
  // Ends that would pass each other meet halfway: length 10 with -6 at both ends gives 6 and 4, so
  // both become 5.
  if (hi < lo) lo = hi = (lo + hi) * 0.5;
  if (s.Arc) {
    // Stay just short of a full turn: beyond it the ends would pass each other.
    double maxLen = s.R * (kTwoPi - 1e-9);
    double excess = (hi - lo) - maxLen;
    if (excess > 0) {
      double grow0 = std::max(atStart, 0.0), grow1 = std::max(atEnd, 0.0);
      // The excess is taken off in proportion to what each end asked for: growing by 1 and 3 gives
      // w0 = 0.25. Where neither end grows, it is split evenly.
      double w0 = grow0 + grow1 > 0 ? grow0 / (grow0 + grow1) : 0.5;
      lo += excess * w0;
      hi -= excess * (1 - w0);
    }
  }
  TSeg r = s.Sub(lo, hi);
  // An arc takes the whole segment so that its kind can turn from minor to major; setting only the
  // ends would keep the old kind.
  if (r.Arc && IsArc())
    AssignSeg(r);
  else
    SetExactVertex(r.A, r.B);
}

// --- THVNLine2d / THVNArc2d --------------------------------------------------------------

THVNArc2d::THVNArc2d(const THVNVector2d& start, double radius, THVNArcType kind,
                     const THVNVector2d& end)
    : FRadius(radius), FKind(kind) {
  FStart = start;
  FEnd = end;
  Update();
}

THVNArc2d THVNArc2d::FromCenter(const THVNVector2d& center, const THVNVector2d& start,
                                const THVNVector2d& end, bool ccw) {
  THVNArc2d a;
  TSeg s = TSeg::ArcAbout(center, start, end, ccw);
  a.FStart = start;
  a.FEnd = end;
  a.FRadius = start.DistanceTo(center);
  a.FKind = s.Arc ? s.Kind() : (ccw ? THVNArcType::CCW : THVNArcType::CW);
  // Stored directly, because Update would derive the centre again from ends, radius and kind,
  // which is inexact near half a turn.
  a.FSeg = s;
  if (!s.Arc) a.Update();
  return a;
}

THVNArc2d THVNArc2d::FromAngles(const THVNVector2d& center, double radius, double startAngle,
                                double sweep) {
  THVNArc2d a;
  a.AssignSeg(TSeg::ArcAngles(center, radius, startAngle, sweep));
  return a;
}

void THVNArc2d::SetStartPt(const THVNVector2d& p) {
  FStart = p;
  Update();
}

void THVNArc2d::SetEndPt(const THVNVector2d& p) {
  FEnd = p;
  Update();
}

void THVNArc2d::Reverse() {
  std::swap(FStart, FEnd);
  switch (FKind) {
    case THVNArcType::CCW:
      FKind = THVNArcType::CW;
      break;
    case THVNArcType::CW:
      FKind = THVNArcType::CCW;
      break;
    case THVNArcType::CCWMajor:
      FKind = THVNArcType::CWMajor;
      break;
    case THVNArcType::CWMajor:
      FKind = THVNArcType::CCWMajor;
      break;
    default:
      break;
  }
  // The segment is turned as it is to keep its centre; only an arc that counts as straight is
  // derived anew.
  if (FSeg.Arc)
    FSeg = FSeg.Reversed();
  else
    Update();
}

void THVNArc2d::AssignSeg(const TSeg& s) {
  FStart = s.A;
  FEnd = s.B;
  if (s.Arc) {
    FRadius = s.R;
    FKind = s.Kind();
    FSeg = s;
  } else {
    // Radius and kind stay as they were, and Update decides from them and the new ends what shape
    // results.
    Update();
  }
}

void THVNArc2d::SetRadius(double radius) {
  FRadius = radius;
  Update();
}

void THVNArc2d::SetKind(THVNArcType kind) {
  FKind = kind;
  Update();
}

double THVNArc2d::SweepAngle() const {
  return FSeg.Arc ? std::fabs(FSeg.Sweep) : 0.0;
}

bool THVNArc2d::IsValidateArc(double tol) const {
  double chord = FStart.DistanceTo(FEnd);
  // Coincident ends fix no circle, hence the chord test. The tolerance forgives a radius slightly
  // too small: with chord 10 and tol 0.01, radius 4.996 passes since 9.992 >= 9.99.
  return FKind != THVNArcType::None && static_cast<int>(FKind) <= 4 && FRadius > 0.001 &&
         std::isfinite(FRadius) && chord > kEpsilon && 2 * FRadius >= chord - tol;
}

void THVNArc2d::Update() {
  FSeg = TSeg::ArcOf(FStart, FEnd, FRadius, FKind);
}

// --- lists and factories -----------------------------------------------------------------

THVNSeg2dList& THVNSeg2dList::operator=(const THVNSeg2dList& o) {
  // Without this, clearing the items would destroy the very curves to be cloned.
  if (this == &o) return *this;
  FItems.clear();
  for (const auto& c : o.FItems) FItems.push_back(c->Clone());
  return *this;
}

void THVNSeg2dList::Add(std::unique_ptr<THVNCustomLine2d> curve) {
  if (curve) FItems.push_back(std::move(curve));
}

std::unique_ptr<THVNCustomLine2d> THVNSeg2dList::Extract(int i) {
  // A bad index throws here, before the list changes. After the move, erase removes only an empty
  // pointer.
  auto c = std::move(FItems.at(i));
  FItems.erase(FItems.begin() + i);
  return c;
}

std::unique_ptr<THVNCustomLine2d> MakeCurve(const TSeg& s) {
  if (s.Arc) {
    auto a = std::make_unique<THVNArc2d>();
    a->AssignSeg(s);
    return a;
  }
  return std::make_unique<THVNLine2d>(s.A, s.B);
}

std::unique_ptr<THVNCustomLine2d> ArcFromTwoPoints(const THVNVector2d& start,
                                                   const THVNVector2d& end, THVNArcType type,
                                                   double value, double tol) {
  auto arc = std::make_unique<THVNArc2d>(start, value, type, end);
  if (!arc->IsValidateArc(tol)) return std::make_unique<THVNLine2d>(start, end);
  return arc;
}

std::unique_ptr<THVNCustomLine2d> ArcFromThreePoints(const THVNVector2d& p1, const THVNVector2d& p2,
                                                     const THVNVector2d& p3, double tol) {
  TSeg chord = TSeg::Line(p1, p3);
  if (p1.DistanceTo(p3) <= tol || p1.DistanceTo(p2) <= tol || p2.DistanceTo(p3) <= tol ||
      chord.Distance(p2, true) <= tol)
    return std::make_unique<THVNLine2d>(p1, p3);
  // Circumcentre of the three points.
  THVNVector2d b = p2 - p1, c = p3 - p1;
  // Twice the cross product, zero for collinear points, which the test above turns away. For
  // (0,0), (1,1), (2,0) it is -4, the centre comes out as (1,0), and the negative sign makes the
  // arc clockwise, over the top through p2.
  double d = 2 * b.CrossProduct(c);
  double bb = b.InnerProduct(b), cc = c.InnerProduct(c);
  THVNVector2d centre{p1.X + (c.Y * bb - b.Y * cc) / d, p1.Y + (b.X * cc - c.X * bb) / d};
  if (!centre.IsFinite()) return std::make_unique<THVNLine2d>(p1, p3);
  bool ccw = d > 0;
  auto arc = std::make_unique<THVNArc2d>(THVNArc2d::FromCenter(centre, p1, p3, ccw));
  return arc;
}

}  // namespace geom
