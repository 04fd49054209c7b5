// The search target over a table's text grid: occurrences inside one cell, moving on after a
// replacement, the end of the grid, replace-all, letter case and the change notifications.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cad/cad_table_identifier.h"
#include "cad/cad_table_replace.h"
#include "cad/search_replace.h"

namespace mxt::test {
namespace {

class TCadTableReplaceTest : public ::testing::Test {
 protected:
  void Fill(const std::vector<std::vector<std::string>>& texts) {
    Rows.clear();
    for (const auto& row : texts) {
      Rows.emplace_back();
      for (const auto& text : row) Rows.back().emplace_back(text);
    }
  }
  std::string At(int row, int col) const { return Rows[row][col].GetText(); }
  // Each SearchNext as "result@row,col#occurrence".
  std::string Next(const std::string& search) {
    const int result = Target.SearchNext(search);
    return std::to_string(result) + "@" + std::to_string(Target.GetCurrentRow()) + "," +
           std::to_string(Target.GetCurrentCol()) + "#" + std::to_string(Target.GetOccurrence());
  }

  TIdentifiedCADTextRows Rows;
  TMXTCADTableReplaceOprt Target{&Rows};
  std::vector<std::pair<int, int>> Notified;
  void SetUp() override {
    Target.SetOnChange([this](int row, int col) { Notified.emplace_back(row, col); });
  }
};

TEST_F(TCadTableReplaceTest, SearchStaysInACellForEachOccurrenceThenEndsAndRestarts) {
  Fill({{"x", "A-A-A"}, {"y", "BA"}});
  std::vector<std::string> steps;
  for (int i = 0; i < 6; ++i) steps.push_back(Next("A"));
  EXPECT_EQ(steps, (std::vector<std::string>{"1@0,1#0", "1@0,1#1", "1@0,1#2", "1@1,1#0", "2@-1,0#0",
                                             "1@0,1#0"}));
  EXPECT_EQ(Notified,
            (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}, {0, 1}, {1, 1}, {-1, 0}, {0, 1}}));
}

TEST_F(TCadTableReplaceTest, NothingFoundAnswersZeroAndAnEmptyGridAnswersTheEnd) {
  Fill({{"x", "y"}});
  EXPECT_EQ(Next("Q"), "0@-1,0#0");
  EXPECT_EQ(Next(""), "0@-1,0#0");
  Fill({});
  Notified.clear();
  EXPECT_EQ(Target.SearchNext("A"), srresult::Finished);
  EXPECT_TRUE(Notified.empty());
}

TEST_F(TCadTableReplaceTest, ReplacingAByAAMovesOnInsteadOfFindingTheNewA) {
  Fill({{"A", "b"}, {"A", "A"}});
  ASSERT_EQ(Next("A"), "1@0,0#0");
  EXPECT_EQ(Target.Replace("A", "AA"), srresult::Current);
  EXPECT_EQ(At(0, 0), "AA");
  EXPECT_EQ(Target.GetCurrentRow(), 1);
  EXPECT_EQ(Target.GetCurrentCol(), 0);
  // A replacement without the search text finds the next occurrence in the same place.
  Fill({{"A A", "b"}});
  Target.Reset();
  ASSERT_EQ(Next("A"), "1@0,0#0");
  EXPECT_EQ(Target.Replace("A", "C"), srresult::Current);
  EXPECT_EQ(At(0, 0), "C A");
  EXPECT_EQ(Next("A"), "2@-1,0#0");
}

TEST_F(TCadTableReplaceTest, MatchingIgnoresCaseAndOnlyTheMatchedOccurrenceChanges) {
  // The dialog hands the search text over upper-cased; lower-case cells are still found.
  Fill({{"m1 m1", "Mm"}});
  ASSERT_EQ(Next(MXTSearchAndReplace::UpperAscii("m1")), "1@0,0#0");
  ASSERT_EQ(Next("M1"), "1@0,0#1");
  EXPECT_EQ(Target.Replace("M1", "C2"), srresult::Finished);
  EXPECT_EQ(At(0, 0), "m1 C2");
  EXPECT_EQ(At(0, 1), "Mm");
}

TEST_F(TCadTableReplaceTest, ReplaceAllCountsTrimsAndNotifiesEvenWithoutMatches) {
  Fill({{" a1 ", "xA1"}, {"b", "A1A1"}});
  ASSERT_EQ(Next("A1"), "1@0,0#0");
  Notified.clear();
  EXPECT_EQ(Target.ReplaceAll("A1", " "), 4);
  EXPECT_EQ(At(0, 0), "");
  EXPECT_EQ(At(0, 1), "x");
  EXPECT_EQ(At(1, 1), "");
  EXPECT_EQ(Target.GetCurrentRow(), 0);  // the current cell stays
  EXPECT_EQ(Target.ReplaceAll("Q", "R"), 0);
  EXPECT_EQ(Notified, (std::vector<std::pair<int, int>>{{-1, -1}, {-1, -1}}));
}

TEST_F(TCadTableReplaceTest, ACurrentCellThatWasDeletedEndsTheSearchAndFinishResets) {
  Fill({{"x", "A"}, {"A", "y"}});
  ASSERT_EQ(Next("A"), "1@0,1#0");
  for (auto& row : Rows) row.pop_back();  // the column of the current cell goes
  EXPECT_EQ(Next("A"), "2@-1,0#0");
  ASSERT_EQ(Next("A"), "1@1,0#0");
  Notified.clear();
  Target.Finish();
  EXPECT_EQ(Target.GetCurrentRow(), -1);
  EXPECT_EQ(Notified, (std::vector<std::pair<int, int>>{{-1, -1}}));
  // A detached target holds an empty grid.
  Target.Detach();
  EXPECT_EQ(Target.SearchNext("A"), srresult::Finished);
  EXPECT_EQ(Target.CellAt(0, 0), nullptr);
}

}  // namespace
}  // namespace mxt::test
