// Plane Booleans of outlines that touch at a corner, share an edge, mirror each other or
// nearly coincide, checked against areas worked out from the inputs alone: every outline
// here is convex (holes lie inside their outer), so the common area of two is the area of
// one clipped by the other's edge half-planes, which needs no Boolean of ours.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "geom/intersect.h"
#include "geom/plane_test_util.h"
#include "geom/position.h"
#include "geom/transform2d.h"

namespace geom {
namespace {

using TPts = std::vector<THVNVector2d>;

// A Boolean of a few arcs that takes seconds has gone wrong; the sanitizers' checks make every
// one many times slower, so their build only catches the worst.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kTouchSlowMs = 60000;
#else
constexpr double kTouchSlowMs = 3000;
#endif

struct TTouchRing {
  TPts Pts;
  bool Hole = false;
};
using TTouchRings = std::vector<TTouchRing>;

long double TouchArea(const TPts& p) {
  long double s = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const THVNVector2d &a = p[i], &b = p[(i + 1) % p.size()];
    s += static_cast<long double>(a.X) * b.Y - static_cast<long double>(b.X) * a.Y;
  }
  return s / 2;
}

// The common area of two convex outlines (either orientation): a clipped by each edge's
// half-plane of b, in long double.
long double ConvexCommonArea(TPts a, TPts b) {
  if (TouchArea(b) < 0) std::reverse(b.begin(), b.end());
  struct TP {
    long double X, Y;
  };
  std::vector<TP> poly;
  for (const auto& p : a) poly.push_back({p.X, p.Y});
  for (std::size_t i = 0; i < b.size() && !poly.empty(); ++i) {
    TP e0{b[i].X, b[i].Y}, e1{b[(i + 1) % b.size()].X, b[(i + 1) % b.size()].Y};
    auto side = [&](const TP& p) {
      return (e1.X - e0.X) * (p.Y - e0.Y) - (e1.Y - e0.Y) * (p.X - e0.X);
    };
    std::vector<TP> out;
    for (std::size_t k = 0; k < poly.size(); ++k) {
      const TP &p = poly[k], &q = poly[(k + 1) % poly.size()];
      long double sp = side(p), sq = side(q);
      if (sp >= 0) out.push_back(p);
      if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0)) {
        long double t = sp / (sp - sq);
        out.push_back({p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t});
      }
    }
    poly = std::move(out);
  }
  long double s = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const TP &p = poly[i], &q = poly[(i + 1) % poly.size()];
    s += p.X * q.Y - q.X * p.Y;
  }
  return std::fabs(s / 2);
}

// Area of a set of convex outers (apart from each other) less their holes.
long double RingsArea(const TTouchRings& r) {
  long double s = 0;
  for (const TTouchRing& x : r) s += (x.Hole ? -1 : 1) * std::fabs(TouchArea(x.Pts));
  return s;
}

long double CommonArea(const TTouchRings& a, const TTouchRings& b) {
  long double s = 0;
  for (const TTouchRing& x : a)
    for (const TTouchRing& y : b) s += (x.Hole != y.Hole ? -1 : 1) * ConvexCommonArea(x.Pts, y.Pts);
  return s;
}

THVNMultiPolygon2d MultiOf(const TTouchRings& rings) {
  THVNMultiPolygon2d m;
  for (const TTouchRing& r : rings) {
    THVNPolygon2d p;
    for (const auto& q : r.Pts) p.AddLinePoint(q);
    if ((p.Area() < 0) != r.Hole) p.Reverse();
    m.Add(p);
  }
  return m;
}

double PerimeterOf(const TTouchRings& rings) {
  double s = 0;
  for (const TTouchRing& r : rings)
    for (std::size_t i = 0; i < r.Pts.size(); ++i)
      s += r.Pts[i].DistanceTo(r.Pts[(i + 1) % r.Pts.size()]);
  return s;
}

TTouchRings Moved(TTouchRings rings, double angle, THVNVector2d by) {
  for (TTouchRing& r : rings)
    for (auto& p : r.Pts) p = p.Rotate(angle) + by;
  return rings;
}

struct TTouchResult {
  double Area = 0;
  bool Ok = true;
  int Count = 0;
  std::string Bad;  // an invalid ring
};

TTouchResult RunOp(int op, const THVNMultiPolygon2d& a, const THVNMultiPolygon2d& b) {
  TTouchResult r;
  TEdgeSourceMap map;
  THVNMultiPolygon2d m = op == 0 ? THVNIntersectFunc2d::MergePolygon(a, b, &map, kTolerance, &r.Ok)
                         : op == 1 ? THVNIntersectFunc2d::IntPolygon(a, b, &map, kTolerance, &r.Ok)
                                   : THVNIntersectFunc2d::SubPolygon(a, b, &map, kTolerance, &r.Ok);
  r.Area = m.Area();
  r.Count = m.GetCount();
  if (r.Ok) r.Bad = test::CheckOutlines(m);
  // Each edge the map gives a source lies along that source edge: its ends and middle within
  // a few tolerances of the edge's line (a result edge may run on past the source's end
  // where a near-straight corner was taken out). An edge no source carries is told as such.
  if (r.Ok && r.Bad.empty()) {
    if (static_cast<int>(map.size()) != m.GetEdgeCount()) r.Bad = "edge map of another size";
    for (int k = 0; k < m.GetEdgeCount() && r.Bad.empty(); ++k) {
      if (map[k].Operand < 0) continue;
      const THVNMultiPolygon2d& src = map[k].Operand == 0 ? a : b;
      if (map[k].Edge < 0 || map[k].Edge >= src.GetEdgeCount()) {
        r.Bad = "edge map past the source's edges";
        break;
      }
      auto edge = m.GetEdge(k), from = src.GetEdge(map[k].Edge);
      THVNVector2d mid = edge->StartPt().MiddlePoint(edge->EndPt());
      for (const THVNVector2d& p : {edge->StartPt(), edge->EndPt(), mid})
        if (THVNPositionFunc2d::DistanceTo(p, *from, true) > 4 * kTolerance)
          r.Bad = "op " + std::to_string(op) + " edge " + std::to_string(k) + " lies " +
                  std::to_string(THVNPositionFunc2d::DistanceTo(p, *from, true)) +
                  " off its mapped source edge's line";
    }
  }
  return r;
}

std::string TextOf(const THVNMultiPolygon2d& m) {
  std::string s;
  for (int i = 0; i < m.GetCount(); ++i) s += (i ? " | " : "") + m.GetItems(i).SaveToString();
  return s;
}

// Union, intersection and difference of a and b against the areas from the inputs; "" when
// all three are right within the tolerance along both outlines.
std::string CheckTouchPair(const TTouchRings& a, const TTouchRings& b, int ops = 3) {
  long double areaA = RingsArea(a), areaB = RingsArea(b), common = CommonArea(a, b);
  const long double want[3] = {areaA + areaB - common, common, areaA - common};
  const double slack = kTolerance * (PerimeterOf(a) + PerimeterOf(b)) + 1e-9 * (areaA + areaB);
  THVNMultiPolygon2d ma = MultiOf(a), mb = MultiOf(b);
  static const char* const kOps[] = {"union", "intersection", "difference"};
  for (int op = 0; op < ops; ++op) {
    TTouchResult r = RunOp(op, ma, mb);
    if (!r.Bad.empty()) return std::string(kOps[op]) + " " + r.Bad + "\nA " + TextOf(ma);
    if (!r.Ok || std::fabs(r.Area - static_cast<double>(want[op])) > slack)
      return std::string(kOps[op]) + (r.Ok ? "" : " failed") + ": " + std::to_string(r.Area) +
             " vs " + std::to_string(static_cast<double>(want[op])) + "\nA " + TextOf(ma) + "\nB " +
             TextOf(mb);
  }
  return "";
}

TTouchRings Outer(TPts p) {
  return {{std::move(p), false}};
}

// The reported pairs as they were given, in the frame given and turned and moved: the answer
// must not depend on the frame.
TEST(PlaneBooleanTouch, ReportedPairsInAnyFrame) {
  struct TCase {
    const char* Name;
    TTouchRings A, B;
  };
  const TCase cases[] = {
      {"triangles touching at a corner", Outer({{60, 0}, {60, 70}, {0, 70}}),
       Outer({{59.999, 69.999}, {109.999, 69.999}, {59.999, 129.999}})},
      {"near-mirror touching at a corner",
       Outer({{0.213, 305.419}, {107.147, -0.301}, {255.682, 14.656}}),
       Outer({{255.683, 14.657}, {289.63, 160.032}, {108.635, 182.018}})},
      {"overlap along a sliver",
       Outer({{0, 0}, {160, 70}, {150, 70}}),
       {{{{160.001, -0.001}, {160.001, 69.999}, {150.001, 69.999}}, false},
        {{{-139.999, 229.999}, {-149.999, 189.999}, {-149.999, 69.999}}, false}}},
      {"near-identical, half a square millimetre",
       {{{{-0.3003, 0.6406}, {-0.1594, 0.4007}, {0.5039, 0.5268}, {-0.1406, 1.8748}}, false},
        {{{-0.04, 0.5832}, {-0.2689, 0.597}, {-0.2506, 0.9}}, true}},
       Outer({{-0.2968, 0.6455}, {-0.1573, 0.408}, {0.4994, 0.5328}, {-0.1387, 1.8675}})},
  };
  const double angles[] = {0, 0.3, 1.0, 2.2, 3.9, 5.5};
  const THVNVector2d moves[] = {{0, 0}, {1234.567, -765.4321}, {-48000.25, 91000.75}};
  for (const TCase& c : cases)
    for (double angle : angles)
      for (const THVNVector2d& by : moves)
        for (bool swap : {false, true}) {
          TTouchRings a = Moved(c.A, angle, by), b = Moved(c.B, angle, by);
          std::string bad = swap ? CheckTouchPair(b, a) : CheckTouchPair(a, b);
          EXPECT_EQ(bad, "") << c.Name << " at " << angle << " by " << by.X
                             << (swap ? " swapped" : "");
        }
  // The first one as reported: two triangles whose only contact is a corner.
  TTouchRings a = cases[0].A, b = cases[0].B;
  EXPECT_NEAR(static_cast<double>(RingsArea(a) + RingsArea(b)), 3600, 1e-6);
}

// A convex outline of three to five corners about a centre, of the given size.
TPts ConvexOutline(std::mt19937_64& rng, double size) {
  std::uniform_real_distribution<double> u(0, 1);
  int n = std::uniform_int_distribution<int>(3, 5)(rng);
  std::vector<double> angles(n);
  for (double& a : angles) a = 2 * kPi * u(rng);
  std::sort(angles.begin(), angles.end());
  TPts p;
  for (double a : angles) p.push_back({size * std::cos(a), size * std::sin(a)});
  return p;
}

// A pair of convex outlines that touch or nearly coincide, as buildings make them: corners
// within a tolerance or two of each other, an edge shared (from either side, ends a hair
// off), a mirrored copy across a near edge, a copy moved or turned by about the tolerance,
// a sliver of overlap along an edge. Coordinates are often rounded to the thousandth, as
// typed.
std::pair<TPts, TPts> NearTouchPair(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double size = std::pow(10.0, -0.5 + 5 * u(rng));
  const THVNVector2d origin{2e5 * (u(rng) - 0.5), 2e5 * (u(rng) - 0.5)};
  auto near = [&] {  // a move of up to two tolerances, often exactly a thousandth per axis
    if (u(rng) < 0.3)
      return THVNVector2d{u(rng) < 0.5 ? -0.001 : 0.001, u(rng) < 0.5 ? -0.001 : 0.001};
    double r = 2 * kTolerance * u(rng), t = 2 * kPi * u(rng);
    return THVNVector2d{r * std::cos(t), r * std::sin(t)};
  };
  TPts a = ConvexOutline(rng, size), b;
  const int n = static_cast<int>(a.size());
  const int k = std::uniform_int_distribution<int>(0, n - 1)(rng);
  const THVNVector2d p = a[k], q = a[(k + 1) % n];
  switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0: {  // another outline with a corner at one of a's corners, turned any way
      b = ConvexOutline(rng, size * (0.2 + 2 * u(rng)));
      double t = 2 * kPi * u(rng);
      THVNVector2d at = p + near() - b[0].Rotate(t);
      for (auto& v : b) v = v.Rotate(t) + at;
      break;
    }
    case 1: {  // an outline on the other side of an edge, sharing it or part of it
      THVNVector2d d = (q - p).Normal(), out{d.Y, -d.X};
      if (TouchArea(a) < 0) out = out * -1.0;
      double len = p.DistanceTo(q), s0 = u(rng) < 0.5 ? 0 : len * u(rng) * 0.5,
             s1 = u(rng) < 0.5 ? len : len * (0.5 + u(rng) * 0.5);
      double depth = size * (0.05 + u(rng)), lean = u(rng) < 0.5 ? 0 : (u(rng) - 0.5) * len;
      double inward = u(rng) < 0.2 ? size * 1e-3 * u(rng) : 0;  // a sliver of overlap
      THVNVector2d e0 = p + d * s0 - out * inward + near(), e1 = p + d * s1 - out * inward + near();
      b = {e1, e0, p + d * (s0 + lean) + out * depth};
      if (u(rng) < 0.5) b.push_back(p + d * (s1 + lean) + out * depth), std::swap(b[2], b[3]);
      break;
    }
    case 2: {  // mirrored across a line a hair off an edge
      THVNVector2d d = (q - p).Normal(), nrm{-d.Y, d.X};
      THVNVector2d o = p + nrm * ((u(rng) - 0.5) * 4 * kTolerance);
      for (const auto& v : a) {
        THVNVector2d w = v - o;
        b.push_back(o + d * (2 * w.InnerProduct(d)) - w);
      }
      break;
    }
    case 3: {  // a copy moved or turned about a corner by about the tolerance
      THVNVector2d by = near();
      double t = (u(rng) - 0.5) * 4 * kTolerance / size;
      for (const auto& v : a) b.push_back(p + (v - p).Rotate(t) + by);
      break;
    }
    default: {  // every corner of a copy moved by up to a tolerance
      for (const auto& v : a) {
        double r = kTolerance * u(rng), t = 2 * kPi * u(rng);
        b.push_back(v + THVNVector2d{r * std::cos(t), r * std::sin(t)});
      }
      break;
    }
  }
  const bool rounded = u(rng) < 0.5;
  for (TPts* ring : {&a, &b})
    for (auto& v : *ring) {
      v = v + origin;
      if (rounded) v = {std::round(v.X * 1000) / 1000, std::round(v.Y * 1000) / 1000};
    }
  return {a, b};
}

// Whether a ring is convex and far from degenerate (the arithmetic above needs convex
// outlines; rounding can fold a small one).
bool TouchUsable(const TPts& p) {
  long double area = TouchArea(p);
  double perimeter = 0;
  for (std::size_t i = 0; i < p.size(); ++i) perimeter += p[i].DistanceTo(p[(i + 1) % p.size()]);
  if (std::fabs(static_cast<double>(area)) < 20 * kTolerance * perimeter) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const THVNVector2d &a = p[i], &b = p[(i + 1) % p.size()], &c = p[(i + 2) % p.size()];
    double cross = (b - a).CrossProduct(c - b);
    if (cross * static_cast<double>(area) <= 0 || b.DistanceTo(a) < 10 * kTolerance) return false;
  }
  return true;
}

// 100,000 pairs a run (new ones each run, so `--gtest_repeat=N` covers N times as many):
// union and intersection of each, the difference of every tenth, none failed, empty or off
// the area from the inputs by more than the tolerance along the outlines, no invalid ring,
// no edge mapped to a source edge it does not lie along.
TEST(PlaneBooleanTouch, NearTouchingPairsKeepTheirArea) {
  static int run = 0;
  ++run;
  std::mt19937_64 rng(0x70c4ull * 1000003ull + static_cast<unsigned>(run));
  int pairs = 0, wrong = 0;
  std::string first;
  while (pairs < 100000) {
    auto [a, b] = NearTouchPair(rng);
    if (!TouchUsable(a) || !TouchUsable(b)) continue;
    ++pairs;
    std::string bad = CheckTouchPair(Outer(a), Outer(b), pairs % 10 == 0 ? 3 : 2);
    if (!bad.empty() && wrong++ == 0) first = bad;
  }
  EXPECT_EQ(wrong, 0) << first;
}

// The reported slow pair: an outline of ten corners and seven arcs of radii up to 19 km
// against a copy moved by 0.00099 mm along both axes (corners 1.4 thousandths apart), and
// by 0.003 mm. Union and intersection add up to both, each lies within the strip the move
// sweeps along the outline, the difference is no wider than that strip; seconds once, now
// well under one.
TEST(PlaneBooleanTouch, SevenArcNearCopies) {
  THVNPolygon2d outline;
  outline.LoadFromString(
      "(476500,310500,6345.259796054007,CW),(480400,299100,4310.742399768862,CCW),"
      "(485700,292300,0,None),(490600,287500,4508.817581990772,CW),"
      "(497900,283100,703.0154192609626,CCW),(498600,282900,18715.172092757097,CCW),"
      "(492300,302600,2687.0057685088805,CW),(488500,306400,0,None),(488100,306700,0,None),"
      "(477200,311400,804.5175912855273,CCW)");
  for (double angle : {0.0, 1.1})
    for (double move : {0.00099, 0.003}) {
      THVNPolygon2d a = outline, b = outline;
      for (int i = 0; i < b.Count(); ++i)
        b.Vertex(i).Pt = b.Vertex(i).Pt - THVNVector2d{move, move};
      THVNRotateFunc2d::Rotate(a, {480000, 300000}, angle);
      THVNRotateFunc2d::Rotate(b, {480000, 300000}, angle);
      const double area = a.Area(), perimeter = a.Perimeter();
      const double strip = move * std::sqrt(2.0) * perimeter / 2, slack = kTolerance * perimeter;
      const std::string what = std::to_string(move) + " at " + std::to_string(angle);
      bool okU = true, okI = true, okD = true;
      const auto t0 = std::chrono::steady_clock::now();
      const double u = THVNIntersectFunc2d::MergePolygon(a, b, nullptr, kTolerance, &okU).Area();
      const double in = THVNIntersectFunc2d::IntPolygon(a, b, nullptr, kTolerance, &okI).Area();
      const double d = THVNIntersectFunc2d::SubPolygon(a, b, nullptr, kTolerance, &okD).Area();
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      ASSERT_TRUE(okU && okI && okD) << what;
      EXPECT_NEAR(u + in, area + b.Area(), 2 * slack) << what;
      EXPECT_GE(u, area - slack) << what;
      EXPECT_LE(u, area + strip + slack) << what;
      EXPECT_LE(in, area + slack) << what;
      EXPECT_GE(in, area - strip - slack) << what;
      EXPECT_LE(d, strip + slack) << what;
      EXPECT_LT(ms, kTouchSlowMs) << what;  // the benchmark times it; this only catches seconds
    }
}

}  // namespace
}  // namespace geom
