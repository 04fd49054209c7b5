#include "ui/grids/grid_control.h"

#include <gtest/gtest.h>

#include "platform/zeb_exception.h"

#include <algorithm>
#include <string>
#include <vector>

namespace grids {
namespace {

// Rows 0..1 fixed; body rows 2..8 form a tree (levels below); row 9 is a total row.
class TTreeSource : public IGridCellSource {
 public:
  std::vector<std::int32_t> levels{0, 1, 2, 1, 0, 1, 0};
  std::vector<std::string> log;
  bool vetoHide = false;
  bool vetoMove = false;
  bool refuseFill = false;
  bool refuseWidth = false;

  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    return std::to_string(col) + "," + std::to_string(row);
  }
  std::int32_t QueryRowLevel(std::int32_t row) override {
    return levels.at(static_cast<std::size_t>(row - 2));
  }
  bool LoadRowExpanded(std::int32_t row) override { return row != 6; }
  bool IsReadOnlyCell(std::int32_t col, std::int32_t) override { return col == 3; }
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& text) override {
    log.push_back("hide " + std::to_string(col) + "," + std::to_string(row) + "=" + text);
    return !vetoHide;
  }
  bool BeforeMoveCurrent(const TGridCoord&, const TGridCoord& to, TMoveReason) override {
    log.push_back("before " + std::to_string(to.X) + "," + std::to_string(to.Y));
    return !vetoMove;
  }
  bool QueryFillChanged(const TGridRect&, const TGridRect&) override {
    log.push_back("ask fill");
    return !refuseFill;
  }
  void FillRangeChanged(const TGridRect&, const TGridRect& target) override {
    log.push_back("fill to row " + std::to_string(target.Bottom));
  }
  void RowExpandedChanged(std::int32_t row, bool expanded) override {
    log.push_back((expanded ? "expand " : "collapse ") + std::to_string(row));
  }
  bool QueryColWidthChanged(std::int32_t, std::int32_t) override { return !refuseWidth; }
  // The selection and move reports in order, and the selection the owner could read at the move.
  void SelectionChanged() override { reports.push_back("selection"); }
  void CurrentMoved(const TGridCoord&, const TGridCoord& to, TMoveReason) override {
    reports.push_back("moved " + std::to_string(to.X) + "," + std::to_string(to.Y));
    seenAtMove.clear();
    for (std::int32_t i = 0; selections != nullptr && i < selections->Count(); ++i) {
      seenAtMove.push_back(selections->Item(i).Rect);
    }
  }
  TSelections* selections = nullptr;
  std::vector<std::string> reports;
  std::vector<TGridRect> seenAtMove;
};

class GridControl : public ::testing::Test {
 protected:
  GridControl() {
    grid.SetColCount(5);
    grid.SetRowCount(10);
    grid.SetFixedRows(2);
    grid.SetFixedEditRows(1);
    grid.SetFixedCols(1);
    grid.SetTotalRows(1);
    grid.SetShowTree(true);
  }
  std::vector<std::int32_t> Shown() const {
    std::vector<std::int32_t> rows;
    for (std::int32_t i = 0; i < grid.BodyRowCount(); ++i) rows.push_back(grid.BodyRowAt(i));
    return rows;
  }
  TTreeSource source;
  TFakeGridControl grid{&source};
};

TEST_F(GridControl, CollapsedRowsHideTheirDescendantsOnly) {
  // Row 6 (level 0) starts collapsed: its child row 7 is hidden.
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2, 3, 4, 5, 6, 8}));
  grid.SetRowExpanded(2, false);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2, 6, 8}));
  grid.SetRowExpanded(6, true);
  EXPECT_EQ(Shown(), (std::vector<std::int32_t>{2, 6, 7, 8}));
  EXPECT_EQ(source.log, (std::vector<std::string>{"collapse 2", "expand 6"}));
  EXPECT_EQ(grid.BodyIndexOf(4), -1);
  EXPECT_TRUE(grid.RowHasChildren(3));
  EXPECT_FALSE(grid.RowHasChildren(4));
  EXPECT_TRUE(grid.RowHasBrother(3));   // row 5 is its sibling
  EXPECT_FALSE(grid.RowHasBrother(5));  // row 6 is a level higher
  EXPECT_FALSE(grid.RowExpanded(0));    // fixed rows are no tree rows
}

TEST_F(GridControl, CollapsingMovesACurrentCellThatDisappearsToTheRow) {
  ASSERT_TRUE(grid.FocusCell(2, 4, TMoveReason::mrKeyboard));
  grid.SetRowExpanded(2, false);
  EXPECT_EQ(grid.Row(), 2);
}

TEST_F(GridControl, EditorCommitsThroughEditHideAndAVetoKeepsItOpen) {
  ASSERT_TRUE(grid.FocusCell(2, 3, TMoveReason::mrMouse));
  ASSERT_TRUE(grid.ShowEditor());
  EXPECT_EQ(grid.EditorText(), "2,3");
  grid.EditorTextEdited("new");
  EXPECT_TRUE(grid.EditorModified());
  source.vetoHide = true;
  EXPECT_FALSE(grid.HideEditor());
  EXPECT_TRUE(grid.EditorMode());
  // Moving away needs the editor closed: the veto keeps the cell too.
  EXPECT_FALSE(grid.FocusCell(2, 4, TMoveReason::mrKeyboard));
  EXPECT_EQ(grid.Row(), 3);
  source.vetoHide = false;
  EXPECT_TRUE(grid.FocusCell(2, 4, TMoveReason::mrKeyboard));
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(source.log.back(), "before 2,4");
  EXPECT_EQ(source.log[source.log.size() - 2], "hide 2,3=new");
}

TEST_F(GridControl, WhichCellsTakeAnEditor) {
  struct TCase {
    std::int32_t col, row;
    bool editable;
  } const cases[] = {
      {2, 0, false},  // title row
      {2, 1, true},   // filter row (fixed edit row)
      {0, 4, false},  // fixed column
      {3, 4, false},  // read-only cell
      {2, 9, true},   // total row
      {2, 4, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grid.CanEditCell(c.col, c.row), c.editable) << c.col << "," << c.row;
  }
}

TEST_F(GridControl, BeforeMoveVetoKeepsTheCurrentCell) {
  source.vetoMove = true;
  EXPECT_FALSE(grid.FocusCell(3, 5, TMoveReason::mrMouse));
  EXPECT_EQ(grid.Current(), (TGridCoord{0, 0}));
  EXPECT_FALSE(grid.FocusCell(7, 5, TMoveReason::mrMouse));  // outside the grid
}

TEST_F(GridControl, AClickOrKeyMoveShowsTheOwnerTheSelectionItBrought) {
  source.selections = &grid.Selections();
  const TGridRect start{2, 3, 2, 3};
  struct TCase {
    const char* name;
    TGridCoord to;
    TShiftState shift;
    bool veto;
    bool moved;                     // the owner heard of a move
    std::vector<TGridRect> ranges;  // the selection afterwards (and at the move when it moved)
  } const cases[] = {
      {"plain", {3, 5}, 0, false, true, {{3, 5, 3, 5}}},
      {"shift stretches from the anchor", {2, 5}, kSsShift, false, true, {{2, 3, 2, 5}}},
      {"ctrl adds a range", {3, 5}, kSsCtrl, false, true, {start, {3, 5, 3, 5}}},
      {"into the total row", {2, 9}, 0, false, true, {{2, 9, 2, 9}}},
      {"into the filter row: no selection", {2, 1}, 0, false, true, {start}},
      {"refused: nothing changes", {3, 5}, 0, true, false, {start}},
      {"the current cell is only selected", {2, 3}, kSsCtrl, false, false, {start, start}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    source.vetoMove = false;
    grid.FocusCell(2, 3, TMoveReason::mrProgram);
    grid.SelectCell(2, 3, 0);
    source.reports.clear();
    source.seenAtMove.clear();
    source.vetoMove = c.veto;
    EXPECT_EQ(grid.MoveAndSelect(c.to.X, c.to.Y, TMoveReason::mrMouse, c.shift), !c.veto);
    std::vector<TGridRect> now;
    for (std::int32_t i = 0; i < grid.Selections().Count(); ++i) {
      now.push_back(grid.Selections().Item(i).Rect);
    }
    EXPECT_EQ(now, c.ranges);
    const auto moved = std::find_if(source.reports.begin(), source.reports.end(),
                                    [](const std::string& e) { return e.rfind("moved", 0) == 0; });
    EXPECT_EQ(moved != source.reports.end(), c.moved);
    if (c.moved) {
      EXPECT_EQ(source.seenAtMove, c.ranges);
      EXPECT_EQ(source.reports.back(), *moved);  // the selection was reported before the move
    }
  }
  // A move by the program leaves the selection alone.
  grid.SelectCell(2, 3, 0);
  grid.FocusCell(3, 6, TMoveReason::mrProgram);
  EXPECT_EQ(source.seenAtMove, std::vector<TGridRect>{start});
}

TEST_F(GridControl, SelectionsAreRangeLists) {
  grid.SelectCell(1, 2, 0);
  grid.ExtendSelection(3, 4);
  grid.SelectCell(2, 6, kSsCtrl);
  grid.SelectCell(4, 8, kSsShift);
  ASSERT_EQ(grid.Selections().Count(), 2);
  EXPECT_EQ(grid.Selections().Item(0).Rect, (TGridRect{1, 2, 3, 4}));
  EXPECT_EQ(grid.Selections().Item(1).Rect, (TGridRect{2, 6, 4, 8}));
  EXPECT_TRUE(grid.Selections().Contains(3, 7));
  EXPECT_FALSE(grid.Selections().Contains(1, 6));
  grid.SelectCell(0, 3, 0);
  EXPECT_EQ(grid.Selections().Count(), 1);
  EXPECT_THROW((void)grid.Selections().Item(1), zeb::EZEBException);
}

TEST_F(GridControl, FillAndResizingAskTheOwnerFirst) {
  source.refuseFill = true;
  EXPECT_FALSE(grid.FillRange({2, 3, 2, 3}, {2, 4, 2, 5}));
  source.refuseFill = false;
  EXPECT_TRUE(grid.FillRange({2, 3, 2, 3}, {2, 4, 2, 5}));
  EXPECT_EQ(source.log, (std::vector<std::string>{"ask fill", "ask fill", "fill to row 5"}));
  source.refuseWidth = true;
  EXPECT_FALSE(grid.UserSetColWidth(2, 200));
  EXPECT_EQ(grid.ColWidth(2), grid.DefaultColWidth());
  source.refuseWidth = false;
  EXPECT_TRUE(grid.UserSetColWidth(2, 200));
  EXPECT_EQ(grid.ColWidth(2), 200);
}

TEST_F(GridControl, OptionsSwitchOffEditingSelectionRangesAndFilling) {
  ASSERT_TRUE(grid.FocusCell(2, 4, TMoveReason::mrMouse));
  ASSERT_TRUE(grid.ShowEditor());
  grid.SetOptions(go::kAll &
                  ~(go::kEditing | go::kRangeSelect | go::kMultiSelect | go::kRangeFilling));
  // Switching editing off closes the data cell's editor unasked.
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_TRUE(std::none_of(source.log.begin(), source.log.end(),
                           [](const std::string& entry) { return entry.starts_with("hide"); }));
  struct TCase {
    std::int32_t col, row;
    bool editable;
  } const cases[] = {
      {2, 1, true},   // the filter row still takes conditions
      {2, 4, false},  // data cell
      {2, 9, false},  // total row
  };
  for (const auto& c : cases)
    EXPECT_EQ(grid.CanEditCell(c.col, c.row), c.editable) << c.col << "," << c.row;
  EXPECT_FALSE(grid.ShowEditor());
  // Shift and Ctrl clicks and drags select single cells only.
  grid.SelectCell(1, 2, 0);
  grid.ExtendSelection(3, 4);
  grid.SelectCell(4, 8, kSsShift);
  grid.SelectCell(2, 6, kSsCtrl);
  ASSERT_EQ(grid.Selections().Count(), 1);
  EXPECT_EQ(grid.Selections().Item(0).Rect, (TGridRect{2, 6, 2, 6}));
  EXPECT_FALSE(grid.FillRange({2, 3, 2, 3}, {2, 4, 2, 5}));
  // Back on, a range stretches again.
  grid.SetOptions(go::kAll);
  grid.SelectCell(4, 8, kSsShift);
  EXPECT_EQ(grid.Selections().Item(0).Rect, (TGridRect{2, 6, 4, 8}));
  EXPECT_TRUE(grid.CanEditCell(2, 4));
}

TEST_F(GridControl, EditorOptionsOpenOnMoveAndCloseWhenFocusLeaves) {
  // A new grid keeps the old ways: moving opens no editor, focus leaving closes none.
  EXPECT_EQ(grid.Options(), go::kDefault);
  struct TCase {
    TGridOptions extra;
    std::int32_t col, row;
    bool openAfterMove;  // the editor is open at the new cell
    bool closedOnLeave;  // an open editor closed (committing) when focus left the grid
  } const cases[] = {
      {0, 2, 4, false, false},
      {go::kAlwaysShowEditor, 2, 4, true, false},
      {go::kAlwaysShowEditor, 3, 4, false, false},  // read-only cell: no editor
      {go::kAlwaysShowEditor, 2, 1, true, false},   // filter cell
      {go::kHideEditOnExit, 2, 4, false, true},
      {go::kAlwaysShowEditor | go::kHideEditOnExit, 2, 5, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.extra) + " at " + std::to_string(c.col) + "," +
                 std::to_string(c.row));
    grid.CancelEditor();
    ASSERT_TRUE(grid.FocusCell(1, 3, TMoveReason::mrProgram));
    grid.SetOptions(go::kDefault | c.extra);
    ASSERT_TRUE(grid.FocusCell(c.col, c.row, TMoveReason::mrKeyboard));
    EXPECT_EQ(grid.EditorMode(), c.openAfterMove);
    if (!grid.EditorMode() && !grid.ShowEditor()) continue;
    source.log.clear();
    grid.EditorFocusLeft();
    EXPECT_EQ(grid.EditorMode(), !c.closedOnLeave);
    EXPECT_EQ(source.log.size(), c.closedOnLeave ? 1u : 0u);  // closed through the owner's check
  }
  // The owner's veto keeps the editor open when focus leaves.
  grid.SetOptions(go::kDefault | go::kHideEditOnExit);
  ASSERT_TRUE(grid.ShowEditor());
  source.vetoHide = true;
  grid.EditorFocusLeft();
  EXPECT_TRUE(grid.EditorMode());
  source.vetoHide = false;
}

// Whole rows (a body or total row), whole columns (right of the header column) and the whole
// grid are selected only with their option; the current cell moves into the selection first,
// Shift stretches, Ctrl adds, and switching an option off shrinks what it allowed.
TEST_F(GridControl, WholeRowsColumnsAndTheGridSelectOnlyWithTheirOptions) {
  constexpr TGridOptions kWhole = go::kAllowSelectRow | go::kAllowSelectCol | go::kAllowSelectAll;
  EXPECT_EQ(go::kDefault & kWhole, 0u);  // grids that set nothing select cells only
  constexpr TGridOptions kCells = go::kDefault;
  constexpr TGridOptions kAllWays = go::kDefault | kWhole;
  constexpr TGridOptions kRowsOnly = go::kDefault | go::kAllowSelectRow;
  constexpr TGridOptions kNoRange = kAllWays & ~go::kRangeSelect;
  using K = TSelectionKind;
  struct TStep {
    TGridOptions options;
    K kind;
    std::int32_t col, row;
    TShiftState shift;
    bool done;
    int count;
    TSelection last;
    TGridCoord current;
  } const steps[] = {
      {kCells, K::skRow, 0, 4, 0, false, 1, {K::skRange, {2, 3, 2, 3}}, {2, 3}},
      {kAllWays, K::skRow, 0, 4, 0, true, 1, {K::skRow, {0, 4, 4, 4}}, {2, 4}},
      {kAllWays, K::skRow, 0, 9, kSsShift, true, 1, {K::skRow, {0, 4, 4, 9}}, {2, 9}},
      {kAllWays, K::skCol, 3, 0, kSsCtrl, true, 2, {K::skCol, {3, 0, 3, 9}}, {3, 9}},
      {kAllWays, K::skCol, 4, 0, kSsShift, true, 2, {K::skCol, {3, 0, 4, 9}}, {4, 9}},
      {kAllWays, K::skCol, 0, 0, 0, false, 2, {K::skCol, {3, 0, 4, 9}}, {4, 9}},
      {kAllWays, K::skRow, 0, 1, 0, false, 2, {K::skCol, {3, 0, 4, 9}}, {4, 9}},
      {kAllWays, K::skFull, 0, 0, 0, true, 1, {K::skFull, {0, 0, 4, 9}}, {4, 9}},
      // Without its option the whole grid shrinks to the current cell.
      {kRowsOnly, K::skFull, 0, 0, 0, false, 1, {K::skRange, {4, 9, 4, 9}}, {4, 9}},
      // Without RangeSelect Shift starts anew.
      {kNoRange, K::skRow, 0, 2, kSsShift, true, 1, {K::skRow, {0, 2, 4, 2}}, {4, 2}},
  };
  grid.SetOptions(go::kDefault);
  ASSERT_TRUE(grid.MoveAndSelect(2, 3, TMoveReason::mrMouse, 0));
  source.selections = &grid.Selections();
  for (const TStep& s : steps) {
    SCOPED_TRACE(std::to_string(static_cast<int>(s.kind)) + " at " + std::to_string(s.col) + "," +
                 std::to_string(s.row));
    grid.SetOptions(s.options);
    source.reports.clear();
    EXPECT_EQ(grid.SelectWhole(s.kind, s.col, s.row, s.shift), s.done);
    ASSERT_EQ(grid.Selections().Count(), s.count);
    EXPECT_EQ(grid.Selections().Last(), s.last);
    EXPECT_EQ(grid.Current(), s.current);
    if (s.done && !source.reports.empty() && source.reports.back().starts_with("moved")) {
      // The owner hears of the move with the new selection in place.
      EXPECT_EQ(source.seenAtMove.back(), s.last.Rect);
    }
  }
  // A drag from a selected row stretches by rows; the owner may refuse the move.
  grid.SetOptions(kAllWays);
  grid.ExtendSelection(1, 5);
  EXPECT_EQ(grid.Selections().Last(), (TSelection{K::skRow, {0, 2, 4, 5}}));
  source.vetoMove = true;
  EXPECT_FALSE(grid.SelectWhole(K::skRow, 0, 8, 0));
  EXPECT_EQ(grid.Selections().Last(), (TSelection{K::skRow, {0, 2, 4, 5}}));
  source.vetoMove = false;
}

TEST_F(GridControl, NestedUpdatesRepaintOnceAtTheOutermostEnd) {
  const int before = grid.RepaintCount();
  grid.BeginUpdate();
  grid.BeginUpdate();
  grid.SetColWidth(1, 90);
  grid.InvalidateRow(3);
  grid.EndUpdate();
  EXPECT_EQ(grid.RepaintCount(), before);
  grid.EndUpdate();
  EXPECT_EQ(grid.RepaintCount(), before + 1);
  grid.EndUpdate();  // an unbalanced end is ignored
  EXPECT_EQ(grid.UpdateCount(), 0);
}

}  // namespace
}  // namespace grids
