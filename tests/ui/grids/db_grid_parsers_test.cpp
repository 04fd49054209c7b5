// Expressions of the database grid setting: strict and lenient resolution, "@" variables that
// recompile when their data source opens or moves, field settings, the total rewrite and the
// total variables, and rules that repaint on data changes.

#include <gtest/gtest.h>

#include "base/stream.h"

#include <memory>
#include <string>
#include <vector>

#include "../../engine/data_source_fixture.h"
#include "engine/view.h"
#include "platform/data_components.h"
#include "platform/data_source_expr.h"
#include "ui/grids/db_grid_layout.h"
#include "ui/grids/db_grid_setting.h"
#include "ui/grids/db_record_field_setting.h"
#include "ui/grids/grid_setting_fixture.h"
#include "ui/grids/raised_message.h"

namespace grids {
namespace {

using test::RaisedTextOrNothing;

using zeb::test::Table;
using zeb::test::ViewOf;

// Stores the calls in order of arrival: Columns as table and column, Titles as row and column,
// Refreshed as one column list per call.
struct TParsersClient : IZEBDBGridLayoutClient {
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

// Wires table A to a data source called dsMain: the view goes into Proxy, and Proxy into a
// provider of Ds. Expressions reach it as @dsMain through Owner, which sits on the same form. Ds
// starts inactive, so tests see the unresolved state first and call SetActive to open it.
class DBGridParsers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expression engine is set through a static call and has to be in place before a test
    // creates a parser.
    zeb::ZEBDataExprs::SetExpressionEngine(zeb::test::Engine()->GetExpressionEngine());
    Model = zeb::test::DataSourceModel();
    Form = std::make_unique<zeb::TZEBForm>(nullptr, "frmGrid");
    // The form is passed as owner to this and the following components, so the raw pointers are
    // not deleted here and must not be used after the form is gone.
    Proxy = new zeb::TZEBViewProxy(Form.get(), "pxA");
    Proxy->SetView(ViewOf(Model, "A"));
    Ds = new zeb::TZEBDBDataSource(Form.get(), "dsMain");
    Ds->Providers().Add()->SetView(Proxy);
    Owner = new zeb::TZEBComponent(Form.get(), "setting");
    Layout.SetOwnerComponent(Owner);
    Layout.SetClients([this] { return std::vector<IZEBDBGridLayoutClient*>{&Client}; });
  }
  void TearDown() override {
    // Layout is a member and outlives the form, so its parsers over dsMain are dropped while the
    // data source still exists.
    Layout.ClearSetting();
    Form.reset();
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::unique_ptr<zeb::TZEBForm> Form;
  zeb::TZEBViewProxy* Proxy = nullptr;
  zeb::TZEBDBDataSource* Ds = nullptr;
  zeb::TZEBComponent* Owner = nullptr;
  TParsersClient Client;
  TZEBDBGridLayout Layout;
};

TEST_F(DBGridParsers, StrictResolutionRefusesUnknownNames) {
  EXPECT_EQ(RaisedTextOrNothing(
                [&] { TZEBDBGridSettingParser::MakeDB(Owner, "=Nope + 1", Table(Model, "B")); }),
            "非法引用代码[Nope]");
  // The leading equals sign only marks an expression: the parser is strict, and its one reference
  // is the field Qty.
  auto parser = TZEBDBGridSettingParser::MakeDB(Owner, "=Qty > 1", Table(Model, "B"));
  EXPECT_FALSE(parser->IsLenient());
  ASSERT_EQ(parser->GetRefCount(), 1);
  EXPECT_EQ(parser->GetRefName(0), "Qty");
}

// A provider that opens only when asked to.
struct TLazyProvider : zeb::TZEBViewProvider {
  using zeb::TZEBViewProvider::TZEBViewProvider;
  std::shared_ptr<zeb::IZEBView> View;
  int Opens = 0;
  void Open() override {
    // Counts the calls, so a test can tell a single opening from repeated ones.
    ++Opens;
    FOpened = true;
  }
  zeb::TZEBModelContext* GetModelContext() override { return nullptr; }
  std::shared_ptr<zeb::IZEBView> GetView() override { return View; }
  // Does nothing, so Open is the only way this provider gets opened.
  void SetActive(bool) override {}
};

TEST_F(DBGridParsers, DataSourceVariableOpensTheProviderItNames) {
  auto* lazy = new TLazyProvider(Form.get(), "pxLazy");
  lazy->View = ViewOf(Model, "A");
  auto* ds = new zeb::TZEBDBDataSource(Form.get(), "dsLazy");
  ds->Providers().Add()->SetView(lazy);
  // The variable names the data source, then the provider, then the field. Creating the parser is
  // enough to open the provider, and it must do so exactly once.
  auto parser =
      TZEBDBGridSettingParser::MakeDB(Owner, "Name = @dsLazy.pxLazy.Name", Table(Model, "B"));
  EXPECT_TRUE(lazy->Opened());
  EXPECT_EQ(lazy->Opens, 1);
  EXPECT_TRUE(parser->IsLenient());  // the data source itself is not active yet
}

// A record layout of two columns over the tables B and A.
struct TRecordLayout : IZEBDBRecordLayout {
  std::vector<std::unique_ptr<TZEBDBRecordFieldSetting>> Cells;
  std::vector<std::shared_ptr<zeb::IZEBTable>> Tables;
  zeb::TZEBComponent* Component = nullptr;
  bool Ignore = false;
  std::vector<std::pair<int, int>> Repainted, Refreshed;
  bool IsDesigning() const override { return true; }
  int GetColCount() const override { return 2; }
  // The position in Cells gives a cell its row and column. With two columns, index 2 is row 1,
  // column 0; a cell outside the list gives -1.
  int IndexOf(const TZEBDBRecordFieldSetting* cell) const override {
    for (std::size_t i = 0; i < Cells.size(); ++i)
      if (Cells[i].get() == cell) return static_cast<int>(i);
    return -1;
  }
  std::shared_ptr<zeb::IZEBTable> GetSourceTable(int index) const override {
    return index >= 0 && index < static_cast<int>(Tables.size()) ? Tables[index] : nullptr;
  }
  zeb::TZEBComponent* GetOwnerComponent() const override { return Component; }
  bool IgnoreConditionErrors() const override { return Ignore; }
  void RepaintCell(int row, int col) override { Repainted.emplace_back(row, col); }
  void RefreshCell(int row, int col) override { Refreshed.emplace_back(row, col); }
};

TEST_F(DBGridParsers, RecordFieldSettingsAnswerFromTheirLayout) {
  TRecordLayout layout;
  layout.Component = Owner;
  layout.Tables = {Table(Model, "B"), Table(Model, "A")};
  for (int i = 0; i < 3; ++i)
    layout.Cells.push_back(std::make_unique<TZEBDBRecordFieldSetting>(&layout));
  TZEBDBRecordFieldSetting& cell = *layout.Cells[2];
  // Source 1 selects the second entry of Tables, which is why the table name below is DB.A and not
  // DB.B.
  cell.SetSourceIndex(1);
  cell.SetFlag(true);
  cell.SetIsLabel(true);
  cell.SetDisplayExpr("=Name");
  // The first equals sign and the outer blanks are only dressing; the second equals sign is the
  // comparison.
  cell.SetCondition(" =Name = @dsMain.Name ");
  EXPECT_EQ(cell.GetRow(), 1);
  EXPECT_EQ(cell.GetCol(), 0);
  EXPECT_EQ(cell.GetTableName(), "DB.A");
  EXPECT_EQ(cell.GetTableIndex(), 1);

  // The stream form adds the source and the flag to the base form.
  base::TMemoryStream out;
  cell.SaveToStream(out);
  // This cell is not in layout.Cells and so has no row or column; only its stored values are
  // compared.
  TZEBDBRecordFieldSetting read(&layout);
  base::TMemoryStream in(out.ToString());
  read.LoadFromStream(in);
  EXPECT_EQ(read.GetSourceIndex(), 1);
  EXPECT_TRUE(read.GetFlag());
  base::TMemoryStream again;
  read.SaveToStream(again);
  EXPECT_EQ(again.ToString(), out.ToString());

  // Preparing compiles the condition even though dsMain is still closed, which leaves the parser
  // lenient until the data source opens.
  cell.Prepare();
  EXPECT_TRUE(cell.IsDirectField());
  ASSERT_NE(cell.ConditionParser(), nullptr);
  EXPECT_TRUE(cell.ConditionParser()->IsLenient());
  Ds->SetActive(true);  // the condition's data source opens: the cell is evaluated again
  EXPECT_EQ(layout.Refreshed, (std::vector<std::pair<int, int>>{{1, 0}}));
  cell.Unprepare();
  EXPECT_TRUE(cell.IsUnprepared());
  EXPECT_EQ(cell.ConditionParser(), nullptr);

  // A name that cannot be resolved is an error, unlike a data source that is merely closed.
  cell.SetCondition("=Nope > 1");
  EXPECT_EQ(RaisedTextOrNothing([&] { cell.Prepare(); }), "非法引用代码[Nope]");
  // With errors ignored the same condition no longer raises, and the cell simply ends up without a
  // condition parser.
  layout.Ignore = true;
  cell.Prepare();
  EXPECT_EQ(cell.ConditionParser(), nullptr);
}

TEST_F(DBGridParsers, DataSourceVariableRecompilesWhenItsSourceOpensOrMoves) {
  int changes = 0;
  // The callback reports recompilations, not the first compilation: the count is 0 after creation,
  // 1 after the data source opens and 2 after it moves to another record.
  auto parser = TZEBDBGridSettingParser::MakeDB(Owner, "Name = @dsMain.Name", Table(Model, "B"),
                                                [&] { ++changes; });
  EXPECT_TRUE(parser->IsLenient());
  EXPECT_FALSE(parser->IsReady());
  EXPECT_EQ(changes, 0);
  Ds->SetActive(true);
  EXPECT_FALSE(parser->IsLenient());
  EXPECT_EQ(changes, 1);
  Ds->SetCurrentIndex(1);
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(parser->GetRefCount(), 1);  // only the field; the variable became a value
  EXPECT_EQ(parser->GetRefName(0), "Name");
}

TEST_F(DBGridParsers, SharedVisibleConditionReevaluatesItsWholeGroup) {
  for (int i = 0; i < 3; ++i) Layout.ColSettings().Add(-1);
  // The two conditions differ in the equals sign and in letter case only, so columns 1 and 2 share
  // one group and one notification.
  Layout.ColSettings().GetItem(1)->SetVisibleCondition("=@dsMain.ID > 1");
  Layout.ColSettings().GetItem(2)->SetVisibleCondition("@DSMAIN.ID > 1");
  Layout.SetDesigning(false);
  ASSERT_EQ(Layout.GetVisibleGroupCount(), 1);
  TZEBColSetting& column = *Layout.ColSettings().GetItem(1);
  Layout.EvaluateVisible(column, 1);
  EXPECT_TRUE(column.IsVisible());  // not ready: shown
  Ds->SetActive(true);              // ID 1
  ASSERT_EQ(Client.Refreshed.size(), 1u);
  EXPECT_EQ(Client.Refreshed[0], (std::vector<int>{1, 2}));
  // The notification does not change the column itself; the flag follows only when the condition
  // is evaluated. With ID 1 the test 1 > 1 is false and the column hides.
  Layout.EvaluateVisible(column, 1);
  EXPECT_FALSE(column.IsVisible());
  Ds->SetCurrentIndex(1);  // ID 2
  EXPECT_EQ(Client.Refreshed.size(), 2u);
  // The current record now has ID 2, and 2 > 1 shows the column again.
  Layout.EvaluateVisible(column, 1);
  EXPECT_TRUE(column.IsVisible());
  // The former column 2 moves up to index 1, so the next refresh lists 1 alone. The reference
  // column refers to the deleted setting and must not be used from here on.
  Layout.ColSettings().Delete(1);  // a deleted member is no longer handed out
  Ds->SetCurrentIndex(0);
  ASSERT_EQ(Client.Refreshed.size(), 3u);
  EXPECT_EQ(Client.Refreshed[2], (std::vector<int>{1}));
}

TEST_F(DBGridParsers, FieldSettingsCompileFieldReferences) {
  auto model = test::BuildGridModel();
  Layout.ColSettings().Add(-1);
  Layout.ColSettings().Add(-1);
  TZEBTableSetting* table = Layout.TableSettings().Add(-1);
  table->SetRefTableName("Master");
  table->SetView(model.Master->View("", nullptr, ""));
  TZEBFieldSetting* direct = table->FieldSettings().GetItem(0);
  // An edit field name without a display expression is enough to make this a direct field.
  direct->SetEditFieldName("Name");
  TZEBFieldSetting* other = table->FieldSettings().GetItem(1);
  other->SetDisplayExpr("=#Name");
  Layout.SetDesigning(false);
  EXPECT_TRUE(direct->IsDirectField());
  EXPECT_EQ(other->GetResultType(), 30 + 2);  // a string field read by its category

  // Setters are free in the run state; the text compiles at the next switch.
  other->SetDisplayExpr("=&Kind");
  EXPECT_EQ(other->GetDisplayExpr(), "=&Kind");
  // Only the switch back to the run state compiles the new text, so the layout has to pass through
  // the design state. Kind is accepted after the ampersand.
  Layout.SetDesigning(true);
  Layout.SetDesigning(false);
  // Name is a plain text field, which the ampersand form does not accept, so the next switch fails
  // and names both the table and the text.
  other->SetDisplayExpr("=&Name");
  Layout.SetDesigning(true);
  EXPECT_EQ(RaisedTextOrNothing([&] { Layout.SetDesigning(false); }),
            "表[Master]非法字段名称[=&Name]，\"&\"后必须为枚举字段、表达式字段、时间日期字段");
  // The failed switch left the layout in the design state, so the setting can be changed and the
  // switch repeated at once. A lone equals sign has no expression behind it.
  other->SetDisplayExpr("=");
  EXPECT_EQ(RaisedTextOrNothing([&] { Layout.SetDesigning(false); }),
            "表[Master]非法显示表达式[=]");
  EXPECT_TRUE(Layout.GetDesigning());
}

TEST_F(DBGridParsers, TotalsBecomeAggregatesOrVariables) {
  Layout.ColSettings().Add(-1);
  Layout.ColSettings().Add(-1);
  TZEBTableSetting* table = Layout.TableSettings().Add(-1);
  table->SetView(ViewOf(Model, "B"));
  // In style 1 a total covers the records without a condition on the parent key, hence the empty
  // brackets in the expected texts.
  table->SetTotalStyle(1);
  // A field without a table gets the table of the setting, so Qty becomes B.Qty, while A.Name
  // keeps its own. The spelling of the function and the text around the call stay as written;
  // distinct also receives a second argument.
  const struct {
    std::string Body;
    std::string Expected;
  } single[] = {{"grid.sum(Qty)", "sum(B.Qty[])"},
                {"grid.COUNT(A.Name) + 1", "COUNT(A.Name[]) + 1"},
                {"grid.distinct(Name)", "distinct(B.Name[], False)"}};
  for (const auto& c : single) EXPECT_EQ(RewriteDBTotals(*table, c.Body), c.Expected) << c.Body;
  table->SetTotalStyle(0);
  EXPECT_EQ(RewriteDBTotals(*table, "grid.max(Qty)"), "max(B.Qty[])");  // B has no parent key
  // In style 0 a parent key limits the total to records whose key is null, so children are not
  // counted on top of their parents.
  table->SetParentKeyFieldName("AID");
  EXPECT_EQ(RewriteDBTotals(*table, "grid.max(Qty)"), "max(B.Qty[IsNull(AID)])");
  // The view's filter is put in brackets before it is joined, so an or inside it could not change
  // the meaning of the whole condition.
  table->GetView()->SetFilter("Qty > 1");
  EXPECT_EQ(RewriteDBTotals(*table, "grid.min(Qty)"), "min(B.Qty[(Qty > 1) and IsNull(AID)])");
  table->GetView()->SetFilter("");

  // With a second table in the layout, totals are no longer written as aggregates. Each call
  // becomes a variable named after its field and function, so grid.sum(Qty) turns into
  // GridTotalExpr_Qty_sum.
  Layout.TableSettings().Add(-1);
  EXPECT_EQ(RewriteDBTotals(*table, "grid.sum(Qty) / grid.count(A.Qty)"),
            "GridTotalExpr_Qty_sum / GridTotalExpr_A.Qty_count");
  EXPECT_EQ(RewriteDBTotals(*table, "grid.distinct(Qty)"), "GridTotalExpr_Qty_distinct");

  // The total row compiles the rewritten text, and the variables get their types.
  table->SetTotalStyle(1);
  TZEBExpandRowFieldSettings* total = table->AddTotalRow(-1);
  total->GetItem(1)->SetValue("=grid.sum(Qty)");
  // Compiles a text with the parser for expand rows, which knows the total variables, and gives
  // back the result type.
  auto typeOf = [&](const std::string& text) {
    auto parser = TZEBDBGridSettingParser::MakeDB<TZEBDBGridSettingExpandRowParser>(
        Owner, text, Table(Model, "B"));
    return parser->GetResultType();
  };
  EXPECT_EQ(typeOf("GridTotalExpr_Qty_sum"), 11);
  EXPECT_EQ(typeOf("GridTotalExpr_A.Qty_count"), 10);
  EXPECT_EQ(typeOf("GridTotalExpr_Qty_distinct"), 21);
  // An average has the same type as a sum even over the text field Name, while max over that field
  // gives 12.
  EXPECT_EQ(typeOf("GridTotalExpr_Name_Average"), 11);
  EXPECT_EQ(typeOf("GridTotalExpr_Name_max"), 12);
}

TEST_F(DBGridParsers, FieldConditionVariables) {
  auto model = test::BuildGridModel();
  // Only the result type is asked for and nothing is evaluated, so no column with the number 1011
  // has to exist.
  TZEBGridFieldExprParser parser(GridExprEngine(model.Master.get()),
                                 "(ColNo = 1011) or (extprops[x] = '')");
  EXPECT_EQ(parser.GetResultType(), 13);
}

TEST_F(DBGridParsers, DisplayRulesRepaintWhenTheirDataSourceChanges) {
  Layout.ColSettings().Add(-1);
  Layout.ColSettings().Add(-1);
  TZEBTableSetting* table = Layout.TableSettings().Add(-1);
  table->SetView(ViewOf(Model, "B"));
  // Both rules have the same condition and differ only in their type, so the single repaint per
  // change must come from the first one.
  table->Rules().AddRule(-1, 0)->SetRecordCondition("AID = @dsMain.ID");
  table->Rules().AddRule(-1, 2)->SetRecordCondition("AID = @dsMain.ID");
  Layout.SetDesigning(false);
  Ds->SetActive(true);
  EXPECT_EQ(Client.Invalidated, 1);  // the font rule only
  Ds->SetCurrentIndex(1);
  EXPECT_EQ(Client.Invalidated, 2);
}

TEST_F(DBGridParsers, RuleStatesAndConditionTypes) {
  auto model = test::BuildGridModel();
  Layout.ColSettings().Add(-1);
  Layout.ColSettings().Add(-1);
  TZEBTableSetting* table = Layout.TableSettings().Add(-1);
  table->SetRefTableName("Master");
  table->SetView(model.Master->View("", nullptr, ""));
  TZEBGridRule* rule = table->Rules().AddRule(-1, 0);
  rule->SetName("R");
  rule->SetRecordCondition("Flag");  // a boolean field: type 33
  // In the design state every rule matches without evaluating anything.
  EXPECT_TRUE(rule->IsMatch(nullptr, nullptr, nullptr, 0, 0));
  // This switch succeeds because Flag is a boolean field; a condition of another type would be
  // refused here.
  Layout.SetDesigning(false);
  rule->SetRecordCondition("Name");  // stored in the run state, compiled at the next switch
  EXPECT_EQ(rule->GetRecordCondition(), "Name");
  Layout.SetDesigning(true);
  EXPECT_EQ(RaisedTextOrNothing([&] { Layout.SetDesigning(false); }),
            "表[Master]规则[R]记录条件[Name]结果类型必须为布尔型");
  // Without a record condition the check goes on to the field condition. ColNo is a number and not
  // a comparison, so it is refused as well.
  rule->SetRecordCondition("");
  rule->SetFieldCondition("ColNo");
  EXPECT_EQ(RaisedTextOrNothing([&] { Layout.SetDesigning(false); }),
            "表[Master]规则[R]字段条件[ColNo]结果类型必须为布尔型");

  auto* merge = dynamic_cast<TZEBMergeRule*>(table->Rules().AddRule(-1, 12));
  ASSERT_NE(merge, nullptr);
  // A new merge rule starts with an empty expression, but the setter does not accept one, and
  // blanks alone count as empty.
  EXPECT_EQ(merge->GetMergeExpr(), "");
  EXPECT_EQ(RaisedTextOrNothing([&] { merge->SetMergeExpr("   "); }), "合并表达式不能为空");
}

}  // namespace
}  // namespace grids

namespace grids {
namespace {

// With two tables in the layout the totals compile as variables, this time through the switch to
// the run state rather than by calling the rewrite directly.
TEST_F(DBGridParsers, TotalRowsCompileTheirVariablesInTheRunState) {
  Layout.ColSettings().Add(-1);
  Layout.ColSettings().Add(-1);
  TZEBTableSetting* master = Layout.TableSettings().Add(-1);
  master->SetRefTableName("A");
  master->SetView(ViewOf(Model, "A"));
  TZEBTableSetting* detail = Layout.TableSettings().Add(-1);
  detail->SetRefTableName("B");
  detail->SetView(ViewOf(Model, "B"));
  TZEBExpandRowFieldSettings* total = detail->AddTotalRow(-1);
  total->GetItem(0)->SetValue("=grid.count(Name)");
  // The table prefix stays part of the variable name, which is why the reference below reads B.Qty
  // and not Qty.
  total->GetItem(1)->SetValue("=grid.distinct(B.Qty)");
  TZEBExpandRowFieldSettings* header = master->AddHeaderRow(-1);
  header->GetItem(1)->SetValue("=@Level");
  Layout.SetDesigning(false);
  EXPECT_EQ(total->GetItem(0)->GetResultType(), 10);
  EXPECT_EQ(total->GetItem(1)->GetResultType(), 21);
  // The parser works over the table of its own setting, here the detail table B, although A comes
  // first in the layout.
  ASSERT_EQ(total->GetItem(1)->Parser()->Table(), Table(Model, "B"));
  auto* parser = dynamic_cast<TZEBDBGridSettingParser*>(total->GetItem(1)->Parser());
  ASSERT_NE(parser, nullptr);
  ASSERT_EQ(parser->GetRefCount(), 1);
  EXPECT_EQ(parser->GetRefName(0), "GridTotalExpr_B.Qty_distinct");

  // The message must quote the text as entered, not the rewritten form with its variable names.
  total->GetItem(0)->SetValue("=grid.sum(Nope) + Nope");
  Layout.SetDesigning(true);
  EXPECT_EQ(RaisedTextOrNothing([&] { Layout.SetDesigning(false); }),
            "表[B]非法合计行表达式[=grid.sum(Nope) + Nope]");
}

}  // namespace
}  // namespace grids

namespace grids {
namespace {

TEST_F(DBGridParsers, TitleCaptionsFollowTheirDataSource) {
  Layout.ColSettings().Add(-1);
  Layout.ColSettings().Add(-1);
  Layout.TitleRows().GetItem(0)->GetCell(1)->SetCaption("=@dsMain.Name + '!'");
  // A caption in a filter row compiles too, but it does not depend on dsMain, so opening the data
  // source repaints the title cell only.
  Layout.FilterRows().Add(-1)->GetCell(1)->SetCaption("=@RowNo");
  Layout.SetDesigning(false);
  TZEBDBGridSettingParser* title =
      Layout.GetCaptionParser(Layout.TitleRows().GetItem(0)->GetCell(1));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->IsLenient());
  EXPECT_NE(Layout.GetCaptionParser(Layout.FilterRows().GetItem(0)->GetCell(1)), nullptr);
  // A cell without a caption expression has no parser, and asking for it gives null.
  EXPECT_EQ(Layout.GetCaptionParser(Layout.TitleRows().GetItem(0)->GetCell(0)), nullptr);
  Ds->SetActive(true);
  EXPECT_FALSE(title->IsLenient());
  EXPECT_EQ(Client.Titles, (std::vector<std::pair<int, int>>{{0, 1}}));
  // Returning to the design state drops the caption parsers, so the pointer in title must not be
  // used any more.
  Layout.SetDesigning(true);
  EXPECT_EQ(Layout.GetCaptionParser(Layout.TitleRows().GetItem(0)->GetCell(1)), nullptr);
}

TEST_F(DBGridParsers, DisplayExpressionOverADataSourceRepaintsItsColumn) {
  Layout.ColSettings().Add(-1);
  Layout.ColSettings().Add(-1);
  TZEBTableSetting* table = Layout.TableSettings().Add(-1);
  table->SetView(ViewOf(Model, "B"));
  // Opening dsMain repaints just column 1 of table 0, the one whose expression uses the variable.
  table->FieldSettings().GetItem(1)->SetDisplayExpr("=Qty * @dsMain.ID");
  Layout.SetDesigning(false);
  Ds->SetActive(true);
  EXPECT_EQ(Client.Columns, (std::vector<std::pair<int, int>>{{0, 1}}));
}

}  // namespace
}  // namespace grids

namespace grids {
namespace {

// A grid client that matters only for its data source; the notifications are ignored.
struct TGridWithSource : IZEBDBGridSettingClient {
  zeb::TZEBDBDataSource* Source = nullptr;
  void ComponentMessage(zeb::TZEBDBComponent*, int) override {}
  void RefreshColumnsVisible(const std::vector<int>&) override {}
  void RepaintColumn(int, int) override {}
  void RepaintTitleCell(int, int) override {}
  void InvalidateGrid() override {}
  zeb::TZEBDBDataSource* GetDataSource() const override { return Source; }
};

TEST_F(DBGridParsers, SettingFindsTheDatabaseOfItsFirstGridsDataSource) {
  TZEBDBGridSetting setting(nullptr, "gs");
  TGridWithSource first;
  TGridWithSource second;
  second.Source = Ds;
  setting.AddGridClient(&first);
  setting.AddGridClient(&second);
  // The second grid has a data source already, but the setting does not fall back to it when the
  // first has none.
  EXPECT_EQ(setting.GetDatabase(), nullptr);  // only the first grid is asked
  first.Source = Ds;
  EXPECT_EQ(setting.GetDatabase(), Table(Model, "A")->Database());
  // Both clients are destroyed before the setting, which was declared first, so they are removed
  // while they still exist.
  setting.RemoveGridClient(&first);
  setting.RemoveGridClient(&second);
}

}  // namespace
}  // namespace grids
