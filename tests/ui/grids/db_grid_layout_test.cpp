// The database grid layout: per-column lists, the texts it derives, visibility groups shared by
// equal conditions, and its byte form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stream.h"
#include "platform/zeb_classes.h"
#include "ui/grids/db_grid_layout.h"

namespace grids {
namespace {

// Keeps the calls the layout makes to its client. Refreshed holds one list per call, so a test can
// tell one call for two columns from two calls for one column each.
struct TRecordingClient : IZEBDBGridLayoutClient {
  std::vector<std::vector<int>> Refreshed;
  int Invalidated = 0;
  std::vector<std::pair<int, int>> Columns;
  std::vector<std::pair<int, int>> Titles;
  void RefreshColumnsVisible(const std::vector<int>& columns) override {
    Refreshed.push_back(columns);
  }
  void RepaintColumn(int table, int col) override { Columns.emplace_back(table, col); }
  void RepaintTitleCell(int row, int col) override { Titles.emplace_back(row, col); }
  void InvalidateGrid() override { ++Invalidated; }
};

TEST(DBGridLayout, NewLayoutAndPerColumnLists) {
  TZEBDBGridLayout layout;
  // A new layout already has one title row but no filter row. The title row starts without cells
  // and gains one when a column is added.
  ASSERT_EQ(layout.TitleRows().GetCount(), 1);
  EXPECT_EQ(layout.TitleRows().GetItem(0)->GetCount(), 0);
  layout.ColSettings().Add(-1);
  EXPECT_EQ(layout.TitleRows().GetItem(0)->GetCount(), 1);
  EXPECT_EQ(layout.FilterRows().GetCount(), 0);

  // Five columns, three fixed: deleting a non-fixed column keeps FixedCols, a fixed one lowers
  // it, and clearing takes every remaining fixed column along.
  for (int i = 0; i < 4; ++i) layout.ColSettings().Add(-1);
  layout.SetFixedCols(3);
  layout.ColSettings().Delete(4);
  EXPECT_EQ(layout.GetFixedCols(), 3);
  layout.ColSettings().Delete(0);
  EXPECT_EQ(layout.GetFixedCols(), 2);
  // The new column goes behind the fixed ones, so the count of 2 stays.
  layout.ColSettings().Add(-1);
  EXPECT_EQ(layout.GetFixedCols(), 2);
  layout.ColSettings().Clear();
  EXPECT_EQ(layout.GetFixedCols(), 0);

  TZEBColSetting* column = layout.ColSettings().Add(-1);
  // A negative display width is stored as 0, and the width reads 0 as well.
  column->SetDisplayWidth(-5);
  EXPECT_EQ(column->GetDisplayWidth(), 0);
  EXPECT_EQ(column->GetWidth(), 0);
}

TEST(DBGridLayout, FilterRowInsertionAndColumnCaptions) {
  TZEBDBGridLayout layout;
  layout.ColSettings().Add(-1);
  TZEBFilterRows& filters = layout.FilterRows();
  TZEBCaptionRow* only = filters.Add(-1);
  EXPECT_EQ(filters.GetCount(), 1);
  TZEBCaptionRow* a = only;
  TZEBCaptionRow* b = filters.Add(-1);  // before the last: new, A
  ASSERT_EQ(filters.GetItem(0), b);
  // Clear drops the rows that a and b point to, so both are assigned again below.
  filters.Clear();
  a = filters.Add(-1);
  b = filters.Add(1);
  // With rows a and b present, -1 does not append: the new row lands before the last one, giving
  // a, added, b.
  TZEBCaptionRow* added = filters.Add(-1);
  EXPECT_EQ(filters.GetItem(0), a);
  EXPECT_EQ(filters.GetItem(1), added);
  EXPECT_EQ(filters.GetItem(2), b);

  // Neighbouring captions that differ only in case collapse into the first spelling, so A, a, B
  // gives A|B. Equal captions with another one between them stay, as in A|B|A.
  const struct {
    std::vector<std::string> Captions;
    std::string Expected;
  } cases[] = {{{"A", "a", "B"}, "A|B"}, {{"A", "B", "A"}, "A|B|A"}, {{"X"}, "X"}};
  for (const auto& c : cases) {
    layout.TitleRows().Clear();
    for (const std::string& caption : c.Captions)
      layout.TitleRows().Add(-1)->GetCell(0)->SetCaption(caption);
    EXPECT_EQ(layout.TitleRows().GetColumnCaption(0), c.Expected);
  }
  // Without title rows the column caption is empty rather than an error.
  layout.TitleRows().Clear();
  EXPECT_EQ(layout.TitleRows().GetColumnCaption(0), "");
}

TEST(DBGridLayout, CellFormatDefaultIgnoresMarginsAndImage) {
  TZEBCellFormat format;
  format.SetLeftMargin(7);
  format.SetBottomMargin(0);
  format.SetImageIndex(3);
  format.SetImageLayout(2);
  EXPECT_TRUE(DBCellFormatIsDefault(format, 0));
  // The second argument takes part in the answer: the same format passes with 0 and fails with 3,
  // although its image index is 3.
  EXPECT_FALSE(DBCellFormatIsDefault(format, 3));
  format.SetFontName("宋体 ");
  EXPECT_FALSE(DBCellFormatIsDefault(format, 0));
  // A fresh format, so the right line alone can make the answer false.
  TZEBCellFormat lined;
  lined.SetRightLineWidth(1);
  EXPECT_FALSE(DBCellFormatIsDefault(lined, 0));
}

TEST(DBGridLayout, EqualConditionsShareOneGroup) {
  TZEBDBGridLayout layout;
  TRecordingClient client;
  layout.SetClients([&] { return std::vector<IZEBDBGridLayoutClient*>{&client}; });
  for (int i = 0; i < 4; ++i) layout.ColSettings().Add(-1);
  // This text and the next differ in the leading equals sign, in blanks and in letter case, yet
  // must count as one condition.
  layout.ColSettings().GetItem(1)->SetVisibleCondition("=@RowNo > 0");
  layout.ColSettings().GetItem(2)->SetVisibleCondition("  @ROWNO > 0 ");
  layout.ColSettings().GetItem(3)->SetVisibleCondition("@ColNo = 3");
  // Leaving the design state builds the groups. They are numbered by their first column, so
  // columns 1 and 2 form group 0 and column 3 forms group 1; column 0 has no condition and belongs
  // to none.
  layout.SetDesigning(false);
  ASSERT_EQ(layout.GetVisibleGroupCount(), 2);
  EXPECT_EQ(layout.GetVisibleGroupColumns(0), (std::vector<int>{1, 2}));
  EXPECT_EQ(layout.GetVisibleGroupColumns(1), (std::vector<int>{3}));
  EXPECT_EQ(layout.GetVisibleGroupOf(layout.ColSettings().GetItem(0)), -1);
  layout.RefreshVisibleGroup(0);
  ASSERT_EQ(client.Refreshed.size(), 1u);
  EXPECT_EQ(client.Refreshed[0], (std::vector<int>{1, 2}));
  layout.SetDesigning(true);  // frees the groups
  EXPECT_EQ(layout.GetVisibleGroupCount(), 0);
}

TEST(DBGridLayout, NoShownNonFixedColumnKeepsDesignState) {
  TZEBDBGridLayout layout;
  layout.ColSettings().Add(-1);
  // With this column hidden the switch is refused, so the first column, although not hidden here,
  // does not count as a shown non-fixed one.
  layout.ColSettings().Add(-1)->SetVisible(false);
  try {
    layout.SetDesigning(false);
    FAIL() << "prepared without a shown column";
  } catch (const EZEBColSettingException& e) {
    EXPECT_STREQ(e.what(), "没有可显示的非固定列");
  }
  // The failed switch must leave the layout in the design state, so that it can be corrected and
  // tried again.
  EXPECT_TRUE(layout.GetDesigning());
}

void AddExtProp(zeb::TZEBExtPropDefs& defs, const char* code, const char* value) {
  auto def = defs.Add();
  def->SetCode(code);
  def->SetValue(value);
}

// A layout with something other than the default in every stored place.
void FillLayout(TZEBDBGridLayout& layout) {
  layout.SetDescription("desc");
  layout.SetIdentity("id");
  // 300 characters are more than a length held in a single byte could express.
  layout.SetRemark(std::string(300, 'r'));
  layout.SetShowAsTree(true);
  layout.SetAllowCopyPaste(false);
  layout.SetCellFillEditField(true);
  layout.SetFixedCols(2);
  layout.SetFixedEditRows(1);
  layout.SetFixedEditCols(3);
  layout.SetLeftMargin(4);
  layout.SetGridLineWidth(2);
  layout.SetGridLineColor(0x123456);
  layout.SetBoundLineColor(kZEBClBtnFace);
  layout.SetInvalidValueLabel("bad");
  AddExtProp(layout.ExtPropDefs(), "k", "v");
  layout.SetAllowSort(true);
  layout.SetSortFieldNames("Name");
  layout.SetAscImageIndex(4);
  layout.SetTotalRowAtFooter(false);
  // Added before the columns, so its field settings have to grow as the columns arrive; the loop
  // below makes three of them.
  TZEBTableSetting* table = layout.TableSettings().Add(-1);
  for (int i = 0; i < 3; ++i) {
    TZEBColSetting* c = layout.ColSettings().Add(-1);
    c->SetDisplayWidth(60 + i);
    // Set after the display width and to another number, 70 against 60 for the first column, so
    // that mixing up the two stored widths would show.
    c->SetWidth(70 + i);
    c->SetVisibleCondition(i == 2 ? "=@RowNo > 1" : "");
    c->SetAutoWrapType(TZEBCellSuitType::cstSuitColWidth);
    c->SetIdentity("c" + std::to_string(i));
    c->SetExtData("x");
  }
  layout.ColSettings().GetItem(1)->SetVisible(false);
  layout.TitleRows().GetItem(0)->GetCell(1)->SetCaption("Title");
  layout.TitleRows().GetItem(0)->SetRowHeight(33);
  layout.FilterRows().Add(-1)->GetCell(2)->SetMergeID(5);
  // This row goes in front of the one added above, so the font size ends up in row 0 and the merge
  // ID in row 1.
  layout.FilterRows().Add(-1)->GetCell(0)->CellFormat().SetFontSize(12);
  table->SetRefTableName("Master");
  table->SetRefDatabaseName("DB");
  table->SetTotalStyle(1);
  table->SetIsTree(false);
  table->SetParentKeyFieldName("PID");
  table->FieldSettings().GetItem(0)->SetDisplayExpr("=Name");
  table->FieldSettings().GetItem(2)->SetEditTextIsDisplayText(false);
  table->Rules().AddRule(-1, 0)->SetRecordCondition("@RowNo > 0");
  table->Rules().AddRule(-1, 12);
  table->AddHeaderRow(-1)->GetItem(1)->SetValue("head");
  TZEBExpandRowFieldSettings* total = table->AddTotalRow(-1);
  total->SetRowHeight(22);
  total->GetItem(2)->SetValue("=grid.sum(Qty)");
  total->GetItem(0)->SetMergeID(9);
  AddExtProp(table->ExtPropDefs(), "t", "1");
  // Apart from its table name this second table keeps its defaults, so the stream holds both a
  // filled and a nearly empty table.
  layout.TableSettings().Add(-1)->SetRefTableName("Detail");
  // The run state is stored as well, and the round trip expects to read it back.
  layout.SetDesigning(false);
}

TEST(DBGridLayout, StreamRoundTripsByteForByte) {
  TZEBDBGridLayout layout;
  FillLayout(layout);
  base::TMemoryStream out;
  layout.SaveToStream(out);
  const std::string bytes = out.ToString();

  TZEBDBGridLayout read;
  // Content that loading must replace, not extend: afterwards there are 3 columns and 2 tables,
  // not 4 and 3.
  read.ColSettings().Add(-1);
  read.TableSettings().Add(-1);
  base::TMemoryStream in(bytes);
  read.LoadFromStream(in);
  // Loading has to consume the stream to its last byte; a remainder would mean that writing and
  // reading disagree on the form.
  EXPECT_EQ(in.Position(), in.Size());
  EXPECT_FALSE(read.GetDesigning());  // stored as read, nothing compiled
  EXPECT_EQ(read.GetVisibleGroupCount(), 0);
  ASSERT_EQ(read.ColSettings().GetCount(), 3);
  EXPECT_FALSE(read.ColSettings().GetItem(1)->IsVisible());
  EXPECT_EQ(read.ColSettings().GetItem(2)->GetWidth(), 72);
  EXPECT_EQ(read.FilterRows().GetCount(), 2);
  // The second row was inserted before the first; reading keeps the stored order.
  EXPECT_EQ(read.FilterRows().GetItem(0)->GetCell(0)->CellFormat().GetFontSize(), 12);
  EXPECT_EQ(read.FilterRows().GetItem(1)->GetCell(2)->GetMergeID(), 5);
  ASSERT_EQ(read.TableSettings().GetCount(), 2);
  TZEBTableSetting* table = read.TableSettings().GetItem(0);
  EXPECT_EQ(table->GetDisplayName(), "DB.Master");
  EXPECT_EQ(table->Rules().GetRuleCount(), 2);
  EXPECT_EQ(table->GetTotalRow(0)->GetItem(2)->GetValue(), "=grid.sum(Qty)");
  EXPECT_FALSE(table->FieldSettings().GetItem(2)->GetEditTextIsDisplayText());

  base::TMemoryStream again;
  // Comparing the bytes of a second save also covers the stored values that have no check of their
  // own above.
  read.SaveToStream(again);
  EXPECT_EQ(again.ToString(), bytes);

  // Three bytes short, the stream ends inside the stored form, and loading must raise an error
  // instead of accepting what it has read so far.
  base::TMemoryStream cut(bytes.substr(0, bytes.size() - 3));
  TZEBDBGridLayout broken;
  EXPECT_THROW(broken.LoadFromStream(cut), base::EReadError);
}

}  // namespace
}  // namespace grids
