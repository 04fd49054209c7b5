// Line calculators. Join kinds (JoinKind, A against B), tried in this order:
//   3   both of A's end sections meet one of B's end sections; within it:
//       9  the axes are parallel and lie side by side (an edge line of each on one line)
//       15 not parallel, both of B's sections meet one of A's, and each is no longer than
//          the other is wide
//       12 not parallel, not both of B's sections meet one of A's
//   1   only A's start section meets a section of B (13: B's both meet one of A's)
//   2   only A's end section meets a section of B (14: likewise)
//   4   B's start section crosses A's band (9 parallel; 10 when B's end section does too and
//       B lies within A's width of A's axis); 4 B's end section crosses A's band (9 parallel)
//   5   A's start section crosses B's band (9 parallel; 11 as 10 the other way round)
//   6   A's end section crosses B's band (9 parallel)
//   else the intersection-shape code of the two axes; 8 for an overlap (7) both ways round
//        when B's id is the smaller

#include "model/geometry/line_calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/box_tree_service.h"
#include "model/core/element_draw_obj.h"
#include "model/core/list_wrapper.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNCustomLine2d;
using geom::THVNIntersectFunc2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

// One tolerance serves lengths, elevations and, in EndIntersection, the sine of an angle, so
// changing it for one purpose shifts the others as well.
constexpr double kLineCalcTol = kMXTTolerance;
constexpr double kParallel = geom::kParallelTolerance;
// About 10 degrees: a join flatter than that uses its intersection only near the end.
constexpr double kSteepJoin = 0.173648;

// Width and axis offset must be read with the same flag, because the edge lines are derived from
// the pair. Mixing the two sets would move the band sideways.
double WidthOf(const IMXTLineEdoInfo& x, bool alt) {
  return alt ? x.GetAltWidth() : x.GetWidth();
}
double OffsetOf(const IMXTLineEdoInfo& x, bool alt) {
  return alt ? x.GetAltAxisOffset() : x.GetAxisOffset();
}

// The axis itself stays untouched, since the offset is applied to a clone. Null means the offset
// could not be formed, which the callers have to check before they use the line.
std::unique_ptr<THVNCustomLine2d> OffsetCopy(const THVNCustomLine2d& axis, double distance) {
  auto copy = axis.Clone();
  if (!geom::THVNOffsetFunc2d::Offset(*copy, distance)) return nullptr;
  return copy;
}

// The offset is how far the axis lies from the left edge line, so the left edge is at minus that
// distance and the right edge at width minus offset. With width 200 and offset 50 they lie at -50
// and 150, and the two are 200 apart whatever the offset is.
std::unique_ptr<THVNCustomLine2d> LeftLine(const IMXTLineEdoInfo& x, bool alt) {
  return x.GetLine() ? OffsetCopy(*x.GetLine(), -OffsetOf(x, alt)) : nullptr;
}
std::unique_ptr<THVNCustomLine2d> RightLine(const IMXTLineEdoInfo& x, bool alt) {
  return x.GetLine() ? OffsetCopy(*x.GetLine(), WidthOf(x, alt) - OffsetOf(x, alt)) : nullptr;
}

// Any contact counts, an overlap included. The points are required by the call but dropped here.
bool Meets(const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
  THVNVector2d p1, p2;
  return THVNIntersectFunc2d::Intersect(a, b, kLineCalcTol, p1, p2) != geom::TIntersectResult::None;
}

// The section has a point in the band or on its outline.
bool Crosses(const THVNCustomLine2d& section, const geom::THVNPolygon2d& band) {
  // An empty band, such as that of an element without an axis, counts as not crossed and is not
  // passed on to the position test.
  return !band.IsEmpty() && THVNPositionFunc2d::LinePolyPosition(section, band, kLineCalcTol) !=
                                geom::TLinePosition::Apart;
}

// Both axes are dereferenced unchecked, so the caller must have made sure that each element has
// one.
bool Parallel(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b) {
  return THVNPositionFunc2d::IsParallel(*a.GetLine(), *b.GetLine(), kParallel);
}

// The end of X nearer the point.
bool StartIsNearer(const IMXTLineEdoInfo& x, const THVNVector2d& p) {
  // At equal distances the end is chosen, not the start.
  const THVNCustomLine2d& axis = *x.GetLine();
  return p.DistanceTo(axis.StartPt()) < p.DistanceTo(axis.EndPt());
}

// Unit direction of a curve at one of its ends.
THVNVector2d DirectionAtEnd(const THVNCustomLine2d& curve, bool atStart) {
  return atStart ? curve.StartDirection() : curve.EndDirection();
}

// Where the edge line E ends against a line N of a neighbour (width x), E's end at P.
// ok false: no end found; point empty with ok true: E stays as it is (parallel lines that
// already meet end to end).
struct TEndHit {
  bool Ok = false;
  std::optional<THVNVector2d> Point;
};

// Both lines are intersected as if extended, since an edge line usually has to grow or shrink to
// reach its neighbour. The hit is then refused if it is too far off for a flat join or lies behind
// E's other end.
TEndHit EndIntersection(const THVNCustomLine2d& e, const THVNCustomLine2d& n, double width,
                        const THVNVector2d& p, bool atStart) {
  TEndHit hit;
  THVNVector2d p1, p2;
  const auto kind = THVNIntersectFunc2d::ExtIntersect(e, n, kLineCalcTol, p1, p2);
  // Directions are taken at P rather than from the whole line, because on an arc they change from
  // point to point.
  const THVNVector2d de = e.DirectionAt(p), dn = n.DirectionAt(p);
  const double a = std::fabs(de.CrossProduct(dn));
  // For unit directions the cross product is the sine of the angle between the lines. Near zero a
  // crossing is undefined or arbitrarily far off, so this case is settled before the intersection
  // result is looked at, and Point stays empty.
  if (Hvncommon2d::SameValue(a, 0, kLineCalcTol)) {
    const THVNVector2d& nEnd = atStart ? n.StartPt() : n.EndPt();
    hit.Ok = nEnd.IsEqualTo(e.StartPt(), kLineCalcTol) || nEnd.IsEqualTo(e.EndPt(), kLineCalcTol);
    return hit;
  }
  if (kind == geom::TIntersectResult::None) return hit;
  THVNVector2d q = p1;
  // A line and an arc can cross twice. The crossing nearer to P belongs to this joint, the other
  // one to some place further round the arc.
  if (kind == geom::TIntersectResult::TwoPoints && p2.DistanceTo(p) < p1.DistanceTo(p)) q = p2;
  // Flat joins push the crossing far out, so it is kept up to three widths from P. With width 200
  // and a sine of 0.1, a crossing 500 away passes and one 700 away is refused, while at a right
  // angle both pass.
  if (!(a > kSteepJoin) && q.DistanceTo(p) > 3 * width) return hit;
  // The end may not pass the other end of E.
  const double length = e.Length();
  const double along = THVNPositionFunc2d::LengthAtPoint(e, q);
  // Reach is positive outside E and negative inside it, at either end. For E of length 1000 worked
  // at its start, a crossing at -150 gives 150 and is accepted, while one at 1000 gives -1000 and
  // is refused, as it would leave E without length.
  const double reach = atStart ? -along : along - length;
  if (!(reach > -length)) return hit;
  hit.Ok = true;
  hit.Point = q;
  return hit;
}

// How far beyond E's end (at the start: before its start) a point lies along E.
double Beyond(const THVNCustomLine2d& e, const THVNVector2d& q, bool atStart) {
  // This is the same measure as the reach in EndIntersection, so that larger means further out at
  // both ends. With E 1000 long and worked at its end, a point at 1100 gives 100 and one at 900
  // gives -100.
  const double along = THVNPositionFunc2d::LengthAtPoint(e, q);
  return atStart ? -along : along - e.Length();
}

// E run across K to its far edge line (farther true) or stopped at its near one.
bool EndAtNeighbour(const IMXTLineEdoInfo& k, const THVNCustomLine2d& e, const THVNVector2d& p,
                    bool atStart, bool farther, bool alt, THVNVector2d& end) {
  // An edge line that could not be offset leaves its hit at not ok, so the other edge decides
  // alone.
  const auto left = LeftLine(k, alt), right = RightLine(k, alt);
  const double width = WidthOf(k, alt);
  TEndHit hits[2];
  if (left) hits[0] = EndIntersection(e, *left, width, p, atStart);
  if (right) hits[1] = EndIntersection(e, *right, width, p, atStart);
  std::optional<THVNVector2d> best;
  for (const TEndHit& hit : hits) {
    // A hit that is ok but has no point takes no part in the choice. It matters again in the final
    // return.
    if (!hit.Ok || !hit.Point) continue;
    if (!best) {
      best = hit.Point;
      continue;
    }
    // The second hit replaces the first when its place matches the side asked for. With crossings
    // 80 and 280 beyond E's end, farther gives 280 and nearer gives 80, whichever of K's edges
    // comes first.
    const bool further = Beyond(e, *hit.Point, atStart) > Beyond(e, *best, atStart);
    if (further == farther) best = hit.Point;
  }
  if (best) {
    end = *best;
    return true;
  }
  // True without a point means that parallel edges already meet end to end. The caller's end is
  // then left as it was, so it must hold a usable value before the call.
  return hits[0].Ok || hits[1].Ok;
}

// The edge line of one side of Info joined to K at P.
bool JoinEdge(const IMXTLineEdoInfo& k, const THVNCustomLine2d& e, const THVNVector2d& p,
              bool atStart, bool rightSide, bool alt, THVNVector2d& end) {
  const THVNCustomLine2d& axis = *k.GetLine();
  // The position of P along K's axis tells the kind of joint: between K's ends E butts against K's
  // side, and outside them P lies past K.
  const double s = THVNPositionFunc2d::LengthAtPoint(axis, p);
  const double lk = axis.Length();
  const double eps = geom::kEpsilon;
  // E stops at K's near edge line here, so that it does not run into K's body. If P lies beyond
  // one of K's ends, E runs on to the far edge line to close the gap.
  if (s > eps && s < lk - eps) return EndAtNeighbour(k, e, p, atStart, false, alt, end);
  if (s < -eps || s > lk + eps) return EndAtNeighbour(k, e, p, atStart, true, alt, end);
  const bool atKStart = std::fabs(s) <= eps;
  const THVNVector2d kd = DirectionAtEnd(axis, atKStart);
  const THVNVector2d side = e.DirectionAt(p).RotateHalfPi(rightSide);
  const double g = kd.InnerProduct(side);
  if (Hvncommon2d::LessThan(g, 0, kLineCalcTol))
    return EndAtNeighbour(k, e, p, atStart, true, alt, end);
  if (Hvncommon2d::GreaterThan(g, 0, kLineCalcTol))
    return EndAtNeighbour(k, e, p, atStart, false, alt, end);
  for (const auto& line : {LeftLine(k, alt), RightLine(k, alt)})
    if (line &&
        (p.IsEqualTo(line->StartPt(), kLineCalcTol) || p.IsEqualTo(line->EndPt(), kLineCalcTol)))
      return true;
  return false;
}

// An element without a shape counts as elevation 0, here and for the bottom, so it still takes
// part in the comparison with the real heights of its neighbour.
double ShapeTop(const IMXTLineEdoInfo& x, const THVNVector2d& p) {
  const TMXTLineShape* shape = x.GetLineShape();
  return shape ? shape->GetTopElevAt(p) : 0;
}
double ShapeBottom(const IMXTLineEdoInfo& x, const THVNVector2d& p) {
  const TMXTLineShape* shape = x.GetLineShape();
  return shape ? shape->GetBottomElevAt(p) : 0;
}

// The side-by-side test of parallel axes: an edge line of A on an edge line of B.
bool SideBySide(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b, bool alt) {
  // The distance is measured from the middle of A's axis, which stands for the whole of A because
  // the axes are already known to be parallel. Its sign tells on which side of B's axis A lies.
  const double d =
      THVNPositionFunc2d::SignedDistanceTo(a.GetLine()->MiddlePt(), *b.GetLine(), true);
  const bool same = THVNPositionFunc2d::IsSameDirection(*a.GetLine(), *b.GetLine(), kParallel);
  const double oa = OffsetOf(a, alt), wa = WidthOf(a, alt), ob = OffsetOf(b, alt),
               wb = WidthOf(b, alt);
  // The expected distance puts the facing edges on one line. Opposite directions swap A's left and
  // right edge, hence the four forms. Take widths 200 and 300 and offsets 50 and 100 for A and B,
  // with d positive: the same direction expects 50 + 300 - 100 = 250, opposite directions 200 +
  // 300 - 50 - 100 = 350.
  double expected;
  if (d >= 0)
    expected = same ? oa + wb - ob : wa + wb - oa - ob;
  else
    expected = same ? oa - wa - ob : -oa - ob;
  return Hvncommon2d::SameValue(d, expected, kLineCalcTol);
}

}  // namespace

// ---- connected ids ----

bool TMXTConnectedEdoIDInfo::HasStartID(std::int32_t id) const {
  return std::find(StartIDs.begin(), StartIDs.end(), id) != StartIDs.end();
}

bool TMXTConnectedEdoIDInfo::HasEndID(std::int32_t id) const {
  return std::find(EndIDs.begin(), EndIDs.end(), id) != EndIDs.end();
}

// When the joint was recorded as this element and one neighbour, asking with this element's id
// gives the neighbour's. The result is -1 when the list is empty or holds no other id.
std::int32_t TMXTConnectedEdoIDInfo::OtherStartID(std::int32_t id) const {
  for (std::int32_t other : StartIDs)
    if (other != id) return other;
  return -1;
}

std::int32_t TMXTConnectedEdoIDInfo::OtherEndID(std::int32_t id) const {
  for (std::int32_t other : EndIDs)
    if (other != id) return other;
  return -1;
}

// ---- line calculator ----

TMXTLineCalculator::TMXTLineCalculator(IMXTLineEdoInfoProvider& provider, bool useAltEnds,
                                       bool altWidths, TMXTLineCompare bottomCompare,
                                       TMXTLineCompare topCompare, TMXTLineCompare firstCompare,
                                       const IMXTLineEdoInfo& info)
    : FUseAltEnds(useAltEnds),
      FAltWidths(altWidths),
      FFirstCompare(firstCompare ? std::move(firstCompare)
                                 : [](const IMXTLineEdoInfo&, const IMXTLineEdoInfo&,
                                      const THVNVector2d&) { return 0; }),
      FTopCompare(topCompare ? std::move(topCompare) : &TMXTLineCalculator::CompareTops),
      FBottomCompare(bottomCompare ? std::move(bottomCompare)
                                   : &TMXTLineCalculator::CompareBottoms),
      FInfo(info),
      FProvider(provider) {}

// Elevations are read at the joint, not over the whole element, since a sloping top can be higher
// at one end and lower at the other. Differences within the tolerance count as equal.
int TMXTLineCalculator::CompareTops(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b,
                                    const THVNVector2d& point) {
  return Hvncommon2d::CompareValue(ShapeTop(a, point), ShapeTop(b, point), kLineCalcTol);
}

int TMXTLineCalculator::CompareBottoms(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b,
                                       const THVNVector2d& point) {
  return Hvncommon2d::CompareValue(ShapeBottom(a, point), ShapeBottom(b, point), kLineCalcTol);
}

// The result is cleared first, so a false return leaves nothing of an earlier run in it. False
// means that there is no axis or that one of the three lines could not be offset.
bool TMXTLineCalculator::ComputeLines(TMXTLineResult& result) {
  result = {};
  const THVNCustomLine2d* axis = FInfo.GetLine();
  if (!axis) return false;
  const double w = WidthOf(FInfo, FAltWidths), o = OffsetOf(FInfo, FAltWidths);
  // All three lines are measured from the axis. With width 200 and offset 50, left lies at -50,
  // centre at 50 and right at 150.
  TLines lines{OffsetCopy(*axis, w / 2 - o), OffsetCopy(*axis, -o), OffsetCopy(*axis, w - o)};
  if (!lines.Center || !lines.Left || !lines.Right) return false;
  // The ends begin as those of the uncut lines, so an end for which ComputeEnd finds no join
  // simply keeps its square finish.
  TLineEnds ends{lines.Left->StartPt(), lines.Left->EndPt(),     lines.Right->StartPt(),
                 lines.Right->EndPt(),  lines.Center->StartPt(), lines.Center->EndPt()};
  auto ids = std::make_shared<TMXTConnectedEdoIDInfo>();
  // Both ends are worked out against the uncut lines, which are not changed until both are known.
  // Cutting after the first call would shift the lengths along the edges that the second one
  // measures.
  ComputeEnd(lines, ends, true, *ids);
  ComputeEnd(lines, ends, false, *ids);
  const auto before = [](const THVNCustomLine2d& c, const THVNVector2d& s, const THVNVector2d& e) {
    return THVNPositionFunc2d::LengthAtPoint(c, s) < THVNPositionFunc2d::LengthAtPoint(c, e);
  };
  // Cuts at both ends of a short element can pass each other. If an edge 100 long gets its start
  // at 150 and keeps its end at 100, all three lines stay uncut, because cutting some of them
  // would leave the outline inconsistent. The connected ids are returned even then.
  if (before(*lines.Left, ends.LeftStart, ends.LeftEnd) &&
      before(*lines.Right, ends.RightStart, ends.RightEnd)) {
    lines.Left->SetExactVertex(ends.LeftStart, ends.LeftEnd);
    lines.Right->SetExactVertex(ends.RightStart, ends.RightEnd);
    lines.Center->SetExactVertex(ends.CenterStart, ends.CenterEnd);
  }
  result.Center = std::move(lines.Center);
  result.Left = std::move(lines.Left);
  result.Right = std::move(lines.Right);
  result.Connected = std::move(ids);
  return true;
}

// ---- midline calculator ----

bool TMXTMidlineCalculator::JoinBoth(const TLines& lines, TLineEnds& ends, bool atStart,
                                     const IMXTLineEdoInfo& k) {
  // The joint is the end of the axis, not of the edge line, so both edges are judged against the
  // same point even when the axis is off centre.
  const THVNVector2d p = atStart ? FInfo.GetLine()->StartPt() : FInfo.GetLine()->EndPt();
  THVNVector2d& left = atStart ? ends.LeftStart : ends.LeftEnd;
  THVNVector2d& right = atStart ? ends.RightStart : ends.RightEnd;
  // The two calls are kept apart from the final test so that the right edge is joined even if the
  // left one fails. Each end that is found is kept, and the return value tells whether both sides
  // closed.
  const bool l = JoinEdge(k, *lines.Left, p, atStart, false, FAltWidths, left);
  const bool r = JoinEdge(k, *lines.Right, p, atStart, true, FAltWidths, right);
  return l && r;
}

void TMXTMidlineCalculator::CrossBoth(const TLines& lines, TLineEnds& ends, bool atStart,
                                      const IMXTLineEdoInfo& k) {
  const THVNVector2d p = atStart ? FInfo.GetLine()->StartPt() : FInfo.GetLine()->EndPt();
  // Each edge runs on to K's far edge line. The return values are ignored because an edge that
  // finds no crossing keeps the end it has, which is acceptable here.
  EndAtNeighbour(k, *lines.Left, p, atStart, true, FAltWidths,
                 atStart ? ends.LeftStart : ends.LeftEnd);
  EndAtNeighbour(k, *lines.Right, p, atStart, true, FAltWidths,
                 atStart ? ends.RightStart : ends.RightEnd);
}

void TMXTMidlineCalculator::JoinOrCross(const TLines& lines, TLineEnds& ends, bool atStart,
                                        const IMXTLineEdoInfo& k, std::vector<std::int32_t>& endIDs,
                                        bool& open) {
  // The neighbour is passed as A and this element as B, so the kinds read from the neighbour's
  // side: 1 means that its start meets one of this element's ends. Swapping the arguments would
  // give other kinds for the same pair.
  const std::uint8_t kind = JoinKind(k, FInfo, FAltWidths);
  if (kind >= 1 && kind <= 3) {
    // The ids are recorded as soon as the kind is an end-to-end join, even if an edge then fails
    // to close. The end is marked as closed only when both edges joined, so the ids can be set on
    // an end that is still open.
    endIDs = {FInfo.GetEDOID(), k.GetEDOID()};
    if (JoinBoth(lines, ends, atStart, k)) open = false;
  } else if (kind == 13 || kind == 14) {
    CrossBoth(lines, ends, atStart, k);
  }
}

void TMXTMidlineCalculator::ComputeEnd(const TLines& lines, TLineEnds& ends, bool atStart,
                                       TMXTConnectedEdoIDInfo& ids) {
  std::vector<std::int32_t>& endIDs = atStart ? ids.StartIDs : ids.EndIDs;
  bool& open = atStart ? ids.StartOpen : ids.EndOpen;
  // An end counts as open until a join closes it. The early return without candidates, a neighbour
  // that takes precedence and a mere crossing all leave it so.
  open = true;
  const THVNVector2d p = atStart ? FInfo.GetLine()->StartPt() : FInfo.GetLine()->EndPt();

  std::vector<IMXTLineEdoInfo*> listed;
  if (FUseAltEnds)
    listed = atStart ? FProvider.GetAltConnectedAtStart() : FProvider.GetAltConnectedAtEnd();
  else
    listed = atStart ? FProvider.GetConnectedAtStart() : FProvider.GetConnectedAtEnd();
  // Walls of kind 2 see their own kind (kind 1 when there is none); the others kind 1 and
  // elements that tell no kind.
  const auto kindOf = [](const IMXTLineEdoInfo* x) {
    // An element that is no wall fails the cast and gets 0, which the selection below reads as
    // telling no kind.
    const auto* wall = dynamic_cast<const IMXTWallLineEdoInfo*>(x);
    return wall ? wall->GetWallKind() : 0;
  };
  std::vector<const IMXTLineEdoInfo*> candidates;
  if (kindOf(&FInfo) == 2) {
    for (auto* c : listed)
      if (c && c != &FInfo && kindOf(c) == 2) candidates.push_back(c);
    if (candidates.empty())
      for (auto* c : listed)
        if (c && c != &FInfo && kindOf(c) == 1) candidates.push_back(c);
  } else {
    for (auto* c : listed)
      if (c && c != &FInfo && (kindOf(c) == 0 || kindOf(c) == 1)) candidates.push_back(c);
  }
  if (candidates.empty()) return;

  if (candidates.size() == 1) {
    const IMXTLineEdoInfo& k = *candidates.front();
    // Equal priority joins the two, and 1 lets this element run across the neighbour. With -1
    // nothing is done: the neighbour passes through, and this end stays uncut and open.
    const int priority = ComparePriority(FInfo, k, p);
    if (priority == 0)
      JoinOrCross(lines, ends, atStart, k, endIDs, open);
    else if (priority == 1)
      CrossBoth(lines, ends, atStart, k);
  } else {
    std::vector<const IMXTLineEdoInfo*> survivors;
    // The survivors are either the neighbours that take precedence or, if there are none, those of
    // equal priority. This element joins the contest only in the second case.
    const bool noneDominates = FilterByPriority(candidates, p, survivors);
    if (noneDominates) survivors.push_back(&FInfo);
    const auto group = GroupAtJoint(survivors, p);
    // Where neighbours take precedence, Info is no member of the joint (the group falls back
    // to Info alone only when none of them is left): its end stays for them to take.
    const bool hasInfo =
        noneDominates && std::find(group.begin(), group.end(), &FInfo) != group.end();
    if (hasInfo && group.size() == 1) {
      // This element is alone at the joint, the others being weaker or abutting a side. It runs
      // across the one that stands most squarely to it, chosen from the full list because the
      // weaker ones are no longer among the survivors.
      if (const IMXTLineEdoInfo* k = SelectMostPerpendicular(FInfo, candidates, p))
        CrossBoth(lines, ends, atStart, *k);
    } else if (hasInfo && group.size() == 2) {
      const IMXTLineEdoInfo& k = *(group[0] == &FInfo ? group[1] : group[0]);
      JoinOrCross(lines, ends, atStart, k, endIDs, open);
    } else if (!hasInfo && group.size() == 2) {
      // Two others form the joint. Their ids are recorded so that the end can be traced to them,
      // but this element's edges are not cut and its own id is not in the list.
      endIDs = {group[0]->GetEDOID(), group[1]->GetEDOID()};
    }
  }

  // The centre line ends on the line through the new ends of the edge lines.
  const THVNVector2d& l = atStart ? ends.LeftStart : ends.LeftEnd;
  const THVNVector2d& r = atStart ? ends.RightStart : ends.RightEnd;
  const geom::THVNLine2d across(l, r);
  const double width = l.DistanceTo(r);
  // Coinciding edge ends give no line to cut the centre with, so its end is then left alone.
  if (width > kLineCalcTol) {
    // On a mitred end with the left edge ending at 900 and the right one at 1100, the centre line
    // midway between them ends at 1000. On an uncut end the crossing is the centre line's own end,
    // and nothing changes.
    const TEndHit hit = EndIntersection(*lines.Center, across, width, p, atStart);
    if (hit.Point) (atStart ? ends.CenterStart : ends.CenterEnd) = *hit.Point;
  }
}

// The result is 1 when the first element takes precedence, -1 when the other does and 0 when they
// are equal. Callers compare with exactly these values, so a comparer that returned 2 would match
// none of their cases.
int TMXTMidlineCalculator::ComparePriority(const IMXTLineEdoInfo& info,
                                           const IMXTLineEdoInfo& other,
                                           const THVNVector2d& point) {
  const int first = FFirstCompare(info, other, point);
  if (first != 0) return first;
  const int top = FTopCompare(info, other, point);
  // A top of 1 decides at once, and equal tops leave it to the bottoms. A top of -1 can still be
  // outweighed: with a bottom of 1 the result is 1, with 0 or -1 it is -1.
  if (top == 1) return 1;
  const int bottom = FBottomCompare(info, other, point);
  if (top == 0) return bottom;
  return bottom == 1 ? 1 : -1;
}

// One neighbour that takes precedence is enough to push out those of equal priority. Weaker ones
// are dropped either way, so a true return can come with an empty result.
bool TMXTMidlineCalculator::FilterByPriority(const std::vector<const IMXTLineEdoInfo*>& candidates,
                                             const THVNVector2d& point,
                                             std::vector<const IMXTLineEdoInfo*>& result) {
  result.clear();
  std::vector<const IMXTLineEdoInfo*> equal;
  for (const IMXTLineEdoInfo* c : candidates) {
    const int priority = ComparePriority(FInfo, *c, point);
    if (priority == -1) result.push_back(c);
    if (priority == 0) equal.push_back(c);
  }
  if (!result.empty()) return false;
  result = std::move(equal);
  return true;
}

const IMXTLineEdoInfo* TMXTMidlineCalculator::SelectMostPerpendicular(
    const IMXTLineEdoInfo& info, const std::vector<const IMXTLineEdoInfo*>& candidates,
    const THVNVector2d& point) {
  const bool infoStart = StartIsNearer(info, point);
  const THVNVector2d d = DirectionAtEnd(*info.GetLine(), infoStart);
  const IMXTLineEdoInfo* best = nullptr;
  // The absolute product of two unit directions is at most 1, so a start of 1.2 lets the first
  // candidate in. The smaller the product, the nearer to a right angle: 0 is square, 1 is
  // parallel.
  double bestDot = 1.2;
  for (const IMXTLineEdoInfo* c : candidates) {
    if (c == &info) continue;
    const double dot = std::fabs(c->GetLine()->DirectionAt(point).InnerProduct(d));
    if (best && Hvncommon2d::SameValue(dot, bestDot, kLineCalcTol)) {
      if (Parallel(*c, *best)) {
        // The one whose far side lies further out along a short probe from the joint,
        // laid across the best one towards Info's direction.
        THVNVector2d n = best->GetLine()->DirectionAt(point).RotateHalfPi(false);
        if (n.InnerProduct(d) < 0) n = n * -1.0;
        // The probe's length does not limit the search, since crossings beyond its end are
        // accepted. What it rules out are crossings behind the joint, because EndIntersection
        // refuses a point that lies before the probe's start.
        const geom::THVNLine2d probe(point, point + n * 100.0);
        THVNVector2d atBest, atNew;
        const bool okBest = EndAtNeighbour(*best, probe, point, false, true, FAltWidths, atBest);
        const bool okNew = EndAtNeighbour(*c, probe, point, false, true, FAltWidths, atNew);
        if (okNew && (!okBest || THVNPositionFunc2d::LengthAtPoint(probe, atNew) >
                                     THVNPositionFunc2d::LengthAtPoint(probe, atBest))) {
          best = c;
          bestDot = dot;
        }
      } else if (c->GetEDOID() < best->GetEDOID()) {
        // Two candidates leaning equally to either side are told apart by the smaller id, so the
        // choice does not hang on the order of the list.
        best = c;
        bestDot = dot;
      }
      // Ties end here. Otherwise a product smaller by less than the tolerance would overrule the
      // choice just made.
      continue;
    }
    if (dot < bestDot) {
      best = c;
      bestDot = dot;
    }
  }
  // Null is returned when the list holds nothing but the element itself or is empty.
  return best;
}

// Picks the one or two elements that form the joint. Those abutting a side are dropped, and if
// more than two remain, a straight pair of equal width is preferred, then a crossing pair of equal
// width, and last the widest element with the one most square to it.
std::vector<const IMXTLineEdoInfo*> TMXTMidlineCalculator::GroupAtJoint(
    std::vector<const IMXTLineEdoInfo*> candidates, const THVNVector2d& point) {
  using MXTLineCalculatorImpl::Band;
  using MXTLineCalculatorImpl::Section;
  // A candidate abutting another's side (not at its ends) is dropped.
  std::vector<const IMXTLineEdoInfo*> kept;
  for (const IMXTLineEdoInfo* x : candidates) {
    const geom::THVNLine2d sx = Section(*x, StartIsNearer(*x, point), FAltWidths);
    bool overlaps = false;
    for (const IMXTLineEdoInfo* y : candidates) {
      if (y == x || Parallel(*x, *y)) continue;
      // This must come before the band test: elements that meet end to end usually touch each
      // other's bands too, and would otherwise be dropped as if they abutted a side.
      if (Meets(sx, Section(*y, true, FAltWidths)) || Meets(sx, Section(*y, false, FAltWidths)))
        continue;
      if (Crosses(sx, Band(*y, FAltWidths))) {
        overlaps = true;
        break;
      }
    }
    if (!overlaps) kept.push_back(x);
  }
  // This element is returned even when it was not among the candidates, so the caller cannot take
  // its presence as proof that it belongs to the joint.
  if (kept.empty()) return {&FInfo};
  if (kept.size() <= 2) return kept;

  // Ids ascending, then axis length and width descending (each an exchange sort, so the
  // order of equal keys follows the passes before).
  const auto sortDescending = [&](auto key) {
    for (int a = static_cast<int>(kept.size()) - 1; a >= 1; --a)
      for (int j = a - 1; j >= 0; --j)
        if (key(kept[j]) < key(kept[a])) std::swap(kept[j], kept[a]);
  };
  for (std::size_t i = 0; i < kept.size(); ++i)
    for (std::size_t j = i + 1; j < kept.size(); ++j)
      if (kept[j]->GetEDOID() < kept[i]->GetEDOID()) std::swap(kept[i], kept[j]);
  sortDescending([](const IMXTLineEdoInfo* x) { return x->GetLine()->Length(); });
  sortDescending([&](const IMXTLineEdoInfo* x) { return WidthOf(*x, FAltWidths); });

  // Since the list is sorted by width, equal widths are neighbours and one pass splits them: 300,
  // 300, 200 gives two runs. Each width is compared with the first of its run, so small
  // differences cannot add up along it.
  std::vector<std::vector<const IMXTLineEdoInfo*>> runs;
  for (const IMXTLineEdoInfo* x : kept) {
    if (runs.empty() || !Hvncommon2d::SameValue(WidthOf(*runs.back().front(), FAltWidths),
                                                WidthOf(*x, FAltWidths), kLineCalcTol))
      runs.emplace_back();
    runs.back().push_back(x);
  }

  struct TEndOf {
    THVNVector2d Point, Direction;
  };
  // The comparison uses the centre line, not the axis, so that two elements whose bands line up
  // are recognised as straight even if their axes are offset differently. The axis stands in if
  // the centre cannot be formed.
  const auto endOf = [&](const IMXTLineEdoInfo& x) {
    const bool atStart = StartIsNearer(x, point);
    const double w = WidthOf(x, FAltWidths), o = OffsetOf(x, FAltWidths);
    auto center = OffsetCopy(*x.GetLine(), w / 2 - o);
    const THVNCustomLine2d& c = center ? *center : *x.GetLine();
    // Directions point away from the joint, so that a straight pair runs opposite ways.
    return TEndOf{atStart ? c.StartPt() : c.EndPt(),
                  atStart ? c.StartDirection() : c.EndDirection() * -1.0};
  };
  // Folds a direction to its angle with the X axis, between 0 and 90 degrees, so that opposite
  // directions count alike. For 170 degrees the remainder is 170 and the result min(170, 10) = 10.
  const auto acuteToX = [](const THVNVector2d& d) {
    double a = std::fmod(std::atan2(d.Y, d.X) + geom::kPi, geom::kPi);
    return std::min(a, geom::kPi - a);
  };
  // Keeps what the folding above loses, the side to which a line leans: 10 and 170 degrees stay
  // different here, while -10 becomes 350 and then 170.
  const auto angleInHalfTurn = [](const THVNVector2d& d) {
    return std::fmod(std::atan2(d.Y, d.X) + geom::kTwoPi, geom::kPi);
  };

  std::vector<const IMXTLineEdoInfo*> straight, crossing;
  double crossingAngle = -1, crossingSumAngle = -1;
  for (const auto& run : runs) {
    bool straightInRun = false;
    for (std::size_t j = 0; j < run.size(); ++j) {
      for (std::size_t k = j + 1; k < run.size(); ++k) {
        const TEndOf a = endOf(*run[j]), b = endOf(*run[k]);
        // Unit directions that both point away from the joint cancel out when the two run in one
        // line, so a sum near zero marks a straight pair. The ends must also coincide, or two
        // parallel but shifted elements would pass.
        if (a.Point.IsEqualTo(b.Point, kLineCalcTol) &&
            (a.Direction + b.Direction).Length() < kLineCalcTol) {
          if (straight.empty()) {
            straight = {run[j], run[k]};
          } else {
            const TEndOf s = endOf(*straight[0]);
            const double now = acuteToX(a.Direction), was = acuteToX(s.Direction);
            // Among several straight pairs the one closest to the X axis wins, so the choice
            // follows from geometry rather than list order. Pairs at 10 and 170 degrees are
            // equally close, and the smaller half-turn angle then picks the one at 10.
            if (now < was - kLineCalcTol ||
                (Hvncommon2d::SameValue(now, was, kLineCalcTol) &&
                 angleInHalfTurn(a.Direction) < angleInHalfTurn(s.Direction)))
              straight = {run[j], run[k]};
          }
          straightInRun = true;
          continue;
        }
        if (straightInRun || !crossing.empty()) continue;
        const geom::THVNLine2d sa = Section(*run[j], StartIsNearer(*run[j], point), FAltWidths);
        const geom::THVNLine2d sb = Section(*run[k], StartIsNearer(*run[k], point), FAltWidths);
        if (!Meets(sa, sb)) continue;
        const double angle = a.Direction.AngleBetween(b.Direction);
        const double sumAngle = (a.Direction + b.Direction).AngleBetween({1, 0});
        if (angle > crossingAngle + kLineCalcTol ||
            (Hvncommon2d::SameValue(angle, crossingAngle, kLineCalcTol) &&
             sumAngle > crossingSumAngle)) {
          crossingAngle = angle;
          crossingSumAngle = sumAngle;
          crossing = {run[j], run[k]};
        }
      }
    }
    // Runs go from wide to narrow, so stopping here keeps a narrower straight pair from replacing
    // a wider one.
    if (straightInRun) break;
  }
  // A straight pair comes first even if a wider run had already supplied a crossing pair.
  if (!straight.empty()) return straight;
  if (!crossing.empty()) return crossing;
  const IMXTLineEdoInfo* other = SelectMostPerpendicular(*kept.front(), kept, point);
  if (!other) return {kept.front()};
  return {kept.front(), other};
}

// The tests overlap, so their order is part of the result: elements joined end to end usually
// cross each other's bands as well, and would be reported as abutting if the bands were tested
// first. Both axes must exist.
std::uint8_t TMXTLineCalculator::JoinKind(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b,
                                          bool altWidths) {
  using MXTLineCalculatorImpl::Band;
  using MXTLineCalculatorImpl::Section;
  const geom::THVNLine2d sa0 = Section(a, true, altWidths), sa1 = Section(a, false, altWidths);
  const geom::THVNLine2d sb0 = Section(b, true, altWidths), sb1 = Section(b, false, altWidths);
  const bool a0 = Meets(sa0, sb0) || Meets(sa0, sb1);
  const bool a1 = Meets(sa1, sb0) || Meets(sa1, sb1);
  // True when B is short against A's width. If A's start section runs from (0,-100) to (0,100) and
  // B, 100 wide, goes from (0,-50) to (0,50), both of B's sections cut it. With A's far end clear
  // of B the kind is 13, not 1.
  const bool bothOfB = (Meets(sb0, sa0) || Meets(sb0, sa1)) && (Meets(sb1, sa0) || Meets(sb1, sa1));
  const bool parallel = Parallel(a, b);
  if (a0 && a1) {
    if (parallel) return SideBySide(a, b, altWidths) ? 9 : 3;
    if (bothOfB && a.GetLine()->Length() <= WidthOf(b, altWidths) &&
        b.GetLine()->Length() <= WidthOf(a, altWidths))
      return 15;
    if (!bothOfB) return 12;
    return 3;
  }
  if (a0) return bothOfB ? 13 : 1;
  if (a1) return bothOfB ? 14 : 2;
  // The bands are built only once no end section of A has met one of B, which spares the polygons
  // for plain end-to-end joins.
  const geom::THVNPolygon2d bandA = Band(a, altWidths), bandB = Band(b, altWidths);
  if (Crosses(sb0, bandA)) {
    if (parallel) return 9;
    const double d = THVNPositionFunc2d::DistanceTo(b.GetLine()->MiddlePt(), *a.GetLine(), true);
    // Both of B's ends touching A is not enough, as a curved B could bulge out in between. The
    // middle of its axis must also lie within A's width.
    if (Crosses(sb1, bandA) && d <= WidthOf(a, altWidths)) return 10;
    return 4;
  }
  if (Crosses(sb1, bandA)) return parallel ? 9 : 4;
  if (Crosses(sa0, bandB)) {
    if (parallel) return 9;
    const double d = THVNPositionFunc2d::DistanceTo(a.GetLine()->MiddlePt(), *b.GetLine(), true);
    if (Crosses(sa1, bandB) && d <= WidthOf(b, altWidths)) return 11;
    return 5;
  }
  if (Crosses(sa1, bandB)) return parallel ? 9 : 6;
  const auto shape = THVNIntersectFunc2d::IntShape(*a.GetLine(), *b.GetLine(), kLineCalcTol);
  // The overlap is checked both ways round and the ids then break the symmetry. For a mutual
  // overlap of ids 5 and 9, asking with 9 as A gives 8 and with 5 as A gives the plain overlap
  // code, so one of the two can be singled out.
  if (shape == geom::TIntShape::Overlap &&
      THVNIntersectFunc2d::IntShape(*b.GetLine(), *a.GetLine(), kLineCalcTol) ==
          geom::TIntShape::Overlap &&
      b.GetEDOID() < a.GetEDOID())
    return 8;
  return static_cast<std::uint8_t>(shape);
}

// ---- neighbours, joints, heights ----

namespace MXTLineCalculatorImpl {

namespace {

std::mutex gResolverLock;
TMXTLineBoxTreeResolver gResolver;

// The resolver is copied under the lock and called outside it. A slow resolver therefore blocks
// nobody, and one that sets a new resolver does not deadlock.
TMXTLineBoxTreeResolver Resolver() {
  std::lock_guard lock(gResolverLock);
  return gResolver;
}

TMXTElementDrawObj* ElementOf(const IMXTLineEdoInfo& info) {
  auto row = info.GetEDORecord();
  return row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
}

// Both ends of X against the section at Y's end.
bool JoinedAtEnd(const IMXTLineEdoInfo& current, bool atStart, const IMXTLineEdoInfo& candidate,
                 bool& candidateStart, bool& viaSection) {
  const geom::THVNLine2d s = Section(current, atStart);
  // Tells the caller how the two are joined. The candidate's end is written only for a meeting of
  // sections, so it must not be read when this comes back false.
  viaSection = true;
  if (Meets(s, Section(candidate, true))) {
    candidateStart = true;
    return true;
  }
  if (Meets(s, Section(candidate, false))) {
    candidateStart = false;
    return true;
  }
  viaSection = false;
  // An end that butts against the candidate's side counts as joined too. Parallel elements are
  // left out, since they touch along their length rather than at an end.
  return Crosses(s, Band(candidate)) && !Parallel(current, candidate);
}

}  // namespace

// Calls that have already copied the old resolver finish with it. With an empty one set,
// FindLineNeighbours returns no neighbours.
void SetBoxTreeResolver(TMXTLineBoxTreeResolver resolver) {
  std::lock_guard lock(gResolverLock);
  gResolver = std::move(resolver);
}

geom::THVNPolygon2d Band(const IMXTLineEdoInfo& x, bool altWidths) {
  // An element without an axis gives an empty band, which Crosses treats as not crossed. Section
  // has no such way out and needs an axis.
  if (!x.GetLine()) return {};
  return geom::THVNPolygon2d::BandPolygon(*x.GetLine(), WidthOf(x, altWidths),
                                          OffsetOf(x, altWidths));
}

geom::THVNLine2d Section(const IMXTLineEdoInfo& x, bool atStart, bool altWidths) {
  const THVNCustomLine2d& axis = *x.GetLine();
  return THVNIntersectFunc2d::BuildSectionLineAtPoint(
      axis, atStart ? axis.StartPt() : axis.EndPt(), OffsetOf(x, altWidths), WidthOf(x, altWidths));
}

// Narrows down step by step, the cheap tests first: the box tree gives candidates, then state and
// type are checked, then the plan outlines and last the heights. If the tree, table, shape or
// outline is lacking, the list is empty, which looks the same as having no neighbours.
std::vector<std::int32_t> FindLineNeighbours(const IMXTLineEdoInfo& info,
                                             const TMXTElementTypeSet& types) {
  std::vector<std::int32_t> found;
  TMXTElementDrawObj* self = ElementOf(info);
  TMXTLineShape* shape = info.GetLineShape();
  const auto resolver = Resolver();
  IMXTEDOBoxTreeService* tree = self && resolver ? resolver(*self) : nullptr;
  auto row = info.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  if (!tree || !table || !shape) return found;
  const geom::THVNMultiPolygon2d* outline = shape->GetOutline();
  if (!outline || outline->GetCount() == 0) return found;
  const TMXTBox3d box = self->GetBox();
  auto ids = tree->Query(box, true);
  for (int i = 0; ids && i < ids->Count(); ++i) {
    const auto id = static_cast<std::int32_t>(ids->Get(i));
    // The query box is the element's own, so the element can turn up among its own results.
    if (id == info.GetEDOID()) continue;
    auto otherRow = table->ByID(id);
    TMXTElementDrawObj* other = otherRow ? MXTElementDrawObj::EDOOfRecord(*otherRow) : nullptr;
    if (!other || other->IsDeleted() || other->GetStateBit0() || other->GetStateBit1() ||
        other->GetStateBit2())
      continue;
    const int type = other->GetElementTypeID();
    if (type > 255 || !types.Contains(type)) continue;
    auto* otherShape = dynamic_cast<TMXTLineShape*>(other->GetShape());
    if (!otherShape) continue;
    const geom::THVNMultiPolygon2d* otherOutline = otherShape->GetOutline();
    if (!otherOutline || otherOutline->GetCount() == 0) continue;
    // Only the first polygon of each outline is compared. Outlines that merely touch are not apart
    // and therefore go on to the height test.
    if (THVNPositionFunc2d::PolyPolyPosition(outline->GetItems(0), otherOutline->GetItems(0),
                                             kLineCalcTol) == geom::TPolyPosition::Apart)
      continue;
    // Both solids are their plan outlines between bottom and top: with the outlines met,
    // they meet when the height ranges do.
    if (Hvncommon2d::LessThan(std::min(shape->GetTopElev(), otherShape->GetTopElev()),
                              std::max(shape->GetBottomElev(), otherShape->GetBottomElev()),
                              kLineCalcTol))
      continue;
    found.push_back(id);
  }
  return found;
}

// The id is looked up in the table that holds the given element, so both must belong to the same
// table. The pointer refers to what the element's shape hands out and is not the caller's to
// delete. Null means that some step of the lookup failed.
IMXTLineEdoInfo* LineInfoOfID(const IMXTLineEdoInfo& info, std::int32_t edoID) {
  auto row = info.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto otherRow = table ? table->ByID(edoID) : nullptr;
  TMXTElementDrawObj* other = otherRow ? MXTElementDrawObj::EDOOfRecord(*otherRow) : nullptr;
  auto* shape = other ? dynamic_cast<TMXTLineShape*>(other->GetShape()) : nullptr;
  return shape ? &shape->GetLineInfo() : nullptr;
}

std::vector<IMXTLineEdoInfo*> GetConnectedChain(IMXTLineEdoInfo& info,
                                                const TMXTElementTypeSet& types, bool atStart,
                                                const TMXTChainSource& source) {
  std::vector<IMXTLineEdoInfo*> collected;
  // Starting with the element's own id keeps it out of its own chain. The set also ends the walk
  // on closed loops, where each element would otherwise lead back to the one before.
  std::unordered_set<std::int32_t> visited{info.GetEDOID()};
  std::vector<std::pair<IMXTLineEdoInfo*, bool>> pending{{&info, atStart}};
  while (!pending.empty()) {
    auto [current, start] = pending.back();
    pending.pop_back();
    const auto candidates = source ? source(*current, start) : current->GetConnectedInfos(types);
    for (IMXTLineEdoInfo* c : candidates) {
      if (!c || visited.count(c->GetEDOID()) || !c->IsEave() || !c->GetLine()) continue;
      // Heights are compared with the element the walk has reached, not with the first one, so
      // that a chain can climb from link to link.
      if (!HasVerticalOverlap(*current, *c, 0.1)) continue;
      bool candidateStart = false, viaSection = false;
      if (!JoinedAtEnd(*current, start, *c, candidateStart, viaSection)) continue;
      // A candidate is marked only after it has passed. One refused here can still be reached from
      // another element of the chain.
      visited.insert(c->GetEDOID());
      collected.push_back(c);
      // An element whose side is merely hit is collected but not followed, since there is no end
      // of it at this joint to go on from.
      if (viaSection) pending.emplace_back(c, candidateStart);
    }
  }
  // Done after the walk, because an element out of the first one's height range may still be the
  // link to others within it. With ranges 0 to 1000, 500 to 2000 and 1500 to 3000, the third is
  // reached through the second and then removed.
  std::erase_if(collected, [&](IMXTLineEdoInfo* c) { return !HasVerticalOverlap(info, *c, 0.1); });
  return collected;
}

bool HasVerticalOverlap(const IMXTLineEdoInfo& a, const IMXTLineEdoInfo& b, double minimum) {
  const TMXTLineShape* sa = a.GetLineShape();
  const TMXTLineShape* sb = b.GetLineShape();
  if (!sa || !sb || !sa->GetLine() || !sb->GetLine()) return false;
  const THVNCustomLine2d& la = *sa->GetLine();
  const THVNCustomLine2d& lb = *sb->GetLine();
  THVNVector2d p1, p2;
  const auto kind = THVNIntersectFunc2d::Intersect(la, lb, kLineCalcTol, p1, p2);
  if (kind == geom::TIntersectResult::None || kind == geom::TIntersectResult::Overlap) {
    // Without distinct crossings, the heights are compared where the ends of A's line fall on B's
    // line, which also covers lines lying on one another. The points depend on A, so swapping the
    // arguments can change the result for sloping elements.
    p1 = THVNPositionFunc2d::ClosestPointTo(la.StartPt(), lb);
    p2 = THVNPositionFunc2d::ClosestPointTo(la.EndPt(), lb);
  } else if (kind == geom::TIntersectResult::OnePoint) {
    p2 = p1;
  }
  const auto passes = [&](const THVNVector2d& q) {
    // The common height is the lower top minus the higher bottom: 0 to 3000 against 2500 to 5000
    // gives 500. Ranges that are apart give a negative value and fail for any minimum of zero or
    // more.
    const double overlap = std::min(sa->GetTopElevAt(q), sb->GetTopElevAt(q)) -
                           std::max(sa->GetBottomElevAt(q), sb->GetBottomElevAt(q));
    return Hvncommon2d::GreaterThan(overlap, minimum, kLineCalcTol);
  };
  if (p1.IsEqualTo(p2, kLineCalcTol)) return passes(p1);
  // With two places to check both must pass, so sloping elements that overlap at one place but
  // part at the other are refused.
  return passes(p1) && passes(p2);
}

void GetExtendLength(const THVNCustomLine2d& curve, double& atStart, double& atEnd,
                     int elementType) {
  const double length = curve.Length();
  // Straight curves are extended by their own length, with a floor of 2000, or 4000 for type 55. A
  // length of 1200 gives 2000, one of 5000 gives 5000.
  atStart = atEnd = std::max(elementType == 55 ? 4000.0 : 2000.0, length);
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&curve)) {
    // The gap is half of what is missing to the full circle, so each extension has to stay below
    // it or the two would meet. With 2000 of the circle missing the gap is 1000 and the result
    // min(2000, 900, 999) = 900. For arcs this replaces the value above, whatever the element
    // type.
    const double gap = (geom::kTwoPi * arc->Radius() - length) / 2;
    atStart = atEnd = std::min({2000.0, 0.9 * gap, gap - 1});
  }
}

}  // namespace MXTLineCalculatorImpl

}  // namespace mxt
