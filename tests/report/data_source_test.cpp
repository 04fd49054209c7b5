/*
 * Tests three data sources through the same reading interface: TLURZEBDataSource over one view of
 * a model table, TLURMergedZEBDataSource over several views joined end to end, and
 * TLURMXTDataSource over rows held in a TBaseData. A test looks a field up on the source, fetches
 * a record by position and passes the field to the record's typed readers. SubView supplies small
 * views for merging, and TRows supplies rows whose values and visibility exercise the fallbacks.
 */
#include <gtest/gtest.h>

#include "report/lur_mxt_data_source.h"
#include "report/lur_zeb_data_source.h"
#include "report_fixture.h"

namespace lur::test {
namespace {

struct TFieldRow {
  std::string Name, Display;
  int Type, Kind, Index;
};

std::vector<TFieldRow> FieldRows(const ILURDataSource& source) {
  std::vector<TFieldRow> rows;
  for (int i = 0; i < source.FieldCount(); ++i) {
    auto* f = source.GetField(i);
    rows.push_back({f->FieldName(), f->DisplayName(), f->DataType(), f->Kind(), f->Index()});
  }
  return rows;
}

bool operator==(const TFieldRow& a, const TFieldRow& b) {
  return a.Name == b.Name && a.Display == b.Display && a.Type == b.Type && a.Kind == b.Kind &&
         a.Index == b.Index;
}

TEST(ModelTableSource, ModelFieldsFirstThenEnumAndExpressionTextsInModelOrder) {
  auto model = PartModel();
  auto table = model->FindTable("DB", "Part");
  TLURZEBDataSource source(table->View(""));
  EXPECT_EQ(source.Name(), "Part");
  EXPECT_EQ(source.DisplayName(), "构件");
  // The columns are name, display name, type, kind and index. The added text fields take the
  // indexes after the model's own, from 6 on, and their names and display names derive from the
  // field they belong to.
  std::vector<TFieldRow> want = {{"ID", "编号", 2, 0, 0},
                                 {"Kind", "类别", 2, 2, 1},
                                 {"Name", "名称", 4, 2, 2},
                                 {"Shape", "形状", 2, 2, 3},
                                 {"Qty", "数量", 3, 2, 4},
                                 {"Extra", "其他", 1, 2, 5},
                                 {"Kind_EnumString", "类别_枚举值", 4, 2, 6},
                                 {"Shape_EnumString", "形状_枚举值", 4, 2, 7},
                                 {"Qty_Expr", "数量计算公式", 4, 2, 8}};
  EXPECT_TRUE(FieldRows(source) == want);
  EXPECT_EQ(source.KeyField()->FieldName(), "ID");
  EXPECT_EQ(source.ParentField(), nullptr);

  ASSERT_EQ(source.RecordCount(), 3);
  auto& second = *source.GetRecord(1);
  EXPECT_EQ(second.RecordNo(), 1);
  EXPECT_EQ(second.AsString(*source.FieldByName("Kind_EnumString")), "梁");
  EXPECT_EQ(second.AsString(*source.FieldByName("Shape_EnumString")), "圆形");
  // A text field's value is its text, so copies of the rows keep the item name.
  EXPECT_EQ(second.AsVariant(*source.FieldByName("Kind_EnumString")), base::Variant("梁"));
  auto& expr = *source.FieldByName("Qty_Expr");
  EXPECT_EQ(second.AsString(expr), "2.5*2");
  // The formula's own field gives its text and reads as 0 in numbers; the result, 2.5 * 2 = 5,
  // comes from Qty.
  EXPECT_EQ(second.AsFloat(expr), 0);
  EXPECT_EQ(second.AsInteger(expr), 0);
  EXPECT_DOUBLE_EQ(second.AsFloat(*source.FieldByName("Qty")), 5.0);
  // Model-table sources are writable.
  second.SetAsString(*source.FieldByName("Name"), "L2");
  // Read back from the table, so the write must have reached the model's record.
  EXPECT_EQ(table->Item(1)->GetAsString("Name"), "L2");
}

TEST(ModelTableSource, FieldByNamePrefersNamesOverDisplayNames) {
  auto model = PartModel();
  TLURZEBDataSource source(model->FindTable("DB", "Part")->View(""));
  // Names match whatever their case, and a display name serves as fallback. An unknown name gives
  // null, while an index out of range throws.
  EXPECT_EQ(source.FieldByName("name")->FieldName(), "Name");
  EXPECT_EQ(source.FieldByName("数量")->FieldName(), "Qty");
  EXPECT_EQ(source.FieldByName("nothing"), nullptr);
  EXPECT_THROW(source.GetField(99), ELUREngine);
}

// A view of a sub-table with n rows.
std::shared_ptr<IZEBView> SubView(IZEBDatabase& db, const std::string& name, int n) {
  auto table = db.CreateTable(name);
  AddField(*table->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  AddField(*table->Schema(), TZEBFieldKind::fkNormalData, "Amount", TZEBDataType::dtFloat, "金额");
  table->SetState(TZEBState::Ready);
  for (int i = 0; i < n; ++i) {
    auto row = table->NewRecord();
    row->SetValue("ID", i + 1);
    // Amount depends on the row, 1.5 for the first and 7.5 for the fifth, so a test can tell from
    // it which row it reads.
    row->SetValue("Amount", 1.5 * (i + 1));
    table->Append(row);
  }
  return table->View("");
}

TEST(MergedSource, RecordsOfAllViewsInOrderWithTheirSegment) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("DB");
  // The empty S2 in the middle adds no records but keeps its place in the list, so 2 + 0 + 5 gives
  // seven records, and those of S3 get 12, not 11.
  std::vector<std::shared_ptr<IZEBView>> views = {SubView(*db, "S1", 2), SubView(*db, "S2", 0),
                                                  SubView(*db, "S3", 5)};
  TLURMergedZEBDataSource source(views, nullptr,
                                 [&](auto&, TLURMergedZEBRecord& record, IZEBView& view) {
                                   // Finds the view by address and numbers it from 10; the lambda
                                   // refers to views, which must outlive its calls.
                                   for (std::size_t i = 0; i < views.size(); ++i)
                                     if (views[i].get() == &view)
                                       record.MergedSegID = static_cast<int>(i) + 10;
                                 });
  EXPECT_EQ(source.Name(), "S1");
  ASSERT_EQ(source.RecordCount(), 7);
  auto* seg = source.FieldByName("mergedsegid");
  ASSERT_NE(seg, nullptr);
  // The segment field follows the views' own ID and Amount.
  EXPECT_EQ(seg->Index(), 2);
  EXPECT_EQ(seg->DataType(), kLURTypeInteger);
  std::vector<int> segs;
  for (int i = 0; i < 7; ++i) segs.push_back(source.GetRecord(i)->AsInteger(*seg));
  EXPECT_EQ(segs, (std::vector<int>{10, 10, 12, 12, 12, 12, 12}));
  EXPECT_EQ(source.GetRecord(6)->AsString(*seg), "12");
  EXPECT_DOUBLE_EQ(source.GetRecord(6)->AsFloat(*source.FieldByName("Amount")), 7.5);
  // Display names are not searched in a merged source.
  EXPECT_EQ(source.FieldByName("金额"), nullptr);
}

TEST(MergedSource, TableOf255FieldsGetsOnlyTheSegmentField) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("DB");
  auto table = db->CreateTable("Wide");
  AddField(*table->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  // With ID this makes 255 fields, each of the others an enum or an expression, which in a smaller
  // table would bring added texts.
  for (int i = 1; i < 255; ++i)
    AddField(*table->Schema(), i % 2 ? TZEBFieldKind::fkEnum : TZEBFieldKind::fkExpr,
             "F" + std::to_string(i), TZEBDataType::dtInteger, "", "a\r\nb");
  table->SetState(TZEBState::Ready);
  TLURMergedZEBDataSource source({table->View("")}, nullptr, nullptr);
  ASSERT_EQ(source.FieldCount(), 256);
  EXPECT_EQ(source.GetField(255)->FieldName(), "MergedSegID");

  // Below the limit the added texts come, and stop once the source holds 254 fields.
  auto narrow = db->CreateTable("Narrow");
  AddField(*narrow->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  for (int i = 1; i < 200; ++i)
    AddField(*narrow->Schema(), TZEBFieldKind::fkEnum, "F" + std::to_string(i),
             TZEBDataType::dtInteger, "", "a");
  narrow->SetState(TZEBState::Ready);
  TLURMergedZEBDataSource some({narrow->View("")}, nullptr, nullptr);
  // 200 own fields leave room for 54 texts up to 254, so indexes 200 to 253 hold F1 to F54; the
  // segment field makes 255.
  EXPECT_EQ(some.FieldCount(), 255);
  EXPECT_EQ(some.GetField(253)->FieldName(), "F54_EnumString");
}

// Four rows: a text, a flag column and a number column; row 1 hidden.
class TRows : public TBaseData {
 public:
  TRows() : TBaseData(nullptr, nullptr) { BuildFields(); }
  int RowCount() const override { return static_cast<int>(Flags.size()); }
  void BuildFields() override {
    FFields.push_back(std::make_unique<TReportField>("Name", kLURTypeText, "名称"));
    // Its display name is another field's name: FieldByName must still find that field.
    FFields.push_back(std::make_unique<TReportField>("Flag", kLURTypeBoolean, "Qty"));
    FFields.push_back(std::make_unique<TReportField>("Qty", kLURTypeFloat, "数量"));
  }
  base::Variant GetCellValue(int row, int column) const override {
    if (column == 0) return base::Variant("R" + std::to_string(row));
    if (column == 1) return Flags[row];
    return Numbers[row];
  }
  // Hidden is 1 at first and 2 after Refresh, so a source that kept its old list of visible rows
  // would be found out.
  bool IsRowVisible(int row) const override { return row != Hidden; }
  void Refresh() override { Hidden = 2; }
  // One value for each reading rule of a flag: empty text, other text, the word False and null.
  std::vector<base::Variant> Flags = {base::Variant(""), base::Variant("x"), base::Variant("False"),
                                      base::Variant::Null()};
  std::vector<base::Variant> Numbers = {base::Variant(1.5), base::Variant(2), base::Variant("abc"),
                                        base::Variant("7")};
  int Hidden = 1;
};

TEST(RowDataSource, ReadsWithFallbacksSkipsHiddenRowsKeepsRowIndex) {
  TLURMXTDataSource source(std::make_unique<TRows>(), "Rows");
  EXPECT_EQ(source.Name(), "Rows");
  EXPECT_EQ(source.DisplayName(), "");
  ASSERT_EQ(source.RecordCount(), 3);
  auto& flag = *source.FieldByName("Flag");
  // Two fields could answer to Qty, since it is Flag's display name too; index 2 below shows the
  // name won.
  auto& qty = *source.FieldByName("Qty");
  std::vector<int> rowNos;
  for (int i = 0; i < 3; ++i) rowNos.push_back(source.GetRecord(i)->RecordNo());
  // RecordNo is the row in the data, while GetRecord takes the position among the visible rows; r2
  // is therefore record 1.
  EXPECT_EQ(rowNos, (std::vector<int>{0, 2, 3}));
  auto& r0 = *source.GetRecord(0);
  auto& r2 = *source.GetRecord(1);
  auto& r3 = *source.GetRecord(2);
  EXPECT_TRUE(r0.AsBoolean(flag));  // empty text reads as true
  EXPECT_FALSE(r2.AsBoolean(flag));
  EXPECT_TRUE(r3.AsBoolean(flag));  // null reads as true
  EXPECT_TRUE(r3.IsNull(flag));
  EXPECT_EQ(r3.AsString(flag), "");
  EXPECT_DOUBLE_EQ(r0.AsFloat(qty), 1.5);
  EXPECT_EQ(r3.AsFloat(qty), 0);    // not a floating-point value
  EXPECT_EQ(r2.AsInteger(qty), 0);  // "abc" is no integer
  EXPECT_EQ(r3.AsInteger(qty), 7);
  EXPECT_EQ(r2.AsString(*source.FieldByName("名称")), "R2");
  EXPECT_EQ(qty.Index(), 2);
  EXPECT_EQ(qty.Kind(), 0);

  source.Refresh();
  rowNos.clear();
  for (int i = 0; i < source.RecordCount(); ++i) rowNos.push_back(source.GetRecord(i)->RecordNo());
  EXPECT_EQ(rowNos, (std::vector<int>{0, 1, 3}));
  // Still three: BuildFields appends, so running it again on Refresh would double them.
  EXPECT_EQ(source.FieldCount(), 3);
}

}  // namespace
}  // namespace lur::test
