// End joining of the walls a run made: tees, collinear and arc walls, an extension undone
// where it would overlap, a straight wall run into an arc wall, and the curve extension the
// joins are built on.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cad/cad_line_fixture.h"
#include "geom/curve.h"
#include "geom/plane_common.h"

namespace mxt::test {
namespace {

using geom::THVNArc2d;
using geom::THVNLine2d;
using geom::THVNVector2d;

class TLinearJoinTest : public TLineIdentifierTest {
 protected:
  void SetUp() override {
    TLineIdentifierTest::SetUp();
    Joiner = Identifier();
    Joiner->WallType = WallType;
  }
  // A wall the run made (it takes part in the joining).
  TMXTElementDrawObj* Made(const geom::THVNCustomLine2d& line) {
    TMXTElementDrawObj* wall = Joiner->AddWall(line);
    EXPECT_NE(wall, nullptr);
    Joiner->AddIdentified(wall);
    return wall;
  }
  void Join() { Joiner->JoinElementEnds(Joiner->GetElementTypeSet()); }
  static bool At(const THVNVector2d& p, double x, double y) {
    return p.IsEqualTo({kFarX + x, kFarY + y}, 1e-6);
  }

  std::unique_ptr<TWallLineIdentifier> Joiner;
};

TEST_F(TLinearJoinTest, AWallStoppingShortOfAnotherIsExtendedOntoItsLineAlone) {
  // The short wall's line ends 80 before the crossing wall's line, inside its body.
  TMXTElementDrawObj* crossing = Made(THVNLine2d({kFarX, kFarY - 2000}, {kFarX, kFarY + 2000}));
  TMXTElementDrawObj* shortWall = Made(THVNLine2d({kFarX - 3000, kFarY}, {kFarX - 80, kFarY}));
  Join();
  EXPECT_TRUE(At(Line(*shortWall)->EndPt(), 0, 0));
  EXPECT_TRUE(At(Line(*shortWall)->StartPt(), -3000, 0));
  EXPECT_TRUE(At(Line(*crossing)->StartPt(), 0, -2000));
  EXPECT_TRUE(At(Line(*crossing)->EndPt(), 0, 2000));
}

TEST_F(TLinearJoinTest, CollinearAndArcWallsAreNeverJoined) {
  const THVNVector2d centre{kFarX, kFarY};
  struct TCase {
    const char* Name;
    std::unique_ptr<geom::THVNCustomLine2d> A, B;
  };
  std::vector<TCase> cases;
  cases.push_back({"collinear", std::make_unique<THVNLine2d>(centre, centre + THVNVector2d{2000, 0}),
                   std::make_unique<THVNLine2d>(centre + THVNVector2d{2100, 0},
                                                centre + THVNVector2d{4000, 0})});
  cases.push_back({"4 degrees", std::make_unique<THVNLine2d>(centre, centre + THVNVector2d{2000, 0}),
                   std::make_unique<THVNLine2d>(
                       centre + THVNVector2d{2100, 0},
                       centre + THVNVector2d{2100, 0} +
                           THVNVector2d{std::cos(0.0698), std::sin(0.0698)} * 2000)});
  // Two arcs of one circle with a gap, and two arcs crossing each other's circle.
  cases.push_back({"arcs", std::make_unique<THVNArc2d>(THVNArc2d::FromAngles(centre, 3000, 0, 1.0)),
                   std::make_unique<THVNArc2d>(THVNArc2d::FromAngles(centre, 3000, 1.05, 1.0))});
  cases.push_back(
      {"crossing arcs", std::make_unique<THVNArc2d>(THVNArc2d::FromAngles(centre, 3000, 0, 1.0)),
       std::make_unique<THVNArc2d>(
           THVNArc2d::FromAngles(centre + THVNVector2d{6000, 0}, 3000, 2.3, 0.8))});
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Joiner->GetIdentified().clear();
    TMXTElementDrawObj* a = Made(*c.A);
    TMXTElementDrawObj* b = Made(*c.B);
    Join();
    EXPECT_TRUE(Line(*a)->StartPt().IsEqualTo(c.A->StartPt(), 1e-6));
    EXPECT_TRUE(Line(*a)->EndPt().IsEqualTo(c.A->EndPt(), 1e-6));
    EXPECT_TRUE(Line(*b)->StartPt().IsEqualTo(c.B->StartPt(), 1e-6));
    EXPECT_TRUE(Line(*b)->EndPt().IsEqualTo(c.B->EndPt(), 1e-6));
    a->Delete(0);
    b->Delete(0);
  }
}

TEST_F(TLinearJoinTest, AnExtensionThatWouldOverlapAnExistingWallIsUndone) {
  // The same tee, with an older wall lying in the gap along the short wall's line.
  Made(THVNLine2d({kFarX, kFarY - 2000}, {kFarX, kFarY + 2000}));
  TMXTElementDrawObj* shortWall = Made(THVNLine2d({kFarX - 3000, kFarY}, {kFarX - 80, kFarY}));
  TMXTElementDrawObj* older = AddWall(THVNLine2d({kFarX - 60, kFarY}, {kFarX - 20, kFarY}));
  ASSERT_NE(older, nullptr);
  Join();
  EXPECT_TRUE(At(Line(*shortWall)->EndPt(), -80, 0));
  EXPECT_FALSE(shortWall->IsDeleted());
}

TEST_F(TLinearJoinTest, AStraightWallStoppingShortOfAnArcWallsEndRunsOntoItsCurve) {
  // A quarter arc wall of radius 3000 about kFar from its top point, and a straight wall
  // coming down towards that point, stopping 40 short of it (its line cuts the circle twice).
  TMXTElementDrawObj* arc =
      Made(THVNArc2d::FromAngles({kFarX, kFarY}, 3000, geom::kHalfPi, geom::kHalfPi));
  TMXTElementDrawObj* straight =
      Made(THVNLine2d({kFarX, kFarY + 6000}, {kFarX, kFarY + 3040}));
  Join();
  EXPECT_TRUE(At(Line(*straight)->EndPt(), 0, 3000));
  EXPECT_TRUE(At(Line(*straight)->StartPt(), 0, 6000));
  EXPECT_TRUE(At(Line(*arc)->StartPt(), 0, 3000));
}

TEST(CurveExtension, MovesTheNearerEndOntoAnIntersectionOutsideTheCurve) {
  const THVNLine2d line({0, 0}, {1000, 0});
  struct TCase {
    const char* Name;
    std::unique_ptr<geom::THVNCustomLine2d> Target;
    THVNVector2d From;
    bool Moves;
    THVNVector2d Start, End;
  };
  std::vector<TCase> cases;
  cases.push_back({"beyond the end", std::make_unique<THVNLine2d>(THVNVector2d{1500, -500},
                                                                  THVNVector2d{1500, 500}),
                   {900, 0}, true, {0, 0}, {1500, 0}});
  cases.push_back({"before the start", std::make_unique<THVNLine2d>(THVNVector2d{-300, -500},
                                                                    THVNVector2d{-300, 500}),
                   {100, 0}, true, {-300, 0}, {1000, 0}});
  cases.push_back({"behind the nearer end", std::make_unique<THVNLine2d>(
                                                THVNVector2d{-300, -500}, THVNVector2d{-300, 500}),
                   {900, 0}, false, {0, 0}, {1000, 0}});
  cases.push_back({"on the curve", std::make_unique<THVNLine2d>(THVNVector2d{500, -500},
                                                                THVNVector2d{500, 500}),
                   {900, 0}, false, {0, 0}, {1000, 0}});
  // A circle about (2500, 0) cuts the extension at 1500 and 3500: the nearer point wins.
  cases.push_back({"two points", std::make_unique<THVNArc2d>(THVNArc2d::FromAngles(
                                     {2500, 0}, 1000, 0.5, 5.0)),
                   {900, 0}, true, {0, 0}, {1500, 0}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto curve = line.Clone();
    EXPECT_EQ(TMXTCADLineIdentifier::ExtendToIntersection(*curve, *c.Target, c.From, false),
              c.Moves);
    EXPECT_TRUE(curve->StartPt().IsEqualTo(c.Start, 1e-6));
    EXPECT_TRUE(curve->EndPt().IsEqualTo(c.End, 1e-6));
  }
}

}  // namespace
}  // namespace mxt::test
