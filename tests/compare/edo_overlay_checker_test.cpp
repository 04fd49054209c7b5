/*
 * Checks how overlap between drawn elements is decided and which of several candidates fits an
 * element best. Most tests build small lines, arcs and faces whose angles and distances are known
 * in advance, then compare the checker's answer on both sides of a limit. The arc rules are called
 * directly first and then again through FindBestLine, which shows how they rank against each
 * other. FindBestOverlay is given both lines and faces and has to agree with the more specific
 * searches. The last test takes real columns from the sample project, where solids decide.
 */
#include "compare/edo_overlay_checker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "compare/compare_fixture.h"
#include "compare/edo_adapter.h"
#include "model/geometry/face_elev_info.h"

namespace vpq {
namespace {

namespace checker = TVPQEDOOverlayChecker;
using geom::THVNArc2d;
using geom::THVNLine2d;
using geom::THVNVector2d;
using test::FaceElement;
using test::LineElement;
using TElement = std::unique_ptr<mxt::test::TTestEDO>;

double Rad(double degrees) {
  return degrees * std::numbers::pi / 180;
}

class OverlayChecker : public ::testing::Test {
 protected:
  // gtest calls this once before the suite's first test, so the shape classes are registered
  // before a test builds an element.
  static void SetUpTestSuite() { mxt::test::RegisterShapeClasses(); }

  // The adapter is made from a raw pointer, so the element goes into Elements first and stays
  // there until the fixture is destroyed. Growth of the vector moves the unique_ptrs but not the
  // elements they point to.
  std::shared_ptr<IORVAPQEdoAdapter> Keep(TElement edo) {
    Elements.push_back(std::move(edo));
    return TVPQEdoAdapterFactory::CreateAdapter(Elements.back().get());
  }
  // A straight element along y = offset from x = 1000 to 3000 whose top rises by the profile
  // angle against the distance from the origin.
  std::shared_ptr<IORVAPQEdoAdapter> Profiled(double offset, double degrees) {
    // The run is the difference of the ends' distances from the origin, not the plan length. With
    // offset 0 it is 2000; with offset 100 it is 3001.7 - 1005.0 = 1996.7, so 12 degrees lift the
    // end top by about 424.
    const THVNVector2d a{1000, offset}, b{3000, offset};
    const double run = b.Length() - a.Length();
    return Keep(LineElement(a, b, 15,
                            {{"Width", 200},
                             {"StartPtTopElev", 3000},
                             {"EndPtTopElev", 3000 + run * std::tan(Rad(degrees))}}));
  }
  std::shared_ptr<IORVAPQEdoAdapter> Sphere(double x1, double x2) {
    auto face = FaceElement(x1, 0, x2, 1000, 19);
    auto* shape = dynamic_cast<mxt::TMXTFaceShape*>(face->GetShape());
    // The elevation kind is set before the reference cast below, which throws std::bad_cast if the
    // elevation info is not a spherical one.
    shape->SetElevKind(5);
    dynamic_cast<mxt::TMXTSphereElevInfo&>(shape->GetFaceElevInfo()).SetRise(300);
    return Keep(std::move(face));
  }

  std::vector<TElement> Elements;
};

TEST_F(OverlayChecker, OpeningsOverlapWithoutSolids) {
  // The wall's axis at y = 100 with width 200 covers y = 0 to 200, exactly the door's depth. The
  // slab has the door's rectangle, so only the element type separates the two outcomes.
  auto door = FaceElement(0, 0, 900, 200, 4);
  auto wall = LineElement({0, 100}, {5000, 100}, 0, {{"Width", 200}});
  auto slab = FaceElement(0, 0, 900, 200, 19);
  // These test elements build no solids: only the opening rule can say yes.
  EXPECT_TRUE(checker::IsOverlappedEDO(door.get(), wall.get()));
  EXPECT_TRUE(checker::IsOverlappedEDO(wall.get(), door.get()));
  EXPECT_FALSE(checker::IsOverlappedEDO(wall.get(), slab.get()));
  EXPECT_FALSE(checker::IsOverlappedEDO(door.get(), nullptr));
  // Stays last: the move leaves door null.
  EXPECT_FALSE(checker::IsOverlapped(nullptr, Keep(std::move(door)).get()));
}

TEST_F(OverlayChecker, ParallelLinesChooseTheSmallestProfileAngle) {
  auto line = Profiled(0, 0);
  auto p12 = Profiled(100, 12), p4 = Profiled(-100, 4), p8 = Profiled(150, 8);
  // Turned 3 degrees in plan about the line's middle.
  auto skew = Keep(LineElement(THVNVector2d{2000, 0} + THVNVector2d{-1000, 0}.Rotate(Rad(3)),
                               THVNVector2d{2000, 0} + THVNVector2d{1000, 0}.Rotate(Rad(3)), 15,
                               {{"Width", 200}}));
  // The skew line is off by 3 degrees and p4 by 4, yet p4 wins: a parallel candidate goes before a
  // skew one, and the two kinds of angle are not ranked together.
  EXPECT_EQ(checker::FindBestLine(*line, {p12, skew, p4, p8}), p4);
  EXPECT_EQ(checker::FindBestOverlay(line.get(), {p12, p8}), p8);
  // Without parallel candidates the skew one is taken; 6 degrees is too far.
  EXPECT_EQ(checker::FindBestLine(*line, {skew}), skew);
  // The ends differ by 210.2 in y over 2000 in x, and atan(0.1051) is about 6 degrees.
  auto skew6 =
      Keep(LineElement(THVNVector2d{1000, -52.4}, THVNVector2d{3000, 157.8}, 15, {{"Width", 200}}));
  EXPECT_EQ(checker::FindBestLine(*line, {skew6}), nullptr);
  // A parallel candidate of 30 degrees or more is no candidate.
  EXPECT_EQ(checker::FindBestLine(*line, {Profiled(100, 31)}), nullptr);
}

TEST_F(OverlayChecker, ArcsMatchBySharedCentreAngleOrChord) {
  const double r = 10000;
  // FromAngles takes a start and a sweep, hence to - from.
  auto arcAt = [&](THVNVector2d centre, double from, double to) {
    return THVNArc2d::FromAngles(centre, r, Rad(from), Rad(to - from));
  };
  const THVNArc2d arc = arcAt({0, 0}, 30, 60);
  struct Case {
    const char* Name;
    double CentreShift;  // share of the radius
    double Turn;         // degrees
    bool Same;
  };
  const Case cases[] = {
      {"4 % and 9 degrees", 0.04, 9, true},
      {"6 % and 9 degrees", 0.06, 9, false},
      {"4 % and 11 degrees", 0.04, 11, false},
  };
  // Both ends turn by the same amount, so the sweep stays at 30 degrees and only shift and turn
  // vary. With r = 10000 the accepted shift is 400 and the refused one 600.
  for (const Case& c : cases)
    EXPECT_EQ(checker::SameArc(arc, arcAt({c.CentreShift * r, 0}, 30 + c.Turn, 60 + c.Turn)),
              c.Same)
        << c.Name;

  // Circles of one radius whose centres lie 2r sin(a/2) apart meet at the angle a.
  auto crossing = [&](double degrees) {
    // For 8 degrees the centres lie 20000 * sin(4°), about 1395, apart. The circles then meet at
    // 86 degrees on the first one, outside its 30 to 60 range, so a match must not depend on the
    // arcs themselves touching.
    return arcAt({2 * r * std::sin(Rad(degrees) / 2), 0}, 20, 70);
  };
  // Both limit and result: a match has to beat the value passed in and then replaces it. 8 beats
  // 10, 9 fails against 8 and 5 beats 8, which lets a loop over candidates keep the smallest
  // angle.
  double best = 10;
  EXPECT_TRUE(checker::ArcAngleMatch(arc, crossing(8), best));
  EXPECT_NEAR(best, 8, 1e-6);
  EXPECT_FALSE(checker::ArcAngleMatch(arc, crossing(9), best));
  EXPECT_TRUE(checker::ArcAngleMatch(arc, crossing(5), best));
  EXPECT_NEAR(best, 5, 1e-6);

  // By candidates: a concentric arc wins, else the smallest crossing angle.
  auto own = Keep(LineElement(std::make_unique<THVNArc2d>(arc), 0, {{"Width", 200}}));
  auto at8 = Keep(LineElement(std::make_unique<THVNArc2d>(crossing(8)), 0, {{"Width", 200}}));
  auto at5 = Keep(LineElement(std::make_unique<THVNArc2d>(crossing(5)), 0, {{"Width", 200}}));
  auto concentric = Keep(LineElement(
      std::make_unique<THVNArc2d>(THVNArc2d::FromAngles({0, 0}, r + 300, Rad(30), Rad(30))), 0,
      {{"Width", 200}}));
  EXPECT_EQ(checker::FindBestLine(*own, {at8, at5}), at5);
  // The concentric arc has a radius larger by 300 and comes last in the list, so neither equal
  // radii nor list order explains its win.
  EXPECT_EQ(checker::FindBestLine(*own, {at8, at5, concentric}), concentric);
}

TEST_F(OverlayChecker, ChordMatchAllowsThirtyPerCentOfLength) {
  // A straight line of 1000 at height h above the centre projects onto the circle of 5000
  // over 1000 * 5000 / sqrt(500^2 + h^2).
  const double r = 5000;
  const THVNArc2d arc = THVNArc2d::FromAngles({0, 0}, r, Rad(45), Rad(90));
  auto straight = [&](double projected) {
    // Solves the formula above for h. A projection of 1250 needs ends at 1000 * 5000 / 1250 = 4000
    // from the centre, so h = sqrt(4000^2 - 500^2), about 3969.
    const double h = std::sqrt(std::pow(1000 * r / projected, 2) - 500 * 500);
    return THVNLine2d({-500, h}, {500, h});
  };
  EXPECT_TRUE(checker::ChordMatch(arc, straight(1250)));
  // The excess of 350 is 35 % of the line's 1000 but only 26 % of the projection, so the limit has
  // to be taken against the line's own length.
  EXPECT_FALSE(checker::ChordMatch(arc, straight(1350)));
  EXPECT_TRUE(checker::ChordMatch(arc, straight(800)));
  // Beyond both ends of the arc.
  EXPECT_FALSE(
      checker::ChordMatch(THVNArc2d::FromAngles({0, 0}, r, Rad(0), Rad(10)), straight(1250)));
  // Turned 20 degrees against its projection.
  const THVNVector2d middle{0, 4000}, half = THVNVector2d{500, 0}.Rotate(Rad(20));
  // The projected ends lie about 1170 apart, within the length limit, so the turn is what rules
  // this line out.
  EXPECT_FALSE(checker::ChordMatch(arc, THVNLine2d(middle - half, middle + half)));
  EXPECT_FALSE(checker::ChordMatch(arc, arc));
}

TEST_F(OverlayChecker, LineElementsRunningAlongEachOther) {
  auto straight = [](THVNVector2d a, THVNVector2d b) {
    return LineElement(a, b, 0, {{"Width", 200}});
  };
  // The arc peaks at (0, 5000). The line at y = 5050 is 50 above it in the middle and about 86 at
  // x = 600, less than the 200 that the two half widths add up to.
  const THVNArc2d arc = THVNArc2d::FromAngles({0, 0}, 5000, Rad(60), Rad(60));
  auto arched = LineElement(std::make_unique<THVNArc2d>(arc), 0, {{"Width", 200}});
  struct Case {
    const char* Name;
    // Each row owns its elements through unique_ptr, so rows cannot share one arc and each builds
    // its own.
    TElement A, B;
    bool Along;
  };
  Case cases[] = {
      {"collinear overlapping", straight({0, 0}, {3000, 0}), straight({2000, 0}, {5000, 0}), true},
      {"crossing", straight({0, 0}, {3000, 0}), straight({1500, -1500}, {1500, 1500}), false},
      {"side by side apart", straight({0, 0}, {3000, 0}), straight({0, 1000}, {3000, 1000}), false},
      // A chord across the middle of the arc, their bands overlapping.
      {"arc and its chord", LineElement(std::make_unique<THVNArc2d>(arc), 0, {{"Width", 200}}),
       straight(THVNVector2d{-600, 5050}, THVNVector2d{600, 5050}), true},
      {"chord and arc", straight(THVNVector2d{-600, 5050}, THVNVector2d{600, 5050}),
       LineElement(std::make_unique<THVNArc2d>(arc), 0, {{"Width", 200}}), true},
      {"arc and a radial line", LineElement(std::make_unique<THVNArc2d>(arc), 0, {{"Width", 200}}),
       straight(THVNVector2d{0, 4000}, THVNVector2d{0, 6000}), false},
  };
  for (Case& c : cases) EXPECT_EQ(checker::LineOverlap(*c.A, *c.B), c.Along) << c.Name;
}

TEST_F(OverlayChecker, BestFaceOnlyForFacesWithoutFlatTop) {
  auto flat = Keep(FaceElement(0, 0, 1000, 1000, 19));
  auto half = Sphere(500, 1500);
  auto whole = Sphere(0, 1000);
  auto flatWhole = Keep(FaceElement(0, 0, 1000, 1000, 19));
  // The last candidate has the same rectangle as the reference, so the empty answer comes from the
  // reference's flat top, not from a lack of overlap.
  EXPECT_EQ(checker::FindBestFace(*flat, {half, whole, flatWhole}), nullptr);
  auto sphere = Sphere(0, 1000);
  // The candidate half covers just x = 500 to 1000 of the reference, and flatWhole covers all of
  // it but has a flat top. Coverage decides only among faces without one.
  EXPECT_EQ(checker::FindBestOverlay(sphere.get(), {half, flatWhole, whole}), whole);
  EXPECT_EQ(checker::FindBestFace(*sphere, {flatWhole}), nullptr);
}

// ---- on the sample ----

using OverlayOnSample = test::SampleComparison;

TEST_F(OverlayOnSample, SolidsOfSampleElements) {
  auto container = Project->GetEdoContainerA();
  auto columns = container->GetAdaptersOnFloors("1", {25});
  auto slabs = container->GetAdaptersOnFloors("1", {19});
  // Stops the test here, because front() on an empty list is undefined behaviour.
  ASSERT_FALSE(columns.empty());
  ASSERT_FALSE(slabs.empty());
  auto column = columns.front();
  // A column against itself, and against an element of another floor.
  EXPECT_TRUE(checker::IsOverlapped(column.get(), column.get()));
  auto upper = container->GetAdaptersOnFloors("2", {25});
  ASSERT_FALSE(upper.empty());
  EXPECT_FALSE(checker::IsOverlapped(column.get(), upper.front().get()));
}

}  // namespace
}  // namespace vpq
