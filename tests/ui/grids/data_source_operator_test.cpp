// Operators on a data source's rows: where an inserted record goes and at which level, which
// rows may be copied together, and where pasted records land.

#include <gtest/gtest.h>

#include "base/stream.h"
#include "engine/data_source_fixture.h"
#include "ui/grids/data_source_operator.h"
#include "ui/grids/raised_message.h"

// A namespace of its own keeps the using-directives below in this file when a batch compiles
// it together with its neighbours.
namespace grids::dsoperator {
namespace {

using ::grids::test::RaisedText;

using namespace zeb;
using namespace zeb::test;
using Strings = std::vector<std::string>;

// Masters A with details B (plain) and C (a tree under each master):
//   0 a1, 1 b11, 2 b12, 3 c1, 4 c2 (under c1), 5 c4 (under c1), 6 a2, 7 b21, 8 c3
class DataSourceOperators : public ::testing::Test {
 protected:
  void SetUp() override {
    Source = std::make_unique<TZEBDataSource>();
    Model = DataSourceModel();
    Add(*Table(Model, "C"), {{"ID", 4}, {"AID", 1}, {"PID", 1}, {"Name", "c4"}});
    Model->TakePendingCommand();
    A = ViewOf(Model, "A");
    B = ViewOf(Model, "B");
    C = ViewOf(Model, "C");
    Source->GetViewNodes().AddByForeignKey(A);
    Source->GetViewNodes().AddByForeignKey(B);
    Source->GetViewNodes().AddViewInfo({true, true, C, A, "AID", "ID", "ID", "PID", false});
    Source->Open();
    Inserter.SetDataSource(Source.get());
  }
  std::shared_ptr<IZEBRecord> New(const std::shared_ptr<IZEBView>& view, const std::string& name) {
    auto record = view->NewRecord();
    record->SetAsString("Name", name);
    return record;
  }
  Strings Rows() {
    Source->Rebuild();
    return RowTexts(*Source);
  }

  std::shared_ptr<IZEBModel> Model;
  std::shared_ptr<IZEBView> A, B, C;
  std::unique_ptr<TZEBDataSource> Source;
  TZEBInsertOperator Inserter;
};

TEST_F(DataSourceOperators, InsertRefusalsNameTheirReason) {
  auto props = ViewOf(Model, "P");
  auto loose = ViewOf(Model, "T");
  struct TCase {
    std::shared_ptr<IZEBView> View;
    int Row;
    int Level;
    std::string Message;
  };
  const TCase cases[] = {
      {C, 3, 3, "只能平级和下级插入,不能上级和跨级插入"},  // two below c1
      {C, 3, 0, "只能平级和下级插入,不能上级和跨级插入"},  // above c1
      {C, 0, 1, "子视图插入级别非法"},                     // C is a detail of a1's view
      {B, 1, 1, "父键不存在,插入级别非法"},                // B is no tree
      {props, 0, -1, "属性表不允许插入记录"},
      {loose, 0, -1, "视图非法，视图连接器中不存在此视图"},
      {B, 9, -1, "行号 [9] 非法"},
  };
  const Strings before = Rows();
  for (const TCase& c : cases) {
    EXPECT_EQ(RaisedText([&] {
                Inserter.Insert(c.View, c.Row, New(c.View, "x"), false, false, "", c.Level);
              }),
              c.Message)
        << c.Row << "/" << c.Level;
  }
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Table(Model, "B")->Count(), 3);
}

TEST_F(DataSourceOperators, InsertPlacesTheRecordWhereTheRowAndLevelSay) {
  struct TCase {
    const char* Name;
    char View;
    int Row;
    bool Before;
    int Level;
    Strings Rows;
  };
  const TCase cases[] = {
      {"same view, after",
       'B',
       1,
       false,
       -1,
       {"a1:0/0", "b11:1/1", "n:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1",
        "c3:1/1"}},
      {"same view, before",
       'B',
       2,
       true,
       -1,
       {"a1:0/0", "b11:1/1", "n:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1",
        "c3:1/1"}},
      {"tree child",
       'C',
       3,
       false,
       2,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "n:2/2", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1",
        "c3:1/1"}},
      {"tree sibling of a child",
       'C',
       4,
       false,
       2,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "n:2/2", "c4:2/2", "a2:0/0", "b21:1/1",
        "c3:1/1"}},
      {"detail view, after the last child",
       'C',
       6,
       false,
       -1,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1", "c3:1/1",
        "n:1/1"}},
      {"sibling view",
       'C',
       1,
       false,
       -1,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "n:1/1", "a2:0/0", "b21:1/1",
        "c3:1/1"}},
      {"master view takes the following rows",
       'A',
       1,
       true,
       -1,
       {"a1:0/0", "c1:1/1", "c2:2/2", "c4:2/2", "n:0/0", "b11:1/1", "b12:1/1", "a2:0/0", "b21:1/1",
        "c3:1/1"}},
      {"master view keeps the row",
       'A',
       1,
       false,
       -1,
       {"a1:0/0", "b11:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "n:0/0", "b12:1/1", "a2:0/0", "b21:1/1",
        "c3:1/1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    auto view = c.View == 'A' ? A : c.View == 'B' ? B : C;
    auto stored = Inserter.Insert(view, c.Row, New(view, "n"), c.Before, false, "", c.Level);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->IsDetached());
    EXPECT_EQ(Rows(), c.Rows);
  }
}

TEST(DataSourceOperatorLevels, AMasterTreeTakesLevelsOnlyAboveTheFirstDetail) {
  // G is a tree of groups, H their items: g1 with h1, h2 and the child group g2 with h3.
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("DB");
  auto g = db->CreateTable("G")->Schema();
  AddKeyed(*g);
  AddRef(*g, "PID", "G");
  AddData(*g, "Name", TZEBDataType::dtShortString);
  auto h = db->CreateTable("H")->Schema();
  AddKeyed(*h);
  AddRef(*h, "GID", "G");
  AddData(*h, "Name", TZEBDataType::dtShortString);
  model->SetState(TZEBState::Load);
  Add(*model->FindTable("DB", "G"), {{"ID", 1}, {"Name", "g1"}});
  Add(*model->FindTable("DB", "G"), {{"ID", 2}, {"PID", 1}, {"Name", "g2"}});
  Add(*model->FindTable("DB", "H"), {{"ID", 1}, {"GID", 1}, {"Name", "h1"}});
  Add(*model->FindTable("DB", "H"), {{"ID", 2}, {"GID", 1}, {"Name", "h2"}});
  Add(*model->FindTable("DB", "H"), {{"ID", 3}, {"GID", 2}, {"Name", "h3"}});
  model->SetState(TZEBState::Ready);
  auto gv = ViewOf(model, "G");
  TZEBDataSource source;
  source.GetViewNodes().AddViewInfo({true, true, gv, nullptr, "", "", "ID", "PID", false});
  source.GetViewNodes().AddViewInfo(
      {true, true, ViewOf(model, "H"), gv, "GID", "ID", "ID", "", false});
  source.Open();
  const Strings rows = RowTexts(source);
  ASSERT_EQ(Strings(rows.begin(), rows.begin() + 3), (Strings{"g1:0/0", "h1:1/1", "h2:1/1"}));
  TZEBInsertOperator inserter;
  inserter.SetDataSource(&source);
  EXPECT_EQ(inserter.CheckInsert(gv, 1, 2, false, false),
            "父视图插入级别非法");  // below g1's child level
  EXPECT_EQ(inserter.CheckInsert(gv, 2, 1, false, false),
            "父视图插入级别非法");  // h1 comes before h2
  EXPECT_EQ(inserter.CheckInsert(gv, 1, 1, false, false), "");
  EXPECT_EQ(inserter.CheckInsert(gv, 1, 0, false, false), "");
}

TEST_F(DataSourceOperators, CopyTakesOneTableOrRowsInsideTheFirst) {
  TZEBCopyOperator copier;
  copier.SetDataSource(Source.get());
  TZEBClipbrdRule rule;
  struct TCase {
    std::vector<int> Rows;
    std::string Message;
  };
  const TCase cases[] = {
      {{5, 3, 4}, ""},                     // c4 and c2 lie under c1
      {{7, 1, 2}, ""},                     // one table
      {{3, 4, 5, 0}, ""},                  // details inside their master
      {{1, 3}, "只能拷贝同一个表的数据"},  // b11 and c1 side by side
      {{0, 7}, "只能拷贝同一个表的数据"},  // b21 is not inside a1
      {{}, "没有记录被选中，无法拷贝"},
      {{2, 12}, "行号 [12] 非法"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(copier.CheckCopy(c.Rows), c.Message);
    EXPECT_EQ(copier.CanCopy(c.Rows, rule), c.Message.empty());
  }
  copier.OnCanCopy = [](const std::vector<int>&, TZEBClipbrdRule&, bool& can) { can = false; };
  EXPECT_FALSE(copier.CanCopy({1}, rule));
}

// Copies rows through a clipboard of their own and pastes them at a row.
class DataSourcePaste : public DataSourceOperators {
 protected:
  void Copy(const std::vector<int>& rows, const std::string& table, const std::string& fields) {
    TZEBCopyOperator copier(&Clipboard);
    copier.SetDataSource(Source.get());
    TZEBClipbrdRule rule;
    rule.Tables().GetItem(0)->DatabaseName = "DB";
    rule.Tables().GetItem(0)->TableName = table;
    rule.Tables().GetItem(0)->Fields().GetItem(0)->FieldName = fields;
    copier.Copy(rows, rule);
  }
  TZEBMemoryClipboard Clipboard;
};

TEST_F(DataSourcePaste, PastedRootsKeepTheirOrderBeforeOrAfterTheRow) {
  for (bool before : {false, true}) {
    SCOPED_TRACE(before);
    SetUp();
    Copy({1, 2, 7}, "B", "* - [AID]");
    TZEBPasteOperator paster(&Clipboard);
    paster.SetDataSource(Source.get());
    std::shared_ptr<IZEBModel> after;
    paster.OnAfterOperation = [&](const std::shared_ptr<IZEBModel>& model) { after = model; };
    EXPECT_TRUE(paster.CanPaste(7));
    paster.Paste(7, before, "");
    EXPECT_EQ(after, Model);
    const Strings rows = Rows();
    const Strings tail(rows.end() - 5, rows.end());
    // The copy holds the rows in table order: b11, b21, b12.
    EXPECT_EQ(tail, before ? (Strings{"b11:1/1", "b21:1/1", "b12:1/1", "b21:1/1", "c3:1/1"})
                           : (Strings{"b21:1/1", "b11:1/1", "b21:1/1", "b12:1/1", "c3:1/1"}));
    // The pasted rows hang under a2, whose row they were pasted at.
    EXPECT_EQ(Table(Model, "B")->Select("AID = 2")->Count(), 4);
  }
}

TEST_F(DataSourcePaste, PastedTreeChildrenAreAppendedUnderTheirPastedParent) {
  Copy({3, 4}, "C", "* - [AID]");
  TZEBPasteOperator paster(&Clipboard);
  paster.SetDataSource(Source.get());
  paster.Paste(8, false, "");
  auto c = Table(Model, "C");
  EXPECT_EQ(c->Count(), 6);
  auto roots = c->Select("Name = 'c1' and ID <> 1");
  auto children = c->Select("Name = 'c2' and ID <> 2");
  ASSERT_EQ(roots->Count(), 1);
  ASSERT_EQ(children->Count(), 1);
  auto root = roots->Item(0);
  auto child = children->Item(0);
  EXPECT_EQ(child->GetAsInteger("PID"), root->ID());
  // The child was appended; the root went after c3, the row it was pasted at, under a2.
  EXPECT_EQ(c->IndexOf(*child), c->Count() - 1);
  EXPECT_EQ(root->GetAsInteger("AID"), 2);
  const Strings rows = Rows();
  EXPECT_EQ(Strings(rows.end() - 3, rows.end()), (Strings{"c3:1/1", "c1:1/1", "c2:2/2"}));
}

TEST_F(DataSourcePaste, NothingToPasteIsRefused) {
  TZEBPasteOperator paster(&Clipboard);
  paster.SetDataSource(Source.get());
  EXPECT_FALSE(paster.CanPaste(0));
  EXPECT_EQ(RaisedText([&] { paster.Paste(0, false, ""); }), "剪切板数据非法");
}

}  // namespace
}  // namespace grids::dsoperator
