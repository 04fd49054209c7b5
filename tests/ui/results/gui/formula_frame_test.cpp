// The formula tab on the generated sample: both sides' quantities of the selected drawn
// elements, the planted formula difference highlighted, the quantity choice followed across
// sides, the work items' quantity expressions, and the empty view of other levels.

#include "ui/results/gui/formula_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "compare/compare_data_pool.h"
#include "compare/edo_adapter_intf.h"
#include "compare/room_relations.h"
#include "engine/record_list.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/sample_project_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

// The planted element whose formula differs between the sides (a line element of floor 1).
constexpr char kPlanted[] = "KL1-0-0x";

// Puts one formula view on the generated sample and reads it back cell by cell. A test first
// selects elements on both sides, then calls RowChanged, which is told the level and kind of the
// row but not the element, so the selection has to be in place before it.
class FormulaView : public test::SampleProject {
 protected:
  void SetUp() override {
    // The base set-up has to run first: the view is built from Owner and Project.
    SampleProject::SetUp();
    View = new TVPQFormulaFrm(Owner, Project.get());
    Owner->resize(1200, 420);
    View->resize(1200, 420);
  }
  // The highlighted columns of a grid row.
  Strings Marked(bool sideA, std::int32_t row) {
    // Returns header texts from row 0 rather than column numbers, so expectations name captions.
    // The attribute record is new for each cell, so a colour cannot carry over from the cell
    // before.
    Strings cols;
    for (std::int32_t col = 0; col < 6; ++col) {
      grids::TCellAttrInfo info;
      View->CellAttribute(sideA, col, row, info);
      if (info.BackColor == kFormulaDiffColor) cols.push_back(View->CellValue(sideA, col, 0));
    }
    return cols;
  }
  // The texts keep column order and row 0 holds the captions, so Row(false, 1)[2] is the formula
  // of side B's first quantity.
  Strings Row(bool sideA, std::int32_t row) {
    Strings texts;
    for (std::int32_t col = 0; col < 6; ++col) texts.push_back(View->CellValue(sideA, col, row));
    return texts;
  }
  // The bill codes a side's work items give the element (what the bill table collects).
  std::string BillCodes(bool sideA) {
    auto model = Side(sideA).GetModel();
    // The ID is looked up in the asked side's own model, by description, so nothing assumes that
    // both sides number the element alike.
    const std::int32_t element = model->FindTable("Business", "Element")
                                     ->Locate("Description", base::Variant(std::string(kPlanted)))
                                     ->ID();
    std::string codes;
    // Joins codes with commas and no leading comma: "X", then "X,Y". Repeated codes stay, and an
    // element without items gives an empty string.
    auto add = [&](const std::shared_ptr<zeb::IZEBRecord>& row) {
      codes += (codes.empty() ? "" : ",") + row->GetAsString("Code");
    };
    if (sideA) {
      // Side A's items reach their element in two steps, through the ElementWorkQty row they refer
      // to; side B's items carry the ElementID themselves.
      auto works = model->FindTable("Business", "ElementWorkQty");
      auto items = model->FindTable("Business", "ElementBQWorkQtyItem");
      for (int i = 0; i < items->Count(); ++i)
        if (works->ByID(items->Item(i)->GetAsInteger("ElementWorkQtyID"))
                ->GetAsInteger("ElementID") == element)
          add(items->Item(i));
    } else {
      auto items = model->FindTable("Business", "ElementBQWorkItem");
      for (int i = 0; i < items->Count(); ++i)
        if (items->Item(i)->GetAsInteger("ElementID") == element) add(items->Item(i));
    }
    return codes;
  }

  TVPQFormulaFrm* View = nullptr;
};

TEST_F(FormulaView, ShowsBothSidesAndHighlightsThePlantedFormula) {
  SelectOnBothSides(kPlanted);
  View->SetSelectionTexts("[KL1]", "[KL1']");
  View->RowChanged(TVPQGridLevel::glEDO, TVPQTableKind::tkElement, TVPQQtyKind::qkBill, {},
                   kNoFinishElementType, true);
  EXPECT_EQ(View->Mode(), TVPQFormulaMode::fmDetail);
  EXPECT_EQ(View->SideBox(true)->title().toStdString(), "审核工程 [KL1]");
  EXPECT_EQ(View->SideBox(false)->title().toStdString(), "送审工程 [KL1']");
  EXPECT_EQ(View->NameLabel(true)->text().toStdString(), kLabelElementName);
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA);
    ASSERT_EQ(View->ElementBox(sideA)->count(), 1);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with the name and " (". What follows the bracket is left open.
    EXPECT_EQ(
        View->ElementBox(sideA)->currentText().toStdString().rfind(std::string(kPlanted) + " (", 0),
        0u);
    ASSERT_FALSE(View->Qtys(sideA).empty());
    EXPECT_EQ(View->QtyBox(sideA)->itemText(0).toStdString(), kCaptionAllQtys);
    // With n quantities both counts are n + 1, for different reasons: the box adds the "[全部]"
    // entry, the grid its header row.
    EXPECT_EQ(View->QtyBox(sideA)->count(), static_cast<int>(View->Qtys(sideA).size()) + 1);
    EXPECT_EQ(View->Grid(sideA)->RowCount(),
              static_cast<std::int32_t>(View->Qtys(sideA).size()) + 1);
    EXPECT_EQ(View->CellValue(sideA, 2, 0), "计算式");
  }
  EXPECT_EQ(Row(true, 1)[2], "4.200");
  // B's formula has an extra 0.500, and 4.200 + 0.500 gives the 4.7000 in the next column. Formula
  // and quantity therefore both differ, and each side marks both cells.
  EXPECT_EQ(Row(false, 1)[2], "4.200+0.500");
  EXPECT_EQ(Row(false, 1)[3], "4.7000");
  EXPECT_EQ(Marked(true, 1), (Strings{"计算式", "工程量"}));
  EXPECT_EQ(Marked(false, 1), (Strings{"计算式", "工程量"}));
  Shoot(*Owner, "formula_view_sample.png");

  // One quantity chosen follows on the other side; "[全部]" too.
  View->QtyBox(true)->setCurrentIndex(1);
  EXPECT_EQ(View->QtyBox(false)->currentIndex(), 1);
  // The header and the one chosen quantity.
  EXPECT_EQ(View->Grid(false)->RowCount(), 2);
  EXPECT_EQ(View->CellValue(false, 0, 1), "1");
  // Chosen on side B this time, so the link is checked in both directions.
  View->QtyBox(false)->setCurrentIndex(0);
  EXPECT_EQ(View->QtyBox(true)->currentIndex(), 0);

  // Detailed formulas: the store keeps none here, so the formula cells agree.
  View->DetailButton(false)->click();
  // The button was clicked on B and the caption is read on A: the detail setting is shared by both
  // sides.
  EXPECT_EQ(View->DetailButton(true)->text().toStdString(), kCaptionHideDetail);
  // Switching the formula text does not touch the quantities, which still differ, so that column
  // stays marked.
  EXPECT_EQ(Marked(true, 1), (Strings{"工程量"}));
  View->DetailButton(true)->click();
  EXPECT_EQ(View->DetailButton(false)->text().toStdString(), kCaptionShowDetail);
}

TEST_F(FormulaView, BillRowsShowTheCollectedItemsQuantityExpressions) {
  SelectOnBothSides(kPlanted);
  int asked = 0;
  TVPQKeyReader reader = [&](std::int32_t, bool sideA, std::string& bill, std::string& norm) {
    ++asked;
    bill = BillCodes(sideA);
    // A bill row has to work from the bill codes; this filler makes a mix-up of the two strings
    // show in the expressions expected below.
    norm = "never";
  };
  View->RowChanged(TVPQGridLevel::glEDO, TVPQTableKind::tkBill, TVPQQtyKind::qkBill, reader,
                   kNoFinishElementType, true);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(View->Mode(), TVPQFormulaMode::fmExpr);
  EXPECT_EQ(View->CellValue(true, 1, 0), "工程量表达式");
  // Checked before the comparison of the sides, because two empty expressions would also be equal.
  EXPECT_FALSE(View->ExprText(true).empty());
  EXPECT_EQ(View->ExprText(true), View->ExprText(false));
  EXPECT_EQ(View->CellValue(true, 1, 1), View->ExprText(true));
  // The expression column is missing from the list because both sides' expressions agree, while
  // the element's formula and quantity still differ.
  EXPECT_EQ(Marked(true, 1), (Strings{"计算式", "工程量"}));
  grids::TCellAttrInfo merged;
  View->CellAttribute(true, 1, 1, merged);
  EXPECT_NE(merged.MergeId, 0);
  Shoot(*Owner, "formula_view_bill.png");

  // Without codes the expression cell reads "无" and differs from nothing.
  View->RowChanged(TVPQGridLevel::glEDO, TVPQTableKind::tkNorm, TVPQQtyKind::qkNorm, {},
                   kNoFinishElementType, true);
  // The reader is empty here, so the view has to manage without calling it. Both sides then show
  // the same placeholder, which leaves the column unmarked.
  EXPECT_EQ(View->CellValue(true, 1, 1), kNoExpression);
  EXPECT_EQ(Marked(true, 1), (Strings{"计算式", "工程量"}));
}

TEST_F(FormulaView, OtherLevelsAndRoomsLeaveTheSidesEmpty) {
  // The planted element stays selected, so the empty boxes below result from the floor level and
  // not from a missing selection.
  SelectOnBothSides(kPlanted);
  View->SetSelectionTexts("[1层]", "[1层]");
  View->RowChanged(TVPQGridLevel::glFloor, TVPQTableKind::tkElement, TVPQQtyKind::qkBill, {},
                   kNoFinishElementType, true);
  for (bool sideA : {true, false}) {
    EXPECT_EQ(View->ElementBox(sideA)->count(), 0);
    // Not even the "[全部]" entry is left, and the grid keeps only its header row.
    EXPECT_EQ(View->QtyBox(sideA)->count(), 0);
    EXPECT_EQ(View->Grid(sideA)->RowCount(), 1);
  }
  EXPECT_EQ(View->SideBox(true)->title().toStdString(), "审核工程 [1层]");

  // A room is no entry of the ordinary element choice.
  SelectOnBothSides("办公室");
  View->RowChanged(TVPQGridLevel::glEDO, TVPQTableKind::tkElement, TVPQQtyKind::qkBill, {},
                   kNoFinishElementType, true);
  EXPECT_EQ(View->ElementBox(true)->count(), 0);
  EXPECT_TRUE(View->Qtys(true).empty());
}

TEST_F(FormulaView, FinishModeListsTheRoomsFinishesAndFollowsTheMatchedFinish) {
  // The same type number goes into the room's finishes, the matched pair and RowChanged; the three
  // have to agree for the finish to be found.
  constexpr std::int32_t kFloorFinish = 33;
  SelectOnBothSides("办公室");
  auto* pool = Project->GetCompareDataPool();
  ASSERT_NE(pool, nullptr);
  std::vector<TVPQRelationEdo> groups[2];
  // Overwritten in each pass, so it ends as side B's text. The check below uses it for both sides
  // and thus also requires their display texts to be equal.
  std::string finishName;
  for (bool sideA : {true, false}) {
    auto* room = FindEdo(sideA, "办公室");
    auto* finish = FindEdo(sideA, "楼地面-办公室");
    ASSERT_NE(finish, nullptr);
    auto adapters = sideA ? Project->GetEdoContainerA(nullptr) : Project->GetEdoContainerB(nullptr);
    auto adapter = adapters->FindByEDOID(finish->GetEDOID());
    ASSERT_NE(adapter, nullptr);
    finishName = adapter->GetDisplayText();
    pool->RoomFinishRelation()->AddRoomFinishes(
        sideA, room->GetEDOID(),
        {{kFloorFinish, finishName, adapter->GetElementID(), finish->GetEDOID()}});
    groups[sideA ? 0 : 1].push_back(
        {kFloorFinish, finishName, finish->GetEDOID(), adapter->GetAxisText()});
  }
  // Needs both groups, so it follows the loop, and it comes before RowChanged so that the view
  // finds the pair when it fills its boxes.
  pool->SavedRelation()->AddPair(groups[0], groups[1]);
  // With a finish type given, the selected room leads to its finish; with kNoFinishElementType the
  // same room gives no entry.
  View->RowChanged(TVPQGridLevel::glEDO, TVPQTableKind::tkElement, TVPQQtyKind::qkBill, {},
                   kFloorFinish, true);
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA);
    EXPECT_EQ(View->NameLabel(sideA)->text().toStdString(), kLabelFinishElement);
    ASSERT_EQ(View->ElementBox(sideA)->count(), 1);
    EXPECT_EQ(View->ElementBox(sideA)->currentText().toStdString(), finishName);
    ASSERT_EQ(View->FinishBox(sideA)->count(), 1);
    EXPECT_EQ(View->FinishBox(sideA)->currentText().toStdString(),
              TVPQSavedEDOCompareRelation::EdoText(groups[sideA ? 0 : 1][0]));
    EXPECT_FALSE(View->Qtys(sideA).empty());
  }
  // isHidden tells the panel's own state, whereas isVisible would also be false if just the window
  // around it were not shown.
  EXPECT_TRUE(View->HintLabel(true)->parentWidget()->isHidden());
  Shoot(*Owner, "formula_view_finish.png");
}

TEST_F(FormulaView, MaximiseAndPageSyncFromTheMenu) {
  std::vector<TVPQPanelMaximize> calls;
  View->SetMaximizeCallback([&](TVPQPanelMaximize which) { calls.push_back(which); });
  EXPECT_TRUE(View->SyncOn());
  EXPECT_EQ(View->MaximizeAction()->text().toStdString(), kCaptionMaximize);
  View->MaximizeAction()->trigger();
  EXPECT_EQ(View->MaximizeAction()->text().toStdString(), kCaptionRestore);
  View->MaximizeAction()->trigger();
  // The first trigger reports pmLower and the second pmRestore, in that order.
  EXPECT_EQ(calls, (std::vector<TVPQPanelMaximize>{TVPQPanelMaximize::pmLower,
                                                   TVPQPanelMaximize::pmRestore}));
  // Setting the state from outside has to update the caption as the menu does. The recorded calls
  // were compared before this, so whether it reports back is left open.
  View->SetMaximized(true);
  EXPECT_EQ(View->MaximizeAction()->text().toStdString(), kCaptionRestore);
  View->CancelSync();
  EXPECT_FALSE(View->SyncOn());
}

TEST_F(FormulaView, CreatingTheViewKeepsAnUnsavedChange) {
  // The change is made before the second view exists, so a constructor that saved or reset the
  // project would fail one of the checks below.
  Project->GetModel()->FindTable("Business", "ProjInfo")->Item(0)->SetAsString("Description", "改");
  Project->MarkModified(true);
  // A local object, so it is destroyed at the end of the test body, before the fixture is torn
  // down.
  TVPQFormulaFrm second(Owner, Project.get());
  EXPECT_TRUE(Project->IsModified());
  EXPECT_TRUE(Project->GetModel()->TakePendingCommand());
}

}  // namespace
}  // namespace vpq
