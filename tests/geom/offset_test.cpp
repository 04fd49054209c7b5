#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geom/offset.h"
#include "geom/plane_test_util.h"
#include "geom/position.h"

namespace geom {
namespace {

using test::CCW;
using test::ExpectNear;
using test::Multi;
using test::Poly;
using test::Rect;

// 100 x 100 with a notch 10 wide and 5 deep in the top edge (edges 3, 4, 5).
THVNPolygon2d Notched() {
  return Poly({{0, 0}, {100, 0}, {100, 100}, {55, 100}, {55, 95}, {45, 95}, {45, 100}, {0, 100}});
}

TEST(PlaneOffset, PerEdgeDistancesMoveEachEdgeOutwardAndMapTheirSources) {
  THVNPolygon2d result;
  std::vector<int> map;
  // Bottom 10, right 20, top 30, left 40.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Rect(0, 0, 100, 50), {10, 20, 30, 40}, result, map));
  ASSERT_EQ(result.Count(), 4);
  ExpectNear(result.Point(0), {-40, -10});
  ExpectNear(result.Point(1), {120, -10});
  ExpectNear(result.Point(2), {120, 80});
  ExpectNear(result.Point(3), {-40, 80});
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3}));

  // The same outline running clockwise: outward still grows it, numbers stay its own.
  THVNPolygon2d hole = Rect(0, 0, 100, 50);
  hole.Reverse();  // edges: top, right, bottom, left
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(hole, {30, 20, 10, 40}, result, map));
  EXPECT_TRUE(result.IsClockwise());
  EXPECT_NEAR(result.Area(), -160.0 * 90, 1e-9);
  for (int k = 0; k < result.Count(); ++k) {
    ASSERT_GE(map[k], 0);
    detail::TSeg src = hole.EdgeSeg(map[k]), got = result.EdgeSeg(k);
    EXPECT_NEAR((got.B - got.A).Normal().InnerProduct((src.B - src.A).Normal()), 1, 1e-12) << k;
  }

  // Zero distances give the polygon back, numbered as it was.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Notched(), {}, result, map));
  EXPECT_EQ(result, Notched());
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(PlaneOffset, AnArcEdgeOffsetsToAConcentricArc) {
  THVNPolygon2d d = Poly({{0, 0}, {100, 0}, {100, 100, CCW, 50}, {0, 100}});
  THVNPolygon2d result;
  std::vector<int> map;
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(d, {10, 10, 10, 10}, result, map));
  ASSERT_EQ(result.Count(), 4);
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3}));
  const THVNVertex2d& top = result.Vertex(2);
  ASSERT_TRUE(top.IsArc());
  EXPECT_EQ(top.ArcType, CCW);
  EXPECT_NEAR(top.Radius, 60, 1e-9);
  ExpectNear(top.Pt, {110, 100});
  ExpectNear(result.EdgeSeg(2).C, {50, 100});
  EXPECT_NEAR(result.Area(), 120.0 * 110 + kPi * 3600 / 2, 1e-6);
}

TEST(PlaneOffset, ArcCornersCloseOpeningCornersWithCreatedEdges) {
  THVNPolygon2d result;
  std::vector<int> map;
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {1, 1, 1, 1}, result, map, true));
  EXPECT_EQ(map, (std::vector<int>{0, -1, 1, -1, 2, -1, 3, -1}));
  EXPECT_NEAR(result.Area(), 100 + 40 + kPi, 1e-9);
  for (int k = 1; k < 8; k += 2) {
    EXPECT_TRUE(result.Vertex(k).IsArc());
    EXPECT_NEAR(result.Vertex(k).Radius, 1, 1e-12);
  }
  // Without them the corners are mitred.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {1, 1, 1, 1}, result, map));
  EXPECT_NEAR(result.Area(), 144, 1e-9);
  // Parallel neighbours at different distances cannot meet: a created step joins them.
  THVNPolygon2d split = Poly({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(split, {1, 3, 1, 1, 1}, result, map));
  EXPECT_EQ(map, (std::vector<int>{0, -1, 1, 2, 3, 4}));
  EXPECT_NEAR(result.Area(), 12.0 * 12 + 6 * 2, 1e-9);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);
}

TEST(PlaneOffset, VanishingEdgesAndCollapsesGiveValidResults) {
  THVNPolygon2d result;
  std::vector<int> map;
  // Outward by 10 the notch closes: its three edges are gone.
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(Notched(), std::vector<double>(8, 10), result, map));
  EXPECT_NEAR(result.Area(), 120.0 * 120, 1e-6);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);
  for (int gone : {3, 4, 5}) EXPECT_EQ(std::count(map.begin(), map.end(), gone), 0) << gone;
  for (int kept : {0, 1, 2, 6, 7}) EXPECT_GE(std::count(map.begin(), map.end(), kept), 1) << kept;

  // Inward, a dumbbell falls apart into its two ends; the first of the largest is kept.
  THVNPolygon2d dumbbell = Poly({{0, 0},
                                 {100, 0},
                                 {100, 45},
                                 {150, 45},
                                 {150, 0},
                                 {250, 0},
                                 {250, 100},
                                 {150, 100},
                                 {150, 55},
                                 {100, 55},
                                 {100, 100},
                                 {0, 100}});
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(dumbbell, std::vector<double>(12, -10), result, map));
  EXPECT_NEAR(result.Area(), 80.0 * 80, 1e-6);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);

  EXPECT_FALSE(THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {-6, -6, -6, -6}, result, map));
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(THVNOffsetFunc2d::Offset(Poly({{0, 0}, {10, 0}, {20, 0}}), {1, 1, 1}, result, map));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (THVNOffsetFunc2d::Offset(Rect(0, 0, 10, 10), {nan, 1, 1, 1}, result, map)) {
    EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(result), TPolyValidState::Valid);
  }
}

TEST(PlaneOffset, OneDistanceGrowsOutersAndShrinksHoles) {
  THVNMultiPolygon2d framed =
      Multi({Rect(0, 0, 100, 100), THVNPolygon2d::FromCircle({50, 50}, 20, true)});
  THVNMultiPolygon2d result;
  std::vector<int> map;
  ASSERT_TRUE(THVNOffsetFunc2d::Offset(framed, 5, result, true, &map));
  ASSERT_EQ(result.GetCount(), 2);
  EXPECT_NEAR(result.Area(), 110.0 * 110 - kPi * 225, 1e-6);
  EXPECT_TRUE(result.IsHoleAt(1));
  EXPECT_NEAR(result.GetItems(1).Vertex(0).Radius, 15, 1e-9);
  ASSERT_EQ(static_cast<int>(map.size()), result.GetEdgeCount());
  for (int k = 0; k < 4; ++k) EXPECT_LT(map[k], 4);
  for (int k = 4; k < result.GetEdgeCount(); ++k) EXPECT_GE(map[k], 4);
  // Shrunk by 25 the outer lies wholly in the grown hole: nothing remains.
  EXPECT_FALSE(THVNOffsetFunc2d::Offset(framed, -25, result));
  // Two outers that grow into each other become one.
  ASSERT_TRUE(
      THVNOffsetFunc2d::Offset(Multi({Rect(0, 0, 10, 10), Rect(12, 0, 22, 10)}), 1, result));
  EXPECT_EQ(result.GetCount(), 1);
  EXPECT_NEAR(result.Area(), 24.0 * 12, 1e-9);
}

TEST(PlaneOffset, BottomOutlineStatuses) {
  THVNPolygon2d bottom;
  std::vector<double> distances;
  EXPECT_EQ(THVNOffsetFunc2d::GetOffsetBottomPoly(Rect(0, 0, 100, 50), {10, 10, 10, 10}, bottom,
                                                  distances),
            0);
  EXPECT_EQ(bottom, Rect(0, 0, 100, 50));
  EXPECT_EQ(distances, (std::vector<double>{10, 10, 10, 10}));

  // The notch closes at the top: the bottom loses its three edges, the top edge is one line.
  EXPECT_EQ(THVNOffsetFunc2d::GetOffsetBottomPoly(Notched(), {1, 2, 10, 10, 10, 10, 10, 8}, bottom,
                                                  distances),
            1);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(bottom), TPolyValidState::Valid);
  EXPECT_NEAR(bottom.Area(), 10000, 1e-9);
  EXPECT_EQ(distances, (std::vector<double>{1, 2, 10, 10, 8}));

  EXPECT_EQ(THVNOffsetFunc2d::GetOffsetBottomPoly(Rect(0, 0, 10, 10), {-6, -6, -6, -6}, bottom,
                                                  distances),
            2);
  EXPECT_TRUE(bottom.IsEmpty());
}

// Reported outlines with arc edges whose offsets by one distance failed: outward by 31 (a
// small arc against a long thin corner) and inward by 134.55 (two arcs of radii below the
// distance). The multipolygon form answers in any frame, and the answer is checked by
// distances to the source alone, on a grid over it: inward, points farther than the
// distance from the outline lie inside the answer and points nearer lie outside it;
// outward, points outside the outline within the distance lie inside the answer.
TEST(PlaneOffset, ReportedOneDistanceOffsetsAnswerInAnyFrame) {
  struct TCase {
    const char* Text;
    double D;
  };
  const TCase cases[] = {
      {"(872,-103,8.78342853779752,CW),(871,-87,0,None),(514,-19,0,None)", 31},
      {"(594.12,763.74,0,None),(1012.68,1039.07,36.67980868065876,CCW),"
       "(1037.89,1107.96,74.7340766900137,CCW),(1069.23,1254.1,0,None),(860.51,2025.81,0,None)",
       -134.55},
  };
  const double angles[] = {0, 0.7, 2.9};
  const THVNVector2d moves[] = {{0, 0}, {-51234.5, 70321.25}};
  for (const TCase& c : cases)
    for (double angle : angles)
      for (const THVNVector2d& by : moves) {
        THVNPolygon2d p;
        p.LoadFromString(c.Text);
        for (int i = 0; i < p.Count(); ++i) p.Vertex(i).Pt = p.Vertex(i).Pt.Rotate(angle) + by;
        const std::string what = std::string(c.Text).substr(0, 20) + " at " + std::to_string(angle);
        THVNMultiPolygon2d result;
        std::vector<int> map;
        ASSERT_TRUE(THVNOffsetFunc2d::Offset(Multi({p}), c.D, result, true, &map)) << what;
        ASSERT_GT(result.GetCount(), 0) << what;
        EXPECT_EQ(static_cast<int>(map.size()), result.GetEdgeCount()) << what;
        const double d = std::fabs(c.D), margin = 4 * kTolerance;
        THVNBox2d box = p.Box();
        const int steps = 60;
        int checked = 0;
        for (int ix = 0; ix <= steps; ++ix)
          for (int iy = 0; iy <= steps; ++iy) {
            const THVNVector2d q{box.X1 - d + (box.Width() + 2 * d) * ix / steps,
                                 box.Y1 - d + (box.Height() + 2 * d) * iy / steps};
            double dist = std::numeric_limits<double>::max();
            for (int k = 0; k < p.Count(); ++k)
              dist = std::min(dist, THVNPositionFunc2d::DistanceTo(q, *p.GetEdge(k), false));
            const bool inSource = THVNPositionFunc2d::PointPosition(q, p) == TPointPosition::Inside;
            const TPointPosition got = THVNPositionFunc2d::PointPosition(q, result);
            if (c.D < 0 && inSource && dist > d + margin) {
              EXPECT_EQ(got, TPointPosition::Inside) << what << " far point " << q.X << "," << q.Y;
              ++checked;
            } else if (c.D < 0 && dist < d - margin) {
              EXPECT_EQ(got, TPointPosition::Outside)
                  << what << " near point " << q.X << "," << q.Y;
              ++checked;
            } else if (c.D > 0 && (inSource || dist < d - margin)) {
              EXPECT_EQ(got, TPointPosition::Inside) << what << " point " << q.X << "," << q.Y;
              ++checked;
            }
            if (HasFailure()) return;
          }
        EXPECT_GT(checked, steps * steps / 4) << what;
      }
}

// The reported outline moved inward by 134.55, worked by hand. Its edges: a line P0-P1, two
// arcs bulging outward (radii 36.68 and 74.73, each near a half circle) P1-P2 and P2-P3, and
// lines P3-P4 and P4-P0. The outline runs counter-clockwise and turns right at P1, P2 and P3:
// these are concave corners. Both arcs are smaller than the distance: moved inward they pass
// through their centres and vanish, so the moved lines 0, 3 and 4 remain and their mitres
// make a triangle T0 T1 T2. Its corner T1, where lines 0 and 3 meet, lies only 99.17 from
// P2: the triangle holds points nearer the outline than the distance. What lies at the
// distance or more from the outline is the triangle less the circles of radius 134.55 about
// the concave corners (the arcs' nearest points to the triangle are their ends, the corners;
// the circle about P1 misses it). Along line 0 from T0 the boundary meets the circle about
// P2 at A, follows it to B, where it meets the circle about P3, follows that to C on line 3,
// and goes on along line 3 to T2 and line 4 back to T0. The mitre rule adds nothing: the
// only mitre of moved edges that remain is T1, inside that boundary's cut. Area: the
// polygon T0 A B C T2 less the two circle segments cut off by the chords AB and BC.
double InwardOffsetOfReportedOutlineByHand() {
  const double d = 134.55;
  const THVNVector2d p[] = {{594.12, 763.74},
                            {1012.68, 1039.07},
                            {1037.89, 1107.96},
                            {1069.23, 1254.1},
                            {860.51, 2025.81}};
  struct TLine {
    THVNVector2d At, Dir;
  };
  // Edge a-b moved by d to its left (inward on a counter-clockwise outline).
  auto moved = [&](THVNVector2d a, THVNVector2d b) {
    const THVNVector2d u = (b - a) * (1 / (b - a).Length());
    return TLine{a + THVNVector2d{-u.Y, u.X} * d, u};
  };
  auto meet = [](const TLine& l, const TLine& m) {
    const double t = (m.At - l.At).CrossProduct(m.Dir) / l.Dir.CrossProduct(m.Dir);
    return l.At + l.Dir * t;
  };
  // The two points of line l at the distance from c, along the line's direction.
  auto onCircle = [&](const TLine& l, THVNVector2d c, bool second) {
    const THVNVector2d w = l.At - c;
    const double b = w.InnerProduct(l.Dir), disc = b * b - (w.InnerProduct(w) - d * d);
    return l.At + l.Dir * (-b + (second ? 1 : -1) * std::sqrt(disc));
  };
  const TLine l0 = moved(p[0], p[1]), l3 = moved(p[3], p[4]), l4 = moved(p[4], p[0]);
  const THVNVector2d t0 = meet(l4, l0), t2 = meet(l3, l4);
  EXPECT_NEAR(meet(l0, l3).DistanceTo(p[2]), 99.166, 1e-3);  // T1, nearer than the distance
  const THVNVector2d a = onCircle(l0, p[2], false), c = onCircle(l3, p[3], true);
  // The circles about P2 and P3 cross at two points; B is the one on the inner (left) side of
  // P2-P3.
  const THVNVector2d mid = p[2].MiddlePoint(p[3]),
                     along = (p[3] - p[2]) * (1 / (p[3] - p[2]).Length());
  const double half = p[2].DistanceTo(p[3]) / 2;
  const THVNVector2d b = mid + THVNVector2d{-along.Y, along.X} * std::sqrt(d * d - half * half);
  const THVNVector2d ring[] = {t0, a, b, c, t2};
  double area = 0;
  for (int i = 0; i < 5; ++i) area += ring[i].CrossProduct(ring[(i + 1) % 5]) / 2;
  auto segment = [&](THVNVector2d x, THVNVector2d y) {
    const double angle = 2 * std::asin(x.DistanceTo(y) / (2 * d));
    return d * d / 2 * (angle - std::sin(angle));
  };
  return area - segment(a, b) - segment(b, c);
}

// The reported inward offset by 134.55 answers the area worked by hand, in both forms, with
// the corners mitred or rounded, in any frame (within the tolerance times the perimeter).
TEST(PlaneOffset, ReportedInwardOffsetAnswersTheAreaWorkedByHand) {
  const double byHand = InwardOffsetOfReportedOutlineByHand();
  EXPECT_NEAR(byHand, 25867.1128, 1e-3);
  const double angles[] = {0, 0.7, 2.9, -1.3};
  const THVNVector2d moves[] = {{0, 0}, {-51234.5, 70321.25}, {480000, 310000}};
  for (double angle : angles)
    for (const THVNVector2d& by : moves) {
      THVNPolygon2d p;
      p.LoadFromString(
          "(594.12,763.74,0,None),(1012.68,1039.07,36.67980868065876,CCW),"
          "(1037.89,1107.96,74.7340766900137,CCW),(1069.23,1254.1,0,None),(860.51,2025.81,0,None)");
      for (int i = 0; i < p.Count(); ++i) p.Vertex(i).Pt = p.Vertex(i).Pt.Rotate(angle) + by;
      const std::string frame = "at " + std::to_string(angle) + " moved " + std::to_string(by.X);
      for (bool arcCorners : {false, true}) {
        THVNPolygon2d result;
        std::vector<int> map;
        ASSERT_TRUE(
            THVNOffsetFunc2d::Offset(p, std::vector<double>(5, -134.55), result, map, arcCorners))
            << frame << " arc corners " << arcCorners;
        EXPECT_NEAR(result.Area(), byHand, kTolerance * result.Perimeter())
            << frame << " arc corners " << arcCorners;
        EXPECT_EQ(static_cast<int>(map.size()), result.Count()) << frame;
      }
      THVNMultiPolygon2d result;
      ASSERT_TRUE(THVNOffsetFunc2d::Offset(Multi({p}), -134.55, result)) << frame;
      ASSERT_EQ(result.GetCount(), 1) << frame;
      EXPECT_NEAR(result.Area(), byHand, kTolerance * result.GetItems(0).Perimeter()) << frame;
    }
}

}  // namespace
}  // namespace geom
