/*
 * Checks what the sum window shows for selected grid rows, first for a table whose quantity
 * columns are described up front, then for one made of five-column groups. A test writes cell
 * texts into a map, selects row ranges on a fake grid and calls SetSelection, which adds up the
 * columns and fills a window. The result is read from two sides: the entry list, and the layouts
 * that the fake window appends to a vector owned by the test.
 */
#include "ui/results/sum_selected.h"

#include <gtest/gtest.h>

#include <map>

#include "ui/grids/cell_source.h"
#include "ui/grids/grid_control.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

class TTextCells : public grids::IGridCellSource {
 public:
  // A cell that was not set reads as an empty string, which the sums treat as blank and not as 0.
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    auto it = Cells.find({col, row});
    return it == Cells.end() ? std::string() : it->second;
  }
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> Cells;
};

// The norm table's columns: audited, submitted, difference and amplitude in 4 to 7.
struct TNormColumns {
  bool IsQtyCol(std::int32_t col) const { return col >= 4 && col <= 7; }
  bool IsAmpCol(std::int32_t col) const { return col == 7; }
  std::int32_t GetQtyColCount() const { return 4; }
  std::int32_t GetFixedRowCount() const { return 2; }
};

class TFakeWindow : public IVPQSumWindow {
 public:
  // The factory gives each window away as a unique_ptr, so the layouts go to a vector held by
  // reference, which must outlive the window.
  explicit TFakeWindow(std::vector<TVPQSumLayout>& filled) : FFilled(filled) {}
  void Fill(const TVPQSumLayout& layout) override { FFilled.push_back(layout); }
  void ShowAt(std::int32_t, std::int32_t) override {}

 private:
  std::vector<TVPQSumLayout>& FFilled;
};

Strings Values(const TVPQSumEntries& entries) {
  Strings values;
  for (const auto& entry : entries) values.push_back(entry.Caption + "=" + entry.Value);
  return values;
}

// The amplitude comes from the two sums, (audited - submitted) / submitted: 3.85 against 2.2 gives
// 1.65 / 2.2 = 75%. With submitted 0 it is 100% for audited 5, and 0% when both are 0 or blank. A
// column of blanks sums to an empty text, while a single "0" among blanks gives "0".
TEST(SumOfSelectedRows, BillAndNormSumsTheSelectedRowsOnceAndRecomputesTheAmplitude) {
  const struct {
    Strings Audit, Submitted;  // rows 2, 3 and 4
    bool ShowAmplitude;
    Strings Entries;
  } cases[] = {
      {{"", " ", ""}, {"", "", ""}, true, {"审核=", "送审=", "量差=", "幅度=0%"}},
      {{"5", "", ""}, {"0", "", ""}, true, {"审核=5", "送审=0", "量差=", "幅度=100%"}},
      {{"0", "", ""}, {"5", "", ""}, true, {"审核=0", "送审=5", "量差=", "幅度=-100%"}},
      {{"0", "0", ""}, {"0", "", ""}, true, {"审核=0", "送审=0", "量差=", "幅度=0%"}},
      {{"1.5", "2.25", "0.1"},
       {"1", "1", "0.2"},
       true,
       {"审核=3.85", "送审=2.2", "量差=", "幅度=75%"}},
      {{"1", "2", "4"}, {"1", "1", "1"}, false, {"审核=7", "送审=3", "量差="}},
  };
  for (const auto& c : cases) {
    TTextCells cells;
    grids::TFakeGridControl grid(&cells);
    grid.SetColCount(14);
    grid.SetRowCount(5);
    grid.SetFixedRows(2);
    const char* captions[] = {"审核", "送审", "量差", "幅度"};
    for (int col = 4; col <= 7; ++col) cells.Cells[{col, 0}] = captions[col - 4];
    for (int i = 0; i < 3; ++i) {
      cells.Cells[{4, 2 + i}] = c.Audit[i];
      cells.Cells[{5, 2 + i}] = c.Submitted[i];
    }
    // Rows 2 and 3, then 3 and 4 again: each row counts once; the header row never.
    grid.Selections().AddRange({0, 0, 13, 3});
    // Row 3 lies in both ranges: counted once, the audited sum is 1.5 + 2.25 + 0.1 = 3.85; counted
    // twice it would be 6.1.
    grid.Selections().AddRange({0, 3, 13, 4});
    std::vector<TVPQSumLayout> filled;
    TCalcSumOfSelectedRowsClass sum(SumColumnsOf(std::make_shared<TNormColumns>()), false, grid,
                                    [&] { return std::make_unique<TFakeWindow>(filled); });
    sum.SetSelection(c.ShowAmplitude, "");
    EXPECT_EQ(Values(sum.Entries()), c.Entries) << c.Audit[0];
    // The selection itself keeps header rows 0 and 1, so the summing has to skip them.
    EXPECT_EQ(sum.Selected(), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].Cols, c.ShowAmplitude ? 5 : 4);
    EXPECT_EQ(filled[0].Rows, 2);
    EXPECT_EQ(filled[0].Cells[0][1], "审核");
    EXPECT_EQ(filled[0].Cells[1][1], c.Entries[0].substr(c.Entries[0].find('=') + 1));
  }
}

// The element table: columns 0-3 row texts, quantity groups of five from column 4, two
// trailing columns.
class ElementSum : public ::testing::Test {
 protected:
  void SetUp() override {
    Grid.SetColCount(4 + 2 * 5 + 2);
    Grid.SetRowCount(5);
  }
  // A room has one more header row: finish kind in row 0, group caption in row 1, column captions
  // in row 2. Otherwise the last two move up to rows 0 and 1, so Room must be set before this
  // call. The caption goes into the group's first column only.
  void Group(int first, const std::string& caption, const std::string& finish = "") {
    const int row = Room ? 1 : 0;
    Cells.Cells[{first, row}] = caption;
    if (Room) Cells.Cells[{first, 0}] = finish;
    const char* values[] = {"审核", "送审", "量差", "幅度", "备注"};
    for (int k = 0; k < 5; ++k) Cells.Cells[{first + k, row + 1}] = values[k];
  }
  // Starts below the header rows, so SetFixedRows has to come first. Both lists are read with the
  // same index, so submitted needs at least as many values as audit.
  void Rows(int first, const Strings& audit, const Strings& submitted) {
    const int top = Grid.FixedRows();
    for (std::size_t i = 0; i < audit.size(); ++i) {
      Cells.Cells[{first, top + static_cast<int>(i)}] = audit[i];
      Cells.Cells[{first + 1, top + static_cast<int>(i)}] = submitted[i];
    }
  }

  bool Room = false;
  TTextCells Cells;
  grids::TFakeGridControl Grid{&Cells};
  std::vector<TVPQSumLayout> Filled;
  // Declared after Cells, Grid and Filled, which it and its factory use, since members are built
  // in this order.
  TCalcSumOfSelectedRowsClass Sum{std::nullopt, true, Grid,
                                  [this] { return std::make_unique<TFakeWindow>(Filled); }};
};

TEST_F(ElementSum, GroupsOfFiveGiveACaptionAndTheirVisibleColumnsHiddenOnesNothing) {
  Grid.SetFixedRows(2);
  Group(4, "体积");
  Group(9, "面积");
  // The selection takes the first two of these rows: 1 + 2 = 3 against 2 + 2 = 4 gives -25%. In
  // the other group, blank against 4 gives -100%.
  Rows(4, {"1", "2", "3"}, {"2", "2", "2"});
  Rows(9, {"", "", ""}, {"4", "", ""});
  Grid.Selections().AddRange({0, 2, 15, 3});
  Sum.SetSelection(true, "墙");
  EXPECT_EQ(Values(Sum.Entries()), (Strings{"体积=", "审核=3", "送审=4", "量差=", "幅度=-25%",
                                            "面积=", "审核=", "送审=4", "量差=", "幅度=-100%"}));
  const TVPQSumLayout& layout = Filled.back();
  // One leading column plus four per group; the fifth, 备注, is left out.
  EXPECT_EQ(layout.Cols, 9);
  EXPECT_EQ(layout.Rows, 3);
  EXPECT_EQ(layout.FixedRows, 2);
  EXPECT_EQ(layout.Cells[0],
            (Strings{"", "体积", "体积", "体积", "体积", "面积", "面积", "面积", "面积"}));
  EXPECT_EQ(layout.Cells[2][0], "1");
  EXPECT_EQ(layout.MergeIds[0][1], layout.MergeIds[0][4]);
  EXPECT_NE(layout.MergeIds[0][4], layout.MergeIds[0][5]);

  // The amplitude hidden, and the second group's columns too: no entries for them.
  for (int col : {7, 9, 10, 11, 12, 13}) Grid.SetColWidth(col, 0);
  Sum.SetSelection(false, "墙");
  EXPECT_EQ(Values(Sum.Entries()), (Strings{"体积=", "审核=3", "送审=4", "量差="}));
  EXPECT_EQ(Filled.back().Cols, 4);

  // Nothing selected: no entries, and the window keeps a group's columns.
  Grid.Selections().Clear();
  Sum.SetSelection(true, "墙");
  EXPECT_TRUE(Sum.Entries().empty());
  EXPECT_EQ(Filled.back().Cols, 5);
  EXPECT_EQ(Filled.back().Rows, 3);
}

TEST_F(ElementSum, ARoomShowsItsFinishKindsAboveTheQuantityGroups) {
  Room = true;
  Grid.SetFixedRows(3);
  Grid.SetRowCount(5);
  Group(4, "块料面积", "楼地面");
  Group(9, "抹灰面积");
  Rows(4, {"10", "5"}, {"10", "5"});
  Grid.Selections().AddRange({0, 3, 15, 4});
  Sum.SetSelection(true, "房间");
  ASSERT_TRUE(Sum.RoomMode());
  // The finish kind sits in the heading entry's third field, which Values drops, so whole entries
  // are compared here.
  EXPECT_EQ(Sum.Entries()[0], (TVPQSumEntry{"块料面积", "", "楼地面"}));
  EXPECT_EQ(Sum.Entries()[1], (TVPQSumEntry{"审核", "15", ""}));
  const TVPQSumLayout& layout = Filled.back();
  EXPECT_EQ(layout.Rows, 4);
  EXPECT_EQ(layout.FixedRows, 3);
  // One finish cell over both groups: the second has no kind of its own.
  EXPECT_EQ(layout.Cells[0][1], "楼地面");
  EXPECT_EQ(layout.Cells[0][8], "楼地面");
  EXPECT_EQ(layout.MergeIds[0][1], layout.MergeIds[0][8]);
  EXPECT_EQ(layout.Cells[1][5], "抹灰面积");
  EXPECT_EQ(layout.Cells[2][1], "审核");
  EXPECT_EQ(layout.Cells[3][1], "15");
  EXPECT_EQ(layout.Cells[3][0], "1");
}

}  // namespace
}  // namespace vpq
