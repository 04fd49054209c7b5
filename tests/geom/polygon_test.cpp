/*
 * Checks plane geometry against figures worked out by hand: areas and validity of outlines with
 * arcs, position codes, bands, text and stream forms, transforms, and the breaking of curves into
 * points and pieces. Each test builds its own outlines and shares no state with the others, so
 * their order does not matter. Tables of cases run through one loop that names the failing case.
 * Two outlines recur, a square with a half-circle top and a square with a hole.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/str_utils.h"
#include "base/stream.h"
#include "geom/plane_tessellate.h"
#include "geom/plane_test_util.h"
#include "geom/position.h"
#include "geom/transform2d.h"

namespace geom {
namespace {

using test::CCW;
using test::CW;
using test::ExpectNear;
using test::Multi;
using test::Poly;
using test::Rect;

// A 100 x 100 square whose top edge is a half circle of radius 50, bulging out (CCW) or in.
THVNPolygon2d PolyDShape(THVNArcType top) {
  // The arc sits on vertex 2 because a vertex describes the edge that leaves it, here the one from
  // (100, 100) to (0, 100). The chord of 100 is twice the radius, so the edge is exactly a half
  // circle.
  return Poly({{0, 0}, {100, 0}, {100, 100, top, 50}, {0, 100}});
}

TEST(PlanePolygon, AreasAndPerimetersCountArcs) {
  // With r = 60 the arc goes the long way round: theta = 2 pi - 1.970 = 4.313 rad. Its sine is
  // -0.921, so 0.5 * r * r * (theta - sin theta) = 1800 * 5.234 adds about 9421.6 to the square,
  // sector and triangle together.
  double r = 60, theta = kTwoPi - 2 * std::asin(50 / r);  // the major arc over a 100 chord
  // A hole has a negative area but a positive perimeter. The triangle far from the origin has legs
  // 3 and 2, hence area 3 and a third side of sqrt(13).
  struct {
    const char* Name;
    THVNPolygon2d P;
    double Area, Perimeter;
  } cases[] = {
      {"rectangle", Rect(0, 0, 100, 50), 5000, 300},
      {"disc", THVNPolygon2d::FromCircle({7, -3}, 10), 100 * kPi, 20 * kPi},
      {"disc as hole", THVNPolygon2d::FromCircle({7, -3}, 10, true), -100 * kPi, 20 * kPi},
      {"bulge out", PolyDShape(CCW), 10000 + kPi * 2500 / 2, 300 + 50 * kPi},
      {"bulge in", PolyDShape(CW), 10000 - kPi * 2500 / 2, 300 + 50 * kPi},
      {"major arc", Poly({{0, 0}, {100, 0}, {100, 100, THVNArcType::CCWMajor, r}, {0, 100}}),
       10000 + 0.5 * r * r * (theta - std::sin(theta)), 300 + r * theta},
      {"far from the origin", Poly({{1e7, 1e7}, {1e7 + 3, 1e7}, {1e7 + 3, 1e7 + 2}}), 3,
       5 + std::sqrt(13.0)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.P.Area(), c.Area, 1e-6) << c.Name;
    EXPECT_NEAR(c.P.Perimeter(), c.Perimeter, 1e-6) << c.Name;
  }
  THVNMultiPolygon2d ring =
      Multi({Rect(0, 0, 100, 100), THVNPolygon2d::FromCircle({50, 50}, 20, true)});
  // The clockwise disc counts with its negative sign, so adding up the parts gives the ring: 10000
  // - 400 pi, about 8743.4.
  EXPECT_NEAR(ring.Area(), 10000 - 400 * kPi, 1e-6);
  THVNBox2d box = PolyDShape(CCW).Box();
  EXPECT_NEAR(box.Y2, 150, 1e-9);  // the arc's top, not its ends
}

TEST(PlanePolygon, ReverseMapsEdgesAndSetStartIndexRotates) {
  THVNPolygon2d p = PolyDShape(CCW);
  THVNPolygon2d r = p;
  r.Reverse();
  EXPECT_NEAR(r.Area(), -p.Area(), 1e-9);
  int n = p.Count();
  for (int k = 0; k < n; ++k) {
    // Reversing the vertex list turns edge k into the old edge n-2-k walked backwards. For n = 4
    // the edges 0, 1, 2, 3 come from 2, 1, 0, 3; adding n keeps the index from going negative at k
    // = 3. The arc therefore moves from edge 2 to edge 0.
    detail::TSeg a = r.EdgeSeg(k), b = p.EdgeSeg((n - 2 - k + n) % n).Reversed();
    ExpectNear(a.A, b.A);
    ExpectNear(a.B, b.B);
    EXPECT_EQ(a.Arc, b.Arc);
  }
  r.Reverse();
  // Exact equality: two reversals must restore the start vertex and the arc data, not just the
  // shape.
  EXPECT_EQ(r, p);
  THVNPolygon2d s = p;
  s.SetStartIndex(-2);  // taken modulo the count
  // -2 modulo 4 is 2, the vertex that carries the arc, so whole vertices are compared and the arc
  // data has to move along.
  EXPECT_EQ(s.Vertex(0), p.Vertex(2));
  EXPECT_NEAR(s.Area(), p.Area(), 1e-9);
  EXPECT_TRUE(p.GetEdge(6)->IsArc());  // edge 2, modulo 4
}

TEST(PlanePolygon, ValidityStates) {
  THVNPolygon2d nanVertex = Rect(0, 0, 10, 10);
  nanVertex.Vertex(1).Pt.X = std::numeric_limits<double>::quiet_NaN();
  // A repeated vertex is tolerated. The bow tie crosses itself at (5, 5); the vertex (10, 0) lies
  // on the bottom edge; the clockwise arc about (5, 3) dips to y = -2, below that edge. Outlines
  // that run back over themselves or have no edges report EdgesCoincide, while a NaN coordinate
  // reports SelfIntersect.
  struct {
    const char* Name;
    THVNPolygon2d P;
    TPolyValidState Expected;
  } cases[] = {
      {"square", Rect(0, 0, 10, 10), TPolyValidState::Valid},
      {"disc of two arcs", THVNPolygon2d::FromCircle({0, 0}, 5), TPolyValidState::Valid},
      {"repeated vertex", Poly({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}}),
       TPolyValidState::Valid},
      {"bow tie", Poly({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), TPolyValidState::SelfIntersect},
      {"vertex on an edge", Poly({{0, 0}, {20, 0}, {20, 10}, {12, 10}, {10, 0}, {8, 10}, {0, 10}}),
       TPolyValidState::SelfIntersect},
      {"arc through an edge", Poly({{0, 0}, {10, 0}, {10, 3, CW, 5}, {0, 3}}),
       TPolyValidState::SelfIntersect},
      {"folding back", Poly({{0, 0}, {10, 0}, {5, 0}, {5, 5}}), TPolyValidState::EdgesCoincide},
      {"two vertices", Poly({{0, 0}, {10, 0}}), TPolyValidState::EdgesCoincide},
      {"collinear", Poly({{0, 0}, {5, 0}, {10, 0}}), TPolyValidState::EdgesCoincide},
      {"empty", THVNPolygon2d(), TPolyValidState::EdgesCoincide},
      {"not finite", nanVertex, TPolyValidState::SelfIntersect},
  };
  for (const auto& c : cases)
    EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(c.P), c.Expected) << c.Name;
}

TEST(PlanePosition, PointsAgainstOutlinesWithArcsAndHoles) {
  THVNPolygon2d d = PolyDShape(CCW);
  THVNMultiPolygon2d ring =
      Multi({Rect(0, 0, 100, 100), THVNPolygon2d::FromCircle({50, 50}, 20, true)});
  // (5, 149) is within the bounding box of the D shape but 66.5 from the arc's centre (50, 100),
  // so a box check alone would get it wrong. (50, 70.0005) is 0.0005 off the hole's edge and still
  // counts as on the boundary. The hole's centre is outside the ring, and an infinite coordinate
  // is simply outside.
  struct {
    THVNVector2d P;
    TPointPosition InD, InRing;
  } cases[] = {
      {{50, 140}, TPointPosition::Inside, TPointPosition::Outside},
      {{50, 150}, TPointPosition::OnBoundary, TPointPosition::Outside},
      {{50, 151}, TPointPosition::Outside, TPointPosition::Outside},
      {{5, 149}, TPointPosition::Outside, TPointPosition::Outside},
      {{0, 50}, TPointPosition::OnBoundary, TPointPosition::OnBoundary},
      {{50, 50}, TPointPosition::Inside, TPointPosition::Outside},
      {{50, 70.0005}, TPointPosition::Inside, TPointPosition::OnBoundary},
      {{50, 80}, TPointPosition::Inside, TPointPosition::Inside},
      {{101, 50}, TPointPosition::Outside, TPointPosition::Outside},
      {{std::numeric_limits<double>::infinity(), 0},
       TPointPosition::Outside,
       TPointPosition::Outside},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THVNPositionFunc2d::PointPosition(c.P, d), c.InD) << c.P.UnParseString();
    EXPECT_EQ(THVNPositionFunc2d::PointPosition(c.P, ring), c.InRing) << c.P.UnParseString();
  }
  THVNBox2d box{0, 0, 10, 10};
  EXPECT_EQ(THVNPositionFunc2d::PointPosition({5, 5}, box), TPointPosition::Inside);
  EXPECT_EQ(THVNPositionFunc2d::PointPosition({10.0005, 5}, box), TPointPosition::OnBoundary);
  EXPECT_EQ(THVNPositionFunc2d::PointPosition({11, 5}, box), TPointPosition::Outside);
}

TEST(PlanePosition, OutlineCodesForPolygonsAndBoxes) {
  const THVNBox2d b{0, 0, 10, 10};
  // The code describes A as seen from b, so swapping the two would exchange Inside and Contains.
  // Meeting at a single corner is already Touching, and a side 0.0005 off still gives Equal.
  struct {
    THVNBox2d A;
    TPolyPosition Expected;
  } cases[] = {
      {{20, 0, 30, 10}, TPolyPosition::Apart},
      {{5, 5, 15, 15}, TPolyPosition::Crossing},
      {{10, 0, 20, 10}, TPolyPosition::Touching},
      {{10, 10, 20, 20}, TPolyPosition::Touching},
      {{2, 2, 8, 8}, TPolyPosition::Inside},
      {{-5, -5, 15, 15}, TPolyPosition::Contains},
      {{0, 2, 8, 8}, TPolyPosition::InsideTouching},
      {{0, 0, 20, 20}, TPolyPosition::ContainsTouching},
      {{0, 0, 10, 10}, TPolyPosition::Equal},
      {{0.0005, 0, 10, 10}, TPolyPosition::Equal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(THVNVector2d(c.A.X1, c.A.Y1).UnParseString() + " " +
                 THVNVector2d(c.A.X2, c.A.Y2).UnParseString());
    // The box shortcut and the general polygon routine must give the same code for the same pair.
    EXPECT_EQ(THVNPositionFunc2d::BoxBoxPosition(c.A, b), c.Expected);
    THVNPolygon2d pa = THVNPolygon2d::FromBox(c.A), pb = THVNPolygon2d::FromBox(b);
    pb.SetStartIndex(2);
    pb.Reverse();  // neither start vertex nor orientation matters
    EXPECT_EQ(THVNPositionFunc2d::PolyPolyPosition(pa, pb), c.Expected);
  }
  // Discs against the square: inscribed, inside, crossing, circumscribed.
  struct {
    // The square's half side is 5 and its half diagonal sqrt(50), about 7.07. A disc about its
    // centre touches the sides at the first, crosses them in between, and from the second on holds
    // the whole square.
    double R;
    TPolyPosition Expected;
  } discs[] = {{5, TPolyPosition::InsideTouching},
               {4, TPolyPosition::Inside},
               {6, TPolyPosition::Crossing},
               {std::sqrt(50.0), TPolyPosition::ContainsTouching},
               {8, TPolyPosition::Contains}};
  for (const auto& d : discs)
    EXPECT_EQ(THVNPositionFunc2d::PolyPolyPosition(THVNPolygon2d::FromCircle({5, 5}, d.R),
                                                   Rect(0, 0, 10, 10)),
              d.Expected)
        << d.R;
  // Against a square with a square hole.
  THVNPolygon2d hole = Rect(3, 3, 7, 7);
  // Turning it clockwise is what makes it a hole in the multipolygon.
  hole.Reverse();
  THVNMultiPolygon2d framed = Multi({Rect(0, 0, 10, 10), hole});
  // Only the material of the frame counts. A square within the hole is Apart, one that fills it
  // exactly is Touching, and the full outer square contains the frame while sharing its outer
  // edge. The square from 2 to 8 covers the hole plus some of the frame around it, hence Crossing.
  struct {
    THVNPolygon2d A;
    TPolyPosition Expected;
  } framedCases[] = {{Rect(4, 4, 6, 6), TPolyPosition::Apart},
                     {Rect(3, 3, 7, 7), TPolyPosition::Touching},
                     {Rect(0, 0, 10, 10), TPolyPosition::ContainsTouching},
                     {Rect(1, 1, 2, 2), TPolyPosition::Inside},
                     {Rect(2, 2, 8, 8), TPolyPosition::Crossing}};
  for (const auto& c : framedCases)
    EXPECT_EQ(THVNPositionFunc2d::PolyMultiPolyPosition(c.A, framed), c.Expected)
        << c.A.SaveToString();
  EXPECT_EQ(THVNPositionFunc2d::MultiPolyMultiPolyPosition(framed, framed), TPolyPosition::Equal);
  // Multipolygons that hold one identical part besides parts of their own share its area;
  // side by side along a common edge they only touch.
  THVNMultiPolygon2d left = Multi({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)});
  struct {
    THVNMultiPolygon2d B;
    TPolyPosition Expected;
  } sharedCases[] = {
      {Multi({Rect(20, 0, 30, 10), Rect(40, 0, 50, 10)}), TPolyPosition::Crossing},
      {Multi({Rect(40, 0, 50, 10), Rect(0, 0, 10, 10)}), TPolyPosition::Crossing},
      {Multi({framed.GetItems(0), hole, Rect(40, 0, 50, 10)}), TPolyPosition::Crossing},
      {Multi({Rect(10, 0, 20, 10), Rect(40, 0, 50, 10)}), TPolyPosition::Touching}};
  // Both codes used here read the same from either side, so each pair is tried in both orders.
  for (const auto& c : sharedCases) {
    EXPECT_EQ(THVNPositionFunc2d::MultiPolyMultiPolyPosition(left, c.B), c.Expected)
        << c.B.GetItems(0).SaveToString();
    EXPECT_EQ(THVNPositionFunc2d::MultiPolyMultiPolyPosition(c.B, left), c.Expected)
        << c.B.GetItems(0).SaveToString();
  }
  EXPECT_TRUE(IsWithin(TPolyPosition::InsideTouching) && IsContaining(TPolyPosition::Equal));
  EXPECT_FALSE(SharesArea(TPolyPosition::Touching));
}

TEST(PlanePosition, LineCodesAgainstAnOutline) {
  THVNPolygon2d square = Rect(0, 0, 10, 10);
  // A curve text holds start, end, radius and kind. The line from -5 to 15 runs along the bottom
  // edge and past both its ends without entering the square, so it is Touching, while one that
  // stays within the edge is OnBoundary. A line of zero length is judged as a point.
  struct {
    const char* Curve;
    TLinePosition Expected;
  } cases[] = {
      {"(20,0,30,0,0,None)", TLinePosition::Apart},
      {"(10,5,20,5,0,None)", TLinePosition::Touching},
      {"(-5,0,15,0,0,None)", TLinePosition::Touching},
      {"(5,5,15,5,0,None)", TLinePosition::Crossing},
      {"(2,2,8,8,0,None)", TLinePosition::Inside},
      {"(6,5,4,5,1,CCW)", TLinePosition::Inside},
      {"(0,5,5,5,0,None)", TLinePosition::InsideTouching},
      // a jamb line across a wall band, both ends on its edges, counts as reaching across
      {"(5,0,5,10,0,None)", TLinePosition::InsideTouching},
      {"(2,0,8,0,0,None)", TLinePosition::OnBoundary},
      {"(5,5,5,5,0,None)", TLinePosition::Inside},
  };
  for (const auto& c : cases)
    EXPECT_EQ(THVNPositionFunc2d::LinePolyPosition(*CurveFromString(c.Curve), square), c.Expected)
        << c.Curve;
  EXPECT_TRUE(SharesPart(TLinePosition::InsideTouching));
  EXPECT_FALSE(IsWithin(TLinePosition::Crossing));
}

TEST(PlanePolygon, BandsCoverTheLateralIntervalAndDiscsAreCircles) {
  // Width 240, axis 40 from the left edge: the band spans y in [-200, 40] along +x.
  THVNPolygon2d band = THVNPolygon2d::BandPolygon(THVNLine2d({0, 0}, {100, 0}), 240, 40);
  ASSERT_EQ(band.Count(), 4);
  EXPECT_NEAR(band.Area(), 24000, 1e-9);
  // The outline starts on the right side of the axis, runs forward along it and returns along the
  // left, which makes it counterclockwise.
  ExpectNear(band.Point(0), {0, -200});
  ExpectNear(band.Point(2), {100, 40});
  // This form takes the left and right distances instead of the width and the left one: 40 + 200 =
  // 240.
  THVNPolygon2d two = THVNPolygon2d::BandPolygon2(THVNLine2d({0, 0}, {100, 0}), 40, 200);
  EXPECT_EQ(two, band);

  THVNArc2d quarter({1000, 0}, 1000, CCW, {0, 1000});
  THVNPolygon2d arcBand = THVNPolygon2d::BandPolygon(quarter, 200, 100);
  // Left of a counterclockwise arc is towards its centre, so the 100 on either side gives radii
  // 900 and 1100. A quarter of that ring is pi / 4 * 400000, about 314159. The outer side comes
  // first as CCW, and the way back along the inner side is CW.
  EXPECT_NEAR(arcBand.Area(), 0.25 * kPi * (1100.0 * 1100 - 900.0 * 900), 1e-6);
  EXPECT_EQ(arcBand.Vertex(0).ArcType, CCW);
  EXPECT_NEAR(arcBand.Vertex(0).Radius, 1100, 1e-9);
  EXPECT_EQ(arcBand.Vertex(2).ArcType, CW);
  EXPECT_NEAR(arcBand.Vertex(2).Radius, 900, 1e-9);
  EXPECT_EQ(THVNIntersectFunc2d::PolyValidState(arcBand), TPolyValidState::Valid);
  // The left side would need a radius of 50 - 100 = -50, so there is no band and the result is
  // empty.
  EXPECT_TRUE(THVNPolygon2d::BandPolygon(THVNArc2d({50, 0}, 50, CCW, {0, 50}), 200, 100).IsEmpty());

  THVNVector2d c;
  double r = 0;
  EXPECT_TRUE(THVNPolygon2d::FromCircle({3, 4}, 5).IsCircle(&c, &r));
  ExpectNear(c, {3, 4});
  EXPECT_NEAR(r, 5, 1e-12);
  EXPECT_TRUE(THVNPolygon2d::FromCircle({3, 4}, 5, true).IsClockwise());
  EXPECT_FALSE(PolyDShape(CCW).IsCircle());
  EXPECT_TRUE(THVNPolygon2d::FromRect({5, 5}, 4, 2, 0.3).IsRectangle());
  // Opposite sides are parallel and equal, but (10, 0) and (2, 5) are not perpendicular, so
  // checking the sides alone is not enough.
  EXPECT_FALSE(Poly({{0, 0}, {10, 0}, {12, 5}, {2, 5}}).IsRectangle());

  THVNPolygon2d between =
      THVNPolygon2d::PolygonBetween(THVNLine2d({0, 10}, {10, 10}), THVNLine2d({0, 0}, {10, 0}));
  EXPECT_NEAR(between.Area(), 100, 1e-9);
}

TEST(PlanePolygon, NormalizeDropsRepeatsAndStraightVerticesAndMergesArcs) {
  THVNPolygon2d p = Poly({{0, 0}, {5, 0}, {10, 0}, {10, 0.0005}, {10, 10}, {0, 10}, {0, 10}});
  p.Normalize();
  EXPECT_EQ(p.Count(), 4);
  // The tolerance is loose because either of the two vertices 0.0005 apart may be the one kept,
  // which can shift the area by 0.0025.
  EXPECT_NEAR(p.Area(), 100, 1e-2);

  THVNPolygon2d quarters =
      Poly({{10, 0, CCW, 10}, {0, 10, CCW, 10}, {-10, 0, CCW, 10}, {0, -10, CCW, 10}});
  quarters.Normalize();
  // Full circles are held as two arcs, as FromCircle makes them, so merging stops at two.
  EXPECT_EQ(quarters.Count(), 2);
  EXPECT_TRUE(quarters.IsCircle());
  EXPECT_NEAR(quarters.Area(), 100 * kPi, 1e-9);

  // A chord of 30 needs a radius of at least 15. With 5 no such arc exists, and Normalize makes
  // the edge straight.
  THVNPolygon2d impossible = Poly({{0, 0}, {30, 0, CCW, 5}, {30, 30}, {0, 30}});
  impossible.Normalize();
  EXPECT_FALSE(impossible.Vertex(1).IsArc());
  THVNPolygon2d cw = Rect(0, 0, 10, 10);
  cw.Reverse();
  // Normalize must not turn the outline round, or a hole would become an outer polygon.
  cw.Normalize();
  EXPECT_TRUE(cw.IsClockwise());
}

TEST(PlanePolygon, InteriorPointIsStrictlyInsideEvenInAUAndBesideAHole) {
  // The box centre (15, 15) and the centroid, about (15, 13.6), both fall in the notch of the U,
  // so neither can serve as the interior point.
  THVNMultiPolygon2d u =
      Multi({Poly({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}})});
  THVNVector2d p;
  ASSERT_TRUE(u.InteriorPoint(p));
  EXPECT_EQ(THVNPositionFunc2d::PointPosition(p, u), TPointPosition::Inside);
  // The disc leaves only 0.1 at the middle of each side; the wider room is in the corners.
  THVNMultiPolygon2d framed =
      Multi({Rect(0, 0, 10, 10), THVNPolygon2d::FromCircle({5, 5}, 4.9, true)});
  ASSERT_TRUE(framed.InteriorPoint(p));
  EXPECT_EQ(THVNPositionFunc2d::PointPosition(p, framed), TPointPosition::Inside);
  // Without any area there is no interior point, and the call returns false.
  EXPECT_FALSE(THVNMultiPolygon2d().InteriorPoint(p));
  EXPECT_FALSE(Multi({Poly({{0, 0}, {10, 0}, {20, 0}})}).InteriorPoint(p));
}

TEST(PlanePolygon, MultipolygonNumbersEdgesAcrossItsPolygons) {
  THVNMultiPolygon2d m = Multi({Rect(0, 0, 10, 10), THVNPolygon2d::FromCircle({5, 5}, 2, true)});
  EXPECT_EQ(m.GetEdgeCount(), 6);
  int poly = -1, edge = -1;
  // The square owns edges 0 to 3 and the disc 4 and 5, so edge 5 is edge 1 of polygon 1.
  ASSERT_TRUE(m.LocateEdge(5, poly, edge));
  EXPECT_EQ(poly, 1);
  EXPECT_EQ(edge, 1);
  EXPECT_FALSE(m.LocateEdge(6, poly, edge));
  EXPECT_TRUE(m.GetEdge(4)->IsArc());
  // Unlike the edge index of a single polygon, this one does not wrap round: past the end it gives
  // null.
  EXPECT_EQ(m.GetEdge(6), nullptr);
  EXPECT_EQ(m.FirstEdgeOf(1), 4);
  EXPECT_TRUE(m.IsHoleAt(1));
  EXPECT_FALSE(m.IsHoleAt(0));
}

TEST(PlanePolygonText, ReadsBackWhatItWritesAndKeepsThePolygonOnBadText) {
  THVNPolygon2d p = Poly({{0.1, -2}, {100, 0, THVNArcType::CWMajor, 70.25}, {100, 100}});
  p.AddEllipseArcPoint({0, 100}, CCW, 40, 20);
  std::string text = p.SaveToString();
  EXPECT_EQ(text,
            "(0.1,-2,0,None),(100,0,70.25,CWMajor),(100,100,0,None),(0,100,40,20,CCW,Ellipse)");
  THVNPolygon2d q;
  q.LoadFromString(text);
  EXPECT_EQ(q, p);
  // Spaces, lower case and a number in place of the kind's name are all accepted.
  q.LoadFromString(" (0,0,0,none) , (5,0,2.5,1) ");
  EXPECT_EQ(q.Count(), 2);
  EXPECT_TRUE(q.Vertex(1).IsArc());
  // Section texts part their vertices by ";".
  q.LoadFromString("(-450,0,0,0);(450,0,0,0);(0,600,0,0)");
  EXPECT_EQ(q.Count(), 3);
  EXPECT_EQ(q.Point(2), THVNVector2d(0, 600));
  // Missing fields, a trailing or absent separator, missing brackets and unknown words must all
  // throw. The target has to stay as it was, so a load may not replace its vertices before the
  // whole text has been read.
  for (const char* bad :
       {"(0,0,0,None),(1,1)", "(0,0,0,None),", "(0,0,0,None);", "(0,0,0,None)(1,1,0,None)",
        "0,0,0,None", "(0,0,0,Bogus)", "(0,0,1,2,CW,Circle)"}) {
    THVNPolygon2d keep = p;
    EXPECT_THROW(keep.LoadFromString(bad), base::EConvertError) << bad;
    EXPECT_EQ(keep, p) << bad;
  }
  q.LoadFromString("");
  EXPECT_TRUE(q.IsEmpty());
}

TEST(PlanePolygonStream, RoundTripsAndRefusesDamagedData) {
  THVNPolygon2d outer = PolyDShape(CCW);
  outer.AddEllipseArcPoint({-10, 50}, CW, 30, 10);
  THVNMultiPolygon2d m =
      Multi({outer, THVNPolygon2d::FromCircle({50, 50}, 20, true), THVNPolygon2d()});
  base::TMemoryStream ms;
  m.SaveToStream(ms);
  // multipolygon header, then each polygon: header, 26 bytes a vertex (34 for the ellipse arc)
  EXPECT_EQ(ms.Size(), 5 + (5 + 4 * 26 + 34) + (5 + 2 * 26) + 5);
  ms.SetPosition(0);
  THVNMultiPolygon2d back;
  back.LoadFromStream(ms);
  EXPECT_EQ(back, m);

  std::string bytes = ms.ToString();
  auto load = [](std::string data) {
    base::TMemoryStream s(std::move(data));
    THVNMultiPolygon2d x;
    x.LoadFromStream(s);
  };
  // The last byte belongs to the header of the empty polygon, so even a cut there must be noticed.
  EXPECT_THROW(load(bytes.substr(0, bytes.size() - 1)), base::EReadError);
  std::string wrongVersion = bytes;
  wrongVersion[0] = 2;
  EXPECT_THROW(load(wrongVersion), base::EReadError);
  std::string hugeCount = bytes;
  // Bytes 1 to 4 hold the polygon count, low byte first, here 0x7fffffff. The load must end in
  // EReadError, not in a failed attempt to make room for that many polygons.
  hugeCount[1] = hugeCount[2] = hugeCount[3] = '\xff';
  hugeCount[4] = '\x7f';
  EXPECT_THROW(load(hugeCount), base::EReadError);
  std::string badKind = bytes;
  // The offset skips the two headers of 5 bytes and the two 8-byte coordinates.
  badKind[5 + 5 + 16] = 7;  // the first vertex's kind
  EXPECT_THROW(load(badKind), base::EReadError);

  base::TMemoryStream ps;
  SavePointToStream(ps, {1.5, -2});
  ps.SetPosition(0);
  ExpectNear(LoadPointFromStream(ps), {1.5, -2});
}

TEST(PlaneTransform, MirrorKeepsOrientationAndRotateMovesArcs) {
  THVNPolygon2d d = PolyDShape(CCW);
  THVNPolygon2d m = d;
  THVNMirrorFunc2d::Mirror(m, {0, 0}, {0, 1});
  // A reflection alone would flip the sign of the area and turn outer polygons into holes, so
  // Mirror has to restore the orientation.
  EXPECT_NEAR(m.Area(), d.Area(), 1e-9);
  EXPECT_NEAR(m.Box().X1, -100, 1e-9);
  EXPECT_NEAR(m.Box().Y2, 150, 1e-9);
  THVNArc2d arc({10, 0}, 10, CCW, {0, 10});
  THVNMirrorFunc2d::Mirror(arc, THVNLine2d({0, 0}, {1, 0}));
  // A single arc keeps its start and end order, so here it is the kind that flips.
  EXPECT_EQ(arc.Kind(), CW);
  ExpectNear(arc.EndPt(), {0, -10});
  ExpectNear(arc.CenterPt(), {0, 0});

  THVNPolygon2d r = d;
  THVNRotateFunc2d::Rotate(r, {0, 0}, kHalfPi);
  // A quarter turn counterclockwise takes (x, y) to (-y, x), so the top at y = 150 lands at x =
  // -150.
  EXPECT_NEAR(r.Box().X1, -150, 1e-9);
  EXPECT_NEAR(r.Area(), d.Area(), 1e-9);
  // With false the turn goes clockwise and undoes the first one; the top is back at 150 and the
  // move makes it 155.
  THVNRotateFunc2d::Rotate(r, {0, 0}, kHalfPi, false);
  THVNMoveFunc2d::Move(r, {5, 5});
  EXPECT_NEAR(r.Box().Y2, 155, 1e-9);
}

TEST(PlaneTransform, CoordTransFitsZoomsAboutTheAnchorAndInverts) {
  THVNCoordTrans t;
  t.ZoomAll({0, 0, 100, 50}, 200, 200);
  // The tighter side decides: min(200 / 100, 200 / 50) = 2, with the box centred on the device.
  EXPECT_NEAR(t.Zoom(), 2, 1e-12);
  ExpectNear(t.WorldToDevice({50, 25}), {100, 100});
  ExpectNear(t.WorldToDevice({50, 50}), {100, 50});  // y runs down on the device
  t.SetCoordTransParam({0, 0}, {10, 10});
  // SetScale multiplies the current zoom, 2 * 1.5 = 3, so 10 units become 30 and the point lands
  // at x = 40. The anchor set just before stays at (10, 10).
  t.SetScale(1.5);
  ExpectNear(t.WorldToDevice({0, 0}), {10, 10});
  ExpectNear(t.WorldToDevice({10, 0}), {40, 10});
  t.Pan(5, -5);
  ExpectNear(t.DeviceToWorld(t.WorldToDevice({12.5, -7})), {12.5, -7});
  // A factor of 0 would leave nothing to invert, so it is ignored and the zoom remains 3.
  t.SetScale(0);
  EXPECT_NEAR(t.Zoom(), 3, 1e-12);
}

TEST(PlaneTessellate, ArcsBreakInStepsOfAtMostFiveDegreesAndHalfAMillimetre) {
  // At radius 10 the angle limit rules: 90 / 5 = 18 steps, 19 points. At 100000 the 0.5 sag limit
  // allows about 0.00632 rad a step, so 248.4 rounds up to 249 steps, 250 points.
  struct {
    double R;
    std::size_t Points;
  } cases[] = {{10, 19}, {100000, 250}};
  for (const auto& c : cases) {
    THVNArc2d arc({c.R, 0}, c.R, CCW, {0, c.R});
    std::vector<THVNVector2d> pts = BreakCurveToPoints(arc);
    EXPECT_EQ(pts.size(), c.Points) << c.R;
    EXPECT_EQ(pts.front(), arc.StartPt());
    EXPECT_EQ(pts.back(), arc.EndPt());
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
      double chord = pts[k].DistanceTo(pts[k + 1]);
      // The sag is the radius less the distance from the centre to the chord's middle. The next
      // check recovers the step angle from the same chord.
      EXPECT_LE(c.R - std::sqrt(c.R * c.R - chord * chord / 4), 0.5 + 1e-9);
      EXPECT_LE(2 * std::asin(chord / 2 / c.R), 5 * kPi / 180 + 1e-12);
    }
  }
  THVNPolygon2d band =
      THVNPolygon2d::BandPolygon(THVNArc2d({1000, 0}, 1000, CCW, {0, 1000}), 200, 100);
  THVNMultiPolygon2d pieces = BreakIntoPieces(band);
  EXPECT_EQ(pieces.GetCount(), 27);  // 3.45 degree steps keep the 1100 side within 0.5 mm
  double sum = 0;
  for (int i = 0; i < pieces.GetCount(); ++i) {
    EXPECT_GT(pieces.GetItems(i).Area(), 0);
    sum += pieces.GetItems(i).Area();
  }
  // Chords in place of both arcs lose about a sixth of the squared step angle: 90 / 27 degrees is
  // 0.058 rad, or 0.06 % of the area, within the 0.2 % allowed.
  EXPECT_NEAR(sum, band.Area(), band.Area() * 2e-3);
  // A straight band needs no breaking and stays one piece.
  EXPECT_EQ(
      BreakIntoPieces(THVNPolygon2d::BandPolygon(THVNLine2d({0, 0}, {10, 0}), 2, 1)).GetCount(), 1);
}

}  // namespace
}  // namespace geom
