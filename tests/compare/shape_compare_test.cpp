/*
 * Checks the geometric side of comparing two projects: whether outlines and sections count as the
 * same, how an element is moved onto the other side's base point, and which slope, width and depth
 * values are read from a pit. Most tests run a table of cases through one function, with the
 * limits of its tolerance among the rows. The elements are built in memory by fixture helpers, so
 * no comparison project is opened, and each test makes its own objects.
 */
#include "compare/shape_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "compare/compare_edo_fixture.h"
#include "model/geometry/point_shape.h"

namespace vpq {
namespace {

using test::FaceEDO;

// Turns the points counter-clockwise about the origin by angle in radians, then shifts them. With
// a quarter turn and a shift of (5000, -300), the corner (400, 0) goes to (0, 400) and ends at
// (5000, 100).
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
  // "Other edges" has perimeter 1801 against 1800 and area 179999.5 against 180000, with edges off
  // by 1 and 0.5, and still matches. The next row keeps the totals close too, 1805 and 179987.5,
  // but its edges are off by 5 and 2.5, so the edge comparison has to reject it.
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
  // Asserted before the value is used, as dereferencing an empty optional is undefined.
  ASSERT_TRUE(FindRotationMatch(a, b).has_value());
  // The index counts from 0: B's vertex 4 is (0, 0) before the shift, and the edge from there to
  // (600, 0) is A's edge 0.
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
  // Each side is a section type and a base type, and {} means not set. Base types count when both
  // section types are 1: 1 and 6 fall in one group, 2 and 3 in different ones. The relation is not
  // reflexive, since {1, 9} does not even match itself. A section type missing on one side is no
  // difference.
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
  // The limit itself still passes: 5 of 100 is exactly 5 %. The share is taken of the 100, because
  // 5.1 of 105.1 would be about 4.85 % and pass in the next check.
  EXPECT_TRUE(SameValueRelative(0.05, 105, 100));
  EXPECT_FALSE(SameValueRelative(0.05, 105.1, 100));
  EXPECT_TRUE(SameValueRelative(0.01, 99, 100));
}

// Left edge of the outline's bounding box. The cast to a reference throws std::bad_cast when the
// element has no face shape.
double Left(mxt::TMXTElementDrawObj& edo) {
  return dynamic_cast<mxt::TMXTFaceShape&>(*edo.GetShape()).Outline().Box().X1;
}

TEST(ShapeCompare, ShiftEDOMovesTheElementOrWhatItDependsOn) {
  struct Case {
    const char* shifted;  // "slab", "hole" (kind 1), "member" (kind 6), "free"
    double dx;
    double slab, hole, member, free;  // left edges afterwards
  };
  // The hole row guards against a double move: shifting the hole by 100 moves the slab, which
  // carries the hole along, so it must end at 1100 and not at 1200.
  const Case cases[] = {
      {"slab", 0.001, 0, 1000, 0, 5000},  // within the tolerance: nothing moves
      {"slab", 0.002, 0.002, 1000.002, 0, 5000},
      {"hole", 100, 100, 1100, 0, 5000},  // moves its slab, and itself with it
      {"member", 100, 0, 1000, 100, 5000},
      {"free", 100, 0, 1000, 0, 5100},
  };
  for (const auto& c : cases) {
    auto slab = FaceEDO(0, 0, 4000, 3000, 19);
    auto hole = FaceEDO(1000, 1000, 2000, 2000, 20, slab.get());
    hole->SetRefKind(1);
    // The link is needed both ways: the hole row goes from the hole to its slab, the slab rows
    // from the slab to its hole. These are plain pointers, so both objects must live through the
    // shift.
    slab->Subs.push_back(hole.get());
    auto owner = FaceEDO(0, 0, 600, 600, 29);
    auto member = FaceEDO(0, 0, 300, 300, 29);
    member->SetRefKind(6);
    member->SetCompositeParent(owner.get());
    auto free = FaceEDO(5000, 0, 6000, 1000, 19);
    const std::string which = c.shifted;
    mxt::TMXTElementDrawObj& edo = which == "slab"     ? *slab
                                   : which == "hole"   ? *hole
                                   : which == "member" ? *member
                                                       : *free;
    ShiftEDO({c.dx, 0}, edo);
    EXPECT_NEAR(Left(*slab), c.slab, 1e-9) << c.shifted << " " << c.dx;
    EXPECT_NEAR(Left(*hole), c.hole, 1e-9) << c.shifted << " " << c.dx;
    // The member column is read on the owner, because shifting a member of kind 6 has to move its
    // composite parent.
    EXPECT_NEAR(Left(*owner), c.member, 1e-9) << c.shifted;
    EXPECT_NEAR(Left(*free), c.free, 1e-9) << c.shifted;
  }
}

TEST(ShapeCompare, UniformEdgeValuesOfAPit) {
  struct Case {
    std::vector<test::TEdgeSlope> edges;  // of the four outline edges
    float slope;
    bool slopeDiffers;
    double width;
    bool widthDiffers;
  };
  // The value is that of the first edge with an attribute, and the flag tells whether a later one
  // departs from it: widths 200 and 250 give 200 and true. With no attributes at all the value is
  // -1 and the flag false.
  const std::vector<Case> cases = {
      {{{true, 0.5f, 300}, {true, 0.5f, 300}, {true, 0.5f, 300}, {true, 0.5f, 300}},
       0.5f, false, 300, false},
      {{{true, 0.5f, 300}, {true, 0.3f, 300}, {true, 0.5f, 300}, {true, 0.5f, 300}},
       0.5f, true, 300, false},
      // Edges without an attribute are skipped.
      {{{false, 0, 0}, {true, 0.3f, 200}, {false, 0, 0}, {true, 0.3f, 250}},
       0.3f, false, 200, true},
      {{{false, 0, 0}, {false, 0, 0}, {false, 0, 0}, {false, 0, 0}}, -1, false, -1, false},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const auto& c = cases[k];
    auto pit = test::PitEDO(c.edges);
    ASSERT_EQ(dynamic_cast<mxt::TMXTFaceShape&>(*pit->GetShape()).GetEdgeInfoCount(), 4);
    // Starts true, so a function that never wrote the flag would fail the rows expecting false.
    // The second call reuses the variable and must overwrite what the first left.
    bool differs = true;
    EXPECT_EQ(UniformEdgeSlopeFactor(*pit, differs), c.slope) << k;
    EXPECT_EQ(differs, c.slopeDiffers) << k;
    EXPECT_EQ(UniformEdgeWorkingFaceWidth(*pit, differs), c.width) << k;
    EXPECT_EQ(differs, c.widthDiffers) << k;
  }
}

TEST(ShapeCompare, DepthBelowGround) {
  auto model = mxt::test::TakeoffModel();
  auto element = mxt::test::AddElement(*model, 1, 55, 1, "DC-1").Element;  // any type the fixture has
  auto info = model->FindTable("Business", "ProjInfo")->Item(0);
  struct Case {
    const char* shape;
    bool onModel;  // the element's row carries the ground elevation
    double ground;  // m
    double elev;    // mm: bottom of the pit, top of the face
    double depth;
  };
  // Ground is in metres and is scaled to millimetres before the difference is taken: -0.45 m is
  // -450, and -450 - (-1950) gives 1500. The third row has the elevation above the ground, 200 -
  // 500 = -300, and expects 300, so the result is the size of the difference without its sign.
  const Case cases[] = {
      {"point", true, -0.45, -1950, 1500},
      {"point", true, -0.3, -1800, 1500},  // another bottom, the same depth
      {"point", true, 0.2, 500, 300},
      {"point", false, 0, -1200, 1200},    // no ground known: 0
      {"face", true, -0.45, -2450, 2000},
  };
  for (const auto& c : cases) {
    // The cases share one project row, so each sets the ground elevation anew.
    info->SetAsFloat("GroundElev", c.ground);
    auto values = std::make_shared<mxt::test::TMapPropValues>();
    values->Floats = {{"BottomElev", c.elev}, {"TopElev", c.elev}};
    // Without this record the values have no row that leads to the model, and the ground counts as
    // 0.
    if (c.onModel) values->ElementRecord = element;
    std::unique_ptr<mxt::TMXTShape> shape;
    if (std::string(c.shape) == "point") {
      auto point = std::make_unique<mxt::TMXTPointShape>();
      point->SetPropValues(values);
      shape = std::move(point);
    } else {
      auto face = std::make_unique<mxt::TMXTFaceShape>();
      face->SetPropValues(values);
      auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
      outline->Add(THVNPolygon2d::FromBox({0, 0, 4000, 3000}));
      face->SetOutline(std::move(outline));
      shape = std::move(face);
    }
    mxt::test::TTestEDO edo;
    edo.Create(nullptr, std::move(shape), values);
    edo.SetElementTypeID(40);
    // The point (1000, 1000) lies inside the 4000 by 3000 face of the last row.
    EXPECT_NEAR(DepthAboveGround(edo, {1000, 1000}), c.depth, 1e-9)
        << c.shape << " " << c.ground << " " << c.elev;
  }
}

}  // namespace
}  // namespace vpq
