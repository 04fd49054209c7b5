// Plane Booleans on operands that nearly coincide: shifted, turned, mirrored and scaled
// copies, with shifts below, at and just above the tolerance. Each run of the randomized
// test takes new seeds, so `--gtest_repeat=N` covers N times as many cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "geom/intersect.h"
#include "geom/near_pairs.h"
#include "geom/plane_test_util.h"
#include "geom/transform2d.h"

namespace geom {
namespace {

using test::CCW;
using test::CheckOutlines;
using test::CW;
using test::Poly;

struct TIdentity {
  THVNMultiPolygon2d U, I, D;
};

// The three operations, each checked for its area identity, its validity, and its box.
// An operation that says it failed is "failed".
std::string CheckIdentities(const THVNPolygon2d& a, const THVNPolygon2d& b) {
  bool okU = true, okI = true, okD = true;
  TIdentity r{THVNIntersectFunc2d::MergePolygon(a, b, nullptr, kTolerance, &okU),
              THVNIntersectFunc2d::IntPolygon(a, b, nullptr, kTolerance, &okI),
              THVNIntersectFunc2d::SubPolygon(a, b, nullptr, kTolerance, &okD)};
  if (!okU || !okI || !okD) {
    if (std::getenv("GEOM_TEST_VERBOSE"))
      std::printf("failed %d%d%d\nA %s\nB %s\n", okU, okI, okD, a.SaveToString().c_str(),
                  b.SaveToString().c_str());
    return "failed";
  }
  double areaA = std::fabs(a.Area()), areaB = std::fabs(b.Area());
  // Slivers thinner than the tolerance may go.
  double slack = 2 * kTolerance * (a.Perimeter() + b.Perimeter()) + 1e-9 * (areaA + areaB);
  std::string what = "\nA " + a.SaveToString() + "\nB " + b.SaveToString();
  if (std::fabs(r.U.Area() + r.I.Area() - areaA - areaB) > slack)
    return "union + intersection " + std::to_string(r.U.Area() + r.I.Area()) + " vs " +
           std::to_string(areaA + areaB) + what;
  if (std::fabs(r.D.Area() - (areaA - r.I.Area())) > slack)
    return "difference " + std::to_string(r.D.Area()) + " vs " +
           std::to_string(areaA - r.I.Area()) + what;
  for (const THVNMultiPolygon2d* m : {&r.U, &r.I, &r.D}) {
    std::string bad = CheckOutlines(*m);
    if (!bad.empty()) return bad + what;
  }
  // Results stay within the boxes they must lie in.
  THVNBox2d boxA = a.Box(), boxB = b.Box(), boxU = boxA;
  boxU.Add(boxB);
  auto inside = [&](const THVNMultiPolygon2d& m, const THVNBox2d& box) {
    THVNBox2d got = m.Box();
    double t = 2 * kTolerance;
    return m.GetCount() == 0 || (got.X1 >= box.X1 - t && got.Y1 >= box.Y1 - t &&
                                 got.X2 <= box.X2 + t && got.Y2 <= box.Y2 + t);
  };
  if (!inside(r.U, boxU) || !inside(r.I, boxA) || !inside(r.I, boxB) || !inside(r.D, boxA))
    return "a result leaves its box" + what;
  // Union and intersection do not depend on the order of the operands.
  if (std::fabs(THVNIntersectFunc2d::MergePolygon(b, a).Area() - r.U.Area()) > slack ||
      std::fabs(THVNIntersectFunc2d::IntPolygon(b, a).Area() - r.I.Area()) > slack)
    return "order matters" + what;
  return "";
}

TEST(PlaneBooleanNear, FixedCases) {
  THVNPolygon2d square = test::Rect(0, 0, 1, 1);
  THVNPolygon2d turned = square;
  THVNRotateFunc2d::Rotate(turned, {0, 1}, -0.001);
  THVNPolygon2d shifted = test::Rect(0.0008, 0, 1.0008, 1);
  THVNPolygon2d tri = Poly({{-0.281, 120116.735}, {98426.052, -0.404}, {249408.118, 224102.053}});
  THVNPolygon2d penta = Poly({{198352.887, -52766.432},
                              {414053.434, 263909.951},
                              {320803.216, 377710.284},
                              {202783.009, 281002.219},
                              {296033.227, 167201.886}});
  THVNPolygon2d t1 = Poly({{0, 0}, {100, 0}, {50, 80}});
  THVNPolygon2d t2 = Poly({{100.0004, 0.0003}, {-0.0002, 0}, {40, -70}});
  // An outline of large-radius arcs, and a copy of it turned a hair about its first corner.
  THVNPolygon2d arcs = Poly({{0, 0}, {1e5, 0, CCW, 194064}, {1e5, 1e5}, {0, 1e5, CW, 194064}});
  THVNPolygon2d arcsTurned = arcs;
  THVNRotateFunc2d::Rotate(arcsTurned, {0, 0}, 0.0005 / 1e5);
  // Its left half, sharing the left arc the same way round.
  THVNPolygon2d arcsHalf = Poly({{0, 0}, {5e4, 0}, {5e4, 1e5}, {0, 1e5, CW, 194064}});
  // A copy moved 0.003 mm: where its corner lies a hair off the other's edge, the union's
  // outline has steps below the tolerance.
  THVNPolygon2d bay = Poly({{-38906.76562783775, -31938.813242047836},
                            {-20613.602009963637, -31938.813242047836, CCW, 10975.898170724466},
                            {-20613.602009963637, -13645.649624173726},
                            {-38906.76562783775, -13645.649624173726, CW, 36586.32723574822}});
  THVNPolygon2d bayMoved = Poly({{-38906.76279308115, -31938.812260133865},
                                 {-20613.59917520704, -31938.812260133865, CCW, 10975.898170724466},
                                 {-20613.59917520704, -13645.648642259757},
                                 {-38906.76279308115, -13645.648642259757, CW, 36586.32723574822}});
  // The same, small: the step at the corner is a tolerance and a bit off the line past it.
  THVNPolygon2d cove = Poly({{-29790.517222718765, -22823.965458646107},
                             {-29768.999453395005, -22823.965458646107, CCW, 12.910661594255597},
                             {-29768.999453395005, -22802.447689322347},
                             {-29790.517222718765, -22802.447689322347, CW, 43.035538647518656}});
  THVNPolygon2d coveMoved = Poly({{-29790.514388518484, -22823.966442164678},
                                  {-29768.996619194724, -22823.966442164678, CCW, 12.910661594255597},
                                  {-29768.996619194724, -22802.448672840917},
                                  {-29790.514388518484, -22802.448672840917, CW, 43.035538647518656}});
  // Mirrored 0.5 mm off an edge: the difference is a wedge whose tip, along an arc, is
  // thinner than the tolerance.
  THVNPolygon2d lobe = Poly({{13605.28050912251, 14662.119147867703},
                             {13684.279777138368, 14662.119147867703},
                             {13684.279777138368, 14741.118415883562, CCW, 39.4996340079296},
                             {13605.28050912251, 14741.118415883562}});
  THVNPolygon2d lobeMirrored = Poly({{13605.782088072174, 14661.620733493759},
                                     {13684.779773800174, 14662.120730155562},
                                     {13684.279777138368, 14741.118415883562, CCW, 39.4996340079296},
                                     {13605.282091410369, 14740.618419221757}});
  for (const auto& [a, b] : std::vector<std::pair<THVNPolygon2d, THVNPolygon2d>>{
           {square, shifted},
           {square, turned},
           {tri, penta},
           {t1, t2},
           {arcs, arcs},
           {arcs, arcsTurned},
           {arcsTurned, arcs},
           {arcs, arcsHalf},
           {arcsHalf, arcs},
           {bay, bayMoved},
           {cove, coveMoved},
           {lobe, lobeMirrored}})
    EXPECT_EQ(CheckIdentities(a, b), "");
  // A copy answered as the outline itself still says where each edge came from.
  TEdgeSourceMap map;
  THVNMultiPolygon2d same = THVNIntersectFunc2d::IntPolygon(arcs, arcs, &map);
  ASSERT_EQ(same.GetCount(), 1);
  ASSERT_EQ(map.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(map[k].Operand, 0);
    EXPECT_TRUE(same.GetItems(0).Point(k).DistanceTo(arcs.Point(map[k].Edge)) < 1e-9) << k;
  }
  // The shared arc comes back whole.
  EXPECT_NEAR(THVNIntersectFunc2d::IntPolygon(arcs, arcsHalf).Area(), arcsHalf.Area(), 1e-3);
  EXPECT_NEAR(THVNIntersectFunc2d::SubPolygon(arcs, arcsHalf).Area(),
              arcs.Area() - arcsHalf.Area(), 1e-3);
  // Merged with itself shifted below the tolerance: the square, not nothing.
  EXPECT_NEAR(THVNIntersectFunc2d::MergePolygon(square, shifted).Area(), 1.0008, 1e-3);
  EXPECT_NEAR(THVNIntersectFunc2d::MergePolygon(square, turned).Area(),
              THVNIntersectFunc2d::MergePolygon(turned, square).Area(), 1e-6);
}

THVNPolygon2d Shape(int kind, double s) {
  switch (kind) {
    case 0:
      return test::Rect(0, 0, s, s);
    case 1:
      return Poly({{0, 0}, {s, 0}, {s, s / 3}, {s / 3, s / 3}, {s / 3, s}, {0, s}});
    case 2:
      return Poly({{0, 0}, {s, 0, CCW, s * 0.6}, {s, s}, {0, s, CW, s * 2}});
    default:
      return Poly({{0, 0}, {s, 0}, {s, s, CCW, s / 2}, {0, s}});
  }
}

TEST(PlaneBooleanNear, NearCopiesKeepTheAreaIdentities) {
  static int run = 0;
  ++run;
  int failures = 0;
  const double shifts[] = {0.0002,  0.0005, 0.0008, 0.001, kTolerance,
                           0.00102, 0.0011, 0.0015, 0.003, 0.5};
  for (int k = 0; k < 40; ++k) {
    unsigned seed = static_cast<unsigned>(run * 1000003u + k);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    double size = std::pow(10.0, 1 + 4 * u(rng));
    THVNPolygon2d a = Shape(std::uniform_int_distribution<int>(0, 3)(rng), size);
    THVNVector2d origin{1e5 * (u(rng) - 0.5), 1e5 * (u(rng) - 0.5)};
    THVNMoveFunc2d::Move(a, origin);
    THVNPolygon2d b = a;
    double shift = shifts[std::uniform_int_distribution<int>(0, 9)(rng)];
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: {  // moved
        double ang = 2 * kPi * u(rng);
        THVNMoveFunc2d::Move(b, {shift * std::cos(ang), shift * std::sin(ang)});
        break;
      }
      case 1:  // turned about a corner
        THVNRotateFunc2d::Rotate(b, a.Point(std::uniform_int_distribution<int>(0, 3)(rng)),
                                 (u(rng) < 0.5 ? -1 : 1) * shift / size);
        break;
      case 2: {  // mirrored about a line near an edge
        THVNVector2d p = a.Point(0), q = a.Point(1);
        THVNVector2d n = (q - p).Normal().RotateHalfPi() * shift;
        THVNMirrorFunc2d::Mirror(b, p + n, q + n);
        break;
      }
      default: {  // scaled about the first corner
        double f = 1 + (u(rng) < 0.5 ? -1 : 1) * shift / size;
        for (int i = 0; i < b.Count(); ++i) {
          THVNVertex2d& v = b.Vertex(i);
          v.Pt = a.Point(0) + (v.Pt - a.Point(0)) * f;
          v.Radius *= f;
        }
        break;
      }
    }
    std::string bad = CheckIdentities(a, b);
    if (bad == "failed")
      ++failures;
    else
      EXPECT_EQ(bad, "") << "seed " << seed;
  }
  EXPECT_EQ(failures, 0);
}

// Reported pairs whose union came back empty: two corners shared within a thousandth and
// the third far apart, and whole copies a thousandth off along the diagonal or along x.
TEST(PlaneBooleanNear, ReportedNearCopies) {
  struct TCase {
    THVNPolygon2d A, B;
    double Union;  // area
  };
  THVNPolygon2d slant = Poly({{673.264, -0.107}, {345.642, 318.844}, {0.227, 299.553}});
  THVNPolygon2d slantMoved = slant;
  THVNMoveFunc2d::Move(slantMoved, {-0.001, -0.001});
  const TCase cases[] = {
      {Poly({{262.854, 1486.459}, {0.076, 307.168}, {95.803, -0.306}}),
       Poly({{782.669, 2091.065}, {0.077, 307.169}, {95.804, -0.305}}), 256510},
      {slant, slantMoved, 58246.3},
      {Poly({{-0.0012, 0}, {1327.9988, 1055}, {1410.9988, 1350}}),
       Poly({{0, 0}, {1328, 1055}, {1411, 1350}}), 152099},
  };
  for (const TCase& c : cases)
    for (const auto& [a, b] : {std::pair{c.A, c.B}, std::pair{c.B, c.A}}) {
      bool ok = true;
      THVNMultiPolygon2d u = THVNIntersectFunc2d::MergePolygon(a, b, nullptr, kTolerance, &ok);
      EXPECT_TRUE(ok) << a.SaveToString();
      // The areas given are rounded; the region may move by the tolerance along the outlines.
      EXPECT_NEAR(u.Area(), c.Union, kTolerance * (a.Perimeter() + b.Perimeter()) + 1)
          << a.SaveToString();
      EXPECT_EQ(CheckIdentities(a, b), "");
      test::TNearTally tally;
      EXPECT_TRUE(test::CheckNearPair({a, b}, tally)) << tally.FirstWrong;
      EXPECT_EQ(tally.Refused, 0);
    }
}

// Near copies at the scale of millimetre plans against Boost.Geometry: no empty, lost or
// gained area beyond the tolerance, no corner off both operands. A refusal is allowed but
// rare. The plane benchmark runs the same check over millions of pairs.
TEST(PlaneBooleanNear, PlanScaleNearCopiesAgreeWithThePeer) {
  static int run = 0;
  ++run;
  std::mt19937_64 rng(0x5eed0000u + static_cast<unsigned>(run));
  test::TNearTally tally;
  for (int k = 0; k < 10000; ++k) test::CheckNearPair(test::MakeNearPair(rng), tally);
  EXPECT_EQ(tally.Wrong, 0) << tally.FirstWrong;
  EXPECT_LE(tally.Refused * 200, tally.Pairs) << tally.Refused << " refused";
  EXPECT_LE(tally.Skipped * 20, tally.Pairs) << tally.Skipped << " skipped";
  if (std::getenv("GEOM_TEST_VERBOSE"))
    std::printf("pairs %lld refused %lld skipped %lld wrong %lld\n",
                static_cast<long long>(tally.Pairs), static_cast<long long>(tally.Refused),
                static_cast<long long>(tally.Skipped), static_cast<long long>(tally.Wrong));
}

}  // namespace
}  // namespace geom
