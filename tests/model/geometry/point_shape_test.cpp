/*
 * Checks how a point shape places a section in the world and what it stores, copies and frees. The
 * outline is the section mirrored, turned about the base point and moved to the insert point, and
 * the box and the edge rows of the description follow from it. The shape points to a section it
 * does not own, so the tests declare the section ahead of the shape and it lives longer.
 * Elevations come from a property map, which may be absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numbers>

#include "geom/polygon.h"
#include "model/core/outline_memo.h"
#include "model/geometry/point_shape.h"
#include "shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

constexpr double kHalfPi = std::numbers::pi / 2;

geom::THVNMultiPolygon2d Section(std::initializer_list<THVNVector2d> points) {
  geom::THVNPolygon2d polygon;
  for (const auto& p : points) polygon.AddLinePoint(p);
  geom::THVNMultiPolygon2d section;
  section.Add(polygon);
  return section;
}

// The outline's vertices, each matched to an expected one, in any order.
void ExpectVertices(const geom::THVNMultiPolygon2d* outline, std::vector<THVNVector2d> expected) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->GetCount(), 1);
  const auto& polygon = outline->GetItems(0);
  ASSERT_EQ(polygon.Count(), static_cast<int>(expected.size()));
  for (const auto& v : polygon.Vertices()) {
    // The tolerance absorbs rounding: the cosine of pi/2 is not exactly 0 in floating point.
    auto it = std::find_if(expected.begin(), expected.end(),
                           [&](const THVNVector2d& e) { return e.IsEqualTo(v.Pt, 1e-9); });
    ASSERT_NE(it, expected.end()) << "unexpected vertex " << v.Pt.X << "," << v.Pt.Y;
    // Each expected vertex can be matched once. As the counts are equal, reaching the end of the
    // loop means that all of them were found.
    expected.erase(it);
  }
}

class PointShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterShapeClasses(); }
};

TEST_F(PointShapeTest, WorldOutlineMirrorsThenTurnsAboutTheBasePointThenMoves) {
  const auto rect = Section({{0, 0}, {400, 0}, {400, 200}, {0, 200}});
  const auto triangle = Section({{0, 0}, {400, 0}, {0, 100}});
  struct TCase {
    const char* What;
    const geom::THVNMultiPolygon2d* Section;
    THVNVector2d Base;
    double Angle, AddedAngle;
    bool Mirrored;
    geom::THVNPoint3d Insert;
    std::vector<THVNVector2d> Expected;
  };
  // A point p ends at turn(mirror(p - base)) + insert, where mirroring flips y and the turn is the
  // sum of both angles. About the centre, (0,0) becomes (-200,-100) and then (100,-200). In the
  // last row (0,100) goes to (0,-100) and on to (100,0); turning first would give (-100,0). The
  // triangle shows a mirroring about the middle, which would map the rectangle onto itself.
  const std::vector<TCase> cases = {
      {"placed",
       &rect,
       {0, 0},
       0,
       0,
       false,
       {1000, 2000, 0},
       {{1000, 2000}, {1400, 2000}, {1400, 2200}, {1000, 2200}}},
      {"turned",
       &rect,
       {0, 0},
       kHalfPi,
       0,
       false,
       {1000, 2000, 0},
       {{1000, 2000}, {1000, 2400}, {800, 2400}, {800, 2000}}},
      {"turned by the added angle",
       &rect,
       {0, 0},
       kHalfPi / 2,
       kHalfPi / 2,
       false,
       {1000, 2000, 0},
       {{1000, 2000}, {1000, 2400}, {800, 2400}, {800, 2000}}},
      {"about its centre",
       &rect,
       {200, 100},
       kHalfPi,
       0,
       false,
       {0, 0, 0},
       {{100, -200}, {100, 200}, {-100, 200}, {-100, -200}}},
      {"mirrored",
       &rect,
       {0, 0},
       0,
       0,
       true,
       {1000, 2000, 0},
       {{1000, 2000}, {1400, 2000}, {1400, 1800}, {1000, 1800}}},
      {"mirrored about the base line",
       &triangle,
       {0, 50},
       0,
       0,
       true,
       {0, 50, 0},
       {{0, 100}, {400, 100}, {0, 0}}},
      {"mirrored, then turned",
       &triangle,
       {0, 0},
       kHalfPi,
       0,
       true,
       {0, 0, 0},
       {{0, 0}, {0, 400}, {100, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TMXTPointShape shape(c.Section, c.Base);
    shape.SetAngle(c.Angle);
    shape.SetAddedAngle(c.AddedAngle);
    shape.SetMirrored(c.Mirrored);
    shape.SetInsertPoint3d(c.Insert);
    ExpectVertices(shape.GetOutline(), c.Expected);
  }
}

// While a load runs the placed section is kept, not placed again, for as long as what it is
// made from stays the same; any change, also one made to the section object in place, gives
// the outline a shape placed afresh gives.
TEST_F(PointShapeTest, OutlineKeptDuringALoadFollowsEveryChangeOfItsInputs) {
  // Not const, because one row below moves a vertex in place, and no setter tells the shape about
  // that.
  auto rect = Section({{0, 0}, {400, 0}, {400, 200}, {0, 200}});
  const auto triangle = Section({{0, 0}, {400, 0}, {0, 100}});
  const TMXTOutlineMemo::TScope load;
  TMXTPointShape shape(&rect);
  // Reads the placement back through the shape's getters, so it follows each change. The result is
  // a clone because placed is destroyed on return.
  const auto fresh = [&] {
    TMXTPointShape placed(shape.GetSection(), shape.GetBasePoint());
    placed.SetMirrored(shape.IsMirrored());
    placed.SetAngle(shape.GetAngle());
    placed.SetInsertPoint3d(shape.GetInsertPoint3d());
    return placed.GetOutline()->Clone();
  };
  const geom::THVNMultiPolygon2d* first = shape.GetOutline();
  EXPECT_EQ(shape.GetOutline(), first);
  // Applied in order, each on top of the one before; the rectangle still has its moved vertex when
  // it is set again at the end.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"angle", [&] { shape.SetAngle(kHalfPi); }},
      {"mirrored", [&] { shape.SetMirrored(true); }},
      {"base point",
       [&] {
         shape.SetBasePoint({100, 50});
       }},
      {"insert point",
       [&] {
         shape.SetInsertPoint3d({1000, 2000, 0});
       }},
      {"section in place", [&] { rect.GetItems(0).Vertex(1).Pt.X = 800; }},
      {"another section", [&] { shape.SetSectionPolygon(&triangle); }},
      {"the first section again", [&] { shape.SetSectionPolygon(&rect); }},
  };
  for (const auto& [what, change] : changes) {
    const auto before = shape.GetOutline()->Clone();
    change();
    const auto expected = fresh();
    // A change with no effect on the outline would prove nothing, since an outdated outline would
    // pass the next check as well.
    EXPECT_FALSE(TMXTOutlineMemo::SameBits(*before, *expected)) << what;
    EXPECT_TRUE(TMXTOutlineMemo::SameBits(*shape.GetOutline(), *expected)) << what;
    EXPECT_EQ(shape.GetOutline(), shape.GetOutline()) << what;
  }
}

TEST_F(PointShapeTest, ShapeWithoutSectionHasNoOutlineNoSlotsAndTheEmptyBox) {
  TMXTPointShape shape;
  EXPECT_EQ(shape.GetOutline(), nullptr);
  EXPECT_EQ(shape.GetEdgeInfoCount(), 0);
  // The box is marked unset, which differs from a box of size zero at the origin.
  EXPECT_TRUE(shape.GetBox3d(geom::THVNMultiPolygon2d()).IsUnset());
  EXPECT_THROW(shape.GetEdgeInfo(0), EMXTShapeError);
}

TEST_F(PointShapeTest, BoxSpansTheOutlineFromBottomToTop) {
  const auto rect = Section({{0, 0}, {400, 0}, {400, 200}, {0, 200}});
  TMXTPointShape shape(&rect);
  auto values = std::make_shared<TMapPropValues>();
  // TopElev lies below BottomElev here, yet the box puts them in order, with -500 as its lowest z
  // and 3000 as its highest. GetTopElevAt returns the raw TopElev, however far away the point is.
  values->Floats = {{"TopElev", -500}, {"BottomElev", 3000}};
  shape.SetPropValues(values);
  shape.SetInsertPoint3d({100, 100, 0});
  const TMXTBox3d box = shape.GetBox3d(*shape.GetOutline());
  EXPECT_EQ(box, (TMXTBox3d{100, 100, -500, 500, 300, 3000}));
  EXPECT_EQ(shape.GetTopElevAt({1e6, 1e6}), -500);
}

TEST_F(PointShapeTest, ChangesBelowTheToleranceNeitherStoreNorNotify) {
  const auto rect = Section({{0, 0}, {400, 0}, {400, 200}, {0, 200}});
  TMXTPointShape shape(&rect);
  int events = 0;
  shape.OnChanged = [&](TMXTUpdateAbleObject*) { ++events; };
  // A step of exactly 0.001 still counts as no change. It must not be stored either: if it were,
  // the later step to 0.002 would again be only 0.001 and raise no event.
  shape.SetAngle(0.001);
  shape.SetBasePoint({0.001, -0.001});
  shape.SetInsertPoint3d({0, 0.001, 0.001});
  shape.SetMirrored(false);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(shape.GetAngle(), 0);
  EXPECT_EQ(shape.GetBasePoint(), THVNVector2d(0, 0));
  shape.SetAngle(0.002);
  shape.SetBasePoint({0.002, 0});
  shape.SetInsertPoint3d({0, 0, 0.002});
  shape.SetMirrored(true);
  EXPECT_EQ(events, 4);
}

TEST_F(PointShapeTest, FrozenOutlineKeepsItsShapeUntilThawed) {
  const auto rect = Section({{0, 0}, {400, 0}, {400, 200}, {0, 200}});
  TMXTPointShape shape(&rect);
  // Makes the unturned outline, 400 wide, which the freeze then holds.
  shape.GetOutline();
  shape.FreezeOutline();
  shape.SetAngle(kHalfPi);
  EXPECT_EQ(shape.GetOutline()->Box().X2, 400);
  shape.ThawOutline();
  // Turned by a right angle, the section spans x from -200 to 0.
  EXPECT_NEAR(shape.GetOutline()->Box().X2, 0, 1e-9);
}

TEST_F(PointShapeTest, InsertPointTakesTheElementBottomButSnappingTheStoredPoint) {
  TMXTPointShape shape;
  shape.SetInsertPoint3d({1000, 2000, 50});
  EXPECT_EQ(shape.GetInsertPoint3d(), geom::THVNPoint3d(1000, 2000, 50));
  auto values = std::make_shared<TMapPropValues>();
  values->Floats["BottomElev"] = -300;
  shape.SetPropValues(values);
  // With values attached, z is read from BottomElev. The stored 50 is hidden, not overwritten, and
  // snapping below still uses it.
  EXPECT_EQ(shape.GetInsertPoint3d(), geom::THVNPoint3d(1000, 2000, -300));

  geom::THVNPoint3d snapped;
  // Only the distance in plan counts: 0.5 is near enough although z differs by 43. The limit is
  // exclusive, as x = 1001 is exactly 1.0 away and fails, and the output then receives the input
  // point.
  EXPECT_TRUE(shape.SnapPoint3d({1000.5, 2000, 7}, snapped, 1.0));
  EXPECT_EQ(snapped, geom::THVNPoint3d(1000, 2000, 50));
  EXPECT_FALSE(shape.SnapPoint3d({1001, 2000, 7}, snapped, 1.0));
  EXPECT_EQ(snapped, geom::THVNPoint3d(1001, 2000, 7));
}

TEST_F(PointShapeTest, ReplacingAnAttributeFreesThePreviousOneOnce) {
  // Static because a local class cannot use the ordinary local variables of its function. It is
  // set back to 0 below, since it would keep its value if the test ran again in the same process.
  static int freed = 0;
  struct TCounted : TFootStepEdgeInfo {
    ~TCounted() override { ++freed; }
  };
  freed = 0;
  const auto rect = Section({{0, 0}, {400, 0}, {400, 200}, {0, 200}});
  {
    TMXTPointShape shape(&rect);
    // One slot for each edge of the section.
    ASSERT_EQ(shape.GetEdgeInfoCount(), 4);
    shape.SetEdgeInfo(2, std::make_unique<TCounted>());
    EXPECT_EQ(shape.GetEdgeInfo(2)->GetObject()->GetOwner(), &shape);
    shape.SetEdgeInfo(2, std::make_unique<TCounted>());
    EXPECT_EQ(freed, 1);
    // Null empties the slot and frees what it held, the second of three. The attribute put in slot
    // 1 goes with the shape at the end of the block, which makes three.
    shape.SetEdgeInfo(2, nullptr);
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(shape.GetEdgeInfo(2), nullptr);
    shape.SetEdgeInfo(1, std::make_unique<TCounted>());
  }
  EXPECT_EQ(freed, 3);
}

TEST_F(PointShapeTest, AddedAngleIsSavedInTheAngleAndReadBackAsOwnAngle) {
  TMXTPointShape shape;
  shape.SetAngle(1.0);
  shape.SetAddedAngle(0.5);
  const std::string bytes = BytesOf(shape);
  // One leading byte, the class name of 14 characters and an angle of 8 bytes make 23.
  ASSERT_GE(bytes.size(), 23u);
  EXPECT_EQ(bytes.substr(15, 8), Hex("00 00 00 00 00 00 f8 3f"));  // 1.5

  TMXTPointShape read;
  // Starts behind the class name, because LoadFromStream reads only what follows it.
  base::TMemoryStream stream(bytes.substr(15));
  read.LoadFromStream(stream);
  EXPECT_EQ(read.GetOwnAngle(), 1.5);
  EXPECT_EQ(read.GetAddedAngle(), 0);

  // Folds the added angle into the own angle, which gives the same state as saving and reading
  // back.
  shape.ApplyAddedAngle();
  EXPECT_EQ(shape.GetOwnAngle(), 1.5);
  EXPECT_EQ(shape.GetAddedAngle(), 0);
}

TEST_F(PointShapeTest, CloneCopiesPlacementAndAttributesDeeply) {
  const auto rect = Section({{0, 0}, {400, 0}, {400, 200}, {0, 200}});
  TMXTPointShape shape(&rect, {200, 100});
  shape.SetAngle(0.25);
  shape.SetMirrored(true);
  shape.SetInsertPoint3d({5, 6, 7});
  auto raft = std::make_unique<TRaftFDEdgeInfo>();
  raft->SetSlopeKind(2);
  raft->SetValues({300, 500});
  shape.SetEdgeInfo(3, std::move(raft));

  auto clone = shape.Clone();
  auto& copy = dynamic_cast<TMXTPointShape&>(*clone);
  // The section is shared by pointer, while the edge attributes are copied and name the copy as
  // their owner.
  EXPECT_EQ(copy.GetSection(), &rect);
  EXPECT_EQ(BytesOf(copy), BytesOf(shape));
  ASSERT_NE(copy.GetEdgeInfo(3), nullptr);
  EXPECT_NE(copy.GetEdgeInfo(3), shape.GetEdgeInfo(3));
  EXPECT_EQ(copy.GetEdgeInfo(3)->GetObject()->GetOwner(), &copy);
}

TEST_F(PointShapeTest, DescriptionNamesElementInsertionPointAndEdges) {
  const auto triangle = Section({{0, 0}, {400, 0}, {0, 100}});
  TMXTPointShape shape(&triangle);
  shape.SetInsertPoint3d({1000.5, 1999.5, 0});
  // Halves round to the even neighbour: 1000.5 to 1000 and 1999.5 to 2000. Without property values
  // there is neither a name row nor an edge row.
  EXPECT_EQ(shape.GetDescription(), "插入点: (1000,2000,0)\r\n");

  TElementRow element(25);
  auto values = std::make_shared<TMapPropValues>();
  values->ElementRecord = element.Record();
  values->Floats["BottomElev"] = 300;
  shape.SetPropValues(values);
  // The edges are those of the placed outline and are rounded only when written: 1000.5 + 400
  // gives 1400. The last edge closes the ring at the first vertex, and z now comes from
  // BottomElev.
  EXPECT_EQ(shape.GetDescription(),
            "构件名称：KZ-1\r\n插入点: (1000,2000,300)\r\n"
            "边1:  起点坐标：(1000,2000)\r\n  终点坐标：(1400,2000)\r\n"
            "边2:  起点坐标：(1400,2000)\r\n  终点坐标：(1000,2100)\r\n"
            "边3:  起点坐标：(1000,2100)\r\n  终点坐标：(1000,2000)\r\n");
}

TEST_F(PointShapeTest, ValidityChecksTheTopElevation) {
  TMXTPointShape shape;
  // Missing property values do not make a shape invalid.
  EXPECT_TRUE(shape.IsValid());
  auto values = std::make_shared<TMapPropValues>();
  shape.SetPropValues(values);
  // The limit is 1e7 in either direction and counts as reached within the tolerance: -9999999.9995
  // is 0.0005 short of it and already fails.
  for (auto [top, valid] : {std::pair{0.0, true},
                            {9999999.0, true},
                            {10000000.0, false},
                            {-9999999.9995, false},
                            {-1e9, false}}) {
    values->Floats["TopElev"] = top;
    EXPECT_EQ(shape.IsValid(), valid) << top;
  }
}

}  // namespace
}  // namespace mxt::test
