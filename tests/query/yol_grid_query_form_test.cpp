// The query dialog's logic without its widgets: the page a column gets, what the page starts
// with, and the condition each page gives.

#include "query/yol_grid_query_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/date_time.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "ui/grids/field_setting.h"

namespace query {
namespace {

// The least column the dialog logic can be prepared from: a table, a field name and fixed answers
// for the rest. The tests differ only in the field name they pass, so the page that Prepare picks
// depends on that field's schema and not on a grid.
class TQueryLogicColumn : public grids::TZEBCustomFieldSetting {
 public:
  TQueryLogicColumn(std::shared_ptr<zeb::IZEBTable> table, const std::string& field)
      : FTable(std::move(table)) {
    // An empty name never reaches the setter, so the column is left without an edit field. The
    // last case of the second test needs that state to see Prepare return false.
    if (!field.empty()) SetEditFieldName(field);
  }
  bool IsDesigning() const override { return true; }
  int GetIndex() const override { return 0; }
  int GetTableIndex() const override { return 0; }
  std::string GetTableName() const override { return FTable->Name(); }
  std::shared_ptr<zeb::IZEBTable> GetTable() const override { return FTable; }

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
};

// Beam reads its material from a lookup table and its colour from a lookup list.
std::shared_ptr<zeb::IZEBTable> QueryLogicTable() {
  // Built on the first call and kept for the whole run, so the tests share one model and its rows.
  // They change only their own logic objects; a test that edited the tables would alter what later
  // ones start from.
  static std::shared_ptr<zeb::IZEBModel> model = [] {
    using zeb::TZEBDataType;
    using zeb::TZEBFieldKind;
    auto created = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
    auto db = created->CreateDatabase("DB");
    auto material = db->CreateTable("Material");
    material->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    auto code = material->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Code",
                                                 TZEBDataType::dtShortString);
    code->SetCaption("编码");
    auto name = material->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name",
                                                 TZEBDataType::dtShortString);
    name->SetCaption("名称");
    auto beam = db->CreateTable("Beam");
    auto& fields = beam->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    auto mat = fields.Add(TZEBFieldKind::fkNormalData, "Mat", TZEBDataType::dtShortString);
    // The properties are taken into a local, changed there and handed back through SetProps. The
    // same local is refilled from the second field before reuse, so nothing set for Mat carries
    // over to MatName.
    zeb::TZEBFieldSchemaProps props = mat->Props();
    props.LookupKind = 1;
    props.LookupTable = "Material";
    // The user sees the name while the condition holds the code. Because the two fields differ,
    // the page is expected to report LookupFourColumns.
    props.LookupDisplayField = "Name";
    props.LookupResultField = "Code";
    mat->SetProps(props);
    auto same = fields.Add(TZEBFieldKind::fkNormalData, "MatName", TZEBDataType::dtShortString);
    props = same->Props();
    props.LookupKind = 1;
    props.LookupTable = "Material";
    // ?Mat stands for a value of the row being edited. A query has no such row, so the test for
    // MatName expects both materials to be listed in spite of this filter.
    props.LookupFilter = "Code <> ?Mat";
    props.LookupDisplayField = "Name";
    props.LookupResultField = "Name";
    same->SetProps(props);
    fields.Add(TZEBFieldKind::fkNormalData, "Day", TZEBDataType::dtDateTime);
    fields.Add(TZEBFieldKind::fkNormalData, "Done", TZEBDataType::dtBoolean);
    fields.Add(TZEBFieldKind::fkNormalData, "Note", TZEBDataType::dtShortString);
    created->SetState(zeb::TZEBState::Load);
    int id = 1;
    // The second code holds a quote on purpose: it must be unescaped when a condition is read and
    // doubled again when one is written.
    for (const auto& [c, n] : {std::pair{"C30", "混凝土"}, std::pair{"Q'1", "钢"}}) {
      auto record = material->NewRecord();
      record->SetID(id++);
      // The values are set on the record that Append returns, not on the one passed in.
      record = material->Append(record);
      record->SetAsString("Code", c);
      record->SetAsString("Name", n);
    }
    created->SetState(zeb::TZEBState::Ready);
    return created;
  }();
  return model->FindTable("DB", "Beam");
}

TEST(YOLGridQueryForm, LookupTablesShowTheirRowsAndGiveTheResultField) {
  TQueryLogicColumn column(QueryLogicTable(), "Mat");
  TYOLGridQueryDialogLogic logic;
  // The literal 'Q''1' reads as the code Q'1, which belongs to the second material, so only row 1
  // starts ticked.
  ASSERT_TRUE(logic.Prepare(column, QueryLogicTable(), "@ = 'Q''1'", false, 0));
  EXPECT_EQ(logic.Page, TYOLGridQueryPage::LookupTable);
  EXPECT_TRUE(logic.LookupFourColumns);
  EXPECT_EQ(logic.ShownCaption, "名称");
  EXPECT_EQ(logic.ResultCaption, "编码");
  ASSERT_EQ(logic.LookupRows.size(), 2u);
  EXPECT_FALSE(logic.LookupRows[0].Selected);
  EXPECT_TRUE(logic.LookupRows[1].Selected);
  // Ticking a second row turns the single equality into an In list. It follows row order, not
  // ticking order: C30 comes first although it was ticked last.
  logic.LookupRows[0].Selected = true;
  std::string text;
  std::string display;
  logic.Result(text, display);
  EXPECT_EQ(text, "@ In ['C30','Q''1']");
  EXPECT_EQ(display, "");
  // One field shown and given: three columns; a filter naming the row is not applied.
  TQueryLogicColumn same(QueryLogicTable(), "MatName");
  TYOLGridQueryDialogLogic one;
  ASSERT_TRUE(one.Prepare(same, QueryLogicTable(), "", false, 0));
  EXPECT_FALSE(one.LookupFourColumns);
  ASSERT_EQ(one.LookupRows.size(), 2u);
  one.LookupRows[0].Selected = true;
  one.Result(text, display);
  // One ticked row gives an equality instead of a list. The value is the name here, because Name
  // is both the display and the result field.
  EXPECT_EQ(text, "@ = '混凝土'");
}

TEST(YOLGridQueryForm, PagesStartFromTheCellAndGiveTheirConditions) {
  std::string text;
  std::string display;
  // Dates: an empty cell opens with the last 30 days unchecked; a range is read back.
  TQueryLogicColumn day(QueryLogicTable(), "Day");
  // The current time is passed in, so the expected dates don't depend on the clock. A TDateTime
  // counts days, so 0.5 adds half a day, and now - 30 falls at noon thirty days earlier.
  const base::TDateTime now = base::EncodeDate(2026, 12, 14) + 0.5;
  TYOLGridQueryDialogLogic empty;
  ASSERT_TRUE(empty.Prepare(day, QueryLogicTable(), "", false, now));
  EXPECT_EQ(empty.Page, TYOLGridQueryPage::Datetime);
  EXPECT_FALSE(empty.StartChecked || empty.EndChecked);
  EXPECT_EQ(empty.StartDate, now - 30);
  empty.Result(text, display);
  EXPECT_EQ(text, "");
  TYOLGridQueryDialogLogic range;
  ASSERT_TRUE(range.Prepare(day, QueryLogicTable(),
                            "(@ >= \"2011-01-01\") and (@ <= \"2011-02-05\")", false, now));
  EXPECT_TRUE(range.StartChecked && range.EndChecked);
  EXPECT_EQ(range.StartDate, base::EncodeDate(2011, 1, 1));
  range.EndDate += 0.75;  // a time of day is not written
  range.Result(text, display);
  EXPECT_EQ(text, "(@ >= \"2011-01-01\") and (@ <= \"2011-02-05\")");
  // With only one bound left, the condition loses its brackets and the "and", and the start date
  // is ignored although it still holds a value.
  range.StartChecked = false;
  range.Result(text, display);
  EXPECT_EQ(text, "@ <= \"2011-02-05\"");
  // Yes/no/all.
  TQueryLogicColumn done(QueryLogicTable(), "Done");
  TYOLGridQueryDialogLogic boolean;
  ASSERT_TRUE(boolean.Prepare(done, QueryLogicTable(), "not (@)", false, now));
  EXPECT_EQ(boolean.Page, TYOLGridQueryPage::Boolean);
  // State 0 is yes, 1 is no and 2 is all. Reading "not (@)" therefore gives 1, and writing state 1
  // gives the same text back.
  EXPECT_EQ(boolean.BooleanState, 1);
  boolean.Result(text, display);
  EXPECT_EQ(text, "not (@)");
  EXPECT_EQ(display, "否");
  boolean.BooleanState = 0;
  boolean.Result(text, display);
  EXPECT_EQ(text, "@");
  EXPECT_EQ(display, "是");
  boolean.BooleanState = 2;
  boolean.Result(text, display);
  // Joining the two strings lets one check prove that both were cleared, so nothing is left over
  // from the yes case before it.
  EXPECT_EQ(text + display, "");
  // Text: the cell's condition in the editor, given back trimmed.
  TQueryLogicColumn note(QueryLogicTable(), "Note");
  TYOLGridQueryDialogLogic string;
  ASSERT_TRUE(string.Prepare(note, QueryLogicTable(), " @ = 'x' ", false, now));
  EXPECT_EQ(string.Page, TYOLGridQueryPage::String);
  string.Result(text, display);
  EXPECT_EQ(text, "@ = 'x'");
  // A column that shows nothing is not served.
  TQueryLogicColumn nothing(QueryLogicTable(), "");
  TYOLGridQueryDialogLogic none;
  EXPECT_FALSE(none.Prepare(nothing, QueryLogicTable(), "", false, now));
}

}  // namespace
}  // namespace query
