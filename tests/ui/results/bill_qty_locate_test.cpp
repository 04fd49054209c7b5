#include <gtest/gtest.h>

#include <set>

#include "ui/results/bill_qty_table.h"
#include "ui/results/bill_table_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

// Takeoff models that select each drawn element once and describe it by its id.
class TModels : public IVPQModelSelection {
 public:
  void Clear() override { Selected.clear(); }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SelectElementsOf(bool sideA, const std::vector<std::int32_t>& ids) override {
    for (auto id : ids) Elements.insert((sideA ? "A" : "B") + std::to_string(id));
  }
  bool SelectEdo(bool sideA, std::int32_t id, std::vector<std::int32_t>& parts) override {
    parts.clear();
    return Selected.insert((sideA ? "A" : "B") + std::to_string(id)).second;
  }
  std::string PartCodes(bool, std::int32_t) override { return {}; }
  std::string EDODescription(bool sideA, std::int32_t id) override {
    return (sideA ? "柱A" : "柱B") + std::to_string(id);
  }
  std::set<std::string> Selected, Elements;
};

class BillQtyLocate : public test::BillTableFixture {
 protected:
  void SetUp() override {
    test::BillTableFixture::SetUp();
    Table().Locate().SetModels(&Models);
    Table().SetOnRowChanged([this](grids::IGridControl*, TVPQGridLevel level, TVPQTableKind kind,
                                   TVPQQtyKind qty, const TVPQKeyReader& reader, std::int32_t,
                                   bool) {
      EXPECT_EQ(kind, TVPQTableKind::tkBill);
      EXPECT_EQ(qty, TVPQQtyKind::qkBill);
      Levels.push_back(level);
      Reader = reader;
    });
    Table().ExpandTo(7);
  }
  // The grid rows of the first rows of a level under item "A", or of row keys.
  std::int32_t FirstOf(TVPQGridLevel level) {
    const auto& rows = Table().Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].Level == level) return static_cast<std::int32_t>(i) + 2;
    return -1;
  }
  // A mouse selection of the rows, released over the last one.
  void Pick(std::initializer_list<std::int32_t> rows) {
    Grid.FocusCell(bcDiff, *rows.begin(), grids::TMoveReason::mrMouse);
    SelectRows(rows);
    Table().MouseUp(grids::TMouseButton::mbLeft, 0, 0, 0, bcDiff, *(rows.end() - 1));
  }
  std::vector<std::int32_t> SelectedGridRows() { return VPQMarkColor::SelectedRows(Grid); }

  TModels Models;
  std::vector<TVPQGridLevel> Levels;
  TVPQKeyReader Reader;
};

TEST_F(BillQtyLocate, SelectedRowsSelectTheirDrawnElementsAndSendTheirLevel) {
  const std::int32_t floor = FirstOf(TVPQGridLevel::glFloor);
  const std::int32_t element = FirstOf(TVPQGridLevel::glElement);
  struct {
    std::vector<std::int32_t> Rows;
    TVPQGridLevel Level;
  } const cases[] = {
      {{GridRowOf("A")}, TVPQGridLevel::glNone},
      {{GridRowOf("A;0")}, TVPQGridLevel::glNone},
      {{floor}, TVPQGridLevel::glFloor},
      {{element}, TVPQGridLevel::glElement},
      {{element, GridRowOf("A1")}, TVPQGridLevel::glEDO},
      {{GridRowOf("A2")}, TVPQGridLevel::glEDO},
  };
  for (const auto& c : cases) {
    Levels.clear();
    Grid.FocusCell(bcDiff, c.Rows.back(), grids::TMoveReason::mrMouse);
    Grid.Selections().Clear();
    for (auto row : c.Rows) Grid.Selections().AddRange({1, row, 1, row});
    Table().MouseUp(grids::TMouseButton::mbLeft, 0, 0, 0, bcDiff, c.Rows.back());
    ASSERT_FALSE(Levels.empty());
    EXPECT_EQ(Levels.back(), c.Level) << c.Rows.size();
  }

  // Item A: both of its drawn elements on both sides, their elements, and their codes.
  Pick({GridRowOf("A")});
  EXPECT_EQ(Models.Selected, (std::set<std::string>{"A1", "A2", "B1", "B2"}));
  EXPECT_EQ(Models.Elements, (std::set<std::string>{"A1", "A2", "B1", "B2"}));
  std::string bill, norm = "kept";
  Reader(2, false, bill, norm);
  EXPECT_EQ(bill, "0101A");
  EXPECT_EQ(norm, "kept");
  // The same rows again raise nothing.
  Levels.clear();
  Table().MouseUp(grids::TMouseButton::mbLeft, 0, 0, 0, bcDiff, GridRowOf("A"));
  EXPECT_TRUE(Levels.empty());
  // Rows above the data rows start nothing.
  Table().MouseUp(grids::TMouseButton::mbLeft, 0, 0, 0, bcDiff, 1);
  EXPECT_TRUE(Levels.empty());

  // The locate file's lines of a drawn-element row, six per id of the side.
  Pick({GridRowOf("B1")});
  std::vector<std::string> lines{"old"};
  Table().GetLocatedKeys(lines, false);
  EXPECT_EQ(lines, (Strings{"1", "柱B1", "KZ1", "", "", "0"}));
}

TEST_F(BillQtyLocate, PickedElementsAreFoundInTheTableAndTheRowsBeforeComeBack) {
  results::TVPQUIStateMemento state;
  state.FloorTextA = "首层";
  std::vector<std::string> restored;
  int failed = 0;
  Table().Locate().OnRestoreState = [&](const results::TVPQUIStateMemento& m) {
    restored.push_back(m.FloorTextA);
  };
  Table().Locate().OnLocateFailed = [&] { ++failed; };

  Pick({GridRowOf("B")});
  EXPECT_FALSE(Table().IsActionEnabled("acBackFromLOcateSelectedEdos"));
  // Side A's id 1 is listed by A1 and B1; picked elements come as the module hands them over
  // (their type plays no part in a bill row).
  IVPQResultGridIntf& grid = Table();
  grid.LocateSelected(true, {{1, 25, "柱"}}, false, state);
  EXPECT_EQ(SelectedGridRows(), (std::vector<std::int32_t>{GridRowOf("A1"), GridRowOf("B1")}));
  EXPECT_EQ(Levels.back(), TVPQGridLevel::glEDO);
  EXPECT_EQ(Models.Selected, (std::set<std::string>{"A1", "B1"}));
  EXPECT_TRUE(Table().IsActionEnabled("acBackFromLOcateSelectedEdos"));

  Table().BackFromLocate();
  EXPECT_EQ(SelectedGridRows(), (std::vector<std::int32_t>{GridRowOf("B")}));
  EXPECT_EQ(Levels.back(), TVPQGridLevel::glNone);
  EXPECT_EQ(restored, Strings{"首层"});
  EXPECT_FALSE(Table().IsActionEnabled("acBackFromLOcateSelectedEdos"));

  // Appended: the rows selected before stay selected.
  grid.LocateSelected(true, {{2, 0, "墙"}}, true, state);
  EXPECT_EQ(SelectedGridRows(), (std::vector<std::int32_t>{GridRowOf("A2"), GridRowOf("B")}));

  // Ids no row lists: the prompt, the failure told, and the memento stays for the way back.
  Table().Locate().LocateSelected(false, {99}, false, state);
  EXPECT_EQ(Dialogs->Texts(), Strings{kMsgLocateNoRow});
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(Table().IsActionEnabled("acBackFromLOcateSelectedEdos"));

  // The rows of before filtered away: the prompt, and no way back any more.
  Table().DropDownListSelected(bcReason, 1, kReasonWorkMismatch);
  Table().BackFromLocate();
  EXPECT_EQ(Dialogs->Texts(), (Strings{kMsgLocateNoRow, kMsgLocateFiltered}));
  EXPECT_FALSE(Table().IsActionEnabled("acBackFromLOcateSelectedEdos"));

  // A run forgets the mementos.
  Table().Locate().LocateSelected(true, {2}, false, state);
  Table().BeginReload();
  Table().EndReload();
  EXPECT_FALSE(Table().IsActionEnabled("acBackFromLOcateSelectedEdos"));
}

}  // namespace
}  // namespace vpq
