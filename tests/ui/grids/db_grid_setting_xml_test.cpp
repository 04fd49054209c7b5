// Grid settings files: the hand-written files of every older layout read to their values, a
// setting written and read back is the same setting, and bad files are refused by name.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/stream.h"
#include "base/xml.h"
#include "platform/cipher_file.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_exception.h"
#include "shared/fixtures_dir.h"
#include "ui/grids/db_grid_layout.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/raised_message.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {
namespace {

using test::RaisedTextOrNothing;

namespace fs = std::filesystem;

// Path of a hand-written sample file in the gsf folder of the shared fixtures.
std::string GsfFixture(const std::string& name) {
  return ZebFixturesDir() + "/gsf/" + name;
}

// The layout's own binary form, used to compare two layouts in one step. It covers just what
// SaveToStream writes, so a property missing from the stream would not show up as a difference.
std::string StreamBytes(const TZEBDBGridLayout& layout) {
  base::TMemoryStream out;
  layout.SaveToStream(out);
  return out.ToString();
}

// Writes the layout to XML text without touching the disk. Together with ReadText it makes the
// round trip in memory.
std::string XmlText(const TZEBDBGridLayout& layout) {
  base::TXmlDocument document;
  TZEBDBGridSettingXMLWriter::WriteDocument(document, layout);
  return document.SaveToString();
}

// Parses the text and passes it to the reader. Errors from either step reach the caller, which the
// tests of bad files count on.
void ReadText(const std::string& text, TZEBDBGridLayout& layout) {
  base::TXmlDocument document;
  document.LoadFromString(text);
  TZEBDBGridSettingXMLReader::ReadDocument(document, layout);
}

// Lists the 23 options in the order of their bits, so that index i of the result is bit i of the
// options number: index 0 is ShowAsTree, 15 is ShowFixedRow, 20 is BorderStyle and 22 is
// CellFillEditField. Tests index expected[] by bit, so a new option belongs at its bit's place
// here.
std::vector<bool> Options(const TZEBGridOptions& o) {
  return {o.GetShowAsTree(),     o.GetEditing(),          o.GetVertLine(),
          o.GetHorzLine(),       o.GetRowSizing(),        o.GetColSizing(),
          o.GetColMoving(),      o.GetAlwaysShowEditor(), o.GetRangeSelect(),
          o.GetAllowSelectRow(), o.GetAllowSelectCol(),   o.GetAllowSelectAll(),
          o.GetMultiSelection(), o.GetAutoThemeAdapt(),   o.GetReturnKeyAsTab(),
          o.GetShowFixedRow(),   o.GetCellFilling(),      o.GetFixedCellEvent(),
          o.GetAllow3DStyle(),   o.GetHideEditOnExit(),   o.GetBorderStyle(),
          o.GetUseBlendColor(),  o.GetCellFillEditField()};
}

// A version becomes one integer with a byte for each of three parts, the first part highest, and
// absent parts count as 0. So "2.2" is 2 * 65536 + 2 * 256 = 0x020200, and versions compare as
// plain numbers. 256 does not fit a byte, and a fourth part has no room. An empty version gives 0,
// lower than any numbered one.
TEST(GridSettingFile, VersionsAreReadLeftAligned) {
  EXPECT_EQ(GridSettingFileVersion(""), 0);
  EXPECT_EQ(GridSettingFileVersion("2.2"), 0x020200);
  EXPECT_EQ(GridSettingFileVersion("2.2.4"), 0x020204);
  EXPECT_EQ(GridSettingFileVersion("1"), 0x010000);
  EXPECT_EQ(RaisedTextOrNothing([] { GridSettingFileVersion("1.256"); }),
            "非法版本号[1.256]，版本号范围必须为[0,255]，且不允许带Build号");
  EXPECT_EQ(RaisedTextOrNothing([] { GridSettingFileVersion("1.2.3.4"); }),
            "非法版本号[1.2.3.4]，版本号范围必须为[0,255]，且不允许带Build号");
}

TEST(GridSettingFile, Version103GainsItsRowNumberColumnAndConvertsItsOptions) {
  TZEBDBGridLayout s;
  TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v1_0_3.GSF"), s);
  EXPECT_EQ(s.GetDescription(), "旧版清单");
  // 0x1FFFF in the old layout gives bits 0..14, then the later gates add 15, 18, 20, 21.
  std::vector<bool> expected(23, false);
  for (int bit : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 20, 21})
    expected[bit] = true;
  EXPECT_EQ(Options(s), expected);
  EXPECT_EQ(s.GetLeftMargin(), 3);
  EXPECT_EQ(s.GetRightMargin(), 3);
  EXPECT_EQ(s.GetTopMargin(), 1);
  EXPECT_EQ(s.GetBottomMargin(), 1);
  EXPECT_EQ(s.GetGridLineWidth(), 1);
  EXPECT_EQ(s.GetGridLineColor(), 0xC0C0C0u);
  EXPECT_EQ(s.GetGridColor(), kZEBClWindow);
  ASSERT_EQ(s.ColSettings().GetCount(), 3);
  // The added row-number column goes in front with width 20, so the file's own columns move up by
  // one. The title cells and fields move with them: field 0 shows =@RowNo, and the file's first
  // field, Code, is found at 1.
  EXPECT_EQ(s.ColSettings().GetItem(0)->GetDisplayWidth(), 20);
  EXPECT_EQ(s.ColSettings().GetItem(0)->GetAutoWrapType(), TZEBCellSuitType::cstSuitColWidth);
  EXPECT_EQ(s.ColSettings().GetItem(1)->GetDisplayWidth(), 64);
  EXPECT_EQ(s.ColSettings().GetItem(2)->GetVisibleCondition(), "@ShowQty");
  EXPECT_EQ(s.TitleRows().GetItem(0)->GetCell(2)->GetCaption(), "工程量");
  const TZEBTableSetting* t = s.TableSettings().GetItem(0);
  EXPECT_EQ(t->FieldSettings().GetItem(0)->GetDisplayExpr(), "=@RowNo");
  EXPECT_EQ(t->FieldSettings().GetItem(1)->GetEditFieldName(), "Code");
  EXPECT_EQ(t->FieldSettings().GetItem(2)->GetDisplayExpr(), "=Qty*2");
  EXPECT_TRUE(s.GetDesigning());
}

// Each block loads one file into a layout of its own, so nothing read from one version can carry
// over to the next. The blocks go from old to new, and each checks what is particular to its
// version.
TEST(GridSettingFile, OlderFormatsFollowTheirGates) {
  {  // 1.0.5: no line widths yet; the font style comes from four flags.
    TZEBDBGridLayout s;
    TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v1_0_5.GSF"), s);
    const TZEBCellFormat& f = s.TitleRows().GetItem(0)->GetCell(0)->CellFormat();
    // The six line widths are summed so that one comparison covers them; any positive width would
    // make it fail.
    EXPECT_EQ(f.GetLeftLineWidth() + f.GetTopLineWidth() + f.GetRightLineWidth() +
                  f.GetBottomLineWidth() + f.GetDiagonalWidth() + f.GetAntiDiagonalWidth(),
              0);
    // The font style is a set of bits, so two of the old flags combine into one number.
    EXPECT_EQ(f.GetFontStyle(), kZEBFsBold | kZEBFsUnderline);
    EXPECT_EQ(f.GetFontSize(), 11);
    EXPECT_EQ(s.TitleRows().GetItem(0)->GetCell(1)->CellFormat().GetHorzAlignment(), 3);
  }
  {  // 1.0.7: a column not marked visible is hidden.
    TZEBDBGridLayout s;
    TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v1_0_7.GSF"), s);
    ASSERT_EQ(s.ColSettings().GetCount(), 4);
    EXPECT_EQ(s.ColSettings().GetItem(0)->GetVisibleCondition(), "=False");
    EXPECT_EQ(s.ColSettings().GetItem(1)->GetVisibleCondition(), "=False");
    EXPECT_EQ(s.ColSettings().GetItem(2)->GetVisibleCondition(), "@A=2");
    EXPECT_EQ(s.ColSettings().GetItem(3)->GetVisibleCondition(), "");
    TZEBTableSetting* t = s.TableSettings().GetItem(0);
    const TZEBCellFormat& f = t->FieldSettings().GetItem(0)->CellFormat();
    EXPECT_EQ(t->FieldSettings().GetItem(0)->GetDisplayExpr(), "=Name");
    EXPECT_EQ(f.GetLeftMargin(), 5);
    EXPECT_EQ(f.GetRightMargin(), 5);
    EXPECT_EQ(f.GetTopMargin(), 0);
    ASSERT_EQ(t->Rules().GetRuleCount(), 4);
    // The casts check that the reader built the class belonging to each rule type, and not merely
    // that a rule stands in that place. The null check has to stop the block before the pointer is
    // used.
    auto* merge = dynamic_cast<TZEBMergeRule*>(t->Rules().GetRule(0));
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->GetMergeExpr(), "5");
    EXPECT_EQ(merge->GetName(), "按编号合并");
    EXPECT_FALSE(merge->GetEnable());
    EXPECT_EQ(t->Rules().GetRule(1)->GetRecordCondition(), "Locked");
    // The rule before this one is disabled and this one enabled, so the flag is seen to be read
    // for each rule on its own.
    EXPECT_TRUE(t->Rules().GetRule(1)->GetEnable());
    auto* margin = dynamic_cast<TZEBMarginRule*>(t->Rules().GetRule(2));
    ASSERT_NE(margin, nullptr);
    EXPECT_EQ(margin->GetRightMargin(), 4);
    EXPECT_EQ(margin->GetBottomMargin(), 1);
    auto* form = dynamic_cast<TZEBEditFormRule*>(t->Rules().GetRule(3));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->GetEnable());  // one element gave both flags
    EXPECT_TRUE(form->GetEditFormEnable());
  }
  {  // 1.0.15: the condition element; a fixed mark adds a fixed column; names not read yet.
    TZEBDBGridLayout s;
    TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v1_0_15.GSF"), s);
    EXPECT_EQ(s.ColSettings().GetItem(0)->GetVisibleCondition(), "@Mode<>2");
    // The default layout of the tests has its own fixed column count; the expected 2 is what the
    // file's fixed mark leads to after reading.
    EXPECT_EQ(s.GetFixedCols(), 2);
    TZEBTableSetting* t = s.TableSettings().GetItem(0);
    EXPECT_EQ(t->GetMasterViewName(), "");
    EXPECT_FALSE(t->GetCustomDataSource());
    ASSERT_EQ(t->Rules().GetRuleCount(), 1);
    auto* merge = dynamic_cast<TZEBMergeRule*>(t->Rules().GetRule(0));
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->GetMergeExpr(), "Name");
    EXPECT_EQ(merge->GetName(), "同名合并");
    EXPECT_TRUE(merge->GetEnable());
  }
  {  // 1.0.17: old header and total rows; heights from the table's defaults.
    TZEBDBGridLayout s;
    TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v1_0_17.GSF"), s);
    TZEBTableSetting* t = s.TableSettings().GetItem(0);
    ASSERT_EQ(t->GetHeaderRowCount(), 1);
    // The old rows take their heights from two different defaults of the same table: 26 for the
    // header row and 18 for the total row.
    EXPECT_EQ(t->GetHeaderRow(0)->GetRowHeight(), 26);
    EXPECT_EQ(t->GetHeaderRow(0)->GetItem(1)->GetValue(), "=grid.count(Code)");
    EXPECT_EQ(t->GetHeaderRow(0)->GetItem(1)->GetMergeID(), 2);
    ASSERT_EQ(t->GetTotalRowCount(), 1);
    EXPECT_EQ(t->GetTotalRow(0)->GetRowHeight(), 18);
    EXPECT_EQ(t->GetTotalRow(0)->GetItem(1)->GetValue(), "=grid.sum(Qty)");
    EXPECT_EQ(s.TableSettings().GetItem(1)->GetHeaderRow(0)->GetRowHeight(), 18);
    // a:Options 0 from 1.0.17: only the gates of 1.0.20 and 2.0.2 add their bits.
    std::vector<bool> expected(23, false);
    // Index 20 is BorderStyle and 21 is UseBlendColor. Bits 15 and 18, which the 1.0.3 file also
    // gained, stay off here, so their gates do not apply to a 1.0.17 file.
    expected[20] = expected[21] = true;
    EXPECT_EQ(Options(s), expected);
  }
  {  // 2.0.2 reads white as the window colour; from 2.0.3 white stays.
    // Two files from either side of the gate. In the older one just the white back colour turns
    // into the window colour; the text colour 255 of the same cell is left as it is.
    TZEBDBGridLayout before;
    TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v2_0_2.GSF"), before);
    EXPECT_EQ(before.TitleRows().GetItem(0)->GetCell(0)->CellFormat().GetBackColor(), kZEBClWindow);
    EXPECT_EQ(before.TitleRows().GetItem(0)->GetCell(0)->CellFormat().GetForeColor(), 255u);
    TZEBDBGridLayout after;
    TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v2_0_3.GSF"), after);
    EXPECT_EQ(after.TitleRows().GetItem(0)->GetCell(0)->CellFormat().GetBackColor(), 0xFFFFFFu);
  }
  {  // 2.2.1 matches cells by position even where Index stands.
    TZEBDBGridLayout s;
    TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v2_2_1.GSF"), s);
    // The file fills the first two cells and leaves the third without a caption, so a reader that
    // went by Index would put the captions elsewhere.
    EXPECT_EQ(s.TitleRows().GetItem(0)->GetCell(0)->GetCaption(), "甲");
    EXPECT_EQ(s.TitleRows().GetItem(0)->GetCell(1)->GetCaption(), "乙");
    EXPECT_EQ(s.TitleRows().GetItem(0)->GetCell(2)->GetCaption(), "");
    const TZEBFieldSettings& f = s.TableSettings().GetItem(0)->FieldSettings();
    EXPECT_EQ(f.GetItem(0)->GetEditFieldName(), "Code");
    EXPECT_EQ(f.GetItem(1)->GetEditFieldName(), "Name");
    EXPECT_EQ(s.ColSettings().GetItem(1)->GetAutoWrapType(), TZEBCellSuitType::cstSuitColWidth);
    EXPECT_EQ(s.ColSettings().GetItem(2)->GetAutoWrapType(), TZEBCellSuitType::cstSuitRowHeight);
  }
}

// Reads one file of the current version and checks it part by part: the setting itself, its
// columns, title and filter rows, then a table with its fields, rules, header and total rows.
// Values that differ from the defaults show that an element was read, and the defaults show what
// an absent one gives.
TEST(GridSettingFile, CurrentLayoutReadsInFull) {
  TZEBDBGridLayout s;
  TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v2_2_4.GSF"), s);
  EXPECT_EQ(s.GetDescription(), "清单对比");  // Description wins over Name
  EXPECT_EQ(s.GetIdentity(), "BillCompare");
  EXPECT_EQ(s.GetRemark(), "手写样例");
  EXPECT_EQ(s.GetFixedCols(), 1);
  EXPECT_EQ(s.GetFixedEditRows(), 2);
  EXPECT_EQ(s.GetFixedEditCols(), 1);
  EXPECT_EQ(s.GetLeftMargin(), 4);
  EXPECT_EQ(s.GetRightMargin(), 5);
  EXPECT_EQ(s.GetTopMargin(), 1);
  EXPECT_EQ(s.GetBottomMargin(), 0);
  EXPECT_EQ(s.GetInvalidValueLabel(), "??");
  EXPECT_EQ(s.GetGridLineWidth(), 1);
  // The colour has its top byte set, so it must be kept as an unsigned 32-bit value; the u suffix
  // keeps the comparison unsigned as well.
  EXPECT_EQ(s.GetGridLineColor(), 0xFF00000Fu);
  EXPECT_EQ(s.GetGridColor(), kZEBClWindow);
  EXPECT_TRUE(s.GetAllowSort());
  EXPECT_FALSE(s.GetAllowCopyPaste());
  EXPECT_EQ(s.GetSortFieldNames(), "Code;Name");
  EXPECT_EQ(s.GetAscImageIndex(), 3);
  // -1 stands beside a real index 3, so the two sort images are seen to be read separately and a
  // negative index is not cut to 0 as a negative column width is.
  EXPECT_EQ(s.GetDescImageIndex(), -1);
  EXPECT_TRUE(s.GetShowAsTree());
  EXPECT_FALSE(s.GetEditing());
  EXPECT_TRUE(s.GetVertLine());
  EXPECT_TRUE(s.GetCellFillEditField());
  EXPECT_FALSE(s.GetTotalRowAtFooter());
  ASSERT_EQ(s.ExtPropDefs().Count(), 1);
  EXPECT_EQ(s.ExtPropDefs().GetItem(0)->GetValue(), "审核");

  ASSERT_EQ(s.ColSettings().GetCount(), 3);
  EXPECT_EQ(s.ColSettings().GetItem(0)->GetAutoWrapType(), TZEBCellSuitType::cstSuitColWidth);
  EXPECT_EQ(s.ColSettings().GetItem(1)->GetDisplayWidth(), 0);  // negative reads as 0
  EXPECT_EQ(s.ColSettings().GetItem(1)->GetVisibleCondition(), "=@ShowCode");
  EXPECT_EQ(s.ColSettings().GetItem(1)->GetExtData(), "x1");
  EXPECT_EQ(s.ColSettings().GetItem(1)->ExtPropDefs().GetItem(0)->GetCode(), "Width");
  EXPECT_EQ(s.ColSettings().GetItem(2)->GetAutoWrapType(), TZEBCellSuitType::cstSuitRowHeight);

  const TZEBCaptionRow* title = s.TitleRows().GetItem(0);
  EXPECT_EQ(title->GetRowHeight(), 24);
  EXPECT_EQ(title->GetCell(1)->GetCaption(), "编码");
  // This cell aligns 3 while the next one, checked below through f, aligns 0. A title cell's own
  // value thus wins over the default of 3.
  EXPECT_EQ(title->GetCell(1)->CellFormat().GetHorzAlignment(), 3);
  const TZEBCellFormat& f = title->GetCell(2)->CellFormat();
  EXPECT_EQ(f.GetFontName(), "黑体");
  EXPECT_EQ(f.GetFontSize(), 10);
  EXPECT_EQ(f.GetForeColor(), 255u);
  EXPECT_EQ(f.GetFontStyle(), 1);
  EXPECT_EQ(f.GetBottomLineWidth(), 2);
  EXPECT_EQ(f.GetHorzAlignment(), 0);
  EXPECT_EQ(f.GetLeftMargin(), 6);
  EXPECT_EQ(f.GetRightMargin(), 2);
  EXPECT_EQ(title->GetCell(2)->GetMergeID(), 3);

  // Three rows with captions in reading order, which shows that the rows are neither reordered nor
  // merged.
  ASSERT_EQ(s.FilterRows().GetCount(), 3);
  EXPECT_EQ(s.FilterRows().GetItem(0)->GetCell(1)->GetCaption(), "first");
  EXPECT_EQ(s.FilterRows().GetItem(1)->GetCell(1)->GetCaption(), "second");
  EXPECT_EQ(s.FilterRows().GetItem(2)->GetCell(1)->GetCaption(), "third");

  TZEBTableSetting* t = s.TableSettings().GetItem(0);
  EXPECT_EQ(t->GetMasterViewName(), "vGroup");
  EXPECT_EQ(t->GetSelfFieldName(), "GroupID");
  EXPECT_EQ(t->GetParentKeyFieldName(), "ParentID");
  EXPECT_TRUE(t->GetIsTree());
  EXPECT_FALSE(t->GetIsTreeWithMasterView());
  EXPECT_EQ(t->GetTotalStyle(), 1);
  EXPECT_EQ(t->GetRefTableName(), "Bill");
  EXPECT_EQ(t->GetRefDatabaseName(), "Compare");
  EXPECT_EQ(t->GetDefRowHeight(), 21);
  // Field i belongs to column i, so index 1 is the field of the column whose width was read as 0
  // above.
  const TZEBFieldSetting* code = t->FieldSettings().GetItem(1);
  EXPECT_EQ(code->GetEditFieldName(), "Code");
  EXPECT_EQ(code->GetSaveRule(), "Code=@EditText");
  EXPECT_EQ(code->GetNullValDisplayStr(), "-");
  EXPECT_FALSE(code->GetEditTextIsDisplayText());
  EXPECT_EQ(code->GetCellIdentityText(), "BillCode");
  EXPECT_EQ(code->CellFormat().GetBackColor(), 0xFFFFFFu);
  EXPECT_EQ(code->CellFormat().GetFormatStr(), "0.00");
  EXPECT_TRUE(code->CellFormat().GetNullIsZero());
  EXPECT_EQ(code->CellFormat().GetImageIndex(), 4);
  EXPECT_EQ(code->CellFormat().GetHorzAlignment(), 3);  // the format's read default
  EXPECT_EQ(code->ExtPropDefs().GetItem(0)->GetValue(), "code");
  // Written without a format: the fixed column's cell aligns 3, another keeps its 0.
  EXPECT_EQ(t->FieldSettings().GetItem(0)->CellFormat().GetHorzAlignment(), 3);
  EXPECT_EQ(t->FieldSettings().GetItem(2)->CellFormat().GetHorzAlignment(), 0);
  EXPECT_EQ(t->FieldSettings().GetItem(2)->GetMergeID(), 7);

  ASSERT_EQ(t->Rules().GetRuleCount(), 7);
  // Rules keep the file's order, so each position has a known type. The cast checks the class that
  // was created, and the getters then check the values found only in that class.
  auto* back = dynamic_cast<TZEBBackColorRule*>(t->Rules().GetRule(0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetName(), "差异");
  EXPECT_TRUE(back->GetEnable());
  EXPECT_EQ(back->GetRecordCondition(), "Qty<>0");
  EXPECT_EQ(back->GetBackColor(), 65535u);
  // "3" and "grtBoundLine" read the same; an empty type is a font rule.
  auto* line3 = dynamic_cast<TZEBBoundLineRule*>(t->Rules().GetRule(1));
  auto* lineName = dynamic_cast<TZEBBoundLineRule*>(t->Rules().GetRule(2));
  ASSERT_TRUE(line3 && lineName);
  EXPECT_FALSE(line3->GetEnable());
  EXPECT_EQ(line3->GetRightLine(), 2);
  EXPECT_EQ(line3->GetBottomLine(), 0);
  EXPECT_EQ(lineName->GetBottomLine(), 3);
  auto* font = dynamic_cast<TZEBFontRule*>(t->Rules().GetRule(3));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetFontName(), "楷体");
  EXPECT_EQ(font->GetFontSize(), 0);
  EXPECT_EQ(font->GetFontStyles(), 2);
  auto* insert = dynamic_cast<TZEBRejectInsertRule*>(t->Rules().GetRule(4));
  ASSERT_NE(insert, nullptr);
  // Compared with 1 and not with true: this value is a number.
  EXPECT_EQ(insert->GetIsTree(), 1);
  EXPECT_EQ(insert->GetTableNames(), "Bill;Item");
  EXPECT_EQ(insert->GetLevel(), 2);
  EXPECT_FALSE(dynamic_cast<TZEBClearCellRule*>(t->Rules().GetRule(5))->GetAllowClear());
  auto* form = dynamic_cast<TZEBEditFormRule*>(t->Rules().GetRule(6));
  // The two flags differ here, so each has its own source in the current version, unlike the 1.0.7
  // file where one element set both.
  EXPECT_TRUE(form->GetEnable());
  EXPECT_FALSE(form->GetEditFormEnable());

  ASSERT_EQ(t->GetHeaderRowCount(), 1);
  EXPECT_EQ(t->GetHeaderRow(0)->GetRowHeight(), 19);
  EXPECT_EQ(t->GetHeaderRow(0)->GetItem(1)->GetValue(), "=@Level");
  ASSERT_EQ(t->GetTotalRowCount(), 1);
  EXPECT_EQ(t->GetTotalRow(0)->GetRowHeight(), 0);
  EXPECT_EQ(t->GetTotalRow(0)->GetItem(0)->GetValue(), "合计");
  // Cell 0 lies on the fixed column and aligns 3, while cell 2 lies outside it and has 2, so both
  // the fixed-column case and an ordinary one are covered.
  EXPECT_EQ(t->GetTotalRow(0)->GetItem(0)->CellFormat().GetHorzAlignment(), 3);
  EXPECT_EQ(t->GetTotalRow(0)->GetItem(2)->CellFormat().GetHorzAlignment(), 2);
  EXPECT_EQ(t->ExtPropDefs().GetItem(0)->GetCode(), "Kind");
}

TEST(GridSettingFile, WrapperGivesItsFirstSettingAndTheEncipheredTwinReadsAlike) {
  TZEBDBGridLayout s;
  TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("wrapper.GSF"), s);
  EXPECT_EQ(s.GetDescription(), "第一个");
  // One column, 11 wide, belongs to the first setting in the wrapper. Had the reader gone on to
  // later settings, the description or the columns would differ.
  ASSERT_EQ(s.ColSettings().GetCount(), 1);
  EXPECT_EQ(s.ColSettings().GetItem(0)->GetDisplayWidth(), 11);

  TZEBDBGridLayout plain;
  TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v2_2_4.GSF"), plain);
  TZEBDBGridLayout enciphered;
  // The same call reads the enciphered file; the caller passes no flag, so the reader has to tell
  // the two forms apart itself. Equal bytes then show equal layouts without listing the values
  // again.
  TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v2_2_4_enciphered.GSF"), enciphered);
  EXPECT_EQ(StreamBytes(enciphered), StreamBytes(plain));
}

// Every value of the setting away from both the model's and the file's defaults.
void FillEverything(TZEBDBGridLayout& s) {
  // Values are chosen to be distinct where possible, such as margins 7, 8, 9 and 10, so that two
  // swapped properties would show up as a difference after the round trip.
  s.SetDescription("说明");
  s.SetIdentity("Id");
  s.SetRemark("备注");
  s.SetFixedCols(1);
  s.SetFixedEditRows(3);
  s.SetFixedEditCols(2);
  s.SetLeftMargin(7);
  s.SetRightMargin(8);
  s.SetTopMargin(9);
  s.SetBottomMargin(10);
  s.SetInvalidValueLabel("bad");
  s.SetGridLineWidth(0);  // the reader's default is 1
  s.SetGridLineColor(0);  // the reader's default is silver
  s.SetGridColor(0);      // the reader's default is the window colour
  s.SetBoundLineColor(0x123456);
  s.SetAllowSort(true);
  s.SetAllowCopyPaste(false);
  s.SetSortFieldNames("A");
  s.SetAscImageIndex(1);
  s.SetDescImageIndex(2);
  s.SetShowAsTree(true);
  s.SetEditing(false);
  s.SetCellFilling(true);
  s.SetUseBlendColor(false);
  s.SetTotalRowAtFooter(false);
  s.ExtPropDefs().Add()->SetAsText("G=1");
  // The columns come first, because title cells, filter cells and fields are reached by column
  // index below. Without three columns, index 2 would not exist.
  for (int i = 0; i < 3; ++i) s.ColSettings().Add(-1);
  TZEBColSetting* c = s.ColSettings().GetItem(1);
  c->SetDisplayWidth(0);
  // cstFitColWidth is a wrap type that the checks on the fixture files do not meet, so the round
  // trip covers it here.
  c->SetAutoWrapType(TZEBCellSuitType::cstFitColWidth);
  c->SetIdentity("C1");
  c->SetExtData("E");
  c->SetVisibleCondition("@V=1");
  c->ExtPropDefs().Add()->SetAsText("P=2");

  TZEBCaptionRow* title = s.TitleRows().Add(-1);
  title->SetRowHeight(31);
  title->GetCell(0)->SetCaption("甲");
  title->GetCell(1)->SetMergeID(4);
  TZEBCellFormat& tf = title->GetCell(2)->CellFormat();
  tf.SetHorzAlignment(0);  // away from a title cell's 3
  tf.SetFontName("Arial");
  tf.SetFontSize(12);
  tf.SetForeColor(1);
  tf.SetBackColor(2);
  // 15 sets all four low bits, so losing any one font flag changes the result.
  tf.SetFontStyle(15);
  // The six widths run from 1 to 6, so a line written under another line's name gives a wrong
  // number.
  tf.SetLeftLineWidth(1);
  tf.SetTopLineWidth(2);
  tf.SetRightLineWidth(3);
  tf.SetBottomLineWidth(4);
  tf.SetDiagonalWidth(5);
  tf.SetAntiDiagonalWidth(6);
  tf.SetVertAlignment(2);
  tf.SetFormatStr("#0");
  tf.SetNullIsZero(true);
  tf.SetLeftMargin(0);
  tf.SetRightMargin(1);
  tf.SetTopMargin(3);
  tf.SetBottomMargin(4);
  tf.SetImageIndex(9);
  tf.SetImageLayout(2);
  s.FilterRows().Add(-1)->GetCell(0)->SetCaption("f1");
  // Adds at a position equal to the count, that is behind the last row, where the other rows are
  // added with -1.
  TZEBCaptionRow* filter = s.FilterRows().Add(s.FilterRows().GetCount());
  filter->GetCell(1)->SetCaption("f2");  // a filter cell read without a format aligns 3
  filter->GetCell(2)->SetCaption("f3");
  filter->GetCell(2)->CellFormat().SetHorzAlignment(3);

  TZEBTableSetting* t = s.TableSettings().Add(-1);
  t->SetCustomDataSource(true);
  t->SetMasterViewName("M");
  t->SetSelfFieldName("S");
  t->SetMasterFieldName("MF");
  t->SetPrimaryKeyFieldName("ID");
  t->SetParentKeyFieldName("PID");
  t->SetIsTree(true);
  t->SetIsTreeWithMasterView(true);
  t->SetTotalStyle(2);
  t->SetRefTableName("T");
  t->SetRefDatabaseName("D");
  // A default row height of its own, different from the heights set on the title, header and total
  // rows, so none of them can hide a mix-up.
  t->SetDefRowHeight(33);
  t->ExtPropDefs().Add()->SetAsText("K=v");
  TZEBFieldSetting* f0 = t->FieldSettings().GetItem(0);  // on the fixed column
  f0->SetEditTextIsDisplayText(false);                   // its only change
  TZEBFieldSetting* f1 = t->FieldSettings().GetItem(1);
  f1->SetMergeID(5);
  f1->SetEditFieldName("Name");
  f1->SetDisplayExpr("=Name+'x'");
  f1->SetSaveFieldName("Name");
  f1->SetSaveRule("Name=@EditText");
  f1->SetNullValDisplayStr("无");
  f1->SetExtData("ed");
  f1->SetCellIdentity("Other");
  f1->CellFormat().SetFontSize(14);
  f1->CellFormat().SetHorzAlignment(2);
  f1->ExtPropDefs().Add()->SetAsText("F=3");
  t->FieldSettings().GetItem(2)->CellFormat().SetHorzAlignment(3);

  TZEBCustomGridRules& rules = t->Rules();
  // Adds one rule of each type in type order, so the index of a rule equals its type number. The
  // static_casts below depend on this: GetRule(12) must be the merge rule. Even types are enabled
  // and odd ones disabled, and types 0, 3, 6 and so on also get a field condition. A type inserted
  // in the middle of the numbering would shift the indexes used below.
  for (int type = 0; type < kGridRuleTypeCount; ++type) {
    TZEBGridRule* r = rules.AddRule(-1, type);
    r->SetEnable(type % 2 == 0);
    r->SetName("r" + std::to_string(type));
    r->SetRecordCondition("Num>" + std::to_string(type));
    if (type % 3 == 0) r->SetFieldCondition("ColIdentity='C1'");
  }
  auto* font = static_cast<TZEBFontRule*>(rules.GetRule(0));
  // The top byte is set here too, so a font colour has to pass through the text form without
  // losing its high bits.
  font->SetFontColor(0xFF000008);
  font->SetFontStyles(9);
  static_cast<TZEBBackColorRule*>(rules.GetRule(1))->SetBackColor(0);
  static_cast<TZEBEditStyleRule*>(rules.GetRule(2))->SetEditStyle(4);
  auto* line = static_cast<TZEBBoundLineRule*>(rules.GetRule(3));
  line->SetRightLine(1);
  line->SetBottomLine(2);
  line->SetDiagonal(3);
  line->SetAntiDiagonal(4);
  static_cast<TZEBAlignRule*>(rules.GetRule(4))->SetHorzAlignment(1);
  static_cast<TZEBMarginRule*>(rules.GetRule(5))->SetLeftMargin(0);
  static_cast<TZEBReadonlyRule*>(rules.GetRule(6))->SetReadonly(false);
  // Index 7 is passed over: that rule carries just the enabled flag, name and condition set in the
  // loop.
  static_cast<TZEBHandleSymbolRule*>(rules.GetRule(8))->SetHandleSymbol(true);
  static_cast<TZEBImageRule*>(rules.GetRule(9))->SetImageLayout(3);
  auto* comment = static_cast<TZEBCommentRule*>(rules.GetRule(10));
  comment->SetShowComment(true);
  comment->SetComment("注");
  static_cast<TZEBVisibleRule*>(rules.GetRule(11))->SetInVisibleText("***");
  // The reader refuses a merge rule whose expression is empty, so without this line the round trip
  // would raise an error and not compare.
  static_cast<TZEBMergeRule*>(rules.GetRule(12))->SetMergeExpr("Name");
  static_cast<TZEBRejectRule*>(rules.GetRule(13))->SetIsTree(1);
  // Each of the remaining rules has its own fields set, since a rule type's fields are written and
  // read apart from the common ones and could be lost for one type alone.
  auto* insert = static_cast<TZEBRejectInsertRule*>(rules.GetRule(14));
  insert->SetIsBefore(1);
  insert->SetTableNames("A;B");
  insert->SetLevel(3);
  static_cast<TZEBRejectInsertChildRule*>(rules.GetRule(15))->SetTableNames("C");
  auto* move = static_cast<TZEBRejectMoveRule*>(rules.GetRule(16));
  move->SetIsMoveUp(1);
  move->SetIncludeChild(1);
  auto* level = static_cast<TZEBRejectLevelRule*>(rules.GetRule(17));
  level->SetIsLevelUp(1);
  level->SetIsFixPos(1);
  static_cast<TZEBEditFormRule*>(rules.GetRule(18))->SetEditFormEnable(false);
  static_cast<TZEBClearCellRule*>(rules.GetRule(19))->SetAllowClear(false);

  TZEBExpandRowFieldSettings* header = t->AddHeaderRow(-1);
  // Height 0 is a real value here and has to come back as 0, not as the table's default row height
  // of 33.
  header->SetRowHeight(0);
  header->GetItem(0)->SetValue("头");
  header->GetItem(1)->SetMergeID(2);
  header->GetItem(2)->CellFormat().SetVertAlignment(1);
  TZEBExpandRowFieldSettings* total = t->AddTotalRow(-1);
  total->SetRowHeight(25);
  total->GetItem(2)->SetValue("=grid.sum(Qty)");
  total->GetItem(0)->CellFormat().SetHorzAlignment(0);  // fixed column: reads 3 unless written
  t->AddTotalRow(-1);                                   // an empty row keeps its place
  // A second table, nearly empty, shows that the tables keep their number and order and that
  // values of the first do not run over into the second.
  s.TableSettings().Add(-1)->SetRefTableName("Second");
}

TEST(GridSettingFile, BoundGridReadsAWrittenFileButItsDescriptionAndTakesListReferences) {
  TZEBDBGridLayout s;
  FillEverything(s);
  base::TXmlDocument document;
  // The text is parsed again, so the reader works on a document built from characters, as it would
  // from a file.
  document.LoadFromString(XmlText(s));
  // The bound grid's reader fills the same model (a layout is one) but leaves Description.
  TZEBDBGridLayout read;
  // A text other than the one FillEverything set. If the reader touched the description, it would
  // become the written one.
  read.SetDescription("kept");
  TZEBGridSettingXMLReader::ReadDocument(document, read);
  EXPECT_EQ(read.GetDescription(), "kept");
  // Gives both layouts the same description, so the byte comparison that follows is about
  // everything else.
  s.SetDescription("kept");
  EXPECT_EQ(StreamBytes(read), StreamBytes(s));

  TZEBGridSetting bound;
  // A list may name a table in place of items. Here two lists do so and c:TitleRows is absent,
  // which covers the reference, an empty item count and a list that is not in the document.
  document.LoadFromString(
      "<o:GridSetting Version='2.2.4' Name='工作' Description='说明'>"
      "<c:ColSettings><a:RefDatabaseName>Business</a:RefDatabaseName>"
      "<a:RefTableName>Wall</a:RefTableName></c:ColSettings>"
      "<c:FilterRows><a:RefTableName>Floor</a:RefTableName></c:FilterRows></o:GridSetting>");
  TZEBGridSettingXMLReader::ReadDocument(document, bound);
  EXPECT_EQ(bound.GetName(), "工作");
  EXPECT_EQ(bound.ColSettings().GetCount(), 0);
  EXPECT_EQ(bound.ColSettings().GetRefDatabaseName(), "Business");
  EXPECT_EQ(bound.ColSettings().GetRefTableName(), "Wall");
  EXPECT_EQ(bound.FilterRows().GetRefTableName(), "Floor");
  EXPECT_EQ(bound.TitleRows().GetRefTableName(), "");
  EXPECT_EQ(bound.TitleRows().GetCount(), 0);
}

TEST(GridSettingFile, EverySettingWritesAndReadsBackEqual) {
  TZEBDBGridLayout s;
  FillEverything(s);
  const std::string text = XmlText(s);
  TZEBDBGridLayout read;
  ReadText(text, read);
  // Equal bytes show that the values came back. Equal text, checked next, shows that writing the
  // layout just read gives the same document, so repeated saving does not change a file.
  EXPECT_EQ(StreamBytes(read), StreamBytes(s));
  EXPECT_EQ(XmlText(read), text);

  // Through a file, plain and enciphered; the save replaces an older file.
  const std::string path = (fs::temp_directory_path() / "x_gsf_roundtrip.GSF").string();
  // Longer or shorter old content must be gone after the save; leftovers would break the read.
  std::ofstream(path) << "old";
  // Runs the plain form first and the enciphered one over it, so the second save also replaces a
  // real settings file. The streamed flag tells which of the two failed.
  for (bool enciphered : {false, true}) {
    TZEBDBGridSettingXMLWriter::SaveToFile(path, s, enciphered);
    TZEBDBGridLayout fromFile;
    TZEBDBGridSettingXMLReader::LoadFromFile(path, fromFile);
    EXPECT_EQ(StreamBytes(fromFile), StreamBytes(s)) << enciphered;
  }
  fs::remove(path);
}

TEST(GridSettingFile, WrittenDocumentCarriesItsFrameAndLeavesOutOnlyWhatReadsBack) {
  TZEBDBGridLayout empty;
  // The layout is otherwise untouched, so what the document holds is the frame that is written
  // even for an empty setting.
  empty.SetFixedCols(0);
  base::TXmlDocument document;
  TZEBDBGridSettingXMLWriter::WriteDocument(document, empty);
  base::TXmlNode root = document.DocumentElement();
  EXPECT_EQ(root.Name(), "o:GridSetting");
  EXPECT_EQ(root.Attribute("Version"), "2.2.4");
  EXPECT_EQ(root.Attribute("xmlns:a"), "attribute");
  EXPECT_EQ(root.Attribute("xmlns:c"), "collection");
  EXPECT_EQ(root.Attribute("xmlns:o"), "object");
  // The three texts are written even when empty, and so are the four lists. Extension properties
  // are different: their element appears only when there is at least one.
  for (const char* name : {"Description", "Identity", "Remark"})
    EXPECT_TRUE(root.HasAttribute(name));
  for (const char* name : {"c:ColSettings", "c:TitleRows", "c:FilterRows", "c:TableSettings"})
    EXPECT_FALSE(root.FindChild(name).IsNull()) << name;
  EXPECT_TRUE(root.FindChild("c:ExtPropDefs").IsNull());

  TZEBDBGridLayout s;
  // Fixed columns are set to 0 so that no cell gets the alignment 3 of a fixed column, which would
  // blur what counts as unchanged.
  s.SetFixedCols(0);
  s.ColSettings().Add(-1);                        // width 80
  s.ColSettings().Add(-1)->SetDisplayWidth(0);    // no width written
  TZEBCaptionRow* title = s.TitleRows().Add(-1);  // empty cells only
  (void)title;
  TZEBTableSetting* t = s.TableSettings().Add(-1);
  t->FieldSettings().GetItem(0)->CellFormat().SetLeftMargin(9);  // margins alone: not written
  t->FieldSettings().GetItem(1)->SetEditTextIsDisplayText(false);
  t->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtClearCell))->SetEnable(false);
  t->Rules().AddRule(-1, static_cast<int>(TZEBGridRuleType::grtClearCell));
  base::TXmlDocument d2;
  TZEBDBGridSettingXMLWriter::WriteDocument(d2, s);
  base::TXmlNode r2 = d2.DocumentElement();
  const auto columns = r2.FindChild("c:ColSettings").ChildNodes();
  // The width 80 is written although a new column has it, because an absent width reads as 0. That
  // is why the width 0 of the second column can be left out.
  EXPECT_EQ(columns[0].Attribute("DisplayWidth"), "80");
  EXPECT_FALSE(columns[1].HasAttribute("DisplayWidth"));
  // The row element itself stays, since it holds the row's place; just the list of its cells is
  // dropped when no cell has anything to say.
  EXPECT_TRUE(r2.FindChild("c:TitleRows").Child(0).FindChild("c:TitleCells").IsNull());
  const base::TXmlNode table = r2.FindChild("c:TableSettings").Child(0);
  const auto fields = table.FindChild("c:FieldSettings").ChildNodes();
  // Two columns make two fields, and one is written. The first differs from its defaults only in a
  // margin, which is not enough to be written.
  ASSERT_EQ(fields.size(), 1u);
  // With fields left out, position no longer tells the column, so the Index has to be there for
  // the reader to place the field.
  EXPECT_EQ(fields[0].Attribute("Index"), "1");
  EXPECT_EQ(fields[0].Attribute("EditTextIsDisplayText"), "False");
  const auto rules = table.FindChild("c:Rules").ChildNodes();
  // Enable is written for an enabled rule only, and a missing attribute reads as disabled. The
  // reads at the end of the test confirm both directions.
  EXPECT_FALSE(rules[0].HasAttribute("Enable"));
  EXPECT_TRUE(rules[1].HasAttribute("Enable"));
  EXPECT_TRUE(rules[1].FindChild("a:AllowClear").IsNull());

  TZEBDBGridLayout read;
  ReadText(d2.SaveToString(), read);
  // The 9 set above was not written, so the reader's own default of 2 comes back.
  EXPECT_EQ(
      read.TableSettings().GetItem(0)->FieldSettings().GetItem(0)->CellFormat().GetLeftMargin(),
      2);  // margins alone are not kept
  EXPECT_FALSE(read.TableSettings().GetItem(0)->Rules().GetRule(0)->GetEnable());
  EXPECT_TRUE(read.TableSettings().GetItem(0)->Rules().GetRule(1)->GetEnable());
  EXPECT_FALSE(
      read.TableSettings().GetItem(0)->FieldSettings().GetItem(1)->GetEditTextIsDisplayText());
}

TEST(GridSettingFile, BadFilesAreRefusedByName) {
  TZEBDBGridLayout s;
  // The full path is part of the expected message, so the error must name the file that was asked
  // for.
  const std::string missing = GsfFixture("none.GSF");
  EXPECT_EQ(RaisedTextOrNothing([&] { TZEBDBGridSettingXMLReader::LoadFromFile(missing, s); }),
            "文件" + missing + "不存在");
  const std::string huge = (fs::temp_directory_path() / "x_gsf_huge.GSF").string();
  std::ofstream(huge) << "<o:GridSetting/>";
  // The limit is 64 MiB: 64 << 20 is 67108864 bytes, and the file is one byte larger. Its start is
  // a valid setting, so the size alone can be the reason for the refusal.
  fs::resize_file(huge, (64u << 20) + 1);  // sparse: nothing is written
  EXPECT_EQ(RaisedTextOrNothing([&] { TZEBDBGridSettingXMLReader::LoadFromFile(huge, s); }),
            "网格设置文件[" + huge + "]过大");
  fs::remove(huge);
  // A default-made node is the null node. The reader has to refuse it with a message and not go on
  // to ask it for its name.
  EXPECT_EQ(RaisedTextOrNothing(
                [&] { TZEBDBGridSettingXMLReader::ReadGridSetting(base::TXmlNode(), s); }),
            "XML节点不能为空");
  // One bad document and the exact message it must raise.
  struct TCase {
    const char* Text;
    const char* Message;
  };
  // The first three have a wrong root, an empty wrapper and a wrapper with a foreign child. The
  // ranges in the index messages are half open and follow the column count: with one column, [0,1)
  // refuses 1, and with no column, [0,0) refuses every index. The number cases cover values too
  // large for their property and text that is no number, and the messages name the property and
  // quote the value.
  const TCase cases[] = {
      {"<o:Other/>", "配置文件非法"},
      {"<c:GridSettings/>", "配置文件非法"},
      {"<c:GridSettings><o:Other/></c:GridSettings>", "配置文件非法"},
      {"<o:GridSetting Version='1.256'/>",
       "非法版本号[1.256]，版本号范围必须为[0,255]，且不允许带Build号"},
      {"<o:GridSetting Version='2.2.4'><c:ColSettings><o:ColSetting/></c:ColSettings>"
       "<c:TitleRows><o:TitleRow><c:TitleCells><o:TitleCell Index='1'/></c:TitleCells>"
       "</o:TitleRow></c:TitleRows></o:GridSetting>",
       "网格设置文件中[o:TitleCell]的序号[1]超出列范围[0,1)"},
      {"<o:GridSetting Version='2.2.4'><c:TableSettings><o:TableSetting><c:FieldSettings>"
       "<o:FieldSetting Index='-1'/></c:FieldSettings></o:TableSetting></c:TableSettings>"
       "</o:GridSetting>",
       "网格设置文件中[o:FieldSetting]的序号[-1]超出列范围[0,0)"},
      {"<o:GridSetting Version='2.2.4'><c:TableSettings><o:TableSetting><c:Rules>"
       "<o:GridRule RuleType='grtSparkle'/></c:Rules></o:TableSetting></c:TableSettings>"
       "</o:GridSetting>",
       "网格设置文件中规则类型[grtSparkle]非法"},
      {"<o:GridSetting Version='2.2.4'><c:TableSettings><o:TableSetting><c:Rules>"
       "<o:GridRule RuleType='12'/></c:Rules></o:TableSetting></c:TableSettings></o:GridSetting>",
       "合并表达式不能为空"},
      {"<o:GridSetting Version='2.2.4'><c:ColSettings><o:ColSetting DisplayWidth='90000000'/>"
       "</c:ColSettings></o:GridSetting>",
       "网格设置文件中[DisplayWidth]的值[90000000]非法"},
      {"<o:GridSetting Version='2.2.4'><a:GridLineWidth>300</a:GridLineWidth></o:GridSetting>",
       "网格设置文件中[GridLineWidth]的值[300]非法"},
      {"<o:GridSetting Version='2.2.4'><a:FixedCols>x</a:FixedCols></o:GridSetting>",
       "网格设置文件中[FixedCols]的值[x]非法"},
  };
  for (const TCase& c : cases) {
    // A new layout for each case, because a read that fails half-way may already have filled part
    // of it.
    TZEBDBGridLayout layout;
    EXPECT_EQ(RaisedTextOrNothing([&] { ReadText(c.Text, layout); }), c.Message) << c.Text;
  }
  std::string many = "<o:GridSetting Version='2.2.4'><c:ColSettings>";
  // One more than the limit of 4096, so this is the smallest count that has to be refused.
  for (int i = 0; i < 4097; ++i) many += "<o:ColSetting/>";
  many += "</c:ColSettings></o:GridSetting>";
  TZEBDBGridLayout layout;
  EXPECT_EQ(RaisedTextOrNothing([&] { ReadText(many, layout); }),
            "网格设置文件中[o:ColSetting]的个数[4097]超出上限[4096]");
}

TEST(GridSettingFile, ReadsDoNotShareTheirVersion) {
  // An old file read first must not make the next file's gates apply, nor the other way round.
  TZEBDBGridLayout old;
  TZEBDBGridSettingXMLReader::LoadFromFile(GsfFixture("v1_0_3.GSF"), old);
  TZEBDBGridLayout current;
  ReadText(
      "<o:GridSetting Version='2.2.4'><c:ColSettings><o:ColSetting DisplayWidth='5'/>"
      "</c:ColSettings></o:GridSetting>",
      current);
  // The current version adds no row-number column, so the one column of the text is all there is.
  // With the 1.0.3 gates still in force, there would be two.
  EXPECT_EQ(current.ColSettings().GetCount(), 1);
  // Without a version a file is the oldest: the row-number column appears.
  TZEBDBGridLayout unversioned;
  // An absent version counts as 0 and lies below every gate. The width stands in an element here,
  // as old files have it, and the column is not marked visible, so it gets the condition =False.
  ReadText(
      "<o:GridSetting><c:ColSettings><o:ColSetting><a:DisplayWidth>5</a:DisplayWidth>"
      "</o:ColSetting></c:ColSettings></o:GridSetting>",
      unversioned);
  ASSERT_EQ(unversioned.ColSettings().GetCount(), 2);
  EXPECT_EQ(unversioned.ColSettings().GetItem(0)->GetDisplayWidth(), 20);
  EXPECT_EQ(unversioned.ColSettings().GetItem(1)->GetVisibleCondition(), "=False");
}

TEST(GridSettingFile, StoredNamesResolveUnderTheirFolder) {
  const fs::path folder = fs::temp_directory_path() / "x_gsf_names";
  // Clears what an earlier run that broke off may have left, since the folder name is fixed.
  fs::remove_all(folder);
  fs::create_directories(folder / "Config" / "CompareSetting");
  std::ofstream(folder / "Config" / "CompareSetting" / "Bill.GSF") << "<x/>";
  const std::string base = folder.string();
  // Backslashes count as separators and letter case is ignored. The result has the spelling found
  // on the disk, which matters where file names are case-sensitive.
  EXPECT_EQ(ResolveGridSettingFileName("config\\comparesetting\\BILL.gsf", base),
            (folder / "Config" / "CompareSetting" / "Bill.GSF").string());
  // The file does not exist yet. The folders above it are still matched, the "." step is dropped,
  // and the new name is kept as given, so a file about to be saved can be resolved too.
  EXPECT_EQ(ResolveGridSettingFileName("Config/./CompareSetting/New.GSF", base),
            (folder / "Config" / "CompareSetting" / "New.GSF").string());
  // In turn: nothing at all, one step up, one step down and two up, an absolute path, a network
  // path, a drive path, and the folder itself. The third shows that the steps are followed in
  // order and not just checked at the start of the name.
  for (const char* bad : {"", "..\\x.GSF", "Config\\..\\..\\x.GSF", "/etc/passwd",
                          "\\\\server\\x.GSF", "C:\\x.GSF", "."})
    EXPECT_EQ(RaisedTextOrNothing([&] { ResolveGridSettingFileName(bad, base); }),
              std::string("网格设置文件名[") + bad + "]非法")
        << bad;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace grids

namespace grids {
namespace {

// The counterpart of ReadText for the record grid's setting and reader.
void ReadRecordText(const std::string& text, TZEBRecordGridSetting& setting) {
  base::TXmlDocument document;
  document.LoadFromString(text);
  TZEBRecordGridSettingXMLReader::ReadDocument(document, setting);
}

// Wraps body in the root element. Despite its name, version is placed in the tag as it stands and
// may hold several attributes, such as Version together with Name and Identity.
std::string RecordFile(const std::string& version, const std::string& body) {
  return "<o:RecordGridSetting xmlns:a='attribute' xmlns:c='collection' xmlns:o='object' " +
         version + ">" + body + "</o:RecordGridSetting>";
}

TEST(RecordGridSettingFile, ReadsTheMatrixListsAndVersionGates) {
  // 5 rows by 4 columns give the 20 field settings checked below.
  const std::string matrix = "<a:RowCount>5</a:RowCount><a:ColCount>4</a:ColCount>";
  {
    TZEBRecordGridSetting s;
    ReadRecordText(
        "<c:RecordGridSettings>" +
            RecordFile(
                "Version='2.2.4' Name='属性' Identity='P'",
                matrix + "<a:ColWidths>80;120</a:ColWidths>"
                         "<a:ColIdentitys>甲*##*乙*##**##*丁</a:ColIdentitys>"
                         "<c:RecordSettings><o:RecordSetting><a:RefTableName>Wall</a:RefTableName>"
                         "<c:Rules><o:GridRule RuleType='grtReadonly'/></c:Rules>"
                         "</o:RecordSetting></c:RecordSettings>"
                         "<c:FieldSettings><o:FieldSetting Index='6' DisplayExpr=' =Len '"
                         " VisibleCondition='Len &gt; 0' IsPasswordChar='True'>"
                         "<o:CellFormat FontSize='12'/></o:FieldSetting></c:FieldSettings>") +
            "</c:RecordGridSettings>",
        s);
    EXPECT_EQ(s.GetName(), "属性");
    EXPECT_EQ(s.FieldSettings().GetCount(), 20);
    // Two widths are given for four columns, and the rest are filled up with 80.
    EXPECT_EQ(s.GetColWidthsText(), "80;120;80;80");
    // The separator is *##*, so the text splits into four names of which the third is empty. The
    // empty one keeps its place, which leaves the last name at column 3.
    EXPECT_EQ(s.GetColIdentitysText(), "甲*##*乙*##**##*丁");
    EXPECT_EQ(s.GetColIdentity(3), "丁");
    // Cells are numbered row by row: index 6 with 4 columns is row 6 / 4 = 1 and column 6 % 4 = 2.
    // GetCellSetting takes the column first, then the row.
    const auto* cell = s.GetCellSetting(2, 1);
    // The file has blanks around the expression, and reading removes them.
    EXPECT_EQ(cell->GetDisplayExpr(), "=Len");
    EXPECT_EQ(cell->GetVisibleCondition(), "Len > 0");
    EXPECT_TRUE(cell->GetIsPasswordChar());
    // The format element is present but gives no alignment, and the result is 0. A database grid
    // field in the same case reads as 3.
    EXPECT_EQ(cell->CellFormat().GetHorzAlignment(), 0);
    EXPECT_EQ(cell->CellFormat().GetFontSize(), 12);
    ASSERT_EQ(s.RecordSettings().GetCount(), 1);
    EXPECT_EQ(s.RecordSettings().GetItem(0)->GetRefTableName(), "Wall");
    EXPECT_EQ(s.RecordSettings().GetItem(0)->Rules().GetRuleCount(), 1);
  }
  const struct {
    const char* Version;
    const char* Styles;
  } styles[] = {{"1.0.13", "0;3;3"}, {"2.1.0", "0;1;3"}, {"2.2.4", "0;1;2"}};
  // The same list 0;1;2 is read under three versions. The oldest turns both 1 and 2 into 3, the
  // middle one turns just 2 into 3, and the current one keeps all three, so 1 and 2 have separate
  // gates.
  for (const auto& c : styles) {
    TZEBRecordGridSetting s;
    ReadRecordText(RecordFile(std::string("Version='") + c.Version + "'",
                              "<a:RowCount>1</a:RowCount><a:ColCount>3</a:ColCount>"
                              "<a:ColStyles>0;1;2</a:ColStyles>"),
                   s);
    EXPECT_EQ(s.GetColStylesText(), c.Styles) << c.Version;
  }
  // Before 1.0.16 the record source sits on the setting itself; old cells go by position.
  TZEBRecordGridSetting old;
  ReadRecordText(
      RecordFile("Version='1.0.15'",
                 "<a:RowCount>1</a:RowCount><a:ColCount>2</a:ColCount>"
                 "<a:RefTableName>Beam</a:RefTableName>"
                 "<c:Rules><o:GridRule RuleType='0'/><o:GridRule RuleType='6'/></c:Rules>"
                 "<c:FieldSettings><o:FieldSetting/><o:FieldSetting>"
                 "<a:DisplayExpr>=H</a:DisplayExpr></o:FieldSetting></c:FieldSettings>"),
      old);
  // The table name and the rules found on the root are gathered into one record setting that the
  // reader adds itself. The two rules have numeric types here, as the database grid's reader
  // accepts them too.
  ASSERT_EQ(old.RecordSettings().GetCount(), 1);
  EXPECT_EQ(old.RecordSettings().GetItem(0)->GetRefTableName(), "Beam");
  EXPECT_EQ(old.RecordSettings().GetItem(0)->Rules().GetRuleCount(), 2);
  // The second field element carries no Index, so its position 1 puts it at column 1 of row 0.
  EXPECT_EQ(old.GetCellSetting(1, 0)->GetDisplayExpr(), "=H");
}

TEST(RecordGridSettingFile, RefusesBadFiles) {
  // The matrix is refused as a whole, so its message carries both sizes as 4000x4000. Index 20 is
  // the first one outside 5 * 4 cells. An unknown rule type gives the same message as in the
  // database grid's files.
  const struct {
    std::string Text;
    const char* Message;
  } cases[] = {
      {"<o:GridSetting/>", "配置文件非法"},
      {"<c:RecordGridSettings/>", "配置文件非法"},
      {RecordFile("Version='2.2.4'", "<a:RowCount>4000</a:RowCount><a:ColCount>4000</a:ColCount>"),
       "网格设置文件中[RowCount]的值[4000x4000]非法"},
      {RecordFile("Version='2.2.4'",
                  "<a:RowCount>5</a:RowCount><a:ColCount>4</a:ColCount><c:FieldSettings>"
                  "<o:FieldSetting Index='20'/></c:FieldSettings>"),
       "网格设置文件中[o:FieldSetting]的序号[20]超出范围[0,20)"},
      {RecordFile("Version='2.2.4'",
                  "<c:RecordSettings><o:RecordSetting><c:Rules><o:GridRule RuleType='grtX'/>"
                  "</c:Rules></o:RecordSetting></c:RecordSettings>"),
       "网格设置文件中规则类型[grtX]非法"},
      {RecordFile("Version='2.2.4'",
                  "<a:RowCount>1</a:RowCount><a:ColCount>1</a:ColCount>"
                  "<a:ColWidths>x</a:ColWidths>"),
       "网格设置文件中[ColWidths]的值[x]非法"},
  };
  for (const auto& c : cases) {
    // A fresh setting each time, so a matrix size read by one case cannot influence the index
    // check of the next.
    TZEBRecordGridSetting s;
    EXPECT_EQ(RaisedTextOrNothing([&] { ReadRecordText(c.Text, s); }), c.Message) << c.Text;
  }
  TZEBRecordGridSetting s;
  // Loading from a path has its own check before any parsing, and the message has to name the
  // path.
  EXPECT_EQ(RaisedTextOrNothing(
                [&] { TZEBRecordGridSettingXMLReader::LoadFromFile("/nonexistent.RGF", s); }),
            "文件/nonexistent.RGF不存在");
}

}  // namespace
}  // namespace grids
