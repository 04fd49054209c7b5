/*
 * Tests a directed graph that refuses cycles, and the graph of element types built on it from
 * reference data. An edge leads from a type that supplies a reference elevation to a type that
 * depends on it. DigraphBuildTest fills the two dictionaries, builds the graph and reads it back
 * as levels of dependent types, which give an order in which suppliers come before their
 * dependants.
 */
#include "model/core/elev_info_digraph.h"

#include <gtest/gtest.h>

#include "base/exception.h"
#include "services_fixture.h"

namespace mxt::test {
namespace {

TEST(MemDigraphTest, RefusesTheEdgeThatClosesACycle) {
  TMXTMemDigraph graph(false);
  // Nodes are known by address and numbered in the order they first appear, so n[0], n[1] and n[2]
  // become 0, 1 and 2.
  int n[3] = {};
  graph.AddEdge(&n[0], &n[1]);
  graph.AddEdge(&n[1], &n[2]);
  graph.AddEdge(&n[1], &n[2]);
  // The edge from 1 to 2 was added twice but counts once.
  EXPECT_EQ(graph.GetSuccessorCount(1), 1);
  try {
    graph.AddEdge(&n[2], &n[0]);
    FAIL() << "a cycle was accepted";
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(), "图中添加边(2, 0)后出现环");
  }
  EXPECT_TRUE(graph.HasEdge(0, 1));
  EXPECT_TRUE(graph.HasEdge(1, 2));
  EXPECT_FALSE(graph.HasEdge(2, 0));
  std::vector<int> path;
  ASSERT_TRUE(graph.HasPath(0, 2, &path));
  // The path is listed backwards from the target and leaves the target out: 0 to 1 to 2 gives 1,
  // 0.
  EXPECT_EQ(path, (std::vector<int>{1, 0}));
  int fresh = 0;
  graph.AddEdge(&n[2], &fresh);  // an edge to a new node never closes a cycle
  EXPECT_EQ(graph.GetNodeCount(), 4);
}

// ElementRefElevTypeDict rows (type, reference) over RefElevTypeDict rows (id, types).
class DigraphBuildTest : public ::testing::Test {
 protected:
  void Build(const std::vector<std::pair<int, const char*>>& references,
             const std::vector<std::pair<int, int>>& typeRefs) {
    Model = ServiceModel({}, false);
    auto refs = Model->FindTable("Business", "RefElevTypeDict");
    for (auto [id, types] : references)
      AddRow(*refs,
             {{"ID", id}, {"Description", "R" + std::to_string(id)}, {"ElementTypeSet", types}});
    auto rows = Model->FindTable("Business", "ElementRefElevTypeDict");
    for (auto [type, ref] : typeRefs)
      AddRow(*rows, {{"ElementTypeID", type}, {"RefElevTypeID", ref}});
    Graph.Build(*rows);
  }
  std::vector<std::vector<int>> Levels(int type) {
    std::vector<std::vector<int>> result;
    auto levels = Graph.GetDependencyLevels(type);
    // An unknown type and a type without dependants both end up empty here, so the test for
    // unknown types asks the graph directly.
    if (!levels) return result;
    for (const auto& level : *levels) {
      result.emplace_back();
      for (const auto* node : level) result.back().push_back(node->ElementTypeID);
    }
    return result;
  }
  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTElevInfoDigraph Graph;
};

TEST_F(DigraphBuildTest, LevelsFollowTheLongestChain) {
  // 15 -> 19 (slab on beams), 15 -> 4, 19 -> 4 (opening under beams and slabs); floor -> 15.
  Build({{0, ""}, {1, "15"}, {2, "15,19"}}, {{15, 0}, {19, 1}, {4, 2}});
  // Type 4 hangs on 15 directly and also through 19. The longer way decides, so it stands on the
  // second level.
  EXPECT_EQ(Levels(15), (std::vector<std::vector<int>>{{19}, {4}}));
  // -1 is the root. Type 32 appears beside 15 although neither dictionary names it, so the graph
  // adds it itself.
  EXPECT_EQ(Levels(-1), (std::vector<std::vector<int>>{{15, 32}, {19}, {4}}));
  EXPECT_TRUE(Graph.HasRefElevTypes(15));
  EXPECT_FALSE(Graph.HasRefElevTypes(4));
  EXPECT_FALSE(Graph.GetDependencyLevels(77).has_value());
  // A supplier's names are those of the rows that list its type.
  EXPECT_EQ(Graph.FindNode(15)->Descriptions, (std::vector<std::string>{"R1", "R2"}));
}

TEST_F(DigraphBuildTest, ATypeListingItselfHangsOnASecondNode) {
  Build({{0, ""}, {10, "0"}}, {{0, 10}, {0, 0}});
  // The wall found first is the root's dependant; walls on walls are one level, not two.
  EXPECT_EQ(Levels(-1), (std::vector<std::vector<int>>{{0, 32}}));
  EXPECT_TRUE(Graph.HasRefElevTypes(0));
}

TEST_F(DigraphBuildTest, ACycleInTheDataRaises) {
  // 19 supplies 0 and 0 supplies 19, so the two edges would form a ring.
  EXPECT_THROW(Build({{3, "19"}, {10, "0"}}, {{0, 3}, {19, 10}}), base::Exception);
}

TEST_F(DigraphBuildTest, DataWithoutARootIsRefused) {
  try {
    // No reference has an empty type set, which is what ties a type to the root in the other
    // tests.
    Build({{1, "15"}}, {{19, 1}});
    FAIL() << "reference data without a root was accepted";
  } catch (const base::Exception& e) {
    EXPECT_STREQ(e.what(), kMsgNoRootReference);
  }
}

TEST_F(DigraphBuildTest, NoRowsBuildAnEmptyGraph) {
  Build({}, {});
  // Empty tables are accepted, unlike rows without a root, and not even the root node is made.
  EXPECT_EQ(Graph.GetNodeCount(), 0);
}

}  // namespace
}  // namespace mxt::test
