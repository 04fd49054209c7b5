#pragma once

// What owners drive a grid with, and the grid's state behind it: counts, fixed and total
// rows, sizes, the current cell, the top row, selections, tree rows and their expanded state,
// update brackets and the in-place editor's text. The state holds no cell data; it asks the
// owner (IGridCellSource) and reports to it. TGridControlCore implements the whole interface
// without a window: the widget builds on it, and TFakeGridControl is it with its repaints
// counted, for driving owners in tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/grids/cell_source.h"
#include "ui/grids/grid_types.h"

namespace grids {

// Switches of a grid's behaviour and look; a new grid has the kDefault ones on.
using TGridOptions = std::uint32_t;
namespace go {
constexpr TGridOptions kEditing = 1u << 0;       // cells open editors
constexpr TGridOptions kRangeSelect = 1u << 1;   // Shift and a drag stretch a selection
constexpr TGridOptions kMultiSelect = 1u << 2;   // Ctrl adds another range
constexpr TGridOptions kVertLine = 1u << 3;      // lines between columns
constexpr TGridOptions kHorzLine = 1u << 4;      // lines between rows
constexpr TGridOptions kColSizing = 1u << 5;     // the user drags a column's edge
constexpr TGridOptions kRowSizing = 1u << 6;     // the user drags a row's edge
constexpr TGridOptions kRangeFilling = 1u << 7;  // the selection's corner drags a fill
constexpr TGridOptions kAlwaysShowEditor = 1u
                                           << 8;    // moving onto an editable cell opens its editor
constexpr TGridOptions kReturnKeyAsTab = 1u << 9;   // Return moves to the next cell as Tab does
constexpr TGridOptions kHideEditOnExit = 1u << 10;  // focus leaving the grid closes the editor
constexpr TGridOptions kBorder = 1u << 11;          // a frame around the grid
constexpr TGridOptions k3DLook = 1u << 12;     // the frame is the sunken panel, else a flat line
constexpr TGridOptions kColMoving = 1u << 13;  // dragging a title cell moves its column
// A click on a row's fixed cell selects the row, on a title cell the column, on the top-left
// fixed corner every cell.
constexpr TGridOptions kAllowSelectRow = 1u << 14;
constexpr TGridOptions kAllowSelectCol = 1u << 15;
constexpr TGridOptions kAllowSelectAll = 1u << 16;
// Clicks and double clicks on title cells and fixed columns reach the owner's events too.
constexpr TGridOptions kFixedCellEvent = 1u << 17;
// Selected cells mix the selection colour into their own background; off they take it whole.
constexpr TGridOptions kBlendColor = 1u << 18;
// Colours a cell does not name follow the application's palette, else the grid's own set.
constexpr TGridOptions kAutoThemeAdapt = 1u << 19;
constexpr TGridOptions kAll = (1u << 20) - 1;
constexpr TGridOptions kDefault =
    ((1u << 8) - 1) | kBorder | k3DLook | kFixedCellEvent | kBlendColor | kAutoThemeAdapt;
}  // namespace go

class IGridControl {
 public:
  virtual ~IGridControl() = default;

  virtual std::int32_t RowCount() const = 0;
  virtual void SetRowCount(std::int32_t value) = 0;
  virtual std::int32_t ColCount() const = 0;
  virtual void SetColCount(std::int32_t value) = 0;
  virtual std::int32_t FixedRows() const = 0;
  virtual void SetFixedRows(std::int32_t value) = 0;
  virtual std::int32_t FixedCols() const = 0;
  virtual void SetFixedCols(std::int32_t value) = 0;
  // The last FixedEditRows of the fixed rows (filter rows) and the last FixedEditCols of the
  // fixed columns can be edited.
  virtual std::int32_t FixedEditRows() const = 0;
  virtual void SetFixedEditRows(std::int32_t value) = 0;
  virtual std::int32_t FixedEditCols() const = 0;
  virtual void SetFixedEditCols(std::int32_t value) = 0;
  // The last TotalRows rows stay at the bottom while the body scrolls.
  virtual std::int32_t TotalRows() const = 0;
  virtual void SetTotalRows(std::int32_t value) = 0;
  virtual TGridOptions Options() const = 0;
  virtual void SetOptions(TGridOptions value) = 0;

  virtual std::int32_t ColWidth(std::int32_t col) const = 0;
  virtual void SetColWidth(std::int32_t col, std::int32_t width) = 0;
  virtual std::int32_t RowHeight(std::int32_t row) const = 0;
  virtual void SetRowHeight(std::int32_t row, std::int32_t height) = 0;

  virtual std::int32_t Col() const = 0;
  virtual std::int32_t Row() const = 0;
  // Moves the current cell; false when the owner or the editor's owner refused. The selection
  // stays as it is.
  virtual bool FocusCell(std::int32_t col, std::int32_t row, TMoveReason reason) = 0;
  // The first body row shown below the fixed rows.
  virtual std::int32_t TopRow() const = 0;
  virtual void SetTopRow(std::int32_t row) = 0;

  virtual TSelections& Selections() = 0;

  // Tree rows: shown when ShowTree is on; a row is hidden when an ancestor is collapsed.
  virtual bool ShowTree() const = 0;
  virtual void SetShowTree(bool value) = 0;
  virtual bool RowExpanded(std::int32_t row) const = 0;
  virtual void SetRowExpanded(std::int32_t row, bool expanded) = 0;
  virtual std::int32_t RowLevel(std::int32_t row) const = 0;

  // Brackets nest; only the outermost end repaints.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual std::int32_t UpdateCount() const = 0;

  // Whether the cell can take an editor now (the owner is asked).
  virtual bool CanEditCell(std::int32_t col, std::int32_t row) = 0;
  virtual bool EditorMode() const = 0;
  virtual bool ShowEditor() = 0;
  // Ends editing through the owner's edit-hide; false when the owner kept the editor open.
  virtual bool HideEditor() = 0;
  // Closes the editor without asking the owner; the text is dropped.
  virtual void CancelEditor() = 0;
  virtual std::string EditorText() const = 0;
  virtual void SetEditorText(const std::string& text) = 0;
  virtual bool EditorModified() const = 0;

  virtual void InvalidateCell(std::int32_t col, std::int32_t row) = 0;
  virtual void InvalidateRow(std::int32_t row) = 0;
  virtual void Repaint() = 0;
};

class TGridControlCore : public IGridControl {
 public:
  explicit TGridControlCore(IGridCellSource* source = nullptr) : FSource(source) {}

  IGridCellSource* Source() const { return FSource; }
  void SetSource(IGridCellSource* source);

  std::int32_t RowCount() const override { return FRowCount; }
  void SetRowCount(std::int32_t value) override;
  std::int32_t ColCount() const override { return static_cast<std::int32_t>(FColWidths.size()); }
  void SetColCount(std::int32_t value) override;
  std::int32_t FixedRows() const override { return FFixedRows; }
  void SetFixedRows(std::int32_t value) override;
  std::int32_t FixedCols() const override { return FFixedCols; }
  void SetFixedCols(std::int32_t value) override;
  std::int32_t FixedEditRows() const override { return FFixedEditRows; }
  void SetFixedEditRows(std::int32_t value) override;
  std::int32_t FixedEditCols() const override { return FFixedEditCols; }
  void SetFixedEditCols(std::int32_t value) override;
  std::int32_t TotalRows() const override { return FTotalRows; }
  void SetTotalRows(std::int32_t value) override;
  TGridOptions Options() const override { return FOptions; }
  bool HasOption(TGridOptions option) const { return (FOptions & option) != 0; }
  // Switching editing off closes an open editor without asking the owner.
  void SetOptions(TGridOptions value) override;

  std::int32_t ColWidth(std::int32_t col) const override;
  void SetColWidth(std::int32_t col, std::int32_t width) override;
  std::int32_t RowHeight(std::int32_t row) const override;
  void SetRowHeight(std::int32_t row, std::int32_t height) override;
  // A row of height 0: it keeps its place among the rows but shows nothing. SetRowHeight
  // shows it again (a height below 1 there stays 1 pixel).
  void HideRow(std::int32_t row);
  std::int32_t DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(std::int32_t height);
  std::int32_t DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(std::int32_t width) { FDefaultColWidth = width; }
  // A size change the user made: asks the owner first; false when it refused.
  bool UserSetColWidth(std::int32_t col, std::int32_t width);
  bool UserSetRowHeight(std::int32_t row, std::int32_t height);

  std::int32_t Col() const override { return FCurrent.X; }
  std::int32_t Row() const override { return FCurrent.Y; }
  TGridCoord Current() const { return FCurrent; }
  bool FocusCell(std::int32_t col, std::int32_t row, TMoveReason reason) override;
  // A click or a key moves the current cell: once the move is allowed, a body or total cell is
  // selected as SelectCell does with shift, and only then does the owner hear of the move, so
  // its move handler sees the selection the move brought. A cell that already is current is
  // only selected.
  bool MoveAndSelect(std::int32_t col, std::int32_t row, TMoveReason reason, TShiftState shift);
  std::int32_t TopRow() const override;
  void SetTopRow(std::int32_t row) override;
  // The top row as an index among the shown body rows.
  std::int32_t TopIndex() const { return FTopIndex; }
  void SetTopIndex(std::int32_t index);
  // The first scrolling column shown right of the fixed columns.
  std::int32_t LeftCol() const { return FLeftCol < FFixedCols ? FFixedCols : FLeftCol; }
  void SetLeftCol(std::int32_t col);

  TSelections& Selections() override { return FSelections; }
  // A click on a cell: alone it starts a new selection; with Ctrl it adds a range; with Shift
  // it stretches the last range from the anchor. The owner hears of the change.
  void SelectCell(std::int32_t col, std::int32_t row, TShiftState shift);
  // Stretches the last range from the anchor to the cell (a drag); a last selection of whole
  // rows or columns stretches by rows or columns.
  void ExtendSelection(std::int32_t col, std::int32_t row);
  // Selects whole rows (kind skRow, from row), whole columns (skCol, from col) or every cell
  // (skFull) when the matching kAllowSelect option is on; Shift stretches from the anchor and
  // Ctrl adds, as for cells. The current cell first moves into the selection (a data row for
  // columns, a data column for rows); false when an option forbids it or the owner refused
  // the move, and nothing changed.
  bool SelectWhole(TSelectionKind kind, std::int32_t col, std::int32_t row, TShiftState shift);
  // Title cells and the header columns: cells that never become current.
  bool IsFixedCell(std::int32_t col, std::int32_t row) const {
    return row < FFixedRows - FFixedEditRows || col < FFixedCols - FFixedEditCols;
  }

  bool ShowTree() const override { return FShowTree; }
  void SetShowTree(bool value) override;
  bool RowExpanded(std::int32_t row) const override;
  void SetRowExpanded(std::int32_t row, bool expanded) override;
  std::int32_t RowLevel(std::int32_t row) const override;
  bool RowHasChildren(std::int32_t row) const;
  // Whether a later sibling follows the row (tree lines go on below it).
  bool RowHasBrother(std::int32_t row) const;
  // The owner's rows changed: levels and expanded states are asked again.
  void ReloadRows();
  // While held (brackets nest) the current cell stays where it is when the rows go and come
  // back, as an owner rebuilding its rows wants; at the outermost release it is clamped into
  // the rows again, and an open editor whose cell is gone closes without asking.
  void HoldCurrent(bool hold);

  // Body rows (between the fixed and the total rows) that are shown, in order.
  std::int32_t BodyRowCount() const;
  std::int32_t BodyRowAt(std::int32_t index) const;
  // The index among the shown body rows; -1 for a hidden or non-body row.
  std::int32_t BodyIndexOf(std::int32_t row) const;
  std::int32_t FirstBodyRow() const { return FFixedRows; }
  std::int32_t FirstTotalRow() const { return FRowCount - FTotalRows; }
  bool IsBodyRow(std::int32_t row) const { return row >= FFixedRows && row < FirstTotalRow(); }

  void BeginUpdate() override { ++FUpdateCount; }
  void EndUpdate() override;
  std::int32_t UpdateCount() const override { return FUpdateCount; }

  // Whether a cell can take an editor: a body or total cell right of the fixed columns, a
  // fixed edit row or column, and not read-only.
  bool CanEditCell(std::int32_t col, std::int32_t row) override;
  bool EditorMode() const override { return FEditorMode; }
  bool ShowEditor() override;
  bool HideEditor() override;
  void CancelEditor() override;
  // Focus went from the editor to somewhere outside the grid: with kHideEditOnExit the editor
  // closes as Return would close it (the owner may refuse and keep it open).
  void EditorFocusLeft();
  std::string EditorText() const override { return FEditorText; }
  // Sets the editor's text from the program; it does not count as modified.
  void SetEditorText(const std::string& text) override;
  bool EditorModified() const override { return FEditorModified; }
  // The user typed: the text changes and the editor counts as modified.
  void EditorTextEdited(const std::string& text);

  // A fill drag ended: asks the owner, then tells it to fill. False when it refused.
  bool FillRange(const TGridRect& source, const TGridRect& target);

  void InvalidateCell(std::int32_t col, std::int32_t row) override;
  void InvalidateRow(std::int32_t row) override;
  void Repaint() override;

 protected:
  // Window hooks; the headless state does nothing in them.
  virtual void DoRepaint() {}
  virtual void DoRepaintCell(std::int32_t /*col*/, std::int32_t /*row*/) {}
  virtual void DoLayoutChanged() {}
  virtual void DoEditorShown() {}
  virtual void DoEditorHidden() {}
  virtual void DoEditorTextSet() {}
  virtual void DoMakeCurrentVisible() {}
  void EnsureTree() const;

 private:
  // select, when given, selects between the move and the owner's report of it.
  bool MoveCurrent(std::int32_t col, std::int32_t row, TMoveReason reason,
                   const std::function<void()>& select);
  // The selection's rectangle for a kind between two cells.
  TGridRect WholeRect(TSelectionKind kind, const TGridCoord& from, const TGridCoord& to) const;
  void ClampCurrent();
  bool InUpdate() const { return FUpdateCount > 0; }

  IGridCellSource* FSource;
  std::int32_t FRowCount = 0;
  std::int32_t FFixedRows = 0;
  std::int32_t FFixedCols = 0;
  std::int32_t FFixedEditRows = 0;
  std::int32_t FFixedEditCols = 0;
  std::int32_t FTotalRows = 0;
  TGridOptions FOptions = go::kDefault;
  std::int32_t FDefaultColWidth = 64;
  std::int32_t FDefaultRowHeight = 24;
  std::vector<std::int32_t> FColWidths;
  std::vector<std::int32_t> FRowHeights;  // 0: the default; -1: hidden
  TGridCoord FCurrent;
  std::int32_t FTopIndex = 0;
  std::int32_t FLeftCol = 0;
  TSelections FSelections;
  TGridCoord FAnchor;
  bool FShowTree = false;
  int FHoldCurrent = 0;
  // Tree state, rebuilt lazily: levels and expanded flags per body row, the shown rows.
  mutable bool FTreeDirty = true;
  mutable std::vector<std::int32_t> FLevels;
  mutable std::vector<std::uint8_t> FExpanded;
  mutable std::vector<std::int32_t> FShown;
  mutable bool FShownDirty = true;
  std::int32_t FUpdateCount = 0;
  bool FRepaintPending = false;
  bool FEditorMode = false;
  std::string FEditorText;
  bool FEditorModified = false;
};

// The headless grid that owners are tested against: the state with its repaints counted.
class TFakeGridControl : public TGridControlCore {
 public:
  using TGridControlCore::TGridControlCore;
  int RepaintCount() const { return FRepaints; }
  int CellRepaintCount() const { return FCellRepaints; }

 protected:
  void DoRepaint() override { ++FRepaints; }
  void DoRepaintCell(std::int32_t, std::int32_t) override { ++FCellRepaints; }

 private:
  int FRepaints = 0;
  int FCellRepaints = 0;
};

}  // namespace grids
