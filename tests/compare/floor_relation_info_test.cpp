/*
 * Maps floor ids of the current and backup models to the floors of a report. The manager is built
 * in one go from the pairs and four floor lists, after which tests look report floors up by
 * caption and ask GetFloorList which of them an id belongs to and with what share. Backup storeys
 * that no pair covers become virtual report floors. The code routines tested last do the
 * arithmetic on codes such as "3~5" or "1,2".
 */
#include "compare/floor_relation_info.h"

#include <gtest/gtest.h>

namespace vpq {
namespace {

using TManager = TORVAPQRVFloorRelationInfoManager;

// The caption, such as "2+2", is what FindVFloor searches for. An empty code gives an empty list,
// not a list holding one empty string.
TManager::TPair Pair(const std::string& codeA, std::vector<std::int32_t> idsA,
                     const std::string& codeB, std::vector<std::int32_t> idsB) {
  return {codeA + "+" + codeB,
          "第" + codeA + "层",
          std::move(idsA),
          std::move(idsB),
          codeA.empty() ? std::vector<std::string>{} : std::vector<std::string>{codeA},
          codeB.empty() ? std::vector<std::string>{} : std::vector<std::string>{codeB}};
}

// Floors top first, the foundation last; ids from idBase upwards.
std::vector<TManager::TFloor> Floors(std::vector<std::string> codesTopFirst, int idBase) {
  std::vector<TManager::TFloor> floors;
  // Ids follow the order of the codes: "3~6", "2", "1", "0" from 300 give 300 to "3~6" and 303 to
  // "0".
  for (auto& code : codesTopFirst) floors.push_back({idBase++, code});
  return floors;
}

TEST(FloorRelationInfo, BackupFloorSharesOutToPairsAndVirtualTopFloor) {
  TManager::TInput input;
  input.Pairs = {Pair("1", {1}, "1", {11}), Pair("2", {2}, "2", {12}),
                 Pair("3~5", {3}, "3~5", {13})};
  input.FloorA = Floors({"3~5", "2", "1", "0"}, 100);
  input.FloorB = Floors({"3~5", "2", "1", "0"}, 200);
  // The backup floor 3~6 has four storeys and the pair 3~5 covers three of them, so 3/4 goes to
  // the pair and 1/4 to a new virtual floor "6".
  input.BackupFloorA = Floors({"3~6", "2", "1", "0"}, 300);
  input.BackupFloorB = Floors({"3~5", "2", "1", "0"}, 400);
  TManager manager(input);

  // A virtual floor is found by its bare code, without a plus sign, and starts selected, unlike
  // the pairs.
  auto* top = manager.FindVFloor("6");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Description, "第6层");
  EXPECT_TRUE(top->IsVirtual && top->Selected);
  const auto* list = manager.GetFloorList(300, 2);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].VFloor, manager.FindVFloor("3~5+3~5"));
  EXPECT_DOUBLE_EQ((*list)[0].Ratio, 0.75);
  EXPECT_EQ((*list)[1].VFloor, top);
  EXPECT_DOUBLE_EQ((*list)[1].Ratio, 0.25);
  // A backup floor whose code a pair has goes to that pair whole.
  ASSERT_NE(manager.GetFloorList(301, 2), nullptr);
  EXPECT_EQ(manager.GetFloorList(301, 2)->front().VFloor, manager.FindVFloor("2+2"));
  EXPECT_DOUBLE_EQ(manager.GetFloorList(301, 2)->front().Ratio, 1);
  // Current floors map to their pairs; real report floors start unselected.
  ASSERT_NE(manager.GetFloorList(13, 1), nullptr);
  EXPECT_EQ(manager.GetFloorList(13, 1)->front().VFloor->Caption, "3~5+3~5");
  EXPECT_FALSE(manager.FindVFloor("1+1")->Selected);
  manager.SelectFloors({"1+1"});
  EXPECT_TRUE(manager.FindVFloor("1+1")->Selected);
  EXPECT_EQ(manager.GetFloorList(999, 0), nullptr);
  // Id 1 does occur in a pair, so it is the list number 4 that gives null here; the line before
  // tests an unknown id.
  EXPECT_EQ(manager.GetFloorList(1, 4), nullptr);
}

TEST(FloorRelationInfo, BackupBasementsGiveAVirtualRangeBelow) {
  TManager::TInput input;
  input.Pairs = {Pair("1", {1}, "1", {11}), Pair("2", {2}, "2", {12})};
  input.FloorA = Floors({"2", "1", "0"}, 100);
  input.FloorB = Floors({"2", "1", "0"}, 200);
  // Neither -1 nor -2 has a pair; as neighbours they share one virtual floor, "-2~-1", whose
  // FloorNo is the lower end.
  input.BackupFloorA = Floors({"2", "1", "-1", "-2", "0"}, 300);
  input.BackupFloorB = Floors({"2", "1", "0"}, 400);
  TManager manager(input);
  auto* below = manager.FindVFloor("-2~-1");
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->Description, "第-2~-1层");
  EXPECT_EQ(below->FloorNo, -2);
  ASSERT_NE(manager.GetFloorList(303, 2), nullptr);  // the backup's -2
  // The share is measured against the backup floor, not the range: -2 lies wholly inside "-2~-1",
  // hence 1 and not 0.5.
  EXPECT_DOUBLE_EQ(manager.GetFloorList(303, 2)->front().Ratio, 1);
  EXPECT_EQ(manager.GetFloorList(303, 2)->front().VFloor, below);
}

TEST(FloorRelationInfo, AnIdInTwoPairsHasTwoEntriesAndFloorsSortFoundationFirst) {
  TManager::TInput input;
  input.Pairs = {Pair("1", {1}, "1", {11}), Pair("2", {2}, "2", {11}), Pair("-1", {3}, "-1", {13}),
                 Pair("0", {4}, "0", {14})};
  TManager manager(input);
  ASSERT_NE(manager.GetFloorList(11, 1), nullptr);
  EXPECT_EQ(manager.GetFloorList(11, 1)->size(), 2u);
  std::vector<std::string> order;
  for (const auto& floor : manager.VFloors()) order.push_back(floor->Caption);
  // Code 0 sorts before -1 although it is the larger number, and the rest ascend. Index is the
  // sorted position: "1+1" went in first and ends at 2.
  EXPECT_EQ(order, (std::vector<std::string>{"0+0", "-1+-1", "1+1", "2+2"}));
  EXPECT_EQ(manager.VFloors()[2]->Index, 2);
}

TEST(FloorRelationInfo, CodeRoutines) {
  // Whole entries are compared, not text: "1" is no match although "12" contains it. An empty
  // string on either side never matches.
  EXPECT_TRUE(TManager::SameFloorList("12", "3,12,15"));
  EXPECT_FALSE(TManager::SameFloorList("1", "3,12,15"));
  EXPECT_FALSE(TManager::SameFloorList("", "3,12,15"));
  EXPECT_FALSE(TManager::SameFloorList("12", ""));
  struct Case {
    const char* List;
    const char* Code;
    std::int32_t Count;
    double Ratio;
  };
  // The ratio is the overlap divided by the storeys in Code: "1,2" against "1~4" is 2 of 4, and
  // "-2~-1" against "-1" is 1 of 1. Empty or disjoint lists give 0.
  for (const Case& c : {Case{"3~5", "3~6", 3, 0.75}, Case{"1,2", "1~4", 2, 0.5},
                        Case{"-2~-1", "-1", 1, 1}, Case{"", "1", 0, 0}, Case{"7", "1~2", 0, 0}}) {
    EXPECT_EQ(ORVAPQCommon::FloorListOverlapCount(c.List, c.Code), c.Count) << c.List;
    EXPECT_DOUBLE_EQ(ORVAPQCommon::FloorOverlapRatio(c.List, c.Code), c.Ratio) << c.List;
  }
  // Zero counts as lowest even beside -1, in line with the sort order above. Both arguments are
  // searched, and text that is no number throws.
  EXPECT_EQ(ORVAPQCommon::LowestFloorNo("2,0,-1", ""), 0);
  EXPECT_EQ(ORVAPQCommon::LowestFloorNo("", "3~5,-2"), -2);
  EXPECT_ANY_THROW(ORVAPQCommon::LowestFloorNo("x", ""));
}

}  // namespace
}  // namespace vpq
