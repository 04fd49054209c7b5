#include "model/core/axis_intersections.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The nearest-point search written out plainly: a point quadtree visited node by node with
// nothing skipped but what the visiting tables skip, so that the tree's answer, ties included,
// can be held against it.
class TPlainQuadtree {
 public:
  void Add(const TMXTAxisInt* item) {
    std::unique_ptr<TNode>* slot = &Root;
    while (*slot) {
      const int code = Code(item->Point, (*slot)->Item->Point);
      if (code == 0) return;
      slot = &(*slot)->Children[kChild[code]];
    }
    *slot = std::make_unique<TNode>();
    (*slot)->Item = item;
  }
  const TMXTAxisInt* FindNearest(const geom::THVNVector2d& p) const {
    Best = 2147483647.0;
    Found = nullptr;
    Finished = false;
    Visit(Root.get(), p);
    return Found;
  }

 private:
  struct TNode {
    const TMXTAxisInt* Item = nullptr;
    std::unique_ptr<TNode> Children[4];
  };
  static int Compare(double a, double b) {
    constexpr double tol = 0.0010123456789;
    return a < b - tol ? -1 : a > b + tol ? 1 : 0;
  }
  static int Code(const geom::THVNVector2d& p, const geom::THVNVector2d& n) {
    static constexpr int kCodes[3][3] = {{1, 8, 4}, {5, 0, 7}, {2, 6, 3}};  // [x + 1][y + 1]
    return kCodes[Compare(p.X, n.X) + 1][Compare(p.Y, n.Y) + 1];
  }
  void Visit(const TNode* n, const geom::THVNVector2d& p) const {
    if (!n || Finished) return;
    const geom::THVNVector2d& at = n->Item->Point;
    const double dx = std::fabs(p.X - at.X), dy = std::fabs(p.Y - at.Y);
    if (dx <= Best && dy <= Best) {
      const double d = p.DistanceTo(at);
      if (d < Best) {
        Best = d;
        Found = n->Item;
        if (d == 0) Finished = true;
      }
    }
    static const std::vector<int> kFar[9] = {{},     {0},    {1},    {2},   {3},
                                             {0, 1}, {1, 2}, {2, 3}, {3, 0}};
    static const std::vector<int> kNear[9] = {{},     {0, 1, 3}, {0, 1, 2}, {1, 2, 3}, {2, 3, 0},
                                              {0, 1}, {1, 2},    {2, 3},    {3, 0}};
    const int code = Code(p, at);
    for (int child : dx > Best && dy > Best ? kFar[code] : kNear[code])
      Visit(n->Children[child].get(), p);
  }
  static constexpr int kChild[9] = {-1, 0, 1, 2, 3, 0, 1, 3, 0};
  std::unique_ptr<TNode> Root;
  mutable double Best = 0;
  mutable const TMXTAxisInt* Found = nullptr;
  mutable bool Finished = false;
};

// Points fed to the tree and the plain search alike; every query must get the very same
// intersection from both, and one no farther than a scan of all of them finds.
struct TNearestCase {
  const char* Name;
  std::vector<geom::THVNVector2d> Points;
  std::vector<geom::THVNVector2d> Queries;
};

TNearestCase LatticeCase(const char* name, int order, std::mt19937& random, double noise = 0) {
  // Axis grids give their intersections column by column; a query in the middle of a bay is as
  // near to four of them, one halfway along a side to two. Computed intersections stray from
  // their lines by a rounding error: nearly as near, and within the tolerance of each other.
  TNearestCase c{name, {}, {}};
  std::uniform_real_distribution<double> stray(-noise, noise);
  for (int i = 0; i < 24; ++i)
    for (int j = 23; j >= 0; --j)
      c.Points.push_back({i * 3000.0 + stray(random), j * 2000.0 + stray(random)});
  if (order == 1) std::reverse(c.Points.begin(), c.Points.end());
  if (order == 2) std::shuffle(c.Points.begin(), c.Points.end(), random);
  // A second point at one already there (within the tolerance) and points just beside the
  // tolerance of another's coordinate.
  c.Points.push_back({6000.0004, 4000.0});
  c.Points.push_back({9000.0015, 5000.0});
  c.Points.push_back({12000.0, 8000.0011});
  std::uniform_int_distribution<int> cell(-2, 25);
  std::uniform_int_distribution<int> part(0, 4);
  for (int q = 0; q < 3000; ++q) {
    const double x = cell(random) * 3000.0, y = cell(random) * 2000.0;
    switch (part(random)) {
      case 0:
        c.Queries.push_back({x + 1500, y + 1000});
        break;  // four at one distance
      case 1:
        c.Queries.push_back({x + 1500, y});
        break;  // two
      case 2:
        c.Queries.push_back({x, y + 1000});
        break;
      case 3:
        c.Queries.push_back({x, y});
        break;  // on a point, or beside it
      default:
        c.Queries.push_back({x + 0.0007, y - 0.0009});
        break;
    }
  }
  return c;
}

TNearestCase ScatterCase(std::mt19937& random) {
  TNearestCase c{"scatter", {}, {}};
  std::uniform_real_distribution<double> at(-50000, 50000);
  for (int i = 0; i < 2000; ++i) c.Points.push_back({at(random), at(random)});
  for (int q = 0; q < 3000; ++q) c.Queries.push_back({at(random) * 1.3, at(random) * 1.3});
  return c;
}

// The visit leaves out the children of a node the query is far from in both directions, but
// for the one on its side; a point within the tolerance of that node's x lies in a left-out
// child, though nearer than the best found so far. The tree answers what the visit finds.
TEST(AxisIntsTreeTest, KeepsTheVisitsAnswerWhereItPassesANearerPoint) {
  TFakeAxis a("a", LineOf(0, 0, 1, 0)), b("b", LineOf(0, 0, 0, 1));
  TMXTAxisInts list;
  for (geom::THVNVector2d point : {geom::THVNVector2d(500, -20000),       // the root
                                   geom::THVNVector2d(1000, -4000.0002),  // visited second
                                   geom::THVNVector2d(0, 0),  // far from the query, visited third
                                   geom::THVNVector2d(0.0005, -5000)}) {  // below it, nearest
    auto item = std::make_unique<TMXTAxisInt>();
    item->AxisInfo1 = {&a, nullptr};
    item->AxisInfo2 = {&b, nullptr};
    item->Point = point;
    list.Add(std::move(item));
  }
  const geom::THVNVector2d query(1000, -5000);
  EXPECT_LT(list.GetItem(3).Point.DistanceTo(query), list.GetItem(1).Point.DistanceTo(query));
  EXPECT_EQ(list.GetTree().FindNearestByVisit(query), &list.GetItem(1));
  EXPECT_EQ(list.GetTree().FindNearest(query), &list.GetItem(1));
}

TEST(AxisIntsTreeTest, AnswersAsTheNodeByNodeSearchDoes) {
  TFakeAxis a("a", LineOf(0, 0, 1, 0)), b("b", LineOf(0, 0, 0, 1));
  std::mt19937 random(5);
  std::vector<TNearestCase> cases{
      LatticeCase("lattice, grid order", 0, random), LatticeCase("lattice, reversed", 1, random),
      LatticeCase("lattice, shuffled", 2, random), LatticeCase("lattice, rounded", 0, random, 1e-9),
      ScatterCase(random)};
  for (const auto& c : cases) {
    TMXTAxisInts list;
    TPlainQuadtree plain;
    auto add = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        auto item = std::make_unique<TMXTAxisInt>();
        item->AxisInfo1 = {&a, nullptr};
        item->AxisInfo2 = {&b, nullptr};
        item->Point = c.Points[i];
        plain.Add(item.get());
        list.Add(std::move(item));
      }
    };
    // Asked before the last points come, the tree answers for the points it has then.
    add(0, c.Points.size() / 2);
    for (std::size_t q = 0; q < 200; ++q)
      ASSERT_EQ(list.GetTree().FindNearest(c.Queries[q]), plain.FindNearest(c.Queries[q]));
    add(c.Points.size() / 2, c.Points.size());
    int ties = 0;
    for (const auto& query : c.Queries) {
      const TMXTAxisInt* expected = plain.FindNearest(query);
      ASSERT_EQ(list.GetTree().FindNearest(query), expected)
          << c.Name << " at (" << query.X << "," << query.Y << ")";
      ASSERT_EQ(list.GetTree().FindNearestByVisit(query), expected) << c.Name;
      std::vector<double> distances;
      for (int i = 0; i < list.Count(); ++i)
        distances.push_back(list.GetItem(i).Point.DistanceTo(query));
      const double best = *std::min_element(distances.begin(), distances.end());
      ASSERT_NEAR(expected->Point.DistanceTo(query), best, 2e-3) << c.Name;
      ties += std::count(distances.begin(), distances.end(), best) > 1;
    }
    if (c.Points.size() < 1000 && c.Name != std::string("lattice, rounded")) {
      EXPECT_GT(ties, 1000) << c.Name;  // the ties did happen
    }
  }
}

}  // namespace
}  // namespace mxt::test
