/*
 * Checks how a work tree is flattened into grid rows, how it is searched, and how the grid expands
 * it. The row tests change the sample tree or the visibility flags, rebuild the bind data and
 * compare the row keys in order. The search tests never rebuild, so their hits come from the tree
 * and not from the rows. The expansion tests hand the levels of the built rows to a fake grid,
 * where bind row n is grid row n + 2 because two fixed rows come first. The last test takes the
 * norm tree through the same steps.
 */
#include "ui/results/row_bind.h"

#include <gtest/gtest.h>

#include "compare/work_row_kinds.h"
#include "ui/grids/grid_control.h"
#include "ui/results/work_tree_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

class BillBind : public ::testing::Test {
 protected:
  void SetUp() override { Tree.BuildSample(); }
  Strings Keys() const {
    Strings keys;
    for (const auto& row : Bind.Rows()) keys.push_back(row.GetRowKey());
    return keys;
  }
  // Rebuilds before reading the keys, so flag and tree changes made since the last call take
  // effect. Some tests call it for the rebuild alone and ignore the result.
  Strings Built(bool sorted = false, TVPQWorkSortKind kind = TVPQWorkSortKind::wsDifference,
                TVPQSortOrder order = TVPQSortOrder::soAscending) {
    Bind.Rebuild(sorted, kind, order);
    return Keys();
  }

  test::TBillTree Tree;
  TVPQWorkRowFlags Flags;
  // Must stay below Tree and Flags: members are constructed in declaration order, and this one is
  // built from both.
  TVPQBillBindData Bind{Tree.Pool, Flags};
};

TEST_F(BillBind, StoredOrderSkipsEmptyGroupsAndHiddenBranches) {
  EXPECT_EQ(Built(),
            (Strings{"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2", "I2", "I2;-1", "T1"}));
  EXPECT_EQ(Bind.Rows()[1].Level, TVPQGridLevel::glModel);
  EXPECT_EQ(Bind.Rows()[4].Level, TVPQGridLevel::glEDO);

  // A hidden floor hides its elements and drawn elements although they are flagged visible.
  Flags.SetVisible(&Tree.Floors[0], false);
  // F1 takes E1, D1, D2 and E2 with it, while its sibling F2 and the group above stay.
  EXPECT_EQ(Built(), (Strings{"I1", "I1;0", "F2", "I2", "I2;-1", "T1"}));
  // Hiding I2 drops its group and T1 as well. Hiding E2 removes just that row once F1 is visible
  // again.
  Flags.SetVisible(&Tree.Items[1], false);
  Flags.SetVisible(&Tree.Ents[1], false);
  Flags.SetVisible(&Tree.Floors[0], true);
  EXPECT_EQ(Built(), (Strings{"I1", "I1;0", "F1", "E1", "D1", "D2", "F2"}));
  Flags.ShowAll();
  // Hiding the model group empties the branch below I1, but I1 itself keeps its row.
  Flags.SetVisible(&Tree.Items[0].ModelA, false);
  EXPECT_EQ(Built(), (Strings{"I1", "I2", "I2;-1", "T1"}));
}

TEST_F(BillBind, SortsItemsElementsAndDrawnElementsButNeverFloors) {
  // Floors F1 (diff 1) and F2 (diff 1): add a floor with a larger difference last.
  Tree.AddFloor(Tree.Items[0].ModelA, "F3", 9, 0);
  Tree.Ents[1].AuditQty = 0.5;  // E2: diff -3.5, now before E1 ascending
  // F3 has the largest difference, 9 - 0, yet stays behind F1 and F2 in both directions. Items,
  // elements and drawn elements do swap: E1 comes before E2 here and after it in the ascending
  // run.
  EXPECT_EQ(Built(true, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soDescending),
            (Strings{"I2", "I2;-1", "T1", "I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2", "F3"}));
  EXPECT_EQ(Built(true, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending),
            (Strings{"I1", "I1;0", "F1", "E2", "E1", "D2", "D1", "F2", "F3", "I2", "I2;-1", "T1"}));
  // Amplitudes: I1 25 %, I2 100 % (submitted zero); D1 50 %, D2 0 % (both zero).
  EXPECT_EQ(Built(true, TVPQWorkSortKind::wsAmplitude, TVPQSortOrder::soDescending).front(), "I2");
  EXPECT_TRUE(Bind.Sorted());
  EXPECT_EQ(Bind.SortKind(), TVPQWorkSortKind::wsAmplitude);
}

TEST_F(BillBind, EqualKeysKeepTheirStoredOrderWhenSorted) {
  test::TBillTree tree;
  // Odd items get an extra 0.000001, which must still count as equal. K2 has 2 and K5 has
  // 2.000001; an exact descending comparison would put K5 first, but the expected order is K2, K5.
  for (int i = 0; i < 40; ++i) tree.AddItem("K" + std::to_string(i), i % 3 + 1e-6 * (i % 2), 0);
  TVPQBillBindData bind(tree.Pool, Flags);
  bind.Rebuild(true, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soDescending);
  Strings keys;
  for (const auto& row : bind.Rows()) keys.push_back(row.GetRowKey());
  Strings expected;
  // Builds the expected order by hand: the groups with difference 2, 1 and 0, each in insertion
  // order.
  for (int d : {2, 1, 0})
    for (int i = 0; i < 40; ++i)
      if (i % 3 == d) expected.push_back("K" + std::to_string(i));
  EXPECT_EQ(keys, expected);
}

TEST_F(BillBind, TheFirstRowOfAKeyWins) {
  // E2 now shares its key with E1, so the 11 rows yield 10 map entries. Both maps must point at
  // the record that comes first in row order.
  Tree.Ents[1].Key = "E1";
  Tree.Ents[1].Remark = "second";
  Built();
  ASSERT_EQ(Bind.RowsByKey().size(), 10u);
  EXPECT_EQ(Bind.RowsByKey().at("E1")->Record, &Tree.Ents[0]);
  EXPECT_EQ(Bind.RowsByMarkKey().at("E1")->Record, &Tree.Ents[0]);
  EXPECT_EQ(Bind.RowsByKey().at("T1")->Level, TVPQGridLevel::glFloor);
  // A rebuild forgets the rows of the last one.
  Flags.SetVisible(&Tree.Items[1], false);
  Built();
  EXPECT_FALSE(Bind.RowsByKey().contains("T1"));
}

TEST_F(BillBind, FindItemsCodeContainmentIsCaseSensitiveWholeWordIgnoresCase) {
  // Both outputs start with old content; the first case finds nothing, so it passes only if the
  // search empties them.
  Strings keys{"stale"};
  TVPQFoundRows hits{{"x", "y"}};
  struct Case {
    const char* text;
    TVPQSearchMode mode;
    bool wholeWord;
    Strings keys;
  } cases[] = {
      {"kl", TVPQSearchMode::smItemCode, false, {}},
      {"KL", TVPQSearchMode::smItemCode, false, {"I2"}},
      {"kl1", TVPQSearchMode::smItemCode, true, {"I2"}},
      {"KL", TVPQSearchMode::smItemCode, true, {}},
      {"土", TVPQSearchMode::smItemName, false, {"I1"}},
      {"0101", TVPQSearchMode::smItemName, false, {}},
  };
  Flags.SetVisible(&Tree.Items[1], false);  // hidden items are searched too
  for (const auto& c : cases) {
    Bind.FindItems(c.text, c.mode, c.wholeWord, keys, hits);
    EXPECT_EQ(keys, c.keys) << c.text;
    EXPECT_EQ(hits.size(), keys.size());
  }
  Bind.FindItems("KL", TVPQSearchMode::smItemCode, false, keys, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Text1, "KL1");
  EXPECT_EQ(hits[0].Text2, "框架梁");
}

TEST_F(BillBind, FindElementsByTheNamesOfOneSide) {
  using K = detail::TWorkKind<true>;
  K::Names(Tree.EDOs[0], true) = "KZ1";
  K::Names(Tree.EDOs[1], true) = "kz2[第2层]";
  K::Names(Tree.EDOs[0], false) = "KZ3";
  K::Names(Tree.EDOs[1], false) = "KZ4";
  Flags.SetVisible(&Tree.Ents[0], false);  // hidden elements are searched too
  struct Case {
    const char* text;
    bool sideA, wholeWord;
    Strings keys;
  } cases[] = {
      {"kz", true, false, {"E1"}},
      {"kz1", true, true, {}},
      {"KZ1,KZ2[第2层]", true, true, {"E1"}},
      {"KZ3", true, false, {}},
      {"kz3", false, false, {"E1"}},
      {"", false, true, {"E2"}},
  };
  Strings keys;
  TVPQFoundRows hits;
  for (const auto& c : cases) {
    Bind.FindElements(c.text, c.sideA, c.wholeWord, keys, hits);
    EXPECT_EQ(keys, c.keys) << c.text;
    EXPECT_EQ(hits.size(), keys.size());
  }
  Bind.FindElements("KZ", true, false, keys, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Text1, "首层");
  EXPECT_EQ(hits[0].Text2, "KZ1,kz2[第2层]");
  // A floor pair naming several floors shows the element's own floor.
  Tree.EDOs[0].FloorTextA = "首层/第2层";
  Bind.FindElements("KZ", true, false, keys, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Text1, "第2层");
}

// The grid asks the bind data's levels for its tree.
class LevelSource : public grids::IGridCellSource {
 public:
  explicit LevelSource(const std::vector<TVPQGridLevel>& levels) : FLevels(levels) {}
  std::string QueryCellValue(std::int32_t, std::int32_t) override { return {}; }
  std::int32_t QueryRowLevel(std::int32_t row) override {
    // Rows 0 and 1 are fixed. Their negative difference wraps to a huge unsigned index, so the one
    // upper bound check below catches them too and gives level 0.
    const auto index = static_cast<std::size_t>(row - 2);
    return index < FLevels.size() ? TVPQRowExpand::LevelIndex(FLevels[index]) : 0;
  }
  bool LoadRowExpanded(std::int32_t) override { return false; }

 private:
  const std::vector<TVPQGridLevel>& FLevels;
};

// Puts the sample rows into a grid that starts collapsed. Source refers to Levels, Grid to Source
// and Expand to Grid, so the declaration order of these members matters.
class BillExpand : public BillBind {
 protected:
  void SetUp() override {
    BillBind::SetUp();
    // Order matters: the levels come from the rebuilt rows, the row count from the levels (2 + 11
    // = 13), and the reload has to see all of it.
    Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
    Levels = Bind.Levels();
    Expand.Levels = Levels;
    Grid.SetRowCount(2 + static_cast<std::int32_t>(Levels.size()));
    Grid.SetFixedRows(2);
    Grid.SetShowTree(true);
    Grid.ReloadRows();
  }
  // Keys of the rows the grid currently shows, top to bottom. BodyRowAt gives a grid row, so 2 is
  // taken off to index the bind rows.
  Strings Shown() {
    Strings keys;
    for (std::int32_t i = 0; i < Grid.BodyRowCount(); ++i)
      keys.push_back(Bind.Rows()[static_cast<std::size_t>(Grid.BodyRowAt(i) - 2)].GetRowKey());
    return keys;
  }

  std::vector<TVPQGridLevel> Levels;
  LevelSource Source{Levels};
  grids::TFakeGridControl Grid{&Source};
  TVPQRowExpand Expand{Grid, true};
};

// Command 0 shows items, 1 goes down to floors, 2 to elements and 3 to drawn elements. An unknown
// number leaves the tree as it is.
TEST_F(BillExpand, ExpandToShowsTheLevelsOfEachCommand) {
  EXPECT_EQ(Shown(), (Strings{"I1", "I2"}));
  Expand.ExpandTo(1);
  EXPECT_EQ(Shown(), (Strings{"I1", "I1;0", "F1", "F2", "I2", "I2;-1", "T1"}));
  Expand.ExpandTo(2);
  EXPECT_EQ(Shown(), (Strings{"I1", "I1;0", "F1", "E1", "E2", "F2", "I2", "I2;-1", "T1"}));
  Expand.ExpandTo(3);
  EXPECT_EQ(Shown().size(), Bind.Rows().size());
  Expand.ExpandTo(7);  // no such command
  EXPECT_EQ(Shown().size(), Bind.Rows().size());
  Expand.ExpandTo(0);
  EXPECT_EQ(Shown(), (Strings{"I1", "I2"}));
}

TEST_F(BillExpand, ExpandRowOpensEveryAncestor) {
  Expand.ExpandRow(2 + 4);  // D1 (no children)
  EXPECT_EQ(Shown(), (Strings{"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2", "I2"}));
  Expand.ExpandTo(0);
  // E1 has children, so it is opened along with its ancestors. The result equals that for D1, and
  // I2 stays closed in both.
  Expand.ExpandRow(2 + 3);  // E1
  EXPECT_EQ(Shown(), (Strings{"I1", "I1;0", "F1", "E1", "D1", "D2", "E2", "F2", "I2"}));
  Expand.ExpandTo(0);
  // Body rows run from 2 to 12, so these are the two fixed rows, the first row past the end and
  // one far beyond.
  for (std::int32_t outside : {0, 1, 2 + 11, 100}) Expand.ExpandRow(outside);
  EXPECT_EQ(Shown(), (Strings{"I1", "I2"}));
}

TEST_F(BillExpand, TheFirstSelectedRowBecomesTheTopRow) {
  Expand.ExpandTo(3);
  Grid.Selections().AddRange({1, 9, 3, 10});
  // Added second but lies higher: the top row becomes the smallest selected row, 7, not the first
  // range added.
  Grid.Selections().AddRange({1, 7, 3, 7});
  Expand.ExpandTo(3);
  EXPECT_EQ(Grid.TopRow(), 7);
  // Zero means each begin of a grid update was matched by an end.
  EXPECT_EQ(Grid.UpdateCount(), 0);
  Expand.ExpandToLevel(-1);  // nothing
  EXPECT_EQ(Shown().size(), Bind.Rows().size());
}

TEST(NormBind, NormTreeBindsAndExpandsLikeTheBillTree) {
  test::TNormTree tree;
  tree.BuildSample();
  TVPQWorkRowFlags flags;
  TVPQNormBindData bind(tree.Pool, flags);
  bind.Rebuild(true, TVPQWorkSortKind::wsAmplitude, TVPQSortOrder::soDescending);
  // An assertion, since the checks below index into the rows.
  ASSERT_EQ(bind.Rows().size(), 11u);
  EXPECT_EQ(bind.Rows()[0].Level, TVPQGridLevel::glNorm);
  EXPECT_EQ(bind.Rows()[0].GetSideText(true), "KL1  框架梁");
  EXPECT_EQ(bind.Rows()[1].GetSideText(true), "表格输入");
  EXPECT_EQ(bind.Rows()[3].GetSideText(true), "010101001  挖土方");
  EXPECT_EQ(bind.Rows()[4].GetSideText(true), "绘图输入");
  Strings keys;
  TVPQFoundRows hits;
  bind.FindItems("挖土", TVPQSearchMode::smItemName, false, keys, hits);
  EXPECT_EQ(keys, Strings{"I1"});

  const std::vector<TVPQGridLevel> levels = bind.Levels();
  LevelSource source(levels);
  grids::TFakeGridControl grid(&source);
  // Two fixed rows plus the 11 bind rows.
  grid.SetRowCount(13);
  grid.SetFixedRows(2);
  grid.SetShowTree(true);
  grid.ReloadRows();
  TVPQRowExpand expand(grid, false);
  expand.Levels = levels;
  expand.ExpandRow(2 + 2);            // T1 under the table input of KL1
  EXPECT_EQ(grid.BodyRowCount(), 4);  // KL1, its group, T1 and the other item
}

}  // namespace
}  // namespace vpq
