// Randomized Booleans of solids against analytic volumes. Each run of a test takes new
// seeds, so `--gtest_repeat=N` covers N times as many cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_test_util.h"

namespace geom {
namespace {

class SolidBooleanRandom : public test::TOnBothPaths {};

using TPts = std::vector<THVNVector2d>;

double Area(const TPts& p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) a += p[i].CrossProduct(p[(i + 1) % p.size()]);
  return a / 2;
}

// The part of a convex counter-clockwise polygon left of the line a-b.
TPts ClipLeft(const TPts& in, THVNVector2d a, THVNVector2d b) {
  TPts out;
  auto side = [&](const THVNVector2d& p) { return (b - a).CrossProduct(p - a); };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const THVNVector2d &p = in[i], &q = in[(i + 1) % in.size()];
    double sp = side(p), sq = side(q);
    if (sp >= 0) out.push_back(p);
    if ((sp > 0 && sq < 0) || (sp < 0 && sq > 0)) out.push_back(p + (q - p) * (sp / (sp - sq)));
  }
  return out;
}

// Area of the common part of two convex counter-clockwise polygons.
double CommonArea(const TPts& a, const TPts& b) {
  TPts r = a;
  for (std::size_t i = 0; i < b.size() && r.size() >= 3; ++i)
    r = ClipLeft(r, b[i], b[(i + 1) % b.size()]);
  return r.size() >= 3 ? Area(r) : 0;
}

THVNPolygon2d PolygonOf(const TPts& p) {
  THVNPolygon2d poly;
  for (const THVNVector2d& v : p) poly.AddLinePoint(v);
  return poly;
}

double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// A convex polygon: corners on an ellipse, turned and moved.
TPts RandomConvex(std::mt19937& rng, THVNVector2d centre) {
  std::uniform_real_distribution<double> u(0, 1);
  int n = std::uniform_int_distribution<int>(3, 8)(rng);
  std::vector<double> ang(n);
  for (double& a : ang) a = 2 * kPi * u(rng);
  std::sort(ang.begin(), ang.end());
  double rx = 200 + 1500 * u(rng), ry = 200 + 1500 * u(rng), turn = 2 * kPi * u(rng);
  TPts p;
  for (double a : ang) {
    THVNVector2d q{rx * std::cos(a), ry * std::sin(a)};
    p.push_back(centre + q.Rotate(turn));
  }
  bool shortEdge = false;
  for (std::size_t i = 0; i < p.size(); ++i)
    shortEdge |= p[i].DistanceTo(p[(i + 1) % p.size()]) < 1;
  if (std::fabs(Area(p)) < 1e4 || shortEdge) return RandomConvex(rng, centre);
  return p;
}

struct TPrism {
  TPts Outline;
  double Z0, Z1;
};

// A second prism in some relation to the first: overlapping, touching along an edge,
// stacked, sharing bottom and top, a hair apart.
TPrism Partner(std::mt19937& rng, const TPrism& a) {
  std::uniform_real_distribution<double> u(0, 1);
  const double hairs[] = {0, 0.0005, 0.0011, 0.002, 0.1};
  double hair = hairs[std::uniform_int_distribution<int>(0, 4)(rng)];
  TPrism b;
  int kind = std::uniform_int_distribution<int>(0, 4)(rng);
  double h = a.Z1 - a.Z0;
  switch (kind) {
    case 0:  // anywhere near
      b.Outline = RandomConvex(rng, a.Outline[0] + THVNVector2d{800 * u(rng), 800 * u(rng)});
      b.Z0 = a.Z0 + h * (u(rng) - 0.5);
      b.Z1 = b.Z0 + 100 + 2000 * u(rng);
      break;
    case 1: {  // across one of a's edges, touching it or a hair away from it
      std::size_t i = std::uniform_int_distribution<std::size_t>(0, a.Outline.size() - 1)(rng);
      THVNVector2d p = a.Outline[i], q = a.Outline[(i + 1) % a.Outline.size()];
      THVNVector2d out = (q - p).RotateHalfPi(true).Normal();
      double s = (u(rng) < 0.5 ? 1 : -1) * hair;
      p = p + out * s, q = q + out * s;
      b.Outline = {q, p, (p + q) * 0.5 + out * (300 + 1000 * u(rng))};
      b.Z0 = a.Z0;
      b.Z1 = u(rng) < 0.5 ? a.Z1 : a.Z1 + 500 * u(rng);
      break;
    }
    case 2:  // stacked on top, or a hair into it or above it
      b.Outline = u(rng) < 0.5 ? a.Outline : RandomConvex(rng, a.Outline[1]);
      b.Z0 = a.Z1 + (u(rng) < 0.5 ? hair : -hair);
      b.Z1 = b.Z0 + 100 + 1000 * u(rng);
      break;
    case 3:  // same bottom and top (coplanar), or bottoms a hair apart
      b.Outline = RandomConvex(rng, a.Outline[0]);
      b.Z0 = a.Z0 + hair;
      b.Z1 = u(rng) < 0.5 ? a.Z1 : a.Z1 - (a.Z1 - b.Z0) * 0.8 * u(rng);
      break;
    default: {  // sharing one corner only
      THVNVector2d p = a.Outline[0];
      THVNVector2d away = (p - a.Outline[1]).Normal() + (p - a.Outline.back()).Normal();
      away = away.Normal();
      THVNVector2d side = away.RotateHalfPi();
      b.Outline = {p, p + away * 800 + side * 300, p + away * 800 - side * 300};
      b.Z0 = a.Z0;
      b.Z1 = a.Z1;
      break;
    }
  }
  if (Area(b.Outline) < 0) std::reverse(b.Outline.begin(), b.Outline.end());
  return b;
}

std::string Describe(const TPrism& p) {
  std::ostringstream s;
  s.precision(17);
  for (const auto& v : p.Outline) s << "(" << v.X << "," << v.Y << ")";
  s << " z " << p.Z0 << ".." << p.Z1;
  return s.str();
}

// The result is a closed solid with the expected volume, or the call said it failed.
// Returns whether it failed.
bool CheckVolumes(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b, TBoolOp op, double expected,
                  double tol, const std::string& what, int& failures) {
  THVNPolyhedron3d r = a;
  if (!THVNNewPolyBooleanOperator::BooleanOperate(r, b, op)) {
    ++failures;
    if (std::getenv("GEOM_TEST_VERBOSE"))
      std::printf("failed op %d: %s\n", static_cast<int>(op), what.c_str());
    return true;
  }
  EXPECT_NEAR(r.GetVolume(), expected, tol) << what << " op " << static_cast<int>(op);
  if (r.IsEmpty())
    EXPECT_LE(expected, tol) << what;
  else
    EXPECT_TRUE(r.IsClosed()) << what << " op " << static_cast<int>(op);
  return false;
}

TEST_P(SolidBooleanRandom, PrismPairsGiveTheAnalyticVolumes) {
  const int cases = 60;
  static int run = 0;
  ++run;
  int failures = 0;
  std::uniform_real_distribution<double> u(0, 1);
  for (int k = 0; k < cases; ++k) {
    unsigned seed = static_cast<unsigned>(run * 1000003u + k);
    std::mt19937 rng(seed);
    TPrism pa;
    pa.Outline = RandomConvex(rng, {20000 * u(rng) - 10000, 20000 * u(rng) - 10000});
    pa.Z0 = 4000 * u(rng) - 2000;
    pa.Z1 = pa.Z0 + 100 + 3000 * u(rng);
    TPrism pb = Partner(rng, pa);
    THVNPolyhedron3d a = MakePrism(PolygonOf(pa.Outline), pa.Z0, pa.Z1 - pa.Z0);
    THVNPolyhedron3d b = MakePrism(PolygonOf(pb.Outline), pb.Z0, pb.Z1 - pb.Z0);
    ASSERT_FALSE(a.IsEmpty() || b.IsEmpty()) << Describe(pa) << " / " << Describe(pb);
    double va = Area(pa.Outline) * (pa.Z1 - pa.Z0), vb = Area(pb.Outline) * (pb.Z1 - pb.Z0);
    double vi = CommonArea(pa.Outline, pb.Outline) * Overlap(pa.Z0, pa.Z1, pb.Z0, pb.Z1);
    // Volumes to a part in 1e9; parts thinner than the tolerance may go.
    double tol = 1e-9 * (va + vb) + kTolerance * (a.GetSurfaceArea() + b.GetSurfaceArea()) / 2;
    std::string what = "seed " + std::to_string(seed) + ": " + Describe(pa) + " / " + Describe(pb);
    CheckVolumes(a, b, TBoolOp::Intersect, vi, tol, what, failures);
    CheckVolumes(a, b, TBoolOp::Union, va + vb - vi, tol, what, failures);
    CheckVolumes(a, b, TBoolOp::Subtract, va - vi, tol, what, failures);
  }
  EXPECT_EQ(failures, 0);
}

// A straight wall and openings along its axis: each opening over its own stretch of the
// axis, across all or part of the wall's width, over all or part of its height.
TEST_P(SolidBooleanRandom, WallsMinusOpeningsGiveTheAnalyticVolume) {
  const int cases = 12;
  static int run = 0;
  ++run;
  if (std::getenv("GEOM_TEST_RUN")) run = std::atoi(std::getenv("GEOM_TEST_RUN"));
  int failures = 0;
  std::uniform_real_distribution<double> u(0, 1);
  for (int k = 0; k < cases; ++k) {
    unsigned seed = static_cast<unsigned>(run * 1000003u + k);
    if (std::getenv("GEOM_TEST_SEED") && std::atoi(std::getenv("GEOM_TEST_SEED")) != int(seed))
      continue;
    std::mt19937 rng(seed);
    THVNVector2d start{20000 * u(rng) - 10000, 20000 * u(rng) - 10000};
    double angle = 2 * kPi * u(rng), length = 2000 + 6000 * u(rng);
    double width = u(rng) < 0.5 ? 240 : 100 + 300 * u(rng);
    double offset = u(rng) < 0.5 ? width / 2 : width * u(rng);
    double height = 2800 + 600 * u(rng);
    THVNVector2d dir{std::cos(angle), std::sin(angle)};
    auto piece = [&](double s0, double s1, double left, double right, double z0, double z1) {
      // Lateral interval [left, right] of the axis (negative is left).
      return MakeLineWall(THVNLine2d(start + dir * s0, start + dir * s1), right - left, -left, z0,
                          z1, z0, z1);
    };
    THVNPolyhedron3d wall = piece(0, length, -offset, width - offset, 0, height);
    double v = length * width * height;
    // Stations: runs that start where the previous one ended or a little after, some
    // reaching past the wall's ends.
    double s = -300 * u(rng) * (u(rng) < 0.3);
    std::ostringstream log;
    log.precision(17);
    log << "seed " << seed << " wall " << start.X << "," << start.Y << " angle " << angle
        << " length " << length << " width " << width << " offset " << offset;
    bool failed = false;
    while (s < length && !failed) {
      double s1 = s + 300 + 1500 * u(rng);
      double l, r;
      switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
          l = -offset, r = width - offset;
          break;  // flush with both faces
        case 1:
          l = -offset - 100, r = width - offset + 100;
          break;  // piercing
        case 2:
          l = -offset, r = -offset + width * u(rng);
          break;  // flush with one face
        default:
          l = 0, r = (width - offset) * (0.2 + 0.8 * u(rng));
          break;
      }
      double z0 = u(rng) < 0.5 ? 0 : (u(rng) < 0.5 ? -100 : 900 * u(rng));
      double z1 = u(rng) < 0.5 ? height : (u(rng) < 0.5 ? height + 100 : 2000 + 700 * u(rng));
      log << " | " << s << ".." << s1 << " lat " << l << ".." << r << " z " << z0 << ".." << z1;
      if (r - l > 1) {
        v -= Overlap(0, length, s, s1) * Overlap(-offset, width - offset, l, r) *
             Overlap(0, height, z0, z1);
        if (!THVNNewPolyBooleanOperator::BooleanOperate(wall, piece(s, s1, l, r, z0, z1),
                                                        TBoolOp::Subtract)) {
          ++failures;
          failed = true;
          if (std::getenv("GEOM_TEST_VERBOSE")) std::printf("failed: %s\n", log.str().c_str());
        } else {
          ASSERT_NEAR(wall.GetVolume(), v, 1e-9 * length * width * height + 1) << log.str();
          ASSERT_TRUE(wall.IsEmpty() || wall.IsClosed()) << log.str();
        }
      }
      s = s1 + (u(rng) < 0.5 ? 0 : 500 * u(rng));
    }
  }
  EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, SolidBooleanRandom, ::testing::Bool(), test::PathName);

}  // namespace
}  // namespace geom
