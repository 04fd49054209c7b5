// Exterior and interior walls after an automatic wall run: whole types, a type used on the
// outline and inside (split into an exterior copy), a wall leaving the outline halfway, and
// the undo of it all with the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cad/cad_wall_fixture.h"
#include "engine/engine_fixture.h"
#include "model/core/common_utils.h"

namespace mxt::test {
namespace {

using zeb::test::Digest;

bool Near(const geom::THVNVector2d& a, const geom::THVNVector2d& b, double tol = 1.0) {
  return a.DistanceTo(b) <= tol;
}

// Whether a wall runs between the two points (either way).
bool Runs(const TWallSeen& wall, geom::THVNVector2d a, geom::THVNVector2d b, double tol = 1.0) {
  return (Near(wall.Start, a, tol) && Near(wall.End, b, tol)) ||
         (Near(wall.Start, b, tol) && Near(wall.End, a, tol));
}

class TWallExteriorTest : public TWallIdentifyTest {
 protected:
  // Walls along the axis polygon, one per edge.
  void Outline(const std::vector<geom::THVNVector2d>& axis, double thickness) {
    for (std::size_t i = 0; i < axis.size(); ++i) {
      const auto& a = axis[i];
      const auto& b = axis[(i + 1) % axis.size()];
      Wall(kConcreteWallLayer, a.X, a.Y, b.X, b.Y, thickness);
    }
  }
};

TEST_F(TWallExteriorTest, OutlineWallsMakeTheirTypeExteriorAndPartitionsTheirsInterior) {
  const auto outer = WallType("Q240", 240, kWallConcrete, 1, 0, 0);
  const auto partition = WallType("N120", 120, kWallConcrete, 1, 0, 1);
  Outline({{0, 0}, {12000, 0}, {12000, 8000}, {0, 8000}}, 240);
  Wall(kConcreteWallLayer, 4000, 0, 4000, 8000, 120);
  Wall(kConcreteWallLayer, 8000, 0, 8000, 8000, 120);
  const std::string before = Digest(*Model);

  RunAuto({outer, partition});
  EXPECT_EQ(WallsOf("Q240").size(), 4u);
  EXPECT_EQ(WallsOf("N120").size(), 2u);
  EXPECT_EQ(InnerOuter("Q240"), 1);
  EXPECT_EQ(InnerOuter("N120"), 0);
  EXPECT_EQ(TypeNamed("Q240-1"), nullptr);

  const auto captions = UndoCaptions();
  ASSERT_FALSE(captions.empty());
  EXPECT_NE(captions.front().find(kWallRunCaption), std::string::npos);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), before);
}

TEST_F(TWallExteriorTest, ATypeOnTheOutlineAndInsideGivesItsOutlineWallsToAnExteriorCopy) {
  const auto q1 = WallType("Q1", 240, kWallConcrete, 1, 0, 1);
  Outline({{0, 0}, {12000, 0}, {12000, 8000}, {0, 8000}}, 240);
  Wall(kConcreteWallLayer, 6000, 0, 6000, 8000, 240);
  const std::string before = Digest(*Model);

  RunAuto({q1});
  EXPECT_EQ(InnerOuter("Q1"), 0);
  EXPECT_EQ(InnerOuter("Q1-1"), 1);
  const auto inside = WallsOf("Q1");
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_TRUE(Runs(inside[0], {6000, 0}, {6000, 8000}));
  const auto outline = WallsOf("Q1-1");
  EXPECT_EQ(outline.size(), 4u);
  for (const auto& wall : outline) EXPECT_DOUBLE_EQ(wall.Width, 240);
  const auto copy = TypeNamed("Q1-1");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(MXTCommonUtils::GetElementThickness(copy), 240);

  // The whole of it is one step of the run.
  const std::string afterFirst = Digest(*Model);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), before);
  Log()->Redo();
  EXPECT_EQ(Digest(*Model), afterFirst);

  // A later run over a second building makes a further copy rather than reusing the first.
  Outline({{30000, 0}, {42000, 0}, {42000, 8000}, {30000, 8000}}, 240);
  Wall(kConcreteWallLayer, 36000, 0, 36000, 8000, 240);
  RunAuto({q1});
  EXPECT_NE(TypeNamed("Q1-2"), nullptr);
  EXPECT_EQ(InnerOuter("Q1-2"), 1);
  EXPECT_EQ(WallsOf("Q1-1").size(), 4u);
  EXPECT_EQ(WallsOf("Q1-2").size(), 4u);
  EXPECT_EQ(WallsOf("Q1").size(), 2u);
}

TEST_F(TWallExteriorTest, AWallLeavingTheOutlineHalfwayIsSplitAndItsOutlinePieceConverted) {
  // A stepped plan: the wall along y = 6000 bounds the low part on the left and runs
  // through the building on the right.
  const auto q1 = WallType("Q1", 240, kWallConcrete, 1, 0, 0);
  Wall(kConcreteWallLayer, 0, 0, 20000, 0, 240);
  Wall(kConcreteWallLayer, 20000, 0, 20000, 10000, 240);
  Wall(kConcreteWallLayer, 20000, 10000, 10000, 10000, 240);
  Wall(kConcreteWallLayer, 10000, 10000, 10000, 6000, 240);
  Wall(kConcreteWallLayer, 0, 6000, 20000, 6000, 240);
  Wall(kConcreteWallLayer, 0, 6000, 0, 0, 240);

  RunAuto({q1});
  EXPECT_EQ(InnerOuter("Q1"), 0);
  EXPECT_EQ(InnerOuter("Q1-1"), 1);
  std::vector<TWallSeen> along;
  for (const auto& wall : Walls())
    if (std::abs(wall.Start.Y - 6000) < 1 && std::abs(wall.End.Y - 6000) < 1) along.push_back(wall);
  ASSERT_EQ(along.size(), 2u);
  std::sort(along.begin(), along.end(), [](const TWallSeen& a, const TWallSeen& b) {
    return std::min(a.Start.X, a.End.X) < std::min(b.Start.X, b.End.X);
  });
  // The piece on the outline reaches to the inner face of the step wall.
  EXPECT_EQ(along[0].Type, "Q1-1");
  EXPECT_NEAR(std::min(along[0].Start.X, along[0].End.X), 0, 1);
  EXPECT_NEAR(std::max(along[0].Start.X, along[0].End.X), 10120, 1);
  EXPECT_EQ(along[1].Type, "Q1");
  EXPECT_NEAR(std::max(along[1].Start.X, along[1].End.X), 20000, 1);
  // Every other wall lies on the outline.
  EXPECT_EQ(WallsOf("Q1-1").size(), 6u);
}

}  // namespace
}  // namespace mxt::test
