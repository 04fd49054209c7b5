// A paste of detail records joined to the master record a data source of the form shows: the
// details are linked to it, a pasted master is not inserted, and the executer's own handlers
// still run and come back after the paste.

#include "ui/grids/db_grid_paste.h"

#include <gtest/gtest.h>

#include "db_grid_rows_fixture.h"
#include "platform/data_transfer.h"

namespace grids::rowtest {
namespace {

TEST(DBGridPaste, DetailsJoinTheShownMasterAndTheMasterIsNotInserted) {
  TTwoViewFixture f;
  f.Ds->SetActive(true);
  f.Ds->SetCurrentIndex(3);  // M2
  ASSERT_EQ(f.Ds->GetCurrentRecord()->ID(), 2);
  // The clipboard's sub-model: a master and a detail referring to it by its own key.
  TTwoViewFixture clip;
  TZEBClipbrdRule rule;
  rule.Tables().GetItem(0)->TableName = "Detail";

  TZEBClipbrdExecuter executer;
  int chained = 0;
  executer.OnClipbrdBeforeInsert = [&](TZEBClipbrdRule&, const std::shared_ptr<zeb::IZEBRecord>&,
                                       const zeb::TZEBDataTransferContext&, int&,
                                       bool&) { ++chained; };
  {
    TZEBDBGridPasteHelper helper(f.Form.get(), executer);
    bool canPaste = true;
    executer.OnBeforePasteFromClipbrd(rule, clip.Model, canPaste);
    ASSERT_EQ(helper.TableNames(), (std::vector<std::string>{"Master"}));
    ASSERT_NE(helper.Records()[0], nullptr);
    EXPECT_EQ(helper.Records()[0]->ID(), 2);

    zeb::TZEBDataTransferContext context;
    int index = -1;
    bool canInsert = true;
    auto detail = clip.Detail->Item(0);  // D11, master 1 on the clipboard
    executer.OnClipbrdBeforeInsert(rule, detail, context, index, canInsert);
    EXPECT_TRUE(canInsert);
    EXPECT_EQ(detail->GetAsInteger("MasterID"), 2);
    executer.OnClipbrdBeforeInsert(rule, clip.Master->Item(0), context, index, canInsert);
    EXPECT_FALSE(canInsert);
    EXPECT_EQ(chained, 2);
  }
  // The paste is over: the executer has its own handler back.
  bool canInsert = true;
  int index = -1;
  executer.OnClipbrdBeforeInsert(rule, nullptr, {}, index, canInsert);
  EXPECT_EQ(chained, 3);
  EXPECT_FALSE(executer.OnBeforePasteFromClipbrd);
}

}  // namespace
}  // namespace grids::rowtest
