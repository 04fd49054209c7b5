// The record grid setting: the cell matrix and its per-row and per-column arrays, the run
// state (hidden cells, merging) and the byte form that Assign copies through.

#include <gtest/gtest.h>

#include <string>

#include "base/stream.h"
#include "platform/zeb_classes.h"
#include "ui/grids/grid_setting_fixture.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {
namespace {

using test::MessageOf;

// Tags every cell with its position "row,col" so that edits can be followed.
void Tag(TZEBRecordGridSetting& s) {
  // The tag text puts the row first while GetCellSetting takes the column first, so cell (c=2,
  // r=1) is tagged "1,2". The tag stays with its cell when later edits shift it.
  for (int r = 0; r < s.GetRowCount(); ++r)
    for (int c = 0; c < s.GetColCount(); ++c)
      s.GetCellSetting(c, r)->SetExtData(std::to_string(r) + "," + std::to_string(c));
}

// Prints the matrix row by row, with "/ " closing each row. A cell without a tag prints "new",
// which makes inserted cells stand out from moved ones.
std::string Cells(const TZEBRecordGridSetting& s) {
  std::string text;
  for (int r = 0; r < s.GetRowCount(); ++r) {
    for (int c = 0; c < s.GetColCount(); ++c)
      text +=
          (s.GetCellSetting(c, r)->GetExtData().empty() ? "new"
                                                        : s.GetCellSetting(c, r)->GetExtData()) +
          " ";
    text += "/ ";
  }
  return text;
}

// The steps run on one setting and each expected text builds on the edits before it, so a step
// added in the middle changes the results after it.
TEST(RecordGridSetting, MatrixAndArraysStayInStep) {
  TZEBRecordGridSetting s;
  EXPECT_EQ(s.FieldSettings().GetCount(), 20);
  EXPECT_EQ(s.GetRowHeightsText(), "18;18;18;18;18");
  EXPECT_EQ(s.GetColWidthsText(), "80;80;80;80");
  EXPECT_EQ(s.GetMinColWidthsText(), "-1;-1;-1;-1");
  EXPECT_EQ(s.RecordSettings().GetCount(), 1);
  // Cells lie row by row in one list: row 2 * 4 columns + column 1 = index 9.
  EXPECT_EQ(s.GetCellSetting(1, 2), s.FieldSettings().GetItem(9));
  EXPECT_EQ(s.GetCellSetting(1, 2)->GetCol(), 1);
  EXPECT_EQ(s.GetCellSetting(1, 2)->GetRow(), 2);

  s.SetRowCount(2);
  s.SetColCount(3);
  s.SetColWidthsText("10;20;30");
  s.SetColStylesText("1;2;3");
  Tag(s);
  s.InsertCol(1);
  EXPECT_EQ(s.GetColWidthsText(), "10;80;20;30");
  EXPECT_EQ(s.GetMinColWidthsText(), "-1;-1;-1;-1");
  EXPECT_EQ(s.GetColStylesText(), "1;2;3;0");  // grows at the end
  EXPECT_EQ(Cells(s), "0,0 new 0,1 0,2 / 1,0 new 1,1 1,2 / ");
  // Widths and cells move differently: the widths at 0 and 2 trade places (10;80;20;30 becomes
  // 20;80;10;30), while the cells of column 0 go to index 2 and the columns between shift left by
  // one.
  s.MoveCol(0, 2);
  EXPECT_EQ(s.GetColWidthsText(), "20;80;10;30");
  EXPECT_EQ(Cells(s), "new 0,1 0,0 0,2 / new 1,1 1,0 1,2 / ");
  // The deleted column lies inside the fixed area, so the fixed count must drop with it, from 1 to
  // 0.
  s.SetFixedCols(1);
  s.DeleteCol(0);
  EXPECT_EQ(s.GetFixedCols(), 0);
  EXPECT_EQ(s.GetColWidthsText(), "80;10;30");
  // The style list loses its last entry, 1;2;3;0 to 1;2;3, and not the one at the deleted index.
  EXPECT_EQ(s.GetColStylesText(), "1;2;3");
  EXPECT_EQ(Cells(s), "0,1 0,0 0,2 / 1,1 1,0 1,2 / ");
  // A height other than the default shows that it travels with its row: 18;30 becomes 18;18;30
  // when a row goes in before it.
  s.SetRowHeight(1, 30);
  s.InsertRow(1);
  EXPECT_EQ(s.GetRowHeightsText(), "18;18;30");
  EXPECT_EQ(Cells(s), "0,1 0,0 0,2 / new new new / 1,1 1,0 1,2 / ");
  s.SetFixedRows(1);
  s.DeleteRow(0);
  EXPECT_EQ(s.GetFixedRows(), 0);
  // A height of -1 is not kept as such; the row reads 18, the height new rows get.
  s.SetRowHeight(0, -1);
  EXPECT_EQ(s.GetRowHeight(0), 18);
  // The cell list must hold exactly rows * columns entries, here 2 * 3 = 6, or the index of a cell
  // would point at the wrong one.
  EXPECT_EQ(s.FieldSettings().GetCount(), s.GetRowCount() * s.GetColCount());

  s.SetColIdentitysText("A*##*B*##*C");
  EXPECT_EQ(s.GetColIdentity(2), "C");
  EXPECT_EQ(s.GetColIdentitysText(), "A*##*B*##*C");
  s.SetColCount(1);
  EXPECT_EQ(s.GetColIdentitysText(), "A");
  s.SetColIdentitysText("X");
  EXPECT_EQ(s.GetColIdentity(0), "X");
  // Blank text is no error: it gives the remaining column -1. A part that is not an integer
  // raises, and the message quotes the whole list.
  s.SetMinColWidthsText("  ");
  EXPECT_EQ(s.GetMinColWidthsText(), "-1");
  EXPECT_EQ(MessageOf([&] { s.SetColWidthsText("x;1"); }), "非法整数列表[x;1]");
}

// A setting whose first record setting names the table Master and holds its first record, which
// gives field names and conditions something to resolve against. M is declared before S so that
// the model outlives the setting.
struct TBoundRecordGrid {
  test::TGridModel M = test::BuildGridModel();
  TZEBRecordGridSetting S;
  TBoundRecordGrid() {
    S.RecordSettings().GetItem(0)->SetRefTableName("Master");
    S.RecordSettings().GetItem(0)->SetRecord(M.Master->Item(0));
  }
};

TEST(RecordGridSetting, RunStateHidesAndMergesCells) {
  TBoundRecordGrid b;
  TZEBRecordGridSetting& s = b.S;
  s.GetCellSetting(1, 0)->SetEditFieldName("Qty");
  s.GetCellSetting(0, 0)->SetDisplayExpr("数量");
  // The whole row is hidden, so it ends with height 0 and its cells join no merge group. The
  // conditions in this test work with or without the leading "=".
  for (int c = 0; c < 4; ++c) s.GetCellSetting(c, 1)->SetVisibleCondition("=Qty > 100");
  s.GetCellSetting(3, 2)->SetMergeID(4);
  s.GetCellSetting(2, 3)->SetVisibleCondition("Qty < 1");    // hidden, left neighbour group 0
  s.GetCellSetting(0, 4)->SetEditFieldName("Nope");          // invalid: hidden
  s.GetCellSetting(3, 0)->SetVisibleCondition("= Qty > 1");  // stays visible
  s.SetDesigning(false);
  // Nothing set the label flag here; the run state derives it for this cell, which has a display
  // expression and no edit field.
  EXPECT_TRUE(s.GetCellSetting(0, 0)->IsLabel());
  EXPECT_EQ(s.GetCellSetting(1, 0)->GetResultType(), 31);
  EXPECT_TRUE(s.GetCellSetting(3, 0)->GetVisible());
  EXPECT_EQ(s.GetRowHeight(1), 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.GetCellSetting(c, 1)->GetMergeGroup(), 0);
  EXPECT_EQ(s.GetCellSetting(3, 2)->GetMergeGroup(), 4);
  EXPECT_FALSE(s.GetCellSetting(2, 3)->GetVisible());
  // The groups made for hidden cells are numbered after the merge ID 4 set above: 5 for this pair,
  // 6 for the next.
  EXPECT_EQ(s.GetCellSetting(2, 3)->GetMergeGroup(), 5);
  EXPECT_EQ(s.GetCellSetting(1, 3)->GetMergeGroup(), 5);
  // A hidden first cell joins its right neighbour.
  EXPECT_FALSE(s.GetCellSetting(0, 4)->GetVisible());
  EXPECT_EQ(s.GetCellSetting(0, 4)->GetMergeGroup(), 6);
  EXPECT_EQ(s.GetCellSetting(1, 4)->GetMergeGroup(), 6);

  // Leaving the run state resets the cells; without IgnoreInvalidCell a bad cell refuses
  // the run state and leaves the cells reset.
  s.SetDesigning(true);
  EXPECT_TRUE(s.GetCellSetting(0, 4)->GetVisible());
  EXPECT_EQ(s.GetCellSetting(2, 3)->GetMergeGroup(), 0);
  s.SetIgnoreInvalidCell(false);
  EXPECT_EQ(MessageOf([&] { s.SetDesigning(false); }), "表[Master]非法编辑字段名[Nope]");
  EXPECT_TRUE(s.GetDesigning());
  EXPECT_TRUE(s.GetCellSetting(0, 4)->GetVisible());
  // The refusal undoes valid cells too: this one was a label in the earlier run state.
  EXPECT_FALSE(s.GetCellSetting(0, 0)->IsLabel());
}

TEST(RecordGridSetting, AssignCopiesThroughTheByteForm) {
  TBoundRecordGrid b;
  TZEBRecordGridSetting& s = b.S;
  s.SetName("属性表");
  s.SetIdentity("Props");
  s.SetRemark("remark");
  s.SetShowAsTree(true);
  s.SetAllowCopyPaste(false);
  s.SetCellFillEditField(true);
  s.SetRowCount(3);
  s.SetColCount(3);
  s.SetFixedRows(1);
  s.SetFixedEditCols(2);
  s.SetTopMargin(5);
  s.SetIgnoreInvalidCell(false);
  s.SetInvalidValueLabel("无效");
  s.SetGridLineColor(0x112233);
  s.SetColWidthsText("10;20;30");
  s.SetMinColWidthsText("5;-1;7");
  s.SetColStylesText("0;3;0");
  s.SetColIdentitysText("A*##*B*##*C");
  s.SetRowHeight(2, 40);
  s.RecordSettings().GetItem(0)->SetRefDatabaseName("DB");
  s.RecordSettings().Add()->SetRefTableName("Detail");
  TZEBGridRule* rule = s.RecordSettings().GetItem(0)->Rules().AddRule(-1, 1);
  rule->SetRecordCondition("Qty > 1");
  s.GetCellSetting(2, 1)->SetEditFieldName("Qty");
  s.GetCellSetting(2, 1)->CellFormat().SetFontSize(12);
  s.GetCellSetting(2, 1)->SetDataSourceID(1);
  s.GetCellSetting(2, 1)->SetIsPasswordChar(true);
  s.GetCellSetting(0, 2)->SetVisibleCondition("=Qty > 0");
  auto prop = s.ExtPropDefs().Add();
  prop->SetCode("Kind");
  prop->SetValue("1");

  base::TMemoryStream bytes;
  // Saved before the copy is made, so the bytes describe the source alone.
  s.SaveToStream(bytes);
  TZEBRecordGridSetting copy;
  copy.Assign(s);
  base::TMemoryStream again;
  copy.SaveToStream(again);
  // Equal bytes cover each value the stream carries, but a member that SaveToStream does not write
  // would go unnoticed here and needs a getter check of its own.
  EXPECT_EQ(again.ToString(), bytes.ToString());
  // A new setting starts with 20 cells, so loading must also shrink the matrix, to 3 * 3 = 9.
  EXPECT_EQ(copy.FieldSettings().GetCount(), 9);
  EXPECT_EQ(copy.GetCellSetting(2, 1)->CellFormat().GetFontSize(), 12);
  EXPECT_EQ(copy.GetCellSetting(2, 1)->GetDataSourceID(), 1);
  EXPECT_EQ(copy.RecordSettings().GetCount(), 2);
  EXPECT_EQ(copy.RecordSettings().GetItem(0)->Rules().GetRuleCount(), 1);
  EXPECT_EQ(copy.RecordSettings().GetItem(0)->Rules().GetRule(0)->GetRecordCondition(), "Qty > 1");
  EXPECT_EQ(copy.GetRowHeightsText(), "18;18;40");
  EXPECT_EQ(copy.GetColWidth(1), 20);
  EXPECT_EQ(copy.GetColIdentity(1), "B");
  EXPECT_FALSE(copy.GetAllowCopyPaste());
  EXPECT_EQ(copy.ExtPropDefs().GetAsText(), "Kind=1");

  // Three bytes short, the stream ends before the last value is complete, and loading must raise
  // instead of accepting a partial setting.
  base::TMemoryStream cut(bytes.ToString().substr(0, bytes.Size() - 3));
  TZEBRecordGridSetting damaged;
  EXPECT_THROW(damaged.LoadFromStream(cut), base::EReadError);
  std::string longName;
  // 128 characters, 384 bytes in UTF-8. SetName takes the name; the refusal comes only when it is
  // saved.
  for (int i = 0; i < 128; ++i) longName += "名";
  s.SetName(longName);
  base::TMemoryStream refused;
  EXPECT_THROW(s.SaveToStream(refused), zeb::EZEBException);
}

}  // namespace
}  // namespace grids
