// End joining of the elements a linear identifier run created: ends that stopped where the
// drawing's border lines stopped are extended so that corners (L) and tees (T) close.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cad/cad_box_grid.h"
#include "cad/cad_container.h"
#include "cad/cad_line_identifier.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/custom_model_element.h"
#include "model/geometry/line_shape.h"

namespace mxt {

using geom::Hvncommon2d;
using geom::THVNCustomLine2d;
using geom::THVNLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

namespace {

// Identified elements are some metres long.
constexpr double kLinearJoinGridCell = 2000;
// Added to the join reach when the grid picks the candidates: it may offer more than
// CanJoin takes, never less.
constexpr double kLinearJoinGridMargin = 1;

bool LinearJoinIsArc(const THVNCustomLine2d* curve) {
  return curve != nullptr && curve->IsArc() &&
         static_cast<const geom::THVNArc2d*>(curve)->IsValidateArc();
}

// Whether the bands of two element lines meet within the join reach.
bool LinearJoinBandsMeet(const THVNCustomLine2d& a, double widthA, const THVNCustomLine2d& b,
                         double widthB) {
  const double wa = std::max(widthA, 1.0);
  const double wb = std::max(widthB, 1.0);
  const geom::THVNPolygon2d bandA = geom::THVNPolygon2d::BandPolygon(a, wa, wa / 2);
  const geom::THVNPolygon2d bandB = geom::THVNPolygon2d::BandPolygon(b, wb, wb / 2);
  if (bandA.Count() == 0 || bandB.Count() == 0) return false;
  return THVNPositionFunc2d::PolyPolyPosition(bandA, bandB, kLineJoinReach) !=
         geom::TPolyPosition::Apart;
}

bool LinearJoinOutside(const THVNVector2d& p, const THVNCustomLine2d& curve) {
  return THVNPositionFunc2d::PointPosition(p, curve, kSpanTolerance) ==
         geom::TPointCurvePosition::Off;
}

// The end of the curve nearer to p (the start on a tie).
THVNVector2d LinearJoinNearerEnd(const THVNCustomLine2d& curve, const THVNVector2d& p) {
  return p.DistanceTo(curve.StartPt()) <= p.DistanceTo(curve.EndPt()) ? curve.StartPt()
                                                                      : curve.EndPt();
}

}  // namespace

void TMXTCADLineIdentifier::JoinElementEnds(const TMXTCadElementTypeSet& typeSet) {
  if (FIdentified.empty()) return;
  FJoinTypes = typeSet;
  const std::size_t count = FIdentified.size();
  const auto boxOf = [&](std::size_t k) {
    TMXTElementDrawObj* edo = FIdentified[k];
    if (edo == nullptr || edo->IsDeleted()) return geom::THVNBox2d();
    const TMXTBox3d box = edo->GetBox();
    return geom::THVNBox2d{box.MinX, box.MinY, box.MaxX, box.MaxY};
  };
  // Elements whose boxes lie further apart than the reach never join: each element looks
  // only at those near its box, in list order, and the boxes a join changes are filed again.
  const double reach = GetJoinReach();
  const bool filed = reach >= 0;
  TCadBoxGrid grid;
  std::vector<geom::THVNBox2d> boxes;
  if (filed) {
    for (std::size_t k = 0; k < count; ++k) boxes.push_back(boxOf(k));
    grid.Build(boxes, kLinearJoinGridCell);
  }
  // Files k's box again when a join changed it; true when it did.
  const auto refile = [&](std::size_t k) {
    const geom::THVNBox2d now = boxOf(k);
    const geom::THVNBox2d& was = boxes[k];
    if (now.X1 == was.X1 && now.Y1 == was.Y1 && now.X2 == was.X2 && now.Y2 == was.Y2) return false;
    boxes[k] = now;
    grid.Add(static_cast<int>(k), now);
    return true;
  };
  std::vector<int> near;
  for (std::size_t i = 0; i < count; ++i) {
    // Every other element, or those near i's box.
    std::size_t next = 0;
    if (filed) grid.Query(boxes[i], reach + kLinearJoinGridMargin, near);
    while (filed ? next < near.size() : next < count) {
      const std::size_t j = filed ? static_cast<std::size_t>(near[next]) : next;
      ++next;
      if (i == j) continue;
      TMXTElementDrawObj* a = FIdentified[i];
      TMXTElementDrawObj* b = FIdentified[j];
      if (a == nullptr || b == nullptr || a->IsDeleted() || b->IsDeleted()) continue;
      if (!CanJoin(*a, *b)) continue;
      const bool arcA = LinearJoinIsArc(ElementLine(*a));
      const bool arcB = LinearJoinIsArc(ElementLine(*b));
      bool gone = false;
      if (arcA) {
        if (!arcB) gone = JoinMixed(b, a);
      } else {
        gone = arcB ? JoinMixed(a, b) : JoinLines(a, b);
      }
      if (gone) {
        FIdentified[i] = a;
        FIdentified[j] = b;
      }
      if (!filed) continue;
      refile(j);
      if (!refile(i)) continue;
      // i reaches elsewhere now: the rest of the list as seen from its new box.
      grid.Query(boxes[i], reach + kLinearJoinGridMargin, near);
      next = static_cast<std::size_t>(
          std::upper_bound(near.begin(), near.end(), static_cast<int>(j)) - near.begin());
    }
  }
}

bool TMXTCADLineIdentifier::JoinLines(TMXTElementDrawObj*& a, TMXTElementDrawObj*& b) {
  if (a == nullptr || b == nullptr) return false;
  const THVNCustomLine2d* lineA = ElementLine(*a);
  const THVNCustomLine2d* lineB = ElementLine(*b);
  if (lineA == nullptr || lineB == nullptr) return false;
  const std::unique_ptr<THVNCustomLine2d> la = lineA->Clone();
  const std::unique_ptr<THVNCustomLine2d> lb = lineB->Clone();
  if (!NeedsJoin(*la, *lb)) return false;
  if (!LinearJoinBandsMeet(*la, ElementWidth(*a), *lb, ElementWidth(*b))) return false;
  // Collinear elements continue each other; joining them is the merging's business.
  if (Hvncommon2d::IsSameAnglePI(la->Angle(), lb->Angle(), Hvncommon2d::DegreeToRadian(5)))
    return false;
  THVNVector2d x, x2;
  if (geom::THVNIntersectFunc2d::ExtIntersect(*la, *lb, kSpanTolerance, x, x2) !=
      geom::TIntersectResult::OnePoint)
    return false;
  const bool extendA = LinearJoinOutside(x, *la);
  const bool extendB = LinearJoinOutside(x, *lb);
  const THVNVector2d endA = LinearJoinNearerEnd(*la, x);
  const THVNVector2d endB = LinearJoinNearerEnd(*lb, x);
  bool triedA = false, triedB = false;
  if (extendA && extendB) {
    // An open corner: both run on to the corner point.
    if (!MatchesExisting(THVNLine2d(x, endA))) {
      triedA = true;
      ExtendElementTo(*a, THVNLine2d(endB, x), endA, true);
    }
    if (!MatchesExisting(THVNLine2d(x, endB))) {
      triedB = true;
      const THVNCustomLine2d* currentA = ElementLine(*a);
      if (triedA && currentA != nullptr) {
        const std::unique_ptr<THVNCustomLine2d> target = currentA->Clone();
        ExtendElementTo(*b, *target, endB, true);
      } else {
        ExtendElementTo(*b, THVNLine2d(endA, x), endB, true);
      }
    }
  } else if (extendA) {
    // A tee: a stops short of b's line.
    if (!MatchesExisting(THVNLine2d(x, endA))) {
      triedA = true;
      ExtendElementTo(*a, *lb, endA, true);
    }
  } else if (extendB) {
    if (!MatchesExisting(THVNLine2d(x, endB))) {
      triedB = true;
      ExtendElementTo(*b, *la, endB, true);
    }
  }
  if (triedA) SplitAndValidate(a, 0);
  if (triedB) SplitAndValidate(b, 0);
  return a == nullptr || b == nullptr;
}

bool TMXTCADLineIdentifier::JoinMixed(TMXTElementDrawObj*& p, TMXTElementDrawObj*& q) {
  if (p == nullptr || q == nullptr) return false;
  const std::unique_ptr<THVNCustomLine2d> lp = GetJoinLine(*p);
  const std::unique_ptr<THVNCustomLine2d> lq = GetJoinLine(*q);
  if (!lp || !lq) return false;
  THVNVector2d x1, x2;
  if (geom::THVNIntersectFunc2d::FirstExtIntersect(*lp, *lq, kSpanTolerance, x1, x2) ==
      geom::TIntersectResult::None)
    return false;
  const double widthP = ElementWidth(*p);
  const double widthQ = ElementWidth(*q);
  if (!LinearJoinBandsMeet(*lp, widthP, *lq, widthQ)) return false;

  const double wp = std::max(widthP, 1.0);
  const double wq = std::max(widthQ, 1.0);
  const geom::THVNPolygon2d bandP = geom::THVNPolygon2d::BandPolygon(*lp, wp, wp / 2);
  const geom::THVNPolygon2d bandQ = geom::THVNPolygon2d::BandPolygon(*lq, wq, wq / 2);
  // An end is near q when its cap reaches the box of q's band and the end lies on q's curve
  // or beside the nearer end of q's line. (A cap required to stay clear of that box could
  // hardly ever be within reach of the band as well: no end would ever be joined.)
  const auto near = [&](int capEdge, const THVNVector2d& end) {
    if (bandP.Count() < 4 || bandQ.Count() == 0) return false;
    const std::unique_ptr<THVNCustomLine2d> cap = bandP.GetEdge(capEdge);
    if (!cap || THVNPositionFunc2d::BoxBoxPosition(cap->Box(), bandQ.Box(), kLineJoinReach) ==
                    geom::TPolyPosition::Apart)
      return false;
    if (THVNPositionFunc2d::PointSegSide(end, *lq) == geom::TPointSide::On) return true;
    return end.DistanceTo(LinearJoinNearerEnd(*lq, end)) < widthQ / 2 + kLineJoinReach;
  };
  // The kit's band: edge 3 is the start cut, edge 1 the end cut.
  const THVNVector2d start = lp->StartPt();
  const THVNVector2d end = lp->EndPt();
  const bool startNear = near(3, start);
  const bool endNear = near(1, end);
  bool extended = false;
  if (startNear && ExtendToTarget(*p, *lp, *lq, widthQ, start)) extended = true;
  if (endNear && ExtendToTarget(*p, *lp, *lq, widthQ, end)) extended = true;
  if (extended) SplitAndValidate(p, 0);
  return p == nullptr;
}

bool TMXTCADLineIdentifier::ExtendToTarget(TMXTElementDrawObj& p, const THVNCustomLine2d& lp,
                                           const THVNCustomLine2d& lq, double qWidth,
                                           const THVNVector2d& endPoint) {
  THVNVector2d x1, x2;
  const geom::TIntersectResult meets =
      geom::THVNIntersectFunc2d::ExtIntersect(lp, lq, kSpanTolerance, x1, x2);
  if (meets == geom::TIntersectResult::OnePoint) {
    if (x1.IsEqualTo(endPoint, kSpanTolerance)) return false;
    if (MatchesExisting(THVNLine2d(x1, endPoint))) return false;
    return ExtendElementTo(p, lq, endPoint, true);
  }
  if (meets != geom::TIntersectResult::TwoPoints) return false;
  // The line cuts the arc's circle twice: only a short reach onto the near side counts.
  const std::unique_ptr<THVNCustomLine2d> trial = lp.Clone();
  if (!ExtendToIntersection(*trial, lq, endPoint, true)) return false;
  const double growth = trial->Length() - lp.Length();
  if (!(growth < qWidth / 2 + kLineJoinReach)) return false;
  const THVNLine2d chord(x1, x2);
  if (!LinearJoinOutside(endPoint, chord) && !(growth < chord.Length() / 2)) return false;
  const bool x2Unusable = !LinearJoinOutside(x2, lp) || LinearJoinOutside(x2, *trial);
  const THVNVector2d to = x2Unusable ? x1 : x2;
  if (MatchesExisting(THVNLine2d(to, endPoint))) return false;
  return ExtendElementTo(p, lq, endPoint, true);
}

bool TMXTCADLineIdentifier::ExtendElementTo(TMXTElementDrawObj& element,
                                            const THVNCustomLine2d& target,
                                            const THVNVector2d& from, bool firstOnly) {
  const THVNCustomLine2d* line = ElementLine(element);
  if (line == nullptr) return false;
  const std::unique_ptr<THVNCustomLine2d> previous = line->Clone();
  const std::unique_ptr<THVNCustomLine2d> extended = line->Clone();
  if (!ExtendToIntersection(*extended, target, from, firstOnly)) return false;
  SetElementLine(element, *extended);
  auto row = element.GetEDORecord();
  const TMXTEDOCheckContext context{TMXTCustomModelEdo::BoxTreeOf(element),
                                    row ? row->Table().get() : nullptr};
  TMXTElementDrawObj* other = nullptr;
  if (MXTEDOValidation::FindOverlapping(element, context, other).IsEmpty()) return true;
  SetElementLine(element, *previous);
  return false;
}

bool TMXTCADLineIdentifier::ExtendToIntersection(THVNCustomLine2d& curve,
                                                 const THVNCustomLine2d& target,
                                                 const THVNVector2d& from, bool firstOnly) {
  THVNVector2d p1, p2;
  const geom::TIntersectResult meets =
      firstOnly
          ? geom::THVNIntersectFunc2d::FirstExtIntersect(curve, target, kSpanTolerance, p1, p2)
          : geom::THVNIntersectFunc2d::ExtIntersect(curve, target, kSpanTolerance, p1, p2);
  std::vector<THVNVector2d> candidates;
  if (meets == geom::TIntersectResult::OnePoint) {
    candidates = {p1};
  } else if (meets == geom::TIntersectResult::TwoPoints) {
    candidates = {p1, p2};
  }
  std::erase_if(candidates, [&](const THVNVector2d& p) { return !LinearJoinOutside(p, curve); });
  if (candidates.empty()) return false;
  const bool atStart = from.DistanceTo(curve.StartPt()) <= from.DistanceTo(curve.EndPt());
  const THVNVector2d end = atStart ? curve.StartPt() : curve.EndPt();
  const bool arc = LinearJoinIsArc(&curve);
  THVNVector2d chosen = candidates.front();
  if (candidates.size() == 2) {
    if (arc) {
      // The point reached first when the arc grows on from that end: onwards in its sense
      // from the end, backwards from the start.
      const auto& a = static_cast<const geom::THVNArc2d&>(curve);
      const THVNVector2d c = a.CenterPt();
      const bool turnClockwise = a.Clockwise() != atStart;
      const double t1 = (end - c).AngleTo(candidates[0] - c, turnClockwise);
      const double t2 = (end - c).AngleTo(candidates[1] - c, turnClockwise);
      chosen = t1 <= t2 ? candidates[0] : candidates[1];
    } else {
      constexpr double kUnreachable = 2147483647.0;
      double reach[2];
      for (int k = 0; k < 2; ++k) {
        double pos = THVNPositionFunc2d::LengthAtPoint(curve, candidates[k]);
        pos = atStart ? -pos : pos - curve.Length();
        reach[k] = pos < 0 ? kUnreachable : pos;
      }
      if (reach[0] == kUnreachable && reach[1] == kUnreachable) return false;
      chosen = reach[0] <= reach[1] ? candidates[0] : candidates[1];
    }
  } else if (!arc) {
    const double pos = THVNPositionFunc2d::LengthAtPoint(curve, chosen);
    if (atStart ? !(pos < 0) : !(pos > curve.Length())) return false;
  }
  if (atStart) {
    curve.SetStartPt(chosen);
  } else {
    curve.SetEndPt(chosen);
  }
  return true;
}

bool TMXTCADLineIdentifier::MatchesExisting(const THVNCustomLine2d& segment) {
  TMXTEDOContainer* container = GetEdoContainer();
  if (container == nullptr || FEdoContainer == nullptr) return false;
  TMXTElementTypeSet types;
  for (int t = 0; t < 256; ++t)
    if (FJoinTypes.test(static_cast<std::size_t>(t))) types.Include(t);
  if (types.IsEmpty()) return false;
  auto it = container->CreateIteratorByFloorAndTypes(FEdoContainer->GetFloorID(), types, false);
  for (it->First(); !it->Eof(); it->Next()) {
    TMXTElementDrawObj* edo = it->Current();
    if (edo == nullptr || edo->IsDeleted()) continue;
    const THVNCustomLine2d* line = ElementLine(*edo);
    if (line == nullptr || line->IsArc() != segment.IsArc()) continue;
    if (THVNPositionFunc2d::IsSubSeg(*line, segment, kSpanTolerance) &&
        THVNPositionFunc2d::IsSubSeg(segment, *line, kSpanTolerance))
      return true;
  }
  return false;
}

}  // namespace mxt
