#include "ui/results/edit_text.h"

#include <gtest/gtest.h>

#include "engine/model.h"
#include "ui/grids/grid_control.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

TEST(EvalNumberText, EvaluatesFormulasAndKeepsWhatItCannotRead) {
  const struct {
    const char* Text;
    const char* Result;
  } cases[] = {{"", ""},     {"2*(3+1.5)", "9"}, {"1/4", "0.25"},
               {"12", "12"}, {"abc", "abc"},     {"2*(3", "2*(3"}};
  for (const auto& c : cases) EXPECT_EQ(VPQEditText::EvalNumberText(c.Text), c.Result) << c.Text;
}

TEST(ConfirmNote, ReplacesTheNoteEntryOrAppendsOneAndKeepsTheUsersWords) {
  const struct {
    const char* Remark;
    const char* Result;
  } cases[] = {
      {"", "审定值:5"},
      {"a;审定值:3;b", "a;审定值:5;b"},
      {"x", "x;审定值:5"},
      // Blanks, commas and quotes are the user's text, not separators to re-quote.
      {"say \"hi\", there;审定值:1", "say \"hi\", there;审定值:5"},
      {"two words", "two words;审定值:5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VPQEditText::PutConfirmNote(c.Remark, kConfirmNoteMarker, "5"), c.Result) << c.Remark;
}

class BillEditor : public test::ResultModel {
 protected:
  // Enters text in a column of the row, and logs it the way the table does.
  void Enter(TVPQResultRow* row, std::int32_t column, const std::string& text) {
    Store.LogPendingQuietly();
    Editor.SetConfirmValue(column, GridRow(row), Grid, Shown, text);
    Store.LogChange("审定值", "", text);
  }
  void Confirm(TVPQResultRow* row, const std::string& text) { Enter(row, kConfirm, text); }

  static constexpr std::int32_t kConfirm = TVPQWorkEditText::kBillColumns.Confirm;
  static constexpr std::int32_t kRemark = TVPQWorkEditText::kBillColumns.Remark;
  static constexpr std::int32_t kAttach = TVPQWorkEditText::kBillColumns.Attach;
  TVPQBillEditText Editor{Store};
};

TEST_F(BillEditor, AFormulaOnAnItemStoresItsValueAndResetsEveryRowBelow) {
  Confirm(F1, "5");
  Confirm(E1, "2");
  ASSERT_TRUE(F1->ConfirmChanged == false && E1->ConfirmChanged);
  Confirm(T1, "4");
  ASSERT_TRUE(T1->ConfirmChanged);

  Confirm(I, "2*(3+1.5)");
  EXPECT_DOUBLE_EQ(I->ConfirmValue, 9);
  EXPECT_TRUE(I->ConfirmChanged);
  EXPECT_EQ(Confirms(), (Strings{"I=9"}));
  auto row = Model->FindTable(kResultDatabase, "BillConfirm")->Item(0);
  EXPECT_FALSE(row->GetAsBoolean("IsValid"));
  for (auto* each : {D, T, F1, F2, T1, E1, E2}) {
    EXPECT_DOUBLE_EQ(each->ConfirmValue, each->AuditQty) << each->RowKey;
    EXPECT_FALSE(each->ConfirmChanged) << each->RowKey;
  }
  // Only rows that held a typed value get a note with it: E1 and T1 here; F1 got its note
  // when E1's value turned it into a sum and it has held no typed value since.
  EXPECT_EQ(E1->Remark, "审定值:2");
  EXPECT_EQ(T1->Remark, "审定值:4");
  EXPECT_EQ(F1->Remark, "审定值:5");
  EXPECT_EQ(Remarks(), (Strings{"F1=审定值:5", "E1=审定值:2", "T1=审定值:4"}));
}

TEST_F(BillEditor, ClearingAFloorTurnsTheRowsAboveIntoSums) {
  Confirm(F1, "6");
  EXPECT_DOUBLE_EQ(D->ConfirmValue, 9);
  EXPECT_DOUBLE_EQ(I->ConfirmValue, 12);
  EXPECT_EQ(Confirms(), (Strings{"F1=6"}));

  Confirm(F1, "");
  EXPECT_DOUBLE_EQ(F1->ConfirmValue, 4);
  EXPECT_FALSE(F1->ConfirmChanged);
  EXPECT_DOUBLE_EQ(D->ConfirmValue, 7);
  EXPECT_DOUBLE_EQ(I->ConfirmValue, 10);
  // The bill table keeps the audited quantity's full text for a cleared floor.
  EXPECT_EQ(Confirms(), (Strings{"F1=4"}));
}

TEST_F(BillEditor, AnElementValueSumsIntoItsFloorAndUpward) {
  F1->AuditQty = 4.123456789;
  Confirm(E2, "3");
  EXPECT_DOUBLE_EQ(F1->ConfirmValue, 4.5);
  EXPECT_DOUBLE_EQ(D->ConfirmValue, 7.5);
  EXPECT_DOUBLE_EQ(I->ConfirmValue, 10.5);
  EXPECT_EQ(Confirms(), (Strings{"E2=3"}));
  // Entering the audited quantity exactly is no change; the table keeps its full text.
  Confirm(F1, "4.123456789");
  EXPECT_FALSE(F1->ConfirmChanged);
  EXPECT_EQ(E2->Remark, "审定值:3");
  EXPECT_EQ(Confirms(), (Strings{"F1=4.123456789"}));
}

TEST_F(BillEditor, AMergedItemPutsItsNoteBeforeTheEarlierRemark) {
  I->IsMerged = true;
  I->MergedText = "010101/010102";
  Enter(I, kRemark, "旧备注");
  Confirm(I, "12");
  const std::string note = "010101,010102合并后审定值修改为：12";
  EXPECT_EQ(I->Remark, note + ";\r\n旧备注");
  EXPECT_EQ(Remarks(), (Strings{"I=" + note + ";\r\n旧备注"}));
}

TEST_F(BillEditor, LumpSumMeasureFloorsLeaveTheDrawingInputAsItWas) {
  for (auto* floor : {F1, F2}) {
    floor->IsMeasure = true;
    floor->Unit = kLumpSumUnit;
  }
  D->ConfirmValue = 8;
  Confirm(F2, "5");
  EXPECT_DOUBLE_EQ(D->ConfirmValue, 8);
  EXPECT_DOUBLE_EQ(I->ConfirmValue, 11);
  // Table-input floors of the bill table are all summed.
  T1->IsMeasure = true;
  T1->Unit = kLumpSumUnit;
  Confirm(T1, "1");
  EXPECT_DOUBLE_EQ(T->ConfirmValue, 1);
  EXPECT_DOUBLE_EQ(I->ConfirmValue, 9);
}

TEST_F(BillEditor, TextThatIsNoNumberIsRefusedAndChangesNothing) {
  const auto undoBefore = UndoCaptions();
  Confirm(F1, "abc");
  EXPECT_EQ(Dialogs->Texts(), (Strings{kMsgBadConfirmValue}));
  EXPECT_DOUBLE_EQ(F1->ConfirmValue, 4);
  EXPECT_TRUE(Confirms().empty());
  EXPECT_EQ(UndoCaptions(), undoBefore);
}

TEST_F(BillEditor, OneUndoRestoresTheTablesAndTheReloadRestoresTheRows) {
  Confirm(E1, "2");
  const Strings confirms = Confirms(), remarks = Remarks();
  Confirm(I, "2*(3+1.5)");
  ASSERT_NE(Remarks(), remarks);
  Log->Undo();
  EXPECT_EQ(Confirms(), confirms);
  EXPECT_EQ(Remarks(), remarks);

  // The table's reload after undo: fresh rows from the result, then the stored entries.
  TVPQResultRows fresh;
  BuildRows(fresh);
  Editor.LoadRemarks(RowsByKey(fresh.Items()));
  EXPECT_EQ(E1->Remark, "");
  EXPECT_FALSE(Model->HasPendingChanges());
}

TEST_F(BillEditor, AttachmentsAreStoredOutsideTheUndoHistory) {
  Enter(F2, kRemark, "r");
  Enter(F2, kAttach, "3,7");
  EXPECT_EQ(F2->Attachment, "3,7");
  EXPECT_EQ(test::Rows(*Model, "BillAttach", "AttachKey", "AttachValue"), (Strings{"F2=3,7"}));
  EXPECT_EQ(Modified, 1);
  Log->Undo();
  EXPECT_EQ(test::Rows(*Model, "BillAttach", "AttachKey", "AttachValue"), (Strings{"F2=3,7"}));
  EXPECT_TRUE(Remarks().empty());
}

TEST_F(BillEditor, AnEditedRemarkReplacesTheStoredOneAndAnEmptyOneGoes) {
  Enter(F1, kRemark, "first");
  Enter(F1, kRemark, "first, edited");
  EXPECT_EQ(Remarks(), (Strings{"F1=first, edited"}));
  Enter(F1, kRemark, "");
  EXPECT_TRUE(Remarks().empty());
}

TEST_F(BillEditor, LoadingRemarksKeepsEveryRowOfTheResultAndDropsOrphans) {
  Enter(F2, kRemark, "hidden row's remark");
  Enter(I, kRemark, "B");
  Store.SetKeyValueRow("BillRemark", "RemarkKey", "gone", "RemarkValue", "old", false);
  Store.LogPendingQuietly();

  // Rebuilt rows: F2 is filtered out of the shown rows, the item has a remark in memory.
  TVPQResultRows fresh;
  BuildRows(fresh);
  I->Remark = "A";
  Editor.LoadRemarks(RowsByKey(fresh.Items()));
  EXPECT_EQ(F2->Remark, "hidden row's remark");
  EXPECT_EQ(I->Remark, "A B");
  EXPECT_EQ(Remarks(), (Strings{"F2=hidden row's remark", "I=A B"}));
  EXPECT_FALSE(Model->HasPendingChanges());
}

TEST_F(BillEditor, NormTableUsesItsOwnColumnsAndTables) {
  TVPQNormEditText norm(Store);
  TVPQResultRows tree;
  auto& item = tree.AddItem(TVPQGridLevel::glNorm, "N", 2);
  auto& floor = tree.AddFloor(item, true, "NF", 2);
  auto& lump = tree.AddChild(floor, "NE", 0);
  lump.IsMeasure = true;
  lump.Unit = kLumpSumUnit;
  std::vector<TVPQResultRow*> shown = tree.AllRows();
  const std::int32_t row = kFixedRows + 3;  // NF
  ASSERT_EQ(shown[3], &floor);
  norm.SetConfirmValue(TVPQWorkEditText::kNormColumns.Confirm, row, Grid, shown, "1.5");
  EXPECT_EQ(test::Rows(*Model, "NormConfirm", "ConfirmKey", "ConfirmValue"), (Strings{"NF=1.5"}));
  // The norm table sums its table-input floors too, and never over a lump-sum element.
  EXPECT_DOUBLE_EQ(item.TableInput->ConfirmValue, 1.5);
  norm.SetConfirmValue(TVPQWorkEditText::kNormColumns.Confirm, row + 1, Grid, shown, "9");
  EXPECT_DOUBLE_EQ(floor.ConfirmValue, 1.5);
  EXPECT_TRUE(Confirms().empty());
}

}  // namespace
}  // namespace vpq
