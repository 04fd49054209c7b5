#pragma once

// Pairs of nearly coincident outlines at the scale of millimetre plans (coordinates up to
// +-2,000,000, three decimals, edges down to 0.001), and a check of the three Booleans of a
// pair against Boost.Geometry on the same input. Shared by the randomized test and the
// plane benchmark, which runs far more pairs.

// Boost.Geometry's own templates trip GCC 12's maybe-uninitialized analysis once inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#ifndef BOOST_ALLOW_DEPRECATED_HEADERS
#define BOOST_ALLOW_DEPRECATED_HEADERS  // one of its headers includes a retired one
#endif
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "geom/intersect.h"
#include "geom/polygon.h"

namespace geom::test {

struct TNearPair {
  THVNPolygon2d A, B;
};

// Counts of a run of pairs: checked, skipped (the peer cannot take the input), refused (an
// operation reported failure, which is allowed), wrong (a result off by more than the
// tolerance, or an invalid one, reported as success: never allowed). Where the peer's area
// differs, points spread over the operands decide which one is off.
struct TNearTally {
  std::int64_t Pairs = 0, Skipped = 0, Refused = 0, Wrong = 0;
  std::int64_t PeerOff = 0;  // the peer's area was off where ours held by the points
  std::string FirstWrong;
};

namespace near_detail {

namespace bg = boost::geometry;
using TBPoint = bg::model::d2::point_xy<double>;
using TBPolygon = bg::model::polygon<TBPoint, false>;
using TBMulti = bg::model::multi_polygon<TBPolygon>;

inline double Round3(double v) {
  return std::round(v * 1000.0) / 1000.0;
}

inline THVNVector2d Rounded(const THVNVector2d& p) {
  return {Round3(p.X), Round3(p.Y)};
}

inline TBPolygon ToBoost(const THVNPolygon2d& p) {
  TBPolygon b;
  for (const THVNVertex2d& v : p.Vertices()) bg::append(b.outer(), TBPoint(v.Pt.X, v.Pt.Y));
  bg::correct(b);
  return b;
}

inline double DistanceToOutline(const THVNVector2d& p, const THVNPolygon2d& poly) {
  double best = 1e300;
  for (int k = 0; k < poly.Count(); ++k) best = std::min(best, poly.EdgeSeg(k).Distance(p, false));
  return best;
}

// Even-odd test of straight-edged rings; near is set where p lies within `band` of an edge.
inline bool InRings(const THVNVector2d& p, const std::vector<const THVNPolygon2d*>& rings,
                    double band, bool& near) {
  bool in = false;
  for (const THVNPolygon2d* r : rings) {
    int n = r->Count();
    for (int k = 0; k < n; ++k) {
      THVNVector2d a = r->Point(k), b = r->Point(k + 1);
      if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < a.X + (p.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y))
        in = !in;
      if (!near && std::fabs(p.X - a.X) <= band + std::fabs(b.X - a.X) &&
          std::fabs(p.Y - a.Y) <= band + std::fabs(b.Y - a.Y) &&
          detail::TSeg::Line(a, b).Distance(p, false) <= band)
        near = true;
    }
  }
  return in;
}

// The area where a result and the region it stands for differ, estimated from points spread
// over the operands' box (points within a few tolerances of any outline are left out: the
// tolerance decides there); with the estimate's standard error.
inline double SampledMismatch(const THVNPolygon2d& a, const THVNPolygon2d& b,
                              const THVNMultiPolygon2d& r, int op, double& error) {
  THVNBox2d box = a.Box();
  box.Add(b.Box());
  std::vector<const THVNPolygon2d*> ra{&a}, rb{&b}, rr;
  for (int k = 0; k < r.GetCount(); ++k) rr.push_back(&r.GetItems(k));
  constexpr int kSamples = 4096;
  std::mt19937_64 rng(0x9e3779b97f4a7c15ull);
  std::uniform_real_distribution<double> u(0, 1);
  int mismatch = 0;
  for (int k = 0; k < kSamples; ++k) {
    THVNVector2d p{box.X1 + box.Width() * u(rng), box.Y1 + box.Height() * u(rng)};
    bool near = false;
    bool inA = InRings(p, ra, 3 * kTolerance, near), inB = InRings(p, rb, 3 * kTolerance, near);
    bool inR = InRings(p, rr, 3 * kTolerance, near);
    bool want = op == 0 ? inA || inB : op == 1 ? inA && inB : inA && !inB;
    if (!near && inR != want) ++mismatch;
  }
  double whole = box.Width() * box.Height(), f = double(mismatch) / kSamples;
  error = whole * std::sqrt(std::max(f * (1 - f), 1.0 / kSamples) / kSamples);
  return whole * f;
}

}  // namespace near_detail

// A star-shaped outline of 3 to 8 corners, or now and then one with a corner split into two
// a few thousandths apart; rounded to three decimals. Empty when rounding spoiled it.
inline THVNPolygon2d NearPairOutline(std::mt19937_64& rng, const THVNVector2d& centre,
                                     double size) {
  std::uniform_real_distribution<double> u(0, 1);
  int n = 3 + static_cast<int>(u(rng) * 6);
  THVNPolygon2d p;
  for (int k = 0; k < n; ++k) {
    double a = 2 * kPi * (k + 0.05 + 0.9 * u(rng)) / n;
    double r = size * (0.3 + 0.7 * u(rng));
    THVNVector2d v = near_detail::Rounded(centre + THVNVector2d{r * std::cos(a), r * std::sin(a)});
    p.AddLinePoint(v);
    if (u(rng) < 0.1) {  // a short edge, down to 0.001
      double len = 0.001 * (1 + static_cast<int>(u(rng) * 5));
      double t = a + kPi / 2 + (u(rng) - 0.5);
      p.AddLinePoint(near_detail::Rounded(v + THVNVector2d{len * std::cos(t), len * std::sin(t)}));
    }
  }
  return p;
}

// A pair: an outline and a near copy of it. The copy moves every corner by its own small
// step, or all of them by one, or keeps some corners (to the thousandth) and moves others
// far, or turns about a corner, or is another outline sharing one edge nearly.
inline TNearPair MakeNearPair(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double steps[] = {0.0, 0.0002, 0.0005, 0.001, 0.0011, 0.0015, 0.002, 0.003, 0.01, 0.5};
  auto step = [&] { return steps[static_cast<int>(u(rng) * 10)]; };
  for (;;) {
    double size = std::pow(10.0, -1 + 6 * u(rng));  // 0.1 to 100,000
    THVNVector2d centre{(u(rng) * 2 - 1) * 2e6 * 0.9, (u(rng) * 2 - 1) * 2e6 * 0.9};
    if (u(rng) < 0.3) centre = {u(rng) * size, u(rng) * size};  // near the origin too
    TNearPair pair;
    pair.A = NearPairOutline(rng, centre, size);
    pair.B = pair.A;
    THVNVertex2dList& vb = pair.B.Vertices();
    int n = static_cast<int>(vb.size());
    switch (static_cast<int>(u(rng) * 5)) {
      case 0:  // each corner its own step
        for (THVNVertex2d& v : vb) {
          double s = step(), t = 2 * kPi * u(rng);
          v.Pt = near_detail::Rounded(v.Pt + THVNVector2d{s * std::cos(t), s * std::sin(t)});
        }
        break;
      case 1: {  // all by one step, often along the diagonal by a thousandth
        double dx = (u(rng) < 0.5 ? -1 : 1) * step(), dy = (u(rng) < 0.5 ? -1 : 1) * step();
        for (THVNVertex2d& v : vb) v.Pt = near_detail::Rounded(v.Pt + THVNVector2d{dx, dy});
        break;
      }
      case 2: {  // some corners kept (or a thousandth off), the others far away
        for (THVNVertex2d& v : vb) {
          if (u(rng) < 0.5) {
            v.Pt = near_detail::Rounded(
                v.Pt + THVNVector2d{(u(rng) - 0.5) * 0.002, (u(rng) - 0.5) * 0.002});
          } else {
            double t = 2 * kPi * u(rng), r = size * u(rng);
            v.Pt = near_detail::Rounded(v.Pt + THVNVector2d{r * std::cos(t), r * std::sin(t)});
          }
        }
        break;
      }
      case 3: {  // turned about a corner by a step at the outline's size
        THVNVector2d c = vb[static_cast<std::size_t>(u(rng) * n)].Pt;
        double ang = (u(rng) < 0.5 ? -1 : 1) * step() / size;
        double cs = std::cos(ang), sn = std::sin(ang);
        for (THVNVertex2d& v : vb) {
          THVNVector2d d = v.Pt - c;
          v.Pt = near_detail::Rounded(c + THVNVector2d{d.X * cs - d.Y * sn, d.X * sn + d.Y * cs});
        }
        break;
      }
      default: {  // another outline beside it, one of its edges laid on one of A's
        THVNPolygon2d other = NearPairOutline(rng, centre, size);
        int i = static_cast<int>(u(rng) * n), m = other.Count();
        int j = static_cast<int>(u(rng) * m);
        // Reflect the other outline so that edge j runs against edge i of A, then move it.
        THVNVector2d a0 = pair.A.Point(i), a1 = pair.A.Point(i + 1);
        THVNVector2d b0 = other.Point(j), b1 = other.Point(j + 1);
        double la = a0.DistanceTo(a1), lb = b0.DistanceTo(b1);
        if (!(la > 0) || !(lb > 0)) continue;
        double ta = std::atan2(a1.Y - a0.Y, a1.X - a0.X), tb = std::atan2(b1.Y - b0.Y, b1.X - b0.X);
        double ang = ta - tb + kPi, f = std::clamp(la / lb, 0.2, 5.0) * (0.5 + u(rng));
        double cs = std::cos(ang) * f, sn = std::sin(ang) * f;
        double s = step(), t = 2 * kPi * u(rng);
        THVNVector2d shift{s * std::cos(t), s * std::sin(t)};
        THVNPolygon2d moved;
        for (const THVNVertex2d& v : other.Vertices()) {
          THVNVector2d d = v.Pt - b1;
          moved.AddLinePoint(near_detail::Rounded(
              a0 + THVNVector2d{d.X * cs - d.Y * sn, d.X * sn + d.Y * cs} + shift));
        }
        pair.B = moved;
        break;
      }
    }
    // Both clockwise now and then (a clockwise operand alone would be a hole to the union).
    pair.A.SetStandardOrientation();
    pair.B.SetStandardOrientation();
    if (u(rng) < 0.25) pair.A.Reverse(), pair.B.Reverse();
    bool valid = true;
    for (const THVNPolygon2d* p : {&pair.A, &pair.B}) {
      THVNBox2d box = p->Box();
      valid = valid && std::max({-box.X1, -box.Y1, box.X2, box.Y2}) <= 2e6 &&
              THVNIntersectFunc2d::PolyValidState(*p) == TPolyValidState::Valid;
    }
    if (valid) return pair;
  }
}

// The union, the intersection and the difference of a pair against Boost.Geometry's: each
// either reports failure or gives the peer's area within the tolerance along both outlines,
// valid rings, and corners that lie on an operand's outline; and the three areas agree. A
// pair the peer finds invalid (or throws on) is skipped. Returns false, with the first fault
// in the tally, on a wrong answer.
inline bool CheckNearPair(const TNearPair& pair, TNearTally& tally) {
  namespace nd = near_detail;
  ++tally.Pairs;
  const THVNPolygon2d &a = pair.A, &b = pair.B;
  nd::TBPolygon ba = nd::ToBoost(a), bb = nd::ToBoost(b);
  if (!nd::bg::is_valid(ba) || !nd::bg::is_valid(bb)) {
    ++tally.Skipped;
    return true;
  }
  double peer[3];
  try {
    nd::TBMulti u, i, d;
    nd::bg::union_(ba, bb, u);
    nd::bg::intersection(ba, bb, i);
    nd::bg::difference(ba, bb, d);
    peer[0] = nd::bg::area(u), peer[1] = nd::bg::area(i), peer[2] = nd::bg::area(d);
  } catch (...) {
    ++tally.Skipped;
    return true;
  }
  double slack = 2 * kTolerance * (a.Perimeter() + b.Perimeter()) +
                 1e-9 * (std::fabs(a.Area()) + std::fabs(b.Area()));
  const char* names[3] = {"union", "intersection", "difference"};
  bool refused = false;
  double got[3] = {0, 0, 0};
  for (int op = 0; op < 3; ++op) {
    bool ok = true;
    THVNMultiPolygon2d r =
        op == 0   ? THVNIntersectFunc2d::MergePolygon(a, b, nullptr, kTolerance, &ok)
        : op == 1 ? THVNIntersectFunc2d::IntPolygon(a, b, nullptr, kTolerance, &ok)
                  : THVNIntersectFunc2d::SubPolygon(a, b, nullptr, kTolerance, &ok);
    if (!ok) {
      refused = true;
      continue;
    }
    got[op] = r.Area();
    std::string fault;
    if (std::fabs(r.Area() - peer[op]) > slack) {
      // The peer is not sure-footed on near copies either: points decide between the two.
      double error = 0, off = nd::SampledMismatch(a, b, r, op, error);
      if (off > slack + 5 * error)
        fault = std::string(names[op]) + " area " + std::to_string(r.Area()) + " against " +
                std::to_string(peer[op]) + ", " + std::to_string(off) + " off by points";
      else
        ++tally.PeerOff;
    }
    for (int k = 0; k < r.GetCount() && fault.empty(); ++k) {
      const THVNPolygon2d& p = r.GetItems(k);
      if (THVNIntersectFunc2d::PolyValidState(p) != TPolyValidState::Valid)
        fault = std::string(names[op]) + " ring " + std::to_string(k) + " invalid";
      for (int v = 0; v < p.Count() && fault.empty(); ++v) {
        THVNVector2d q = p.Point(v);
        double off = std::min(nd::DistanceToOutline(q, a), nd::DistanceToOutline(q, b));
        if (off > 2 * kTolerance)
          fault = std::string(names[op]) + " corner " + std::to_string(q.X) + "," +
                  std::to_string(q.Y) + " lies " + std::to_string(off) + " off both operands";
      }
    }
    if (!fault.empty()) {
      if (std::getenv("GEOM_TEST_VERBOSE"))
        std::printf("wrong: %s\nA %s\nB %s\n", fault.c_str(), a.SaveToString().c_str(),
                    b.SaveToString().c_str());
      if (tally.Wrong++ == 0)
        tally.FirstWrong = fault + "\nA " + a.SaveToString() + "\nB " + b.SaveToString();
      return false;
    }
  }
  if (refused) {
    ++tally.Refused;
    return true;
  }
  // And our own three agree with each other: union and intersection make up both operands,
  // the difference is the first less the intersection.
  double areaA = std::fabs(a.Area()), areaB = std::fabs(b.Area());
  std::string fault;
  if (std::fabs(got[0] + got[1] - areaA - areaB) > slack)
    fault = "union " + std::to_string(got[0]) + " and intersection " + std::to_string(got[1]) +
            " do not make up the operands";
  else if (std::fabs(got[2] - (areaA - got[1])) > slack)
    fault = "difference " + std::to_string(got[2]) + " is not the first less the intersection";
  if (!fault.empty()) {
    if (tally.Wrong++ == 0)
      tally.FirstWrong = fault + "\nA " + a.SaveToString() + "\nB " + b.SaveToString();
    return false;
  }
  return true;
}

}  // namespace geom::test
