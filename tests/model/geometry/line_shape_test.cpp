/*
 * Checks what a line shape derives from an axis curve and a map of property values: edge lines,
 * elevations, outline, boxes, snapping and description. The fixture hands the same map to the
 * shape and keeps hold of it, so a test can change the shape either through a setter or by writing
 * into the map with no call on the shape. Results are read back through the getters and compared
 * with fixed figures. Two pieces of state lie outside the shape: the load scope of the outline
 * memo and the static arch section builder, which has to be cleared after use.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "geom/curve.h"
#include "geom/position.h"
#include "model/core/outline_memo.h"
#include "model/geometry/line_shape.h"
#include "shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

std::unique_ptr<geom::THVNCustomLine2d> Straight(THVNVector2d a, THVNVector2d b) {
  return std::make_unique<geom::THVNLine2d>(a, b);
}

// The quarter circle of radius 1000 about the origin, counter-clockwise from (1000,0).
std::unique_ptr<geom::THVNCustomLine2d> QuarterArc() {
  return std::make_unique<geom::THVNArc2d>(THVNVector2d(1000, 0), 1000, geom::THVNArcType::CCW,
                                           THVNVector2d(0, 1000));
}

class LineShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    FValues = std::make_shared<TMapPropValues>();
    FValues->Floats = {{"Width", 200},         {"AxisOffset", 50},       {"StartPtTopElev", 3000},
                       {"EndPtTopElev", 3600}, {"StartPtBottomElev", 0}, {"EndPtBottomElev", -100}};
    FValues->Integers["ElementTypeID"] = 15;
    FShape.SetPropValues(FValues);
    FShape.SetLine(Straight({0, 0}, {1000, 0}));
  }
  std::shared_ptr<TMapPropValues> FValues;
  TMXTLineShape FShape;
};

// Width 200 with the left edge 50 from the axis: left edge at -50, right at +150 across
// the axis (positive to the right of the axis direction).
TEST_F(LineShapeTest, EdgeLinesLieAcrossTheAxis) {
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<geom::THVNCustomLine2d>(const TMXTLineShape&)> Get;
    double Straight;  // y of the line along (0,0)-(1000,0)
    double Radius;    // radius on the quarter arc
  };
  // The centre lies (-50 + 150) / 2 = 50 to the right of the axis, so y is -50 on the straight
  // axis. On the counter-clockwise arc, right means away from the origin: the radii are 1000 - 50
  // = 950, 1000 + 150 = 1150 and 1000 + 50 = 1050.
  const std::vector<TCase> cases = {
      {"left", [](const TMXTLineShape& s) { return s.GetLeftEdgeLine(); }, 50, 950},
      {"right", [](const TMXTLineShape& s) { return s.GetRightEdgeLine(); }, -150, 1150},
      {"centre", [](const TMXTLineShape& s) { return s.GetCenterLine(); }, -50, 1050},
      {"exact centre", [](const TMXTLineShape& s) { return s.GetCenterLineExact(); }, -50, 1050},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    FShape.SetLine(Straight({0, 0}, {1000, 0}));
    auto line = c.Get(FShape);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->StartPt().IsEqualTo({0, c.Straight}));
    EXPECT_TRUE(line->EndPt().IsEqualTo({1000, c.Straight}));

    FShape.SetLine(QuarterArc());
    auto arc = c.Get(FShape);
    // Has to come before the cast, which would throw std::bad_cast on any other kind of curve.
    ASSERT_TRUE(arc && arc->IsArc());
    EXPECT_NEAR(dynamic_cast<geom::THVNArc2d&>(*arc).Radius(), c.Radius, 1e-9);
    // An offset arc keeps its centre and angles, so its start only slides along the x axis, for
    // example to (950,0).
    EXPECT_TRUE(arc->StartPt().IsEqualTo({c.Radius, 0}));
  }
}

TEST_F(LineShapeTest, ExactCentreLineKeepsTheAxisWhenItIsTheCentre) {
  // The centre lies Width / 2 - AxisOffset to the right of the axis: 0 in the first row and
  // -0.0005 in the third, too little to move the line. The second row would give -50, but a zero
  // width also leaves the axis as it is. Naming std::pair once gives the braced list its element
  // type.
  for (auto [width, offset] : {std::pair{100.0, 50.0}, {0.0, 50.0}, {100.0, 50.0005}}) {
    FValues->Floats["Width"] = width;
    FValues->Floats["AxisOffset"] = offset;
    auto line = FShape.GetCenterLineExact();
    EXPECT_EQ(line->StartPt(), THVNVector2d(0, 0)) << width << " " << offset;
  }
  // An arc edge reaching past its centre cannot be built.
  FShape.SetLine(QuarterArc());
  // The left edge would need a radius of 1000 - 1500 = -500.
  FValues->Floats["AxisOffset"] = 1500;
  EXPECT_EQ(FShape.GetLeftEdgeLine(), nullptr);
  EXPECT_FALSE(FShape.IsValid());
}

TEST_F(LineShapeTest, ElevationsFollowTheAxis) {
  struct TCase {
    const char* What;
    double Start, End;
    std::function<std::unique_ptr<geom::THVNCustomLine2d>()> Axis;
    // Counts by its foot on the axis, so {500, 300} stands for 500 along.
    THVNVector2d Point;
    double Expected;
  };
  auto straight = [] { return Straight({0, 0}, {1000, 0}); };
  // Between the ends the elevation is linear in the length along the axis: 1000 + 2 * 250 / 1000 =
  // 1000.5. Beyond an end, that end's value holds. The start's value is taken alone when the ends
  // differ by less than 1 (0.8 here, where interpolation would give 1000.72) or when the axis is
  // shorter than 1. On the arc, (2000,2000) lies at 45 degrees, halfway round, hence 50.
  const std::vector<TCase> cases = {
      {"level within a millimetre", 1000, 1000.8, straight, {900, 0}, 1000},
      {"midway", 1000, 1002, straight, {500, 300}, 1001},
      {"a quarter along", 1000, 1002, straight, {250, -40}, 1000.5},
      {"before the start", 1000, 1002, straight, {-500, 0}, 1000},
      {"beyond the end", 1000, 1002, straight, {1500, 0}, 1002},
      {"axis shorter than 1",
       1000,
       2000,
       [] {
         return Straight({0, 0}, {0.9, 0});
       },
       {0.9, 0},
       1000},
      {"midway along an arc", 0, 100, QuarterArc, {2000, 2000}, 50},
  };
  for (const TCase& c : cases) {
    FShape.SetLine(c.Axis());
    FValues->Floats["StartPtBottomElev"] = c.Start;
    FValues->Floats["EndPtBottomElev"] = c.End;
    EXPECT_NEAR(FShape.GetBottomElevAt(c.Point), c.Expected, 1e-9) << c.What;
  }
}

TEST_F(LineShapeTest, TopAndBottomAreTheExtremesOfBothEnds) {
  EXPECT_EQ(FShape.GetTopElev(), 3600);
  EXPECT_EQ(FShape.GetBottomElev(), -100);
}

TEST_F(LineShapeTest, OutlineAndBoxSpanTheBand) {
  const auto* outline = FShape.GetOutline();
  ASSERT_TRUE(outline);
  EXPECT_EQ(FShape.GetBox3d(*outline), (TMXTBox3d{0, -150, -100, 1000, 50, 3600}));

  FShape.SetLine(QuarterArc());
  const TMXTBox3d arcBox = FShape.GetBox3d(*FShape.GetOutline());
  // The band covers radii 950 to 1150 over a quarter turn, so the box starts at 0 in x and y and
  // reaches the outer radius.
  EXPECT_NEAR(arcBox.MinX, 0, 1e-9);
  EXPECT_NEAR(arcBox.MinY, 0, 1e-9);
  EXPECT_NEAR(arcBox.MaxX, 1150, 1e-9);
  EXPECT_NEAR(arcBox.MaxY, 1150, 1e-9);
}

// While a load runs the band is kept, not made again, for as long as the axis, width and
// offset are those it was made from; any change of them, also one the shape is not told of
// (a property value) or one made to the axis in place (a radius), gives the band a shape made
// afresh gives.
TEST_F(LineShapeTest, BandKeptDuringALoadFollowsEveryChangeOfItsInputs) {
  // Needs a name: an unnamed temporary would end the scope on this same line.
  const TMXTOutlineMemo::TScope load;
  // Returns a clone because the shape that owns the outline is destroyed on return.
  const auto fresh = [&] {
    TMXTLineShape shape;
    shape.SetPropValues(FValues);
    shape.SetLine(FShape.GetLine()->Clone());
    return shape.GetOutline()->Clone();
  };
  const geom::THVNMultiPolygon2d* first = FShape.GetOutline();
  EXPECT_EQ(FShape.GetOutline(), first);
  // The rows run in order and build on each other: the radius in place needs the arc set just
  // before it.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"width", [&] { FValues->Floats["Width"] = 300; }},
      {"offset", [&] { FValues->Floats["AxisOffset"] = -20; }},
      {"offset -0.0", [&] { FValues->Floats["AxisOffset"] = -0.0; }},
      {"axis",
       [&] {
         FShape.SetLine(Straight({0, 0}, {0, 1500}));
       }},
      {"arc", [&] { FShape.SetLine(QuarterArc()); }},
      {"radius in place", [&] { FShape.SetRadius(1500); }},
      {"straight again",
       [&] {
         FShape.SetLine(Straight({0, 0}, {0, 1500}));
       }},
  };
  for (const auto& [what, change] : changes) {
    const auto before = FShape.GetOutline()->Clone();
    change();
    const auto expected = fresh();
    // Guards the next check: if the change left the band as it was, a stale band would pass there
    // too.
    EXPECT_FALSE(TMXTOutlineMemo::SameBits(*before, *expected)) << what;
    EXPECT_TRUE(TMXTOutlineMemo::SameBits(*FShape.GetOutline(), *expected)) << what;
    EXPECT_EQ(FShape.GetOutline(), FShape.GetOutline()) << what;
  }
}

TEST_F(LineShapeTest, ShapeWithoutPropertyValuesIsABandOfWidthZero) {
  TMXTLineShape shape;
  shape.SetLine(Straight({0, 0}, {1000, 0}));
  EXPECT_EQ(shape.GetWidth(), 0);
  EXPECT_EQ(shape.GetTopElevAt({500, 0}), 0);
  EXPECT_TRUE(shape.IsValid());
  // Width and elevations read as 0 without values, so the band shrinks to the axis and the box has
  // no extent in y or z.
  const TMXTBox3d box = shape.GetBox3d(*shape.GetOutline());
  EXPECT_EQ(box, (TMXTBox3d{0, 0, 0, 1000, 0, 0}));
}

TEST_F(LineShapeTest, EndSectionsCutAcrossTheBand) {
  // The cut is a box with no extent in x. Its y runs over the whole band, and its z takes the
  // elevations of that one end, not the extremes of both.
  EXPECT_EQ(FShape.GetEndSection(true), (TMXTBox3d{0, -150, 0, 0, 50, 3000}));
  EXPECT_EQ(FShape.GetEndSection(false), (TMXTBox3d{1000, -150, -100, 1000, 50, 3600}));
}

TEST_F(LineShapeTest, BoxGrowsByTheHaunches) {
  auto haunch = std::make_unique<TBeamHaunchedInfo>();
  haunch->SetSecondSize(400);
  // Halfway along, the top is (3000 + 3600) / 2 = 3300 and the bottom (0 - 100) / 2 = -50. The
  // haunch size is added to these local elevations; the flag passed below chooses between top and
  // bottom.
  haunch->SetPosition(500);
  FShape.AddHaunchInfo(std::move(haunch));
  const auto& outline = *FShape.GetOutline();
  EXPECT_EQ(FShape.GetBox3dWithHaunches(outline, true).MaxZ, 3700);   // 3300 + 400
  EXPECT_EQ(FShape.GetBox3dWithHaunches(outline, false).MinZ, -450);  // -50 - 400
}

// The arched box: the side-view section (here a plain profile 400 deep under the top) turned
// by the top's slope and set on the top at the start; without a builder an arch raises.
TEST_F(LineShapeTest, ArchedBoxFollowsTheSideViewSection) {
  const auto& outline = *FShape.GetOutline();
  EXPECT_EQ(FShape.GetBox3dWithArch(outline), FShape.GetBox3d(outline));  // no arch
  std::array<std::int32_t, 13> words{};
  words[0] = 1;
  FShape.SetArchInfo(words);
  TMXTLineShape::SetArchSectionBuilder(nullptr);
  EXPECT_THROW(FShape.GetBox3dWithArch(outline), std::exception);
  FValues->Floats["SectionHeight"] = 400;
  TMXTLineShape::SetArchSectionBuilder([](const geom::THVNCustomLine2d& axis,
                                          const TMXTLineArchInfo&, double height, double, double) {
    auto profile = std::make_unique<geom::THVNMultiPolygon2d>();
    profile->Add(geom::THVNPolygon2d::FromBox({0, -height, axis.Length(), 0}));
    return profile;
  });
  const TMXTBox3d box = FShape.GetBox3dWithArch(outline);
  // The builder is shared by all line shapes, so it is cleared before the checks and does not stay
  // installed for later tests.
  TMXTLineShape::SetArchSectionBuilder(nullptr);
  // The top rises 600 over 1000: the profile's far upper corner lies 600 higher, its near
  // lower corner 400 cos(a) lower.
  const double a = std::atan(600.0 / 1000);
  // The profile is turned, not sheared: its corner (1000, 0) rises by 1000 sin(a), about 514.5, so
  // the top is near 3514.5. Its corner (0, -400) drops by 400 cos(a), about 343, so the bottom is
  // near 2657.
  EXPECT_NEAR(box.MaxZ, 3000 + 1000 * std::sin(a), 1e-6);
  EXPECT_NEAR(box.MinZ, 3000 - 400 * std::cos(a), 1e-6);
  EXPECT_EQ(box.MinX, 0);
  EXPECT_EQ(box.MaxX, 1000);
}

TEST_F(LineShapeTest, SnapsToTheCentreLineWithinHalfTheWidth) {
  geom::THVNPoint3d snapped;
  // The centre line runs at y = -50 and half the width is 100. The point at y = 40 is 90 away and
  // snaps, keeping its z; the one at y = 60 is 110 away, and the output then receives the input
  // point.
  EXPECT_TRUE(FShape.SnapPoint3d({500, 40, 7}, snapped, 0.01));
  EXPECT_EQ(snapped, geom::THVNPoint3d(500, -50, 7));
  EXPECT_FALSE(FShape.SnapPoint3d({500, 60, 7}, snapped, 0.01));
  EXPECT_EQ(snapped, geom::THVNPoint3d(500, 60, 7));
}

TEST_F(LineShapeTest, ArcKindTurnsTheAxisBetweenTheSameEnds) {
  // Remembered while the axis is straight and used once an arc kind is set.
  FShape.SetRadius(1000);
  FShape.SetArcKind(1);
  ASSERT_TRUE(FShape.GetLine()->IsArc());
  EXPECT_EQ(FShape.GetArcKind(), 1);
  EXPECT_EQ(dynamic_cast<const geom::THVNArc2d&>(*FShape.GetLine()).Radius(), 1000);

  FShape.SetArcKind(2);
  EXPECT_EQ(dynamic_cast<const geom::THVNArc2d&>(*FShape.GetLine()).Kind(), geom::THVNArcType::CW);

  FShape.SetArcKind(0);
  EXPECT_FALSE(FShape.GetLine()->IsArc());
  EXPECT_EQ(FShape.GetLine()->EndPt(), THVNVector2d(1000, 0));

  FShape.SetRadius(100);  // too small for the chord of 1000
  FShape.SetArcKind(3);
  // A chord of 1000 needs a radius of at least 500. With 100 the axis stays straight, and the kind
  // reads 0, not the 3 asked for; kind 5 raises instead.
  EXPECT_FALSE(FShape.GetLine()->IsArc());
  EXPECT_EQ(FShape.GetArcKind(), 0);
  EXPECT_THROW(FShape.SetArcKind(5), EMXTShapeError);
}

TEST_F(LineShapeTest, CloneKeepsTheArcKindOfItsAxis) {
  FShape.SetLine(QuarterArc());
  auto clone = FShape.Clone();
  auto& copy = dynamic_cast<TMXTLineShape&>(*clone);
  EXPECT_EQ(copy.GetArcKind(), 1);
  EXPECT_EQ(copy.GetRadius(), 1000);
  // Straightening the copy leaves the original curved only if the axis was cloned, not shared.
  copy.SetArcKind(0);
  EXPECT_FALSE(copy.GetLine()->IsArc());
  EXPECT_TRUE(FShape.GetLine()->IsArc());
}

TEST_F(LineShapeTest, LineDataNoticeOnlyMarksTheLineInfo) {
  int events = 0;
  FShape.OnChanged = [&](TMXTUpdateAbleObject*) { ++events; };
  FShape.GetLineInfo().SetDirty(false);
  // This notice marks the line info but does not reach OnChanged, while SetRadius below does both.
  FShape.Changed(&FShape, &kShapeLineInfoChanged);
  EXPECT_TRUE(FShape.GetLineInfo().IsDirty());
  EXPECT_EQ(events, 0);

  FShape.GetLineInfo().SetDirty(false);
  FShape.SetRadius(77);
  EXPECT_TRUE(FShape.GetLineInfo().IsDirty());
  EXPECT_EQ(events, 1);
}

TEST_F(LineShapeTest, LineInfoSeesTheElement) {
  const TMXTLineShapeInfo& info = FShape.GetLineInfo();
  EXPECT_EQ(info.GetLineShape(), &FShape);
  EXPECT_EQ(info.GetLine(), FShape.GetLine());
  EXPECT_EQ(info.GetWidth(), 200);
  EXPECT_EQ(info.GetEDOID(), -1);
  EXPECT_FALSE(info.IsEave());
  // Written after info was obtained, so the check shows that info keeps no stale type.
  FValues->Integers["ElementTypeID"] = 64;
  EXPECT_TRUE(info.IsEave());
}

TEST_F(LineShapeTest, Validity) {
  struct TCase {
    const char* What;
    std::function<void()> Change;
    bool Valid;
  };
  const std::vector<TCase> cases = {
      {"as set up", [] {}, true},
      {"zero-length axis",
       [&] {
         FShape.SetLine(Straight({5, 5}, {5, 5.001}));
       },
       false},
      {"elevation out of range", [&] { FValues->Floats["EndPtBottomElev"] = -1e7; }, false},
      {"impossible arc",
       [&] {
         FShape.SetLine(std::make_unique<geom::THVNArc2d>(
             THVNVector2d(0, 0), 100, geom::THVNArcType::CCW, THVNVector2d(1000, 0)));
       },
       false},
  };
  for (const TCase& c : cases) {
    // Undoes the previous row with a new map and a straight axis. The lambdas reach FValues
    // through this, so they write into the new map.
    SetUp();
    c.Change();
    EXPECT_EQ(FShape.IsValid(), c.Valid) << c.What;
  }
}

TEST_F(LineShapeTest, ArchAndHaunchRecords) {
  TMXTLineShape shape;
  // A shape that was given no haunch reads -1, not 0.
  EXPECT_EQ(shape.GetHaunchCount(), -1);
  EXPECT_FALSE(shape.HasArchInfo());
  std::array<std::int32_t, 13> words{};
  words[1] = 7;
  shape.SetArchInfo(words);  // word 0 is 0: no record
  EXPECT_EQ(shape.GetArchInfo(), nullptr);
  words[0] = 1;
  shape.SetArchInfo(words);
  ASSERT_TRUE(shape.HasArchInfo());
  EXPECT_EQ(shape.GetArchInfo()->Words[1], 7);
}

TEST_F(LineShapeTest, DescriptionNamesElementAndAxis) {
  TElementRow element(15);
  // The record supplies the name row; the arc axis adds the radius and kind rows after the two end
  // points.
  FValues->ElementRecord = element.Record();
  FShape.SetLine(QuarterArc());
  EXPECT_EQ(FShape.GetDescription(),
            "构件名称：KZ-1\r\n  起点坐标：(1000,0)\r\n  终点坐标：(0,1000)\r\n"
            "  半径：1000\r\n  线类型：逆小弧\r\n");
}

}  // namespace
}  // namespace mxt::test
