#include "compare/shape_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vpq {
namespace {

THVNPolygon2d Polygon(std::initializer_list<THVNVector2d> points, double angle = 0,
                      THVNVector2d shift = {}) {
  THVNPolygon2d polygon;
  const double c = std::cos(angle), s = std::sin(angle);
  for (const auto& p : points)
    polygon.AddLinePoint({p.X * c - p.Y * s + shift.X, p.X * s + p.Y * c + shift.Y});
  return polygon;
}

const std::initializer_list<THVNVector2d> kSquare = {{0, 0}, {400, 0}, {400, 400}, {0, 400}};
const std::initializer_list<THVNVector2d> kRect = {{0, 0}, {600, 0}, {600, 300}, {0, 300}};
// An L: long leg to the right.
const std::initializer_list<THVNVector2d> kL = {
    {0, 0}, {600, 0}, {600, 200}, {200, 200}, {200, 500}, {0, 500}};
// The same L mirrored about x = 0.
const std::initializer_list<THVNVector2d> kMirroredL = {
    {0, 0}, {0, 500}, {-200, 500}, {-200, 200}, {-600, 200}, {-600, 0}};

TEST(ShapeCompare, SamePolygonShapeTable) {
  const double quarter = std::numbers::pi / 2;
  struct Case {
    const char* Name;
    THVNPolygon2d A, B;
    bool Same;
  };
  const Case cases[] = {
      {"square turned 90 and shifted", Polygon(kSquare), Polygon(kSquare, quarter, {5000, -300}),
       true},
      {"square reversed", Polygon(kSquare), Polygon({{0, 0}, {0, 400}, {400, 400}, {400, 0}}),
       true},
      {"rectangle turned 30", Polygon(kRect), Polygon(kRect, std::numbers::pi / 6, {10, 20}), true},
      {"square and rectangle", Polygon(kSquare), Polygon(kRect), false},
      {"mirrored L", Polygon(kL), Polygon(kMirroredL, 0, {900, 900}), true},
      {"L and turned mirrored L", Polygon(kL), Polygon(kMirroredL, quarter), true},
      {"vertex counts differ", Polygon(kSquare), Polygon({{0, 0}, {400, 0}, {0, 400}}), false},
      // Equal perimeter and area within the ratios, but edges of other lengths.
      {"other edges", Polygon(kRect), Polygon({{0, 0}, {601, 0}, {601, 299.5}, {0, 299.5}}),
       true},
      {"edges off by more than pi", Polygon(kRect),
       Polygon({{0, 0}, {605, 0}, {605, 297.5}, {0, 297.5}}), false},
      // A redundant vertex on a straight edge is cleaned away first.
      {"extra collinear vertex", Polygon(kSquare),
       Polygon({{0, 0}, {200, 0}, {400, 0}, {400, 400}, {0, 400}}), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SamePolygonShape(c.A, c.B, {0, 0}), c.Same) << c.Name;
}

TEST(ShapeCompare, RotationMatchGivesTheStartEdge) {
  // B is the L walked from its third vertex: A's first edge is B's fifth.
  const auto a = Polygon(kL);
  const auto b = Polygon({{600, 200}, {200, 200}, {200, 500}, {0, 500}, {0, 0}, {600, 0}}, 0,
                         {7, 7});
  ASSERT_TRUE(FindRotationMatch(a, b).has_value());
  EXPECT_EQ(*FindRotationMatch(a, b), 4);
  EXPECT_FALSE(FindRotationMatch(a, Polygon(kSquare)).has_value());
}

TEST(ShapeCompare, OriginOffsetIsBMinusAForTheAuditSide) {
  const THVNVector2d a{100, 200}, b{1600, -300};
  const auto audit = OriginOffset(a, b, true);
  const auto submitted = OriginOffset(a, b, false);
  EXPECT_DOUBLE_EQ(audit.X, 1500);
  EXPECT_DOUBLE_EQ(audit.Y, -500);
  EXPECT_DOUBLE_EQ(submitted.X, -1500);
  EXPECT_DOUBLE_EQ(submitted.Y, 500);
  // Moving A by the audit offset puts its base point on B's.
  EXPECT_DOUBLE_EQ((a + audit).X, b.X);
}

TEST(ShapeCompare, SectionKindsAndRelativeValues) {
  struct Case {
    TVPQSectionKind A, B;
    bool Same;
  };
  const Case cases[] = {
      {{1, {}}, {2, {}}, false},  // rectangular against another kind
      {{2, {}}, {3, {}}, true},
      {{1, 1}, {1, 6}, true},
      {{1, 2}, {1, 3}, false},
      {{1, 9}, {1, 9}, false},  // a base type of no group
      {{{}, 2}, {{}, 3}, true},  // without section types the base types are not looked at
      {{1, {}}, {{}, {}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameSectionKind(c.A, c.B), c.Same);
  EXPECT_TRUE(SameValueRelative(0.05, 105, 100));
  EXPECT_FALSE(SameValueRelative(0.05, 105.1, 100));
  EXPECT_TRUE(SameValueRelative(0.01, 99, 100));
}

}  // namespace
}  // namespace vpq
