// The record data source and the control handler with a recording control.

#include "ui/grids/record_data_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/grids/db_grid_fixture.h"

// A namespace of its own keeps the using-directives below in this file when a batch compiles
// it together with its neighbours.
namespace grids::recsource {
namespace {

using namespace dbtest;

struct TStub : IZEBControlStub {
  std::string Text;
  bool Enabled = false;
  bool ReadOnly = true;
  int Shown = 0;
  void SetControlEnabled(bool value) override { Enabled = value; }
  void SetControlReadOnly(bool value) override { ReadOnly = value; }
  void SetControlText(const std::string& text) override {
    Text = text;
    ++Shown;
  }
  void RecordChanged(const std::shared_ptr<zeb::IZEBRecord>&) override {}
};

TEST(RecordDataSource, TheDeletionWatchFollowsTheTable) {
  TModelFixture f;
  f.Model->SetState(zeb::TZEBState::Design);
  auto other = f.Model->Database(0)->CreateTable("U");
  other->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  f.Model->SetState(zeb::TZEBState::Ready);
  auto u = other->Append(other->NewRecord());
  TZEBRecordDataSource source;
  EXPECT_FALSE(source.IsWatchingDeletion());
  source.SetRecord(f.Rec(1));
  EXPECT_EQ(source.WatchedTable(), f.Table);
  source.SetRecord(f.Rec(2));
  EXPECT_EQ(source.WatchedTable(), f.Table);
  source.SetRecord(u);
  EXPECT_EQ(source.WatchedTable(), other);
  // A deleted record that is not the current one changes nothing.
  f.Table->Delete(*f.Rec(1));
  EXPECT_EQ(source.GetRecord(), u);
  other->Delete(*u);
  EXPECT_EQ(source.GetRecord(), nullptr);
  EXPECT_FALSE(source.IsWatchingDeletion());
}

TEST(RecordDataSource, HandlerShowsFollowsAndStates) {
  TModelFixture f;
  TZEBRecordDataSource source;
  source.SetRecord(f.Rec(1));
  TStub stub;
  TZEBControlHandler handler(&stub);
  handler.SetFieldName("Name");
  handler.SetDataSource(&source);
  EXPECT_EQ(stub.Text, "Item01");
  EXPECT_TRUE(stub.Enabled);
  EXPECT_FALSE(stub.ReadOnly);

  // A new field name waits for the next record.
  handler.SetFieldName("Qty");
  EXPECT_EQ(stub.Text, "Item01");
  source.SetRecord(f.Rec(2));
  EXPECT_EQ(stub.Text, "3");

  // A display expression shows at once; the same text in another case changes nothing.
  handler.SetDisplayExpr(" Qty * 10 ");
  EXPECT_EQ(stub.Text, "30");
  const int shown = stub.Shown;
  handler.SetDisplayExpr("qty * 10");
  EXPECT_EQ(stub.Shown, shown);
  f.Rec(2)->SetAsFloat("Qty", 4);
  EXPECT_EQ(stub.Text, "40");

  // State expressions.
  handler.SetEnableExpr("Qty > 5");
  EXPECT_FALSE(stub.Enabled);
  handler.SetReadOnlyExpr("Qty < 5");
  EXPECT_TRUE(stub.ReadOnly);
  f.Rec(2)->SetAsFloat("Qty", 6);
  EXPECT_TRUE(stub.Enabled);
  EXPECT_FALSE(stub.ReadOnly);

  // Without a record: disabled, read-only and empty.
  source.SetRecord(nullptr);
  EXPECT_FALSE(stub.Enabled);
  EXPECT_TRUE(stub.ReadOnly);
  EXPECT_EQ(stub.Text, "");
  handler.SetDataSource(nullptr);
  EXPECT_EQ(source.ControlCount(), 0);
}

}  // namespace
}  // namespace grids::recsource
