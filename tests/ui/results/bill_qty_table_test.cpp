/*
 * Drives the bill difference table through a headless grid and checks what it shows, what it
 * stores in the model and what it hands to its hooks. The fixture fills the pool with items A, B
 * and C, and the table is made at the first Table() call, so changes to the pool come before that
 * call. Grid row 0 is the title, row 1 holds the filter cells and records start at row 2. Edits
 * and marks go through the undo log, so these tests look at the shown cell, the stored row and the
 * state after Undo().
 */
#include "ui/results/bill_qty_table.h"

#include <gtest/gtest.h>

#include "compare/work_qty_merger.h"
#include "engine/model.h"
#include "ui/results/bill_table_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using test::BillTableFixture;

class BillQtyTable : public BillTableFixture {};

TEST_F(BillQtyTable, OpensCollapsedWithNumberedRowsAndMergedItemNames) {
  auto& table = Table();
  // A has seven rows (item, input method, floor, and two elements with one drawn element each) and
  // takes grid rows 2 to 8. B therefore starts at 9, and its five rows put C at 14.
  EXPECT_EQ(Shown(bcIndex), (Strings{"2", "9", "14"}));  // collapsed rows keep their numbers
  EXPECT_EQ(Shown(bcAudited),
            (Strings{"0101A  挖土方\r\n1.深度2m/2.三类土", "0101B  挖土方\r\n1.深度2m/2.三类土",
                     "0101C  挖土方\r\n1.深度2m/2.三类土"}));
  EXPECT_EQ(Shown(bcSubmitted), (Strings{"-", "-", "-"}));
  EXPECT_EQ(Shown(bcMeasure), (Strings{"False", "False", "False"}));
  EXPECT_EQ(table.QueryCellValue(bcDiff, 1), kFilterCellText);
  EXPECT_EQ(table.QueryCellValue(bcReason, 1), kNoReasonFilter);
  EXPECT_EQ(Grid.ColWidth(bcFeatures), 0);
  EXPECT_EQ(Grid.ColWidth(bcAmp), 90);

  // Name cells of item and input-method rows merge; the others stay apart.
  table.ExpandTo(7);
  // Key finds the record and TreeLevel is its depth from 0 at the item; a drawn element sits at
  // depth 4, so ExpandTo(7) reaches past the deepest row.
  struct {
    std::string Key;
    TVPQGridLevel Level;
    std::int32_t TreeLevel;
    bool Merged;
  } const rows[] = {{"A", TVPQGridLevel::glBill, 0, true},
                    {"A;0", TVPQGridLevel::glModel, 1, true},
                    {"A1", TVPQGridLevel::glEDO, 4, false}};
  for (const auto& r : rows) {
    const std::int32_t row = GridRowOf(r.Key);
    ASSERT_GE(row, 2) << r.Key;
    EXPECT_EQ(table.RowAt(row)->Level, r.Level);
    EXPECT_EQ(table.QueryRowLevel(row), r.TreeLevel);
    grids::TCellAttrInfo a1, a2;
    table.QueryCellAttribute(bcAudited, row, grids::ca::kAll, a1);
    table.QueryCellAttribute(bcSubmitted, row, grids::ca::kAll, a2);
    // Two cells form one merged cell when they carry the same MergeId. Zero means no merge, so it
    // is ruled out first; otherwise two plain cells would compare equal.
    EXPECT_EQ(a1.MergeId != 0 && a1.MergeId == a2.MergeId, r.Merged) << r.Key;
  }
  EXPECT_EQ(table.QueryCellValue(bcAudited, GridRowOf("A1")), "KZ1");
}

TEST_F(BillQtyTable, ADrawnElementOfSeveralElementsNamesTheirTypeOnThatSide) {
  // Side A keeps the ids "1,2" while side B is cut to "1", and both sides keep the text "KZ1,2".
  // Only the number of ids differs, so the type name in front of the audited text must come from
  // the ids and not from the text.
  Row("D", "1,2", 1, 1)->EDOIDsB = "1";
  // The new row reaches the item tree only through a roll-up, and that has to happen before
  // Table() builds its rows.
  TVPQCollectCalc(*Pool, nullptr).RollUpWorkRows(true);
  auto& table = Table();
  table.ExpandTo(7);
  const std::int32_t row = GridRowOf("D1,2");
  ASSERT_GE(row, 2);
  EXPECT_EQ(table.QueryCellValue(bcAudited, row), "柱 KZ1,2");
  EXPECT_EQ(table.QueryCellValue(bcSubmitted, row), "KZ1,2");
}

TEST_F(BillQtyTable, HiddenColumnsStayHiddenThroughRebuildsAndTheSum) {
  auto& table = Table();
  // The amplitude column starts shown and the features column starts hidden, so one toggle each
  // reverses both. The captions name what the next click would do.
  table.ToggleAmplitude();
  table.ToggleFeatures();
  EXPECT_STREQ(table.AmplitudeCaption(), kCaptionShowAmplitude);
  EXPECT_STREQ(table.FeaturesCaption(), kCaptionHideFeatures);
  // A rebuild lays the rows out again; the widths checked below must come from the toggles and not
  // from the opening layout.
  table.ApplyFiltersAndRebuild();
  EXPECT_EQ(Grid.ColWidth(bcAmp), 0);
  EXPECT_EQ(Grid.ColWidth(bcFeatures), 90);
  EXPECT_EQ(table.QueryCellValue(bcFeatures, 2), "1.深度2m/2.三类土");
  SelectRows({2, 4});
  table.ShowSumOfSelected();
  ASSERT_NE(table.SumCalculator(), nullptr);
  EXPECT_EQ(table.SumCalculator()->GroupSize(), 4);  // the amplitude left out
  // The sum calculator lives only as long as the row cache, so a pointer to it must not be kept
  // across this call.
  table.FreeRowCache();
  EXPECT_EQ(table.SumCalculator(), nullptr);
}

TEST_F(BillQtyTable, TitleClicksStepTheSortAndOneDirectionServesBothKinds) {
  auto& table = Table();
  const auto click = [&](std::int32_t col) {
    // Row 0 is the title row, so a left press there sorts by the column. Both glyphs are returned
    // together to show that sorting one column clears the other.
    table.MouseDown(grids::TMouseButton::mbLeft, 0, 0, 0, col, 0);
    return table.SortGlyph(bcDiff) + "/" + table.SortGlyph(bcAmp);
  };
  EXPECT_EQ(click(bcDiff), "AscSort/NoSort");
  EXPECT_EQ(Shown(bcDiff), (Strings{"-3", "0", "0"}));  // C, then A and B (stable)
  EXPECT_EQ(click(bcDiff), "DecSort/NoSort");
  EXPECT_EQ(Shown(bcDiff), (Strings{"0", "0", "-3"}));
  EXPECT_EQ(click(bcDiff), "AscSort/NoSort");
  // The amplitude's first click gives a descending sort because the direction is shared: the last
  // click on the difference left it ascending, and this click turns it round.
  EXPECT_EQ(click(bcAmp), "NoSort/DecSort");

  // Cancelling restores the stored order and keeps the current row on its record.
  Grid.FocusCell(bcDiff, GridRowOf("B"), grids::TMoveReason::mrProgram);
  // The focus is on B at its sorted position. Restoring the order moves B to another grid row, so
  // the current row has to be found again by its record.
  table.CancelSort();
  EXPECT_EQ(Shown(bcDiff), (Strings{"0", "0", "-3"}));
  EXPECT_EQ(Grid.Row(), GridRowOf("B"));
  EXPECT_EQ(table.SortGlyph(bcDiff), "NoSort");
}

TEST_F(BillQtyTable, DifferenceFilterOpensToItsLevelAndACancelledFormChangesNothing) {
  int opened = 0;
  TVPQDiffFilterValues chosen;
  int answer = 1;
  // The form edits the values in place and its return value decides: 1 takes them over, 2 drops
  // them even though they were changed.
  Hooks.FilterForm = [&](TVPQDiffFilterValues& values) {
    ++opened;
    EXPECT_EQ(values.FilterKind, 0);
    values = chosen;
    return answer;
  };
  auto& table = Table();
  answer = 2;
  chosen.Active = true;
  table.EditButtonClick(bcDiff, 1);
  EXPECT_FALSE(table.QtyFilter().Params().Active);

  // |difference| > 0.5 by level: floors keep only C's (A's elements -1 and +1 cancel on the
  // floor), elements both of A's and C's; the table opens down to the level.
  answer = 1;
  // A's elements differ by 2-3 = -1 and 1-0 = 1, which makes 0 on their floor, and C differs by
  // 1-4 = -3. At level 1 only C passes 0.5; at level 2 both elements of A pass as well, and their
  // parents are shown with a difference of 0. B is 5-5 = 0 and passes at neither level.
  chosen.DiffValue = 0.5;
  struct {
    std::uint8_t Level;
    Strings Differences;
  } const cases[] = {{1, {"-3", "-3", "-3"}},
                     {2, {"0", "0", "0", "-1", "1", "-3", "-3", "-3", "-3"}}};
  for (const auto& c : cases) {
    chosen.DiffLevel = c.Level;
    table.EditButtonClick(bcDiff, 1);
    EXPECT_EQ(Shown(bcDiff), c.Differences) << int(c.Level);
  }
  // One cancelled opening and one for each of the two levels.
  EXPECT_EQ(opened, 3);
  EXPECT_NE(table.QueryCellValue(bcDiff, 1), kFilterCellText);
  table.CancelQtyFilter();
  EXPECT_EQ(Shown().size(), 3U);
}

TEST_F(BillQtyTable, ReasonAndMarkFiltersKeepWhatTheyChoose) {
  auto& items = Pool->Array(TVPQPoolArray::Bill);
  // The record is looked up afresh on each call, so no pointer is held across the roll-up below.
  const auto item = [&](const char* key) {
    return items.Item<TVPQBillCompareWorkQtyRecord>(items.IndexOfKey(key));
  };
  // A drawn element of C was booked under its work item on one side only (its element is
  // explained so, and the roll-up gives C that reason); a drawn element of A differs by its
  // place.
  item("C")->ModelA.Children[0]->Children[0]->Children[0]->Item25 = true;
  // The flag set above has an effect only once the rows are rolled up again. The reason texts are
  // written afterwards, directly into the records the table will read.
  TVPQCollectCalc(*Pool, nullptr).RollUpWorkRows(true);
  item("C")->ModelA.Children[0]->Children[0]->ReasonText = kReasonWorkMismatch;
  item("A")->ModelA.Children[0]->Children[1]->Children[0]->ReasonText = "位置不匹配";
  auto& table = Table();
  const std::string nameC = "0101C  挖土方\r\n1.深度2m/2.三类土";
  table.DropDownListSelected(bcReason, 1, kReasonWorkMismatch);
  EXPECT_TRUE(table.ReasonFilterOn());
  // The item itself carries this reason, so the table stays closed at C, while Rows() still holds
  // C's five rows. The next reason sits on a drawn element only, and the table opens down to it.
  EXPECT_EQ(Shown(), Strings{nameC});  // collapsed to the item
  EXPECT_EQ(table.Rows().size(), 5U);  // with all its rows
  table.DropDownListSelected(bcReason, 1, "位置不匹配");
  EXPECT_EQ(Shown(),
            (Strings{"0101A  挖土方\r\n1.深度2m/2.三类土", "绘图输入", "首层", "-", "KZ2"}));
  EXPECT_EQ(table.QueryCellValue(bcReason, 1), "位置不匹配");
  table.DropDownListSelected(bcReason, 1, kNoReasonFilter);
  EXPECT_FALSE(table.ReasonFilterOn());

  // A yellow drawn element: its row (the confirmed value cell too) is yellow, the mark is
  // stored, the mark filter keeps its branch, and one undo takes the mark away.
  table.ExpandTo(7);
  const std::int32_t row = GridRowOf("A1");
  SelectRows({row});
  table.SetMark(kMarkYellow);
  grids::TCellAttrInfo info;
  table.QueryCellAttribute(bcConfirm, row, grids::ca::kAll, info);
  EXPECT_EQ(info.BackColor, grids::Rgb(255, 255, 128));
  EXPECT_EQ(test::Rows(*Model, "BillMark", "QtyColorKey", "QtyColor"), Strings{"A1=1"});
  table.MarkFilter();
  // The five rows are A1 and its four ancestors; A's other element and the items B and C drop out.
  EXPECT_EQ(Shown(bcIndex).size(), 5U);
  EXPECT_EQ(Shown().back(), "KZ1");
  table.CancelMarkFilter();
  EXPECT_EQ(Shown().size(), 3U);
  // The filter was cancelled before this, so the undo takes back the mark and not a filter step.
  Undo();
  EXPECT_TRUE(test::Rows(*Model, "BillMark", "QtyColorKey", "QtyColor").empty());
  table.ExpandTo(7);
  EXPECT_EQ(table.RowAt(GridRowOf("A1"))->GetMarkColor(), 0);
}

TEST_F(BillQtyTable, ConfirmedValuesAndRemarksAreLoggedAndUndone) {
  auto& table = Table();
  const std::int32_t row = GridRowOf("B");
  grids::TCellAttrInfo info;
  table.QueryCellAttribute(bcConfirm, row, grids::ca::kAll, info);
  EXPECT_EQ(info.FontColor, grids::kClDefault);  // equal to the audited quantity
  // The editor takes an expression and its result is stored: "2*3" becomes 6. That differs from
  // the audited 5, so the cell turns blue.
  Edit(bcConfirm, row, "2*3");
  EXPECT_EQ(table.QueryCellValue(bcConfirm, row), "6");
  table.QueryCellAttribute(bcConfirm, row, grids::ca::kAll, info);
  EXPECT_EQ(info.FontColor, grids::Rgb(0, 0, 255));
  EXPECT_EQ(UndoCaptions(), Strings{"撤销<对比结果>[审定值]值从[5]到[6]的修改"});
  EXPECT_EQ(Confirms(), Strings{"B=6"});

  Undo();
  // With no stored value the cell falls back to the audited quantity, which is why the undo shows
  // 5 and leaves no confirmed row behind.
  EXPECT_EQ(table.QueryCellValue(bcConfirm, row), "5");
  EXPECT_TRUE(Confirms().empty());
}

TEST_F(BillQtyTable, AttachmentsOpenOnEveryRowAndStayOutOfTheUndoHistory) {
  std::vector<std::string> opened;
  // The hook gets the current reference, empty at first, and overwrites it in place; the table
  // stores whatever it finds there afterwards.
  Hooks.EditAttachments = [&](std::string& reference) {
    opened.push_back(reference);
    reference = "7,8";
  };
  auto& table = Table();
  const std::int32_t row = GridRowOf("C");
  grids::TCellAttrInfo before;
  table.QueryCellAttribute(bcAttach, row, grids::ca::kAll, before);
  EXPECT_EQ(before.CellKind, grids::kCellText);
  Grid.FocusCell(bcAttach, row, grids::TMoveReason::mrProgram);
  ASSERT_TRUE(Grid.ShowEditor());
  EXPECT_EQ(Grid.EditorText(), "");
  table.EditButtonClick(bcAttach, row);
  EXPECT_EQ(opened, Strings{""});
  EXPECT_EQ(test::Rows(*Model, "BillAttach", "AttachKey", "AttachValue"), Strings{"C=7,8"});
  grids::TCellAttrInfo after;
  table.QueryCellAttribute(bcAttach, row, grids::ca::kAll, after);
  EXPECT_EQ(after.CellKind, grids::kCellImage);
  // The attachment is written without an undo step, yet the document still counts as modified
  // once.
  EXPECT_TRUE(UndoCaptions().empty());
  EXPECT_EQ(Modified, 1);
  // A rebuild reads the reference back.
  table.ApplyFiltersAndRebuild();
  EXPECT_EQ(table.EntryAt(GridRowOf("C"))->Attachment, "7,8");
}

TEST_F(BillQtyTable, ARemarkIsStoredOnlyWhenTheMemoChangedIt) {
  bool confirm = false;
  Hooks.EditMemo = [&](const std::string& title, std::string& text, bool readOnly) {
    EXPECT_EQ(title, kRemarkTitle);
    EXPECT_FALSE(readOnly);
    text = "复核";
    return confirm;
  };
  auto& table = Table();
  const std::int32_t row = GridRowOf("B");
  // The memo changes the text in both passes and only its return value differs. The first pass
  // must leave the editor empty, so the single undo caption below belongs to the second pass.
  for (const bool ok : {false, true}) {
    confirm = ok;
    Grid.FocusCell(bcRemark, row, grids::TMoveReason::mrProgram);
    ASSERT_TRUE(Grid.ShowEditor());
    table.EditButtonClick(bcRemark, row);
    EXPECT_EQ(Grid.EditorText(), ok ? "复核" : "");
    // Leaving the editor is what stores the remark; the memo's answer only fills the editor text.
    ASSERT_TRUE(Grid.HideEditor());
  }
  EXPECT_EQ(Remarks(), Strings{"B=复核"});
  EXPECT_EQ(UndoCaptions(), Strings{"撤销<对比结果>[备注]值从[]到[复核]的修改"});
  EXPECT_EQ(table.QueryCellValue(bcRemark, row), "复核");
  Undo();
  EXPECT_TRUE(Remarks().empty());
  EXPECT_EQ(table.QueryCellValue(bcRemark, row), "");
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

class BillQtyTableCommands : public test::BillTableFixture {};

TEST_F(BillQtyTableCommands, MergedBillsStayMergedAfterARunAndSplitBack) {
  auto& table = Table();
  // One bill row and one floor row: nothing to merge.
  table.ExpandTo(7);
  // A;0 is the input-method row under A, so just one item is selected and the merge leaves A as it
  // was. It also does not count as a modification: Modified is 1 after the real merge below.
  SelectRows({GridRowOf("A"), GridRowOf("A;0")});
  table.MergeBills();
  table.ExpandTo(0);
  EXPECT_EQ(table.Rows().front().GetRowKey(), "A");

  SelectRows({GridRowOf("A"), GridRowOf("B")});
  table.MergeBills();
  // A and B share the unit m3 and become one row with the joined key "A/B" and 3+5 = 8 audited.
  // The merged row comes after C, so the units read m2, then m3.
  EXPECT_EQ(Shown(bcUnit), (Strings{"m2", "m3"}));
  ASSERT_GE(GridRowOf("A/B"), 2);
  EXPECT_EQ(table.QueryCellValue(bcAuditQty, GridRowOf("A/B")), "8");
  EXPECT_EQ(Modified, 1);

  // A new run rebuilds the rows and applies the stored groups again.
  table.BeginReload();
  // Run() empties the bill rows and makes them anew, so it has to stand between BeginReload and
  // EndReload, where the table does not work on the records being replaced.
  Run();
  table.EndReload();
  EXPECT_GE(GridRowOf("A/B"), 2);

  SelectRows({GridRowOf("A/B"), GridRowOf("C")});  // C is no merged row: ignored
  table.SplitBills();
  EXPECT_EQ(GridRowOf("A/B"), -1);
  EXPECT_EQ(Shown(bcAuditQty).size(), 3U);
  EXPECT_EQ(table.QueryCellValue(bcAuditQty, GridRowOf("B")), "5");
}

TEST_F(BillQtyTableCommands, UnitsThatDifferAreRefusedWithThePrompt) {
  auto& table = Table();
  // A is measured in m3 and C in m2, so no common quantity exists; the prompt appears and all
  // three items stay.
  SelectRows({GridRowOf("A"), GridRowOf("C")});
  table.MergeBills();
  EXPECT_EQ(Dialogs->Texts(), Strings{kMsgUnitsDiffer});
  EXPECT_EQ(Shown().size(), 3U);
}

TEST_F(BillQtyTableCommands, AFailureUnderACommandIsPromptedAndTheTableGoesOn) {
  auto& table = Table();
  auto db = Model->DatabaseByName("VPQ");
  // The table is dropped in the design state and the model is made ready again, so that the next
  // command meets a missing table and not a model in the wrong state.
  Model->SetState(zeb::TZEBState::Design);
  db->DeleteTable(db->TableIndexOf("BillRemark"));
  Model->SetState(zeb::TZEBState::Ready);
  table.CancelSort();
  ASSERT_EQ(Dialogs->Texts().size(), 1U);
  EXPECT_NE(Dialogs->Texts()[0].find("BillRemark"), std::string::npos);
  // The grid is usable again: brackets closed, rows answered.
  EXPECT_EQ(Grid.UpdateCount(), 0);
  EXPECT_EQ(Grid.FixedEditRows(), 1);
  // There is no expectation here: the call only has to return without throwing.
  table.QueryCellValue(bcAudited, 2);
}

TEST_F(BillQtyTableCommands, MaximiseAlternatesAndFollowsTheModule) {
  auto& table = Table();
  std::vector<TVPQPanelMaximize> calls;
  table.OnMaximize = [&](TVPQPanelMaximize which) { calls.push_back(which); };
  table.Maximize();
  EXPECT_EQ(table.MaximizeItemCaption(), kCaptionRestore);
  table.Maximize();
  // The module reports a change it made itself. This raises no OnMaximize, but the next Maximize()
  // must restore, since the panel already counts as maximised.
  table.SetMaximized(true);
  table.Maximize();
  EXPECT_EQ(calls, (std::vector<TVPQPanelMaximize>{TVPQPanelMaximize::pmUpper,
                                                   TVPQPanelMaximize::pmRestore,
                                                   TVPQPanelMaximize::pmRestore}));
}

TEST_F(BillQtyTableCommands, ExportProposesTheFileAndTableNames) {
  std::string proposal, sheet;
  Hooks.ExportGrid = [&](const std::string& p, const std::string& s) {
    proposal = p;
    sheet = s;
  };
  Table().ExportToExcel();
  // The proposal is the name of the fixture's file "/work/对比.KVT" without folder and extension,
  // followed by the table's own name.
  EXPECT_EQ(proposal, "对比_清单差异表");
  EXPECT_EQ(sheet, kBillTableTitle);
}

TEST_F(BillQtyTableCommands, TheCurrentRowReachesTheModuleOnce) {
  auto& table = Table();
  std::vector<TVPQGridLevel> levels;
  table.SetOnRowChanged([&](grids::IGridControl*, TVPQGridLevel level, TVPQTableKind kind,
                            TVPQQtyKind qty, const TVPQKeyReader&, std::int32_t finish,
                            bool newRow) {
    EXPECT_EQ(kind, TVPQTableKind::tkBill);
    EXPECT_EQ(qty, TVPQQtyKind::qkBill);
    EXPECT_EQ(finish, kNoFinishElementType);
    EXPECT_TRUE(newRow);
    levels.push_back(level);
  });
  table.ExpandTo(7);
  Grid.FocusCell(bcDiff, GridRowOf("A;0"), grids::TMoveReason::mrMouse);
  // This move changes only the column, so it raises nothing: three moves give two notifications.
  Grid.FocusCell(bcConfirm, GridRowOf("A;0"), grids::TMoveReason::mrMouse);
  Grid.FocusCell(bcDiff, GridRowOf("A1"), grids::TMoveReason::mrMouse);
  // A group row selects the whole group: the detail tabs get no level of their own.
  EXPECT_EQ(levels, (std::vector<TVPQGridLevel>{TVPQGridLevel::glNone, TVPQGridLevel::glEDO}));
  EXPECT_EQ(table.GetCurrentLevel(), TVPQGridLevel::glEDO);
}

}  // namespace
}  // namespace vpq
