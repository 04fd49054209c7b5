/*
 * Tests the summary table as a user meets it: title clicks, selections, cell edits and tree nodes
 * go in, and cell texts, colours, widths, stored rows and undo captions come out. The fixture
 * fills Source with three element types; the table under test builds Sum from it and shows the
 * result in the grid. Table() creates the table on first use, so a test must change Broken or
 * Hooks before that call for the first build to see it.
 */
#include "ui/results/sum_ent_type_table.h"

#include <gtest/gtest.h>

#include "compare/results/element_provider.h"
#include "compare/results/sum_provider.h"
#include "framework/event_list.h"
#include "group_fixture.h"
#include "results_fixture.h"
#include "ui/results/mark_color.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using results::test::TQty;

constexpr std::int32_t kStructure = 0, kFinishes = 1;  // tree nodes

// Walls (体积, 模板面积) and columns (体积) for 结构总量表, floor finishes for 装修总量表.
class SumEntTypeTable : public test::ResultModel {
 protected:
  void SetUp() override {
    ResultModel::SetUp();
    const auto add = [&](std::int32_t id, const char* name, std::vector<TQty> qtys) {
      Tree.Add({.EntTypeID = id,
                .EntTypeName = name,
                .EDOIDsA = std::to_string(id),
                .EDOIDsB = std::to_string(id),
                .Qtys = std::move(qtys)},
               true);
    };
    add(1, "墙", {{"TJ", "体积", 10, 5, 0, "m3"}, {"MB", "模板面积", 8, 9, 1, "m2"}});
    add(25, "柱", {{"TJ", "体积", 20, 15, 0, "m3"}, {"MB", "模板面积", 4, 2, 1, "m2"}});
    add(33, "楼地面", {{"MJ", "面积", 5, 4, 0, "m2"}, {"KL", "块料面积", 6, 6, 2, "m2"}});
    for (auto& type : Tree.Types) Source.AddGroup(std::move(type));
  }
  TVPQSumEntTypeQtyTable& Table() {
    if (!FTable) {
      TVPQSumEntTypeQtyTable::TSources sources;
      // The table works on the fixture's own Sum and Source, whatever flag it passes, so both must
      // outlive it.
      sources.Summary = [this](bool) -> results::TVPQEntReportQtyGridSumDataProvider& {
        return Sum;
      };
      sources.Source = [this](bool) { return &Source; };
      TVPQSumEntTypeQtyTable::THooks hooks = Hooks;
      // Image names become small numbers that Glyph() can compare: 1 ascending, 2 descending, 3
      // unsorted. Other names give 9, so an unexpected image cannot pass for a sort glyph.
      hooks.ImageIndex = [](const std::string& name) {
        return name == "AscSort" ? 1 : name == "DecSort" ? 2 : name == "NoSort" ? 3 : 9;
      };
      FTable = std::make_unique<TVPQSumEntTypeQtyTable>(sources, true, Store, Grid, UndoEnd,
                                                        "/p/对比.KVT", hooks);
    }
    return *FTable;
  }
  Strings Row(std::int32_t row) {
    Strings texts;
    for (std::int32_t c = 0; c < Grid.ColCount(); ++c)
      texts.push_back(Table().QueryCellValue(c, row));
    return texts;
  }
  // Row 1 is the lower title row of the structure layout, where the sort glyphs sit.
  std::int32_t Glyph(std::int32_t col) {
    grids::TCellAttrInfo info;
    Table().QueryCellAttribute(col, 1, grids::ca::kAll, info);
    return info.ImageIndex;
  }
  void Click(std::int32_t col, std::int32_t row) {
    Table().MouseDown(grids::TMouseButton::mbLeft, 0, 0, 0, col, row);
  }
  Strings Marks() { return test::Rows(*Model, "SumEntTypeMark", "Key", "Value"); }

  results::test::TTree Tree;
  results::TVPQEntReportQtyGridProvider Source{Model, nullptr};
  results::TVPQEntReportQtyGridSumDataProvider Sum{
      Model, [this](const std::string&, const std::string& name, const std::string&, std::int32_t) {
        // Broken is read when the filter runs, not when Sum is made, so a test can break one build
        // and let the next succeed.
        if (name == Broken) throw std::runtime_error("broken settings");
        return true;
      }};
  // "-" matches no quantity of the fixture, so builds succeed until a test names one.
  std::string Broken = "-";
  std::shared_ptr<orva::TORVAUndoRedoEndEventList> UndoEnd =
      std::make_shared<orva::TORVAUndoRedoEndEventList>();
  TVPQSumEntTypeQtyTable::THooks Hooks;

 private:
  // Declared last and therefore destroyed first, while the Sum and Source it uses still exist.
  std::unique_ptr<TVPQSumEntTypeQtyTable> FTable;
};

TEST_F(SumEntTypeTable, OpensOnTheStructureTableAndSwitchesLayoutsByTable) {
  auto& table = Table();
  EXPECT_EQ(table.CurrentTable(), "结构总量表");
  EXPECT_FALSE(table.RowPerQty());
  EXPECT_STREQ(table.Hint(), kHintTypes);
  ASSERT_EQ(Grid.RowCount(), 5);
  EXPECT_EQ(Row(2)[1], "柱");  // the default order of element types
  // The totals are 10 + 20 = 30 and 5 + 15 = 20, then 8 + 4 = 12 and 9 + 2 = 11. The amplitudes
  // follow from these sums: 10/20 = 50 % and 1/11 = 9.0909 %.
  EXPECT_EQ(Row(4),
            (Strings{"3", "合计", "30", "20", "10", "50%", "12", "11", "1", "9.0909%", "", ""}));
  grids::TCellAttrInfo total;
  table.QueryCellAttribute(3, 4, grids::ca::kAll, total);
  EXPECT_EQ(total.BackColor, 13434828U);
  EXPECT_TRUE(table.IsReadOnlyCell(10, 4));  // no remark on the total row
  EXPECT_FALSE(table.IsReadOnlyCell(10, 3));

  table.SelectNode(kFinishes, false, true);
  EXPECT_TRUE(table.RowPerQty());
  EXPECT_EQ(Grid.ColCount(), 8);
  EXPECT_STREQ(table.Hint(), kHintFinishes);
  EXPECT_FALSE(table.CancelSortOffered());
  // This layout has a single title row, so the click goes to row 0; column 4 is 量差 here as well.
  Click(4, 0);  // titles do not sort here
  EXPECT_FALSE(table.GetSortParams()->DiffSort.Active);
}

TEST_F(SumEntTypeTable, TitleClicksSortAndTheOtherKindCancels) {
  auto& table = Table();
  // 体积 block: columns 2..5 (量差 4, 量差幅度 5); 模板面积 block: 6..9.
  Click(4, 1);
  EXPECT_EQ(Glyph(4), 1);
  EXPECT_EQ(Row(2)[1], "柱");  // differences 5 and 5: the order stays
  // Repeated clicks alternate between ascending and descending; there is no unsorted state in the
  // cycle, which is why CancelSort exists.
  Click(4, 1);
  EXPECT_EQ(Glyph(4), 2);
  Click(4, 1);
  EXPECT_EQ(Glyph(4), 1);
  EXPECT_EQ(Glyph(8), 3);  // another quantity's title shows no sort
  Click(9, 1);             // amplitude of 模板面积, ascending: 墙 -11.1 % before 柱 100 %
  EXPECT_FALSE(table.GetSortParams()->DiffSort.Active);
  EXPECT_EQ(Glyph(4), 3);
  EXPECT_EQ(Glyph(9), 1);
  EXPECT_EQ(Row(2)[1], "墙");
  Click(9, 1);
  EXPECT_EQ(Glyph(9), 2);
  EXPECT_EQ(Row(2)[1], "柱");
  // The third click is ascending again and puts 墙 on top, so finding 柱 there afterwards shows that
  // CancelSort brought back the default order.
  Click(9, 1);
  table.CancelSort();
  EXPECT_EQ(Row(2)[1], "柱");
  EXPECT_EQ(Glyph(9), 3);
}

TEST_F(SumEntTypeTable, MarksCoverTheTouchedBlocksAndOneUndoTakesThemAway) {
  auto& table = Table();
  // The 送审工程量 cells of both blocks over both element types.
  Grid.Selections().AddRange({3, 2, 7, 3});
  table.SetMark(kMarkYellow);
  // The range spans columns 3 to 7 and rows 2 to 3. Two element types times two quantities give
  // four stored marks.
  EXPECT_EQ(Marks().size(), 4U);
  // These are the outer columns of the two blocks. Columns 2 and 9 lie outside the selection, so
  // their colour shows that a mark covers the whole block.
  for (const std::int32_t col : {2, 5, 6, 9}) {
    grids::TCellAttrInfo info;
    table.QueryCellAttribute(col, 3, grids::ca::kAll, info);
    EXPECT_EQ(info.BackColor, grids::Rgb(255, 255, 128)) << col;
  }
  EXPECT_EQ(UndoCaptions(), Strings{"撤销<对比结果>[标记]值从[原色]到[黄色]的修改"});
  Log->Undo();
  // Undo takes the rows out of the model; the event is the end-of-undo notice the table was given
  // at construction, fired by hand here.
  UndoEnd->Fire();
  EXPECT_TRUE(Marks().empty());
  grids::TCellAttrInfo plain;
  table.QueryCellAttribute(2, 3, grids::ca::kAll, plain);
  EXPECT_EQ(plain.BackColor, grids::kClDefault);

  // The 备注 column alone marks the whole element type; no colour deletes the rows again.
  Grid.Selections().Clear();
  Grid.Selections().AddRange({10, 2, 10, 2});
  table.SetMark(kMarkGreen);
  // One selected cell gives two marks, because 柱 in row 2 has two quantities and each gets its own
  // row.
  EXPECT_EQ(Marks().size(), 2U);
  table.SetMark(kMarkNone);
  EXPECT_TRUE(Marks().empty());
}

TEST_F(SumEntTypeTable, AmplitudeColumnsHideShowAndWidenOnARebuild) {
  auto& table = Table();
  EXPECT_EQ(Grid.ColWidth(5), 90);
  table.ToggleAmplitude();
  EXPECT_STREQ(table.AmplitudeCaption(), "显示量差幅度(&H)");
  EXPECT_EQ(Grid.ColWidth(5), 0);
  EXPECT_EQ(Grid.ColWidth(9), 0);
  // A rebuild must not bring back columns the user has hidden.
  table.RefreshData(false);
  EXPECT_EQ(Grid.ColWidth(9), 0);
  table.ToggleAmplitude();
  // Showing the columns again gives them 74, while the layout set by a rebuild gives 90.
  EXPECT_EQ(Grid.ColWidth(5), 74);
  table.RefreshData(false);
  EXPECT_EQ(Grid.ColWidth(5), 90);
}

TEST_F(SumEntTypeTable, ARemarkIsStoredAndLoggedOnlyWhenChanged) {
  auto& table = Table();
  Grid.FocusCell(10, 2, grids::TMoveReason::mrProgram);
  // Opening and closing the editor without typing must leave no undo entry.
  ASSERT_TRUE(Grid.ShowEditor());
  ASSERT_TRUE(Grid.HideEditor());
  EXPECT_TRUE(UndoCaptions().empty());
  ASSERT_TRUE(Grid.ShowEditor());
  Grid.EditorTextEdited("按图复核");
  ASSERT_TRUE(Grid.HideEditor());
  // The remark takes one row for the type, although the type has two quantities.
  EXPECT_EQ(test::Rows(*Model, "SumEntTypeRemark", "Key", "Value").size(), 1U);
  EXPECT_EQ(UndoCaptions(), Strings{"撤销<对比结果>[备注]值从[]到[按图复核]的修改"});
  EXPECT_EQ(table.QueryCellValue(10, 2), "按图复核");
}

TEST_F(SumEntTypeTable, AFailingBuildIsPromptedAndLeavesTheGridEmpty) {
  // Has to be set before Table(), since creating the table already runs the first build.
  Broken = "体积";
  auto& table = Table();
  EXPECT_EQ(Dialogs->Texts(), Strings{"构件汇总表数据构造出错"});
  // Row 2 is there but blank, and the same table recovers with the next successful refresh.
  EXPECT_EQ(Grid.RowCount(), 3);
  EXPECT_EQ(table.QueryCellValue(1, 2), "");
  Broken = "-";
  table.RefreshData(true);
  EXPECT_EQ(Grid.RowCount(), 5);
}

}  // namespace
}  // namespace vpq
