/*
 * Checks how floors of the audited and the submitted project are paired, edited and stored. A
 * TVPQFloorMatch loads the relation rows and works on its own copy through RestoreDefault and
 * AddSetting; Save checks the pairing and just then writes it back. Small models with fixed ids
 * are used, the audit side from 1 and the submitted side from 101, so an id tells its side.
 * Refusals are read from the texts that the recording dialogs collect.
 */
#include "ui/setup/floor_match.h"

#include <gtest/gtest.h>

#include "compare/floor_pairs.h"
#include "setup_fixture.h"

namespace setup {
namespace {

using test::FloorModel;
using test::RelationModel;
using test::RelationRows;

// Base floor, one basement, three storeys; ids from idBase + 1 (base floor) upwards.
std::shared_ptr<zeb::IZEBModel> Building(int idBase, bool withFourth = false) {
  std::vector<test::TFloorRow> floors;
  // The floors are listed from the top down, so the fourth storey goes in first. Its id is idBase
  // + 6, which leaves the ids of the other floors the same with and without it.
  if (withFourth) floors.push_back({idBase + 6, "4", "第4层", 4});
  for (const auto& f : std::vector<test::TFloorRow>{{idBase + 5, "3", "第3层", 3},
                                                    {idBase + 4, "2", "第2层", 2},
                                                    {idBase + 3, "1", "首层", 1},
                                                    {idBase + 2, "-1", "地下一层", -1},
                                                    {idBase + 1, "0", "基础", 0}})
    floors.push_back(f);
  return FloorModel(floors);
}

// Three storeys only: ids idBase + 1..3 for floors 1..3.
std::shared_ptr<zeb::IZEBModel> Storeys(int idBase) {
  return FloorModel(
      {{idBase + 3, "3", "第3层", 3}, {idBase + 2, "2", "第2层", 2}, {idBase + 1, "1", "首层", 1}});
}

std::vector<std::string> Column(const TVPQFloorMatch& match, int col) {
  // Row 0 is the heading, so the data starts at row 1. Column 1 shows the audit floors and column
  // 2 the submitted ones.
  std::vector<std::string> out;
  for (int row = 1; row < match.RowCount(); ++row) out.push_back(match.CellValue(col, row));
  return out;
}

TEST(FloorMatch, DefaultPairsEqualCodesBottomUpAndReplacesTheStoredRowsOnOk) {
  test::TDialogs dialogs;
  auto a = Building(0), b = Building(100);
  // A relation row is a name, the audit ids and the submitted ids. Id 3 and id 103 are both the
  // first storey.
  auto relation = RelationModel({{"old", "3", "103"}});
  TVPQFloorMatch match(*relation, *a, *b);
  EXPECT_EQ(Column(match, 1), (std::vector<std::string>{"首层"}));  // the stored rows first
  match.RestoreDefault();
  EXPECT_EQ(Column(match, 1),
            (std::vector<std::string>{"基础", "地下一层", "首层", "第2层", "第3层"}));
  EXPECT_EQ(Column(match, 2), Column(match, 1));
  ASSERT_TRUE(match.Save());
  EXPECT_TRUE(dialogs.Service->Texts().empty());
  // The stored row "old" is gone: saving replaces the whole relation, with names taken from the
  // floors.
  const auto rows = RelationRows(*relation);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::array<std::string, 3>{"基础", "1", "101"}));
  EXPECT_EQ(rows[4], (std::array<std::string, 3>{"第3层", "5", "105"}));
}

// The pairs a new comparison stores by itself are accepted by OK untouched, also when one
// side has a floor the other lacks.
TEST(FloorMatch, PairsStoredByANewComparisonPassTheirOwnCheck) {
  for (bool fourthOnB : {false, true}) {
    test::TDialogs dialogs;
    auto a = Building(0), b = Building(100, fourthOnB);
    auto relation = RelationModel();
    // Writes the automatic pairs straight into the relation, which is then read back as the state
    // that Save has to leave unchanged.
    vpq::TVPQCompareFloorContainer(relation, a, b).Refresh();
    const auto stored = RelationRows(*relation);
    // Five common floors, plus a sixth row when the submitted side has a fourth storey without a
    // partner.
    ASSERT_EQ(stored.size(), fourthOnB ? 6u : 5u);
    EXPECT_EQ(stored.front()[0], "基础");
    TVPQFloorMatch match(*relation, *a, *b);
    EXPECT_TRUE(match.Save()) << fourthOnB;
    EXPECT_TRUE(dialogs.Service->Texts().empty());
    EXPECT_EQ(RelationRows(*relation), stored);
  }
}

TEST(FloorMatch, SubmittedFloorWithoutPartnerIsShownAsDashAndSavedWithSuffix) {
  test::TDialogs dialogs;
  auto a = Building(0), b = Building(100, true);
  auto relation = RelationModel();
  TVPQFloorMatch match(*relation, *a, *b);
  match.RestoreDefault();
  const int last = match.RowCount() - 1;
  EXPECT_EQ(match.CellValue(1, last), "-");
  EXPECT_EQ(match.CellValue(2, last), "第4层");
  EXPECT_TRUE(match.CellIsEmptySide(1, last));
  EXPECT_FALSE(match.CellIsEmptySide(2, last));
  ASSERT_TRUE(match.Save()) << dialogs.Service->Texts().front();
  // The row has no audit id, and its name gets a suffix that marks the floor as coming from the
  // submitted project; 106 is the fourth storey's id.
  EXPECT_EQ(RelationRows(*relation).back(), (std::array<std::string, 3>{"第4层[送审]", "", "106"}));
}

TEST(FloorMatch, TicksWithAHoleAreRefusedAndChangeNothing) {
  struct Case {
    std::vector<std::int32_t> A, B;
    std::string Message;
  };
  // Ids 3 and 5 leave out 4, the second storey between them; 102 and 104 leave out 103. In the
  // last case both sides have a hole, and the single message names the audit side.
  const Case cases[] = {
      {{3, 5}, {103}, "审核工程选择的楼层不连续：首层,第3层，请重新设置楼层。"},
      {{3}, {102, 104}, "送审工程选择的楼层不连续：地下一层,第2层，请重新设置楼层。"},
      // The audit side is tested first.
      {{1, 3}, {101, 105}, "审核工程选择的楼层不连续：基础,首层，请重新设置楼层。"},
  };
  for (const auto& c : cases) {
    test::TDialogs dialogs;
    auto a = Building(0), b = Building(100);
    auto relation = RelationModel();
    TVPQFloorMatch match(*relation, *a, *b);
    match.RestoreDefault();
    // A copy taken before the refused setting, so the comparison below covers the ids as well as
    // the visible texts.
    const auto before = match.Rows();
    EXPECT_FALSE(match.AddSetting(c.A, c.B));
    EXPECT_EQ(dialogs.Service->Texts(), std::vector<std::string>{c.Message});
    EXPECT_EQ(match.Rows(), before);
  }
}

TEST(FloorMatch, SettingTakesItsFloorsOutOfOtherRowsSplittingThem) {
  test::TDialogs dialogs;
  auto a = Storeys(0), b = Storeys(100);
  // One row joins three storeys. Taking 2 and 102 out of its middle leaves floors that no longer
  // adjoin, so the rest becomes two rows, 1 with 101 and 3 with 103.
  auto relation = RelationModel({{"all", "1,2,3", "101,102,103"}});
  TVPQFloorMatch match(*relation, *a, *b);
  ASSERT_TRUE(match.AddSetting({2}, {102}));
  EXPECT_EQ(Column(match, 1), (std::vector<std::string>{"首层", "第2层", "第3层"}));
  EXPECT_EQ(Column(match, 2), (std::vector<std::string>{"首层", "第2层", "第3层"}));
  // Index 2 of a match row holds the audit ids and index 4 the submitted ids, both as text.
  EXPECT_EQ(match.Rows()[3][2], "3");
  EXPECT_EQ(match.Rows()[3][4], "103");
  // Taking a side's floors leaves the other side's floors of that row alone.
  ASSERT_TRUE(match.AddSetting({}, {101}));
  // Floor 101 moves to a row of its own with "-" on the audit side, and its former partner 1 stays
  // behind with "-" on the submitted side.
  EXPECT_EQ(Column(match, 1), (std::vector<std::string>{"-", "首层", "第2层", "第3层"}));
  EXPECT_EQ(Column(match, 2), (std::vector<std::string>{"首层", "-", "第2层", "第3层"}));
}

TEST(FloorMatch, NoTicksOnlySortsTheStoredRows) {
  test::TDialogs dialogs;
  auto a = Building(0), b = Building(100);
  // The rows are stored out of order on purpose: second storey, first storey, the submitted base
  // floor alone, third storey, then base floor and basement in one row.
  auto relation = RelationModel(
      {{"", "4", "104"}, {"", "3", "103"}, {"", "", "101"}, {"", "5", "105"}, {"", "1,2", "102"}});
  TVPQFloorMatch match(*relation, *a, *b);
  ASSERT_TRUE(match.AddSetting({}, {}));
  // Base-floor rows first (one without an audit floor in front), then by start number.
  EXPECT_EQ(Column(match, 1),
            (std::vector<std::string>{"-", "基础,地下一层", "首层", "第2层", "第3层"}));
  EXPECT_EQ(RelationRows(*relation).size(), 5u);  // nothing written before OK
}

TEST(FloorMatch, CheckFindsGapsAndMissingFloors) {
  struct Case {
    std::vector<std::array<const char*, 3>> Rows;
    std::string Message;
    int ErrorRow1, ErrorRow2;
  };
  // In the first case the audit side goes from 1 to 3, so rows 1 and 2 are marked. In the third it
  // is the submitted side, from 101 to 103. For floors missing at the top the marks are the last
  // row and the one after it, hence 2 and 3 with just two rows stored.
  const Case cases[] = {
      {{{"", "1", "101"}, {"", "3", "102,103"}}, kMsgFloorGap, 1, 2},
      // A side may be empty in a row: the next floor continues from the last one.
      {{{"", "1", "101"}, {"", "2", "102"}, {"", "3", ""}, {"", "", "103"}}, "", -1, -1},
      {{{"", "1,2", "101"}, {"", "3", "103"}}, kMsgFloorGap, 1, 2},
      {{{"", "1", "101"}, {"", "2", "102,103"}},
       "审核工程缺少楼层，请继续添加楼层匹配关系。",
       2,
       3},
      {{{"", "1", "101"}, {"", "2,3", "102"}}, "送审工程缺少楼层，请继续添加楼层匹配关系。", 2, 3},
      {{{"", "1", "101"}}, "", -1, -1},  // one row is not checked
  };
  for (const auto& c : cases) {
    test::TDialogs dialogs;
    auto a = Storeys(0), b = Storeys(100);
    auto relation = RelationModel(c.Rows);
    TVPQFloorMatch match(*relation, *a, *b);
    const bool saved = match.Save();
    EXPECT_EQ(saved, c.Message.empty()) << c.Message;
    if (!saved) {
      EXPECT_EQ(dialogs.Service->Texts(), std::vector<std::string>{c.Message});
      // A refused save must leave the relation with the rows it had.
      EXPECT_EQ(RelationRows(*relation).size(), c.Rows.size());
    }
    if (!c.Message.empty()) {
      EXPECT_TRUE(match.RowIsError(c.ErrorRow1));
      EXPECT_TRUE(match.RowIsError(c.ErrorRow2));
      EXPECT_EQ(match.Operation().ErrorRow1, c.ErrorRow1);
    }
  }
}

TEST(FloorMatch, SelectedRowsTickTheirFloors) {
  auto a = Building(0), b = Building(100);
  auto relation = RelationModel();
  TVPQFloorMatch match(*relation, *a, *b);
  match.RestoreDefault();
  std::set<std::int32_t> idsA, idsB;
  // Given in descending order to show that the first selected row is the smallest, 2, and not the
  // first one passed. Rows 2 and 4 are the basement and the second storey, ids 2 and 4 with 102
  // and 104.
  match.SyncTrees({4, 2}, idsA, idsB);
  EXPECT_EQ(match.FirstSelectedRow(), 2);
  EXPECT_EQ(idsA, (std::set<std::int32_t>{2, 4}));
  EXPECT_EQ(idsB, (std::set<std::int32_t>{102, 104}));
  const auto floors = match.TreeFloors(true);
  ASSERT_EQ(floors.size(), 5u);
  // The list for the tree starts at the base floor, although the model was filled from the top
  // down.
  EXPECT_EQ(floors.front(), (std::pair<std::int32_t, std::string>{1, "基础(0.00)"}));
}

TEST(FloorMatch, IdTextsParseStrictly) {
  // An empty text stands for a side without a floor and becomes the single id kNoFloor, and
  // JoinIds turns that back into an empty text. Empty entries between or after commas are skipped.
  EXPECT_EQ(ParseIds(""), std::vector<std::int32_t>{kNoFloor});
  EXPECT_EQ(ParseIds("1,,2,"), (std::vector<std::int32_t>{1, 2}));
  EXPECT_ANY_THROW(ParseIds("1 2"));  // only "," separates
  EXPECT_EQ(JoinIds({kNoFloor}), "");
}

}  // namespace
}  // namespace setup
