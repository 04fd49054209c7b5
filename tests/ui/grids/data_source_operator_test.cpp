// Operators on a data source's rows: where an inserted record goes and at which level, which
// rows may be copied together, and where pasted records land.

#include <gtest/gtest.h>

#include "engine/data_source_fixture.h"
#include "ui/grids/data_source_operator.h"

namespace grids {
namespace {

using namespace zeb;
using namespace zeb::test;
using Strings = std::vector<std::string>;

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const zeb::EZEBException& e) {
    return e.what();
  }
  return "";
}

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
      {C, 0, 1, "子视图插入级别非法"},                      // C is a detail of a1's view
      {B, 1, 1, "父键不存在,插入级别非法"},                 // B is no tree
      {props, 0, -1, "属性表不允许插入记录"},
      {loose, 0, -1, "视图非法，视图连接器中不存在此视图"},
      {B, 9, -1, "行号 [9] 非法"},
  };
  const Strings before = Rows();
  for (const TCase& c : cases) {
    EXPECT_EQ(MessageOf([&] { Inserter.Insert(c.View, c.Row, New(c.View, "x"), false, false, "", c.Level); }),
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
      {"same view, after", 'B', 1, false, -1,
       {"a1:0/0", "b11:1/1", "n:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1", "c3:1/1"}},
      {"same view, before", 'B', 2, true, -1,
       {"a1:0/0", "b11:1/1", "n:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1", "c3:1/1"}},
      {"tree child", 'C', 3, false, 2,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "n:2/2", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1", "c3:1/1"}},
      {"tree sibling of a child", 'C', 4, false, 2,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "n:2/2", "c4:2/2", "a2:0/0", "b21:1/1", "c3:1/1"}},
      {"detail view, after the last child", 'C', 6, false, -1,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "a2:0/0", "b21:1/1", "c3:1/1", "n:1/1"}},
      {"sibling view", 'C', 1, false, -1,
       {"a1:0/0", "b11:1/1", "b12:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "n:1/1", "a2:0/0", "b21:1/1", "c3:1/1"}},
      {"master view takes the following rows", 'A', 1, true, -1,
       {"a1:0/0", "c1:1/1", "c2:2/2", "c4:2/2", "n:0/0", "b11:1/1", "b12:1/1", "a2:0/0", "b21:1/1", "c3:1/1"}},
      {"master view keeps the row", 'A', 1, false, -1,
       {"a1:0/0", "b11:1/1", "c1:1/1", "c2:2/2", "c4:2/2", "n:0/0", "b12:1/1", "a2:0/0", "b21:1/1", "c3:1/1"}},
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

}  // namespace
}  // namespace grids
