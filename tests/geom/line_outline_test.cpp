// A curve against an outline's boundary: how often it passes through, how much of it lies
// inside, and which stretches lie in it.

#include "geom/line_outline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>

#include "plane_test_util.h"

namespace geom::test {
namespace {

using M = TLineOutlineMeet;

// The square 0..1000 less the hole 400..600.
THVNMultiPolygon2d Ring() {
  auto hole = Rect(400, 400, 600, 600);
  hole.Reverse();
  return Multi({Rect(0, 0, 1000, 1000), hole});
}

TEST(LineOutline, MeetingTypeAndLengthInside) {
  const auto square = Multi({Rect(0, 0, 1000, 1000)});
  const auto ring = Ring();
  // Lower half of the circle about (500, 1100), r 300: below y = 1000 over the sweep
  // pi - 2 asin(1/3).
  const THVNArc2d dip({200, 1100}, 300, THVNArcType::CCW, {800, 1100});
  const THVNLine2d through({-100, 500}, {1100, 500});
  struct TCase {
    const char* Name;
    const THVNCustomLine2d& Curve;
    const THVNMultiPolygon2d& Outline;
    M Meet;
    double Inside;
  };
  const THVNLine2d cases[] = {
      {{-100, 500}, {500, 500}}, {{200, 200}, {800, 200}},   {{-500, 2000}, {1500, 2000}},
      {{0, -100}, {0, 1100}},    {{-100, -100}, {100, 100}}, {{-100, 100}, {100, -100}},
      {{500, 500}, {500, 1000}}, {{0, 500}, {1000, 500}},    {{-100, 0}, {500, 0}},
  };
  for (const TCase& c : std::vector<TCase>{
           {"through", through, square, M::PassesTwice, 1000},
           {"ends inside", cases[0], square, M::PassesOnce, 500},
           {"wholly inside", cases[1], square, M::None, 600},
           {"apart", cases[2], square, M::None, 0},
           {"along an edge and beyond", cases[3], square, M::Touching, 0},
           {"in through a corner", cases[4], square, M::PassesOnce, 100 * std::sqrt(2.0)},
           {"touches a corner", cases[5], square, M::Touching, 0},
           {"ends on the boundary", cases[6], square, M::Touching, 500},
           {"from face to face", cases[7], square, M::Touching, 1000},
           {"outside, then along an edge", cases[8], square, M::Touching, 0},
           {"through a hole", through, ring, M::PassesTwice, 800},
           {"arc dipping in", dip, square, M::PassesTwice,
            300 * (std::numbers::pi - 2 * std::asin(1.0 / 3))},
       }) {
    EXPECT_EQ(THVNLineOutlineFunc2d::IntersectType(c.Curve, c.Outline), c.Meet) << c.Name;
    EXPECT_NEAR(THVNLineOutlineFunc2d::LengthInside(c.Curve, c.Outline), c.Inside, 1e-6) << c.Name;
  }
}

TEST(LineOutline, PartsWithinRunWithTheCurve) {
  const auto ring = Ring();
  struct TCase {
    const char* Name;
    THVNLine2d Curve;
    std::vector<std::array<double, 2>> Parts;  // x of start and end
  };
  for (const auto& c : std::vector<TCase>{
           {"against the curve, round the hole",
            {{1100, 500}, {-100, 500}},
            {{1000, 600}, {400, 0}}},
           {"outside, then along an edge", {{-100, 0}, {1000, 0}}, {{0, 1000}}},
           {"apart", {{-100, 2000}, {1100, 2000}}, {}},
       }) {
    const auto parts = THVNLineOutlineFunc2d::PartsWithin(c.Curve, ring);
    ASSERT_EQ(parts.size(), c.Parts.size()) << c.Name;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_NEAR(parts[i]->StartPt().X, c.Parts[i][0], 1e-9) << c.Name << i;
      EXPECT_NEAR(parts[i]->EndPt().X, c.Parts[i][1], 1e-9) << c.Name << i;
    }
  }
  // A point-like curve is one piece at its start.
  const auto pieces = THVNLineOutlineFunc2d::Pieces(THVNLine2d({500, 0}, {500, 0}), ring);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].Position, TPointPosition::OnBoundary);
}

// Random segments against a square: the length inside is the clipped length, and the
// meeting type follows from the ends (a square is convex, so a segment passes its boundary
// at most twice).
TEST(LineOutline, RandomSegmentsAgainstASquareAgreeWithClipping) {
  const auto square = Multi({Rect(0, 0, 1000, 1000)});
  std::mt19937 random(33);
  std::uniform_real_distribution<double> coordinate(-1500, 2500);
  auto inside = [](double x, double y) { return x > 0 && x < 1000 && y > 0 && y < 1000; };
  for (int i = 0; i < 500; ++i) {
    const double x1 = coordinate(random), y1 = coordinate(random);
    const double x2 = coordinate(random), y2 = coordinate(random);
    // Clip the segment's parameter range to the square, one slab at a time.
    double t0 = 0, t1 = 1;
    for (auto [p, d] : {std::pair{x1, x2 - x1}, {y1, y2 - y1}}) {
      if (std::abs(d) < 1e-12) {
        if (p < 0 || p > 1000) t0 = 1, t1 = 0;
        continue;
      }
      double a = (0 - p) / d, b = (1000 - p) / d;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    }
    const double length = std::hypot(x2 - x1, y2 - y1);
    const double clipped = t1 > t0 ? (t1 - t0) * length : 0;
    const THVNLine2d segment({x1, y1}, {x2, y2});
    EXPECT_NEAR(THVNLineOutlineFunc2d::LengthInside(segment, square), clipped, 1e-6) << i;
    const int ends = int(inside(x1, y1)) + int(inside(x2, y2));
    const M expected = ends == 1        ? M::PassesOnce
                       : ends == 2      ? M::None
                       : clipped > 1e-3 ? M::PassesTwice
                                        : M::None;
    EXPECT_EQ(THVNLineOutlineFunc2d::IntersectType(segment, square), expected) << i;
  }
}

}  // namespace
}  // namespace geom::test
