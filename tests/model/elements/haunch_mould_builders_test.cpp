/*
 * Checks the solids built for beam haunches and for brick moulds round strip units and beams,
 * mostly by volume and bounding box. The haunch tests share a fixture whose property values and
 * line shape feed the builders; a test changes values, adds haunches and then builds. The mould
 * tests pass outlines, axis or edge lines, a thickness and an elevation straight to the builders.
 * Where a section text is given, its type number and parameters decide the height or the number of
 * pieces.
 */
#include "model/elements/haunch_mould_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/exception.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

constexpr double kVolumeTol = 1.0;  // mm3 on volumes of 1e7 and more

// A beam along x of 6000, width 300 about its axis, top 3200 and bottom 2700 unless a case
// sets its own values.
class THaunchFixture : public ::testing::Test {
 protected:
  // The shape and FValues share one object, so values a test changes after this reach the
  // builders. Calling it again replaces both, which also drops the haunches added before.
  void SetUp() override {
    FValues = std::make_shared<TMapPropValues>();
    FValues->Floats = {
        {"Width", 300},         {"AxisOffset", 150},         {"StartPtTopElev", 3200},
        {"EndPtTopElev", 3200}, {"StartPtBottomElev", 2700}, {"EndPtBottomElev", 2700}};
    FShapeHolder = std::make_unique<TMXTLineShape>();
    FShapeHolder->SetPropValues(FValues);
    FShapeHolder->SetLine(
        std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(6000, 0)));
  }
  void AddHaunch(std::uint8_t flag, double position, int length, int depth) {
    auto haunch = std::make_unique<TBeamHaunchedInfo>();
    haunch->SetFlag(flag);
    haunch->SetPosition(position);
    haunch->SetFirstSize(length);
    haunch->SetSecondSize(depth);
    FShapeHolder->AddHaunchInfo(std::move(haunch));
  }
  // The x of the lowest (highest when up) vertex of a solid.
  static double DeepestX(const geom::THVNPolyhedron3d& solid, bool up) {
    // The strict comparison keeps the first of several equal vertices. The solid must have at
    // least one vertex, or best stays null.
    const geom::THVNPoint3d* best = nullptr;
    for (const auto& v : solid.Vertices())
      if (!best || (up ? v.Z > best->Z : v.Z < best->Z)) best = &v;
    return best->X;
  }

  std::shared_ptr<TMapPropValues> FValues;
  std::unique_ptr<TMXTLineShape> FShapeHolder;
  TMXTLineShape& FShape() { return *FShapeHolder; }
};

TEST_F(THaunchFixture, LevelBeamHaunchIsAWedgeDeepestAtItsPosition) {
  struct TCase {
    std::uint8_t Flag;
    double Position;
    double X1, X2, DeepX;
  };
  // Flag clear: the haunch runs on from Position; set: it ends at Position.
  const TCase cases[] = {{0, 0, 0, 600, 0},
                         {1, 6000, 5400, 6000, 6000},
                         {0, 2000, 2000, 2600, 2000},
                         {1, 2000, 1400, 2000, 2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Position);
    // Starts each case with a fresh shape; AddHaunch only appends, so the count of one below would
    // fail from the second case on.
    SetUp();
    AddHaunch(c.Flag, c.Position, 600, 200);
    auto solids = TMXTHaunchedBeamPolyhedronBuilder::BuildBeamHaunches(FShape(), 0);
    ASSERT_EQ(solids.size(), 1u);
    const auto& solid = *solids[0];
    EXPECT_NEAR(solid.GetVolume(), 300.0 * 600 * 200 / 2, kVolumeTol);
    const auto box = solid.Box();
    EXPECT_NEAR(box.MinX, c.X1, 1e-6);
    EXPECT_NEAR(box.MaxX, c.X2, 1e-6);
    EXPECT_NEAR(box.MinY, -150, 1e-6);
    EXPECT_NEAR(box.MaxY, 150, 1e-6);
    EXPECT_NEAR(box.MinZ, 2500, 1e-6);
    EXPECT_NEAR(box.MaxZ, 2700, 1e-6);
    EXPECT_NEAR(DeepestX(solid, false), c.DeepX, 1e-6);
  }
}

TEST_F(THaunchFixture, FoundationBeamHaunchStandsOnTheInterpolatedTop) {
  FValues->Floats["StartPtTopElev"] = 0;
  FValues->Floats["EndPtTopElev"] = 600;
  FValues->Floats["StartPtBottomElev"] = -500;
  FValues->Floats["EndPtBottomElev"] = 100;
  // Position 3000 is halfway along the beam, so the top there is 600 * 3000 / 6000 = 300, and the
  // haunch rises 300 above it instead of hanging below.
  AddHaunch(0, 3000, 600, 300);
  auto solids = TMXTHaunchedBeamPolyhedronBuilder::BuildFDBeamHaunches(FShape(), 0);
  ASSERT_EQ(solids.size(), 1u);
  // The top at 3000 is 300; the bottom's slope tilts the wedge about (3000, 300) but keeps its
  // volume.
  EXPECT_NEAR(solids[0]->GetVolume(), 300.0 * 600 * 300 / 2, kVolumeTol);
  const auto box = solids[0]->Box();
  // The bottom rises 1 in 10: the deep edge leans back by that slope about its foot.
  const double tilt = std::atan(0.1);
  // The tilt is about 5.71 degrees, so these come to 3000 - 29.85 = 2970.15 and 300 + 298.51 =
  // 598.51. The foot does not move and stays the lowest point.
  EXPECT_NEAR(box.MinX, 3000 - 300 * std::sin(tilt), 1e-6);
  EXPECT_NEAR(box.MaxZ, 300 + 300 * std::cos(tilt), 1e-6);
  EXPECT_NEAR(box.MinZ, 300, 1e-6);
}

TEST_F(THaunchFixture, SlopedBeamTiltsTheWedgeWithItsTop) {
  FValues->Floats["EndPtTopElev"] = 3800;  // top rises 600 over 6000
  FValues->Floats["EndPtBottomElev"] = 3300;
  AddHaunch(0, 0, 600, 200);
  auto solids = TMXTHaunchedBeamPolyhedronBuilder::BuildBeamHaunches(FShape(), 0);
  ASSERT_EQ(solids.size(), 1u);
  EXPECT_NEAR(solids[0]->GetVolume(), 300.0 * 600 * 200 / 2, kVolumeTol);
  // Turned about (0, y, 2700): the thin end at 600 rises by 600 * 0.1 / sqrt(1.01).
  const auto box = solids[0]->Box();
  // sin(atan(0.1)) is about 0.0995, so the thin end climbs 59.70 to 2759.70 while its x shrinks
  // from 600 to 597.02. Without the tilt the box would end at 2700 and 600.
  EXPECT_NEAR(box.MaxZ, 2700 + 600 * std::sin(std::atan(0.1)), 1e-6);
  EXPECT_NEAR(box.MaxX, 600 * std::cos(std::atan(0.1)), 1e-6);
}

TEST_F(THaunchFixture, HaunchesOfNoSizeAndShapesWithoutListGiveNothing) {
  EXPECT_TRUE(TMXTHaunchedBeamPolyhedronBuilder::BuildBeamHaunches(FShape(), 0).empty());
  // A zero length and a negative depth each leave the haunch out. The call above covers a shape to
  // which no haunch was added.
  AddHaunch(0, 0, 0, 200);
  AddHaunch(0, 0, 600, -1);
  EXPECT_TRUE(TMXTHaunchedBeamPolyhedronBuilder::BuildBeamHaunches(FShape(), 0).empty());
}

TEST_F(THaunchFixture, SlopedArcBeamGetsTheArcAllowance) {
  geom::THVNMultiPolygon2d section;
  section.Add(geom::THVNPolygon2d::FromBox({-150, -500, 150, 0}));
  FShape().SetSection(&section);
  EXPECT_EQ(TMXTHaunchedBeamPolyhedronBuilder::ArcSlopeAllowance(FShape()), 0);  // straight
  FShape().SetLine(std::make_unique<geom::THVNArc2d>(
      THVNVector2d(0, 0), 5000.0, geom::THVNArcType::CCW, THVNVector2d(5000, 5000)));
  EXPECT_EQ(TMXTHaunchedBeamPolyhedronBuilder::ArcSlopeAllowance(FShape()), 0);  // level arc
  FValues->Floats["EndPtTopElev"] = 3300;
  const double allowance = TMXTHaunchedBeamPolyhedronBuilder::ArcSlopeAllowance(FShape());
  EXPECT_EQ(allowance, 20);  // H (k - 1) is tiny here: the minimum applies
  AddHaunch(0, 0, 600, 200);
  auto infos = TMXTHaunchedBeamPolyhedronBuilder::CollectHaunches(FShape(), false);
  ASSERT_EQ(infos.size(), 1u);
  // The prism gets width and axis offset as arguments but no allowance, so the raised top and the
  // extra width must come from the collected info.
  auto prism = TMXTHaunchedBeamPolyhedronBuilder::BuildHaunchPrism(infos[0], false, 300, 150, 0);
  // Raised by the allowance, and 10 wider.
  EXPECT_NEAR(prism->Box().MaxZ, 2700 + 20, 1e-6);
  EXPECT_GT(prism->GetVolume(), 300.0 * 600 * 200 / 2);
}

// The arguments are start elevation, end elevation, length and position. Where nothing has to be
// interpolated the start value comes back unchanged, hence the exact comparison; halfway along,
// 100 + 600 * 3000 / 6000 gives 400.
TEST(InterpolateElev, StartValueAtZeroOrWithoutSlope) {
  EXPECT_EQ(TMXTHaunchedBeamPolyhedronBuilder::InterpolateElev(100, 100, 6000, 3000), 100);
  EXPECT_EQ(TMXTHaunchedBeamPolyhedronBuilder::InterpolateElev(100, 700, 6000, 0), 100);
  EXPECT_DOUBLE_EQ(TMXTHaunchedBeamPolyhedronBuilder::InterpolateElev(100, 700, 6000, 3000), 400);
}

// ---- strip unit moulds ----

geom::THVNPolygon2d HaunchSquare(double size) {
  return geom::THVNPolygon2d::FromBox({0, 0, size, size});
}

TEST(StripUnitMould, RingHasTheRingAreaTimesItsHeight) {
  // A thickness of 120 on each side makes the outer square 1240, so the ring covers 1,537,600 -
  // 1,000,000 = 537,600 mm2.
  const double ring = 1240.0 * 1240 - 1000.0 * 1000;
  auto solid =
      TMXTStripUnitBrickMoldBuilder::BuildRingMould(120, 300, -1000, HaunchSquare(1000), 0);
  EXPECT_NEAR(solid->GetVolume(), ring * 300, kVolumeTol);
  EXPECT_NEAR(solid->Box().MinZ, -1000, 1e-6);
  EXPECT_NEAR(solid->Box().MaxZ, -700, 1e-6);
  // A clockwise outline gives the same ring; one of no area gives the empty solid.
  auto cw = HaunchSquare(1000);
  cw.Reverse();
  EXPECT_NEAR(TMXTStripUnitBrickMoldBuilder::BuildRingMould(120, 300, 0, cw, 0)->GetVolume(),
              ring * 300, kVolumeTol);
  geom::THVNPolygon2d flat;
  flat.AddLinePoint({0, 0});
  flat.AddLinePoint({1000, 0});
  EXPECT_EQ(TMXTStripUnitBrickMoldBuilder::BuildRingMould(120, 300, 0, flat, 0)->GetVolume(), 0);
}

TEST(StripUnitMould, SectionKindsChooseTheMouldHeight) {
  struct TCase {
    const char* Info;
    int Count;
    double Height;
  };
  // The number after the first plus picks the rule and the values feed it. Type 6 needs a equal to
  // b and then uses h; 103 gives h1 + h2 = 300 for equal sides but h2 = 200 otherwise; 137 gives
  // 100 + 200 + 300 = 600 or just h3 = 300. The cases of 138 and 171 take h3, and type 5 yields no
  // mould.
  const TCase cases[] = {
      {"J1+6++a=500;b=500;h=300", 1, 300},
      {"J1+6++a=500;b=600;h=300", 0, 0},
      {"J1+6++500;500;250", 1, 250},  // bare values by position
      {"J1+103++a=500;b=500;h1=100;h2=200", 1, 300},
      {"J1+103++a=500;b=600;h1=100;h2=200", 1, 200},
      {"J1+139++A=500;B=500;h1=100;h2=250", 1, 350},
      {"J1+137++A=500;B=500;h1=100;h2=200;h3=300", 1, 600},
      {"J1+137++A=500;B=700;h1=100;h2=200;h3=300", 1, 300},
      {"J1+138++a1=1;a2=2;b=3;h1=100;h2=200;h3=400", 1, 400},
      {"J1+171++h3=450", 1, 450},
      {"J1+5++a=500;b=500;h=300", 0, 0},
  };
  const geom::THVNLine2d axis(THVNVector2d(0, 0), THVNVector2d(1000, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Info);
    auto solids = TMXTStripUnitBrickMoldBuilder::BuildSectionMould(c.Info, 120, 0, axis,
                                                                   HaunchSquare(1000), 0);
    ASSERT_EQ(static_cast<int>(solids.size()), c.Count);
    if (c.Count == 0) continue;
    EXPECT_NEAR(solids[0]->Box().MaxZ - solids[0]->Box().MinZ, c.Height, 1e-6);
    // The ring follows the 1000 outline handed in, not the a and b of the text, so its area is the
    // same in each case.
    EXPECT_NEAR(solids[0]->GetVolume(), (1240.0 * 1240 - 1000.0 * 1000) * c.Height, kVolumeTol);
  }
}

TEST(StripUnitMould, SideMouldsRingEqualRisersAndWallUnequalOnes) {
  const geom::THVNLine2d axis(THVNVector2d(0, 0), THVNVector2d(6000, 0));
  // The section x that falls on the axis: 500 in a width of 1000 makes the band reach from y =
  // -500 to y = 500.
  double centre = 500;
  bool ring = false;
  // A rectangle 1000 wide, 500 high: one ring round the band of the unit.
  auto rect = geom::THVNPolygon2d::FromBox({0, 0, 1000, 500});
  auto solids = TMXTStripUnitBrickMoldBuilder::BuildSideMoulds(rect, centre, axis, 120, -1500, ring,
                                                               0, nullptr, nullptr);
  ASSERT_EQ(solids.size(), 1u);
  EXPECT_TRUE(ring);
  // The mould goes round all four sides of the 6000 by 1000 band, ends included, so the outer
  // rectangle is 6240 by 1240 and the ring area 1,737,600 mm2.
  EXPECT_NEAR(solids[0]->GetVolume(), (6240.0 * 1240 - 6000.0 * 1000) * 500, 10 * kVolumeTol);
  EXPECT_NEAR(solids[0]->Box().MinY, -620, 1e-6);
  EXPECT_NEAR(solids[0]->Box().MinZ, -1500, 1e-6);

  // Risers of 300 (left) and 500 (right): a wall on each, outside the section.
  geom::THVNPolygon2d sloped;
  for (auto p :
       {THVNVector2d(0, 0), THVNVector2d(1000, 0), THVNVector2d(1000, 500), THVNVector2d(0, 300)})
    sloped.AddLinePoint(p);
  solids = TMXTStripUnitBrickMoldBuilder::BuildSideMoulds(sloped, centre, axis, 120, 0, ring, 0,
                                                          nullptr, nullptr);
  ASSERT_EQ(solids.size(), 2u);
  EXPECT_FALSE(ring);
  // The right wall comes first, and each wall takes the height of its own riser: 360,000,000 mm3
  // for the 500 on the right, 216,000,000 for the 300 on the left. Section x = 1000 lies right of
  // the axis, which is negative y here.
  EXPECT_NEAR(solids[0]->GetVolume(), 120.0 * 500 * 6000, kVolumeTol);
  EXPECT_NEAR(solids[1]->GetVolume(), 120.0 * 300 * 6000, kVolumeTol);
  EXPECT_NEAR(solids[0]->Box().MaxY, -500, 1e-6);  // right of the axis running +x
  EXPECT_NEAR(solids[0]->Box().MinY, -620, 1e-6);
  EXPECT_NEAR(solids[1]->Box().MinY, 500, 1e-6);
  EXPECT_NEAR(solids[1]->Box().MaxY, 620, 1e-6);
}

TEST(StripUnitMould, FlaggedSideMouldsFollowTheGivenSideLines) {
  const geom::THVNLine2d axis(THVNVector2d(0, 0), THVNVector2d(6000, 0));
  // Both side lines lie 700 from the axis, 200 beyond the section's own edge at 500, so the y
  // values tell which of the two the walls followed.
  const geom::THVNLine2d q(THVNVector2d(0, 700), THVNVector2d(6000, 700));
  const geom::THVNLine2d p(THVNVector2d(0, -700), THVNVector2d(6000, -700));
  geom::THVNPolygon2d sloped;
  for (auto v :
       {THVNVector2d(0, 0), THVNVector2d(1000, 0), THVNVector2d(1000, 500), THVNVector2d(0, 300)})
    sloped.AddLinePoint(v);
  double centre = 500;
  // Starts true so that the false expected below proves the call writes it.
  bool ring = true;
  // Q is passed before P, yet the wall along P comes back first, just as the right wall does
  // without the flag.
  auto solids =
      TMXTStripUnitBrickMoldBuilder::BuildSideMoulds(sloped, centre, axis, 120, 0, ring, 1, &q, &p);
  ASSERT_EQ(solids.size(), 2u);
  EXPECT_FALSE(ring);
  EXPECT_NEAR(solids[0]->Box().MaxY, -700, 1e-6);  // along P, on its right
  EXPECT_NEAR(solids[0]->Box().MinY, -820, 1e-6);
  EXPECT_NEAR(solids[1]->Box().MinY, 700, 1e-6);  // along Q, on its left
  EXPECT_NEAR(solids[1]->Box().MaxY, 820, 1e-6);
  // Without the flag the side lines are not used.
  solids =
      TMXTStripUnitBrickMoldBuilder::BuildSideMoulds(sloped, centre, axis, 120, 0, ring, 0, &q, &p);
  ASSERT_EQ(solids.size(), 2u);
  EXPECT_NEAR(solids[0]->Box().MaxY, -500, 1e-6);
}

// ---- beam moulds ----

class TBeamMouldFixture : public ::testing::Test {
 protected:
  geom::THVNLine2d FLeft{THVNVector2d(0, 150), THVNVector2d(6000, 150)};
  geom::THVNLine2d FRight{THVNVector2d(0, -150), THVNVector2d(6000, -150)};

  static geom::THVNMultiPolygon2d Section(std::initializer_list<THVNVector2d> points) {
    geom::THVNPolygon2d polygon;
    for (auto p : points) polygon.AddLinePoint(p);
    geom::THVNMultiPolygon2d section;
    section.Add(polygon);
    return section;
  }
};

TEST_F(TBeamMouldFixture, RectangularBeamGetsAMouldAlongEachEdgeLine) {
  auto section = Section({{-150, -500}, {150, -500}, {150, 0}, {-150, 0}});
  // For a plain rectangle the three types agree. The section's top at 0 is placed at elevation
  // 3000, so its lowest points at -500 land on 2500.
  for (int type : {0, 1, 2}) {
    SCOPED_TRACE(type);
    auto solids = TMXTBeamBrickMoldBuilder::BuildBeamBrickMoulds(FLeft, FRight, 120, 0, section, "",
                                                                 type, 3000, 3000);
    ASSERT_EQ(solids.size(), 2u);
    for (const auto& s : solids) EXPECT_NEAR(s->GetVolume(), 120.0 * 500 * 6000, kVolumeTol);
    // Outside the beam on either side, hanging from the top elevation.
    EXPECT_NEAR(solids[0]->Box().MinY, 150, 1e-6);
    EXPECT_NEAR(solids[0]->Box().MaxY, 270, 1e-6);
    EXPECT_NEAR(solids[1]->Box().MinY, -270, 1e-6);
    EXPECT_NEAR(solids[1]->Box().MaxY, -150, 1e-6);
    EXPECT_NEAR(solids[0]->Box().MinZ, 2500, 1e-6);
    EXPECT_NEAR(solids[0]->Box().MaxZ, 3000, 1e-6);
  }
}

TEST_F(TBeamMouldFixture, PieceCountsFollowTheSectionKind) {
  // An L (notch at the top right), a T and a six-sided shape that is no L.
  auto ell = Section({{-150, -500}, {150, -500}, {150, -200}, {0, -200}, {0, 0}, {-150, 0}});
  auto tee = Section({{-100, -500},
                      {100, -500},
                      {100, -200},
                      {300, -200},
                      {300, 0},
                      {-300, 0},
                      {-300, -200},
                      {-100, -200}});
  auto hexagon =
      Section({{-150, -500}, {150, -500}, {250, -250}, {150, 0}, {-150, 0}, {-250, -250}});
  struct TCase {
    const geom::THVNMultiPolygon2d* Section;
    int Type;
    const char* Info;
    std::size_t Pieces;
  };
  // With type 2 the text is empty and the outline decides: three pieces for the L, two for the
  // hexagon. With type 3 the number in the text matters: 86 and 84 carry the same values for the
  // same T but give four pieces and two.
  const TCase cases[] = {
      {&ell, 2, "", 3},
      {&hexagon, 2, "", 2},
      {&ell, 3, "L+82++m=150;l=300", 3},
      {&tee, 3, "T+83++l=200;m=200;x=0;y=0;m2=200", 4},
      {&tee, 3, "T+86++x=0;l=200;m=200", 4},
      {&tee, 3, "T+84++x=0;l=200;m=200", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Type) + c.Info);
    auto solids = TMXTBeamBrickMoldBuilder::BuildBeamBrickMoulds(FLeft, FRight, 120, 0, *c.Section,
                                                                 c.Info, c.Type, 3000, 3600);
    EXPECT_EQ(solids.size(), c.Pieces);
    for (const auto& s : solids) EXPECT_GT(s->GetVolume(), 0);
  }
  // Starts at -1 so that the 3 can only come from the call. Counted from 0, point 3 of the L is
  // its inward corner (0, -200).
  int notch = -1;
  EXPECT_TRUE(TMXTBeamBrickMoldBuilder::IsLSection(ell.GetItems(0), notch));
  EXPECT_EQ(notch, 3);
  // The hexagon has six points as well but no inward corner, so the point count alone does not
  // make an L.
  EXPECT_FALSE(TMXTBeamBrickMoldBuilder::IsLSection(hexagon.GetItems(0), notch));
  // Edge 6 runs from (-300, -200) to (-100, -200), the underside of the flange on the left.
  EXPECT_EQ(TMXTBeamBrickMoldBuilder::FirstLeftHorizontalEdge(tee.GetItems(0)), 6);
}

TEST_F(TBeamMouldFixture, ParametersThatAreNoNumbersRaise) {
  auto section = Section({{-150, -500}, {150, -500}, {150, 0}, {-150, 0}});
  EXPECT_THROW(TMXTBeamBrickMoldBuilder::BuildBeamBrickMoulds(FLeft, FRight, 120, 0, section,
                                                              "L+82++m=abc;l=300", 3, 0, 0),
               base::Exception);
  // A position beyond the list raises too (type 83 reads position 4).
  EXPECT_THROW(TMXTBeamBrickMoldBuilder::BuildBeamBrickMoulds(FLeft, FRight, 120, 0, section,
                                                              "T+83++l=1;m=2", 3, 0, 0),
               base::Exception);
}

}  // namespace
}  // namespace mxt::test
