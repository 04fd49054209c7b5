#include "model/core/axis_intersections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "axis_fixture.h"

namespace mxt::test {
namespace {

struct TSeen {
  std::string First, Second;
  double X, Y;
  std::int32_t Owner;
  bool operator==(const TSeen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TSeen& s) {
  return os << s.First << "/" << s.Second << "@(" << s.X << "," << s.Y << ")#" << s.Owner;
}

class AxisIntsTest : public ::testing::Test {
 protected:
  std::vector<TSeen> Calculate() {
    TAxisIntsCalculator calculator(Grids, Result, &Aux);
    calculator.Calculate();
    std::vector<TSeen> seen;
    for (int i = 0; i < Result.Count(); ++i) {
      const auto& p = Result.GetItem(i);
      seen.push_back({p.AxisInfo1.GetName(), p.AxisInfo2.GetName(), std::round(p.Point.X),
                      std::round(p.Point.Y), p.OwnerID});
    }
    return seen;
  }
  TAxisGridEDOContainer Grids;
  TAssisAxisContainer Aux;
  TMXTAxisInts Result;
};

TEST_F(AxisIntsTest, AGridMeetsItselfPairByPair) {
  TFakeGrid grid(7);
  AddOrthogonalAxes(grid);
  grid.Rotation = 0.25;
  Grids.Add(&grid);
  Grids.Add(&grid);  // listed once
  EXPECT_EQ(Calculate(), (std::vector<TSeen>{{"B", "1", 0, 4000, 7},
                                             {"A", "1", 0, 0, 7},
                                             {"B", "2", 6000, 4000, 7},
                                             {"A", "2", 6000, 0, 7}}));
  EXPECT_EQ(Result.GetItem(0).Angle, 0.25);
  EXPECT_EQ(Result.GetItem(0).Radius, 0);
  for (const auto& axis : grid.Axes) EXPECT_EQ(axis->CurvesMade, 1) << axis->Name;
}

TEST_F(AxisIntsTest, ArcsMeetingTwice) {
  TFakeGrid arcs(9);
  arcs.Kind = 1;
  arcs.Add("C", ArcOf({0, 0}, 5000, -0.3, geom::kPi + 0.6));
  arcs.Add("L", LineOf(-8000, 1000, 8000, 1000));  // meets C twice: names no position
  TFakeGrid other(4);
  other.Add("X", LineOf(-8000, 2000, 8000, 2000));
  Grids.Add(&arcs);
  Grids.Add(&other);
  const double x = std::round(std::sqrt(5000.0 * 5000 - 2000.0 * 2000));
  EXPECT_EQ(Calculate(), (std::vector<TSeen>{{"X", "C", x, 2000, 4}, {"X", "C", -x, 2000, 4}}));
  EXPECT_EQ(Result.GetItem(0).Radius, 5000);
  EXPECT_EQ(Result.GetItem(0).Angle, 0);
}

TEST_F(AxisIntsTest, IncompleteGridsTakePartInNothing) {
  TFakeGrid built(1), partial(2);
  AddOrthogonalAxes(built);
  partial.Add("Z", LineOf(-1000, -1000, 7000, 5000));
  partial.Bound = 2;
  Grids.Add(&partial);
  Grids.Add(&built);
  EXPECT_EQ(Calculate().size(), 4u);
  partial.Bound = -1;
  EXPECT_EQ(Calculate().size(), 8u);  // now Z meets all four axes of the other grid
}

TEST_F(AxisIntsTest, AuxiliaryAxes) {
  TFakeGrid grid(5);
  grid.Add("1", LineOf(0, -1000, 0, 5000));
  grid.Add("A", LineOf(-1000, 0, 7000, 0));
  TFakeAxis diagonal("Q", LineOf(-100, -100, 100, 100));
  TFakeAxis unnamed("", LineOf(-100, 50, 100, 50));
  TFakeAxis idle("R", LineOf(-100, -50, 100, -50));
  idle.TakesPart = false;
  Grids.Add(&grid);
  Aux.Add(&diagonal);
  Aux.Add(&unnamed);
  Aux.Add(&idle);
  EXPECT_EQ(Calculate(), (std::vector<TSeen>{{"A", "1", 0, 0, 5},
                                             {"1", "Q", 0, 0, 5},
                                             {"A", "Q", 0, 0, 5},
                                             {"1", "", 0, 50, 5},
                                             {"", "Q", 50, 50, TMXTAxisInt::kNoOwner}}));
  EXPECT_EQ(Result.GetItem(4).Angle, 0);
  // Three intersections at the origin: the first represents them; the unnamed one is in the
  // list but never found.
  EXPECT_EQ(Result.GetTree().NodeCount(), 1);
  EXPECT_EQ(Result.GetTree().FindNearest({40, 40}), &Result.GetItem(0));
}

TEST(AxisIntsTreeTest, QuadrantCodes) {
  struct TCase {
    double X, Y;
    int Code;
  };
  for (auto c : std::vector<TCase>{{1, 1, 3},
                                   {1, -1, 2},
                                   {1, 0.0005, 6},
                                   {-1, 1, 4},
                                   {-1, -1, 1},
                                   {-1, 0, 8},
                                   {0, 1, 7},
                                   {0.0009, -1, 5},
                                   {0.0005, -0.0005, 0}})
    EXPECT_EQ(TMXTAxisIntsTree::QuadrantOf({c.X, c.Y}, {0, 0}), c.Code) << c.X << "," << c.Y;
}

TEST(AxisIntsTreeTest, FindsWhatAScanFinds) {
  TFakeAxis a("a", LineOf(0, 0, 1, 0)), b("b", LineOf(0, 0, 0, 1));
  TMXTAxisInts list;
  EXPECT_EQ(list.GetTree().FindNearest({0, 0}), nullptr);
  std::mt19937 random(11);
  std::uniform_real_distribution<double> at(-50000, 50000);
  std::uniform_int_distribution<int> grid(0, 40);
  for (int i = 0; i < 1500; ++i) {
    auto p = std::make_unique<TMXTAxisInt>();
    p->AxisInfo1 = {&a, nullptr};
    p->AxisInfo2 = {&b, nullptr};
    // Half of them on a coarse lattice, so that equal coordinates are common.
    p->Point = i % 2 ? geom::THVNVector2d(at(random), at(random))
                     : geom::THVNVector2d(grid(random) * 2500.0, grid(random) * 2500.0);
    list.Add(std::move(p));
  }
  for (int q = 0; q < 2000; ++q) {
    const geom::THVNVector2d query =
        q % 10 ? geom::THVNVector2d(at(random), at(random)) : list.GetItem(q % list.Count()).Point;
    double best = 1e300;
    for (int i = 0; i < list.Count(); ++i)
      best = std::min(best, list.GetItem(i).Point.DistanceTo(query));
    const TMXTAxisInt* found = list.GetTree().FindNearest(query);
    ASSERT_NE(found, nullptr);
    ASSERT_NEAR(found->Point.DistanceTo(query), best, 2e-3) << q;
  }
}

}  // namespace
}  // namespace mxt::test
