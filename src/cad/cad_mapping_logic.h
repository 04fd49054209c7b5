#pragma once

// The column mapping dialog's behaviour without its widgets: the grid's owner (what each cell
// shows, which cells edit how, where an edit goes), the actions that delete, copy and merge rows
// and columns with their questions and refusals, range filling, the search through the table's
// replace target and the OK check of the mapping. The grid is any grid state (the widget, or
// the headless grid of tests); the dialog around it is cad/gui/cad_mapping_form.h.
//
// Grid layout: column 0 and row 0 are fixed; row 1 is the mapping row, where every data column
// is given a field; the text rows follow. The data columns come first, then the type column
// (when the identifier has one) and the floor column (when it has one).
//
// The floor texts of a row, and the tree of regions and floors they are chosen in, are written
// "1,2,3" with one region and "A[1,2];B[3]" with several.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_table_identifier.h"
#include "ui/grids/cell_source.h"

namespace grids {
class TGridControlCore;
}

namespace zeb {
class IZEBModel;
}

namespace mxt {

class TMXTFloorElementTree;

inline constexpr char kMsgWrongMapping[] = "错误的对应关系！";
inline constexpr char kMsgCannotCopyCol[] = "不能复制当前列！";
inline constexpr char kMsgCannotCopyRow[] = "不能复制当前行！";
inline constexpr char kMsgNoColToMerge[] = "没有可合并的列！";
inline constexpr char kMsgNoRowToMerge[] = "没有可合并的行！";
inline constexpr char kMsgCannotDelRow[] = "不能删除选择行！";
inline constexpr char kMsgCannotDelAllCols[] = "不能删除所有列！";
inline constexpr char kMsgCannotDelFloorCol[] = "不能删除楼层设置列！";
inline constexpr char kMsgCannotDelTypeCol[] = "不能删除类型列！";
inline constexpr char kAskCopyCol[] = "是否复制当前列？";
inline constexpr char kAskCopyRow[] = "是否复制当前行？";
inline constexpr char kAskMergeCol[] = "是否要将选中列和它的前一列合并？";
inline constexpr char kAskMergeRow[] = "是否要将选中行和它的前一行合并？";
inline constexpr char kAskDelRow[] = "是否删除选中行？";
inline constexpr char kAskDelCol[] = "是否删除选中列？";
inline constexpr char kMappingFloorCaption[] = "对应楼层";
inline constexpr char kMappingTypeCaption[] = "类型";
inline constexpr char kFloorTreeRootCaption[] = "全楼";

class TMXTTableMappingLogic : public grids::IGridCellSource {
 public:
  static constexpr std::int32_t FC = 1;  // fixed columns
  static constexpr std::int32_t FR = 1;  // fixed rows; the mapping row follows them

  explicit TMXTTableMappingLogic(grids::TGridControlCore& grid);
  ~TMXTTableMappingLogic() override;
  TMXTTableMappingLogic(const TMXTTableMappingLogic&) = delete;
  TMXTTableMappingLogic& operator=(const TMXTTableMappingLogic&) = delete;

  // Binds the identifier (not owned) and sizes the grid and the mapping: one entry per table
  // column plus a spare one, all -1.
  void Bind(TMXTCADTableIdentifier* identifier);
  TMXTCADTableIdentifier* Identifier() const { return FIdentifier; }
  grids::TGridControlCore& Grid() const { return FGrid; }

  // Per table column the index of the chosen field in FieldNames, -1 for none.
  std::vector<int> Mapping;
  std::vector<std::string> FieldNames;
  std::vector<std::string> TypeNames;
  TMXTTableFieldFilter FieldFilter;
  // The project model: its regions decide how the floor dialog writes a row's floors.
  std::shared_ptr<zeb::IZEBModel> ProjectModel;
  // Runs the floor dialog for one row's floor text; true when it closed with OK.
  std::function<bool(bool multiRegion, std::string& floorText)> OnChooseFloors;
  // Pops the action menu up at a point of the grid's viewport.
  std::function<void(std::int32_t x, std::int32_t y)> OnPopupMenu;

  // The layout. T and L are 1 when the identifier has a type column, a floor column.
  std::int32_t T() const;
  std::int32_t L() const;
  // -1 when there is none.
  std::int32_t TypeCol() const;
  std::int32_t FloorCol() const;
  bool IsDataCol(std::int32_t col) const;
  bool IsTextRow(std::int32_t row) const { return row > FR && row < TextRowEnd(); }

  // The actions; each answers whether it changed the table. Refusals show their message,
  // questions are asked through base::ConfirmDlg and anything but Yes changes nothing.
  bool CopyCol();
  bool CopyRow();
  bool MergeCol();
  bool MergeRow();
  bool DeleteRows();
  bool DeleteCols();
  // The delete-column action is offered while the grid has more than two columns.
  bool CanDeleteCols() const;
  // Stores a pending in-place edit, then shows the search-and-replace dialog, modally, for
  // the table's replace target, whose moves focus the found cell.
  void Replace();
  // The replace target's current cell moved to (row, col) of the text grid.
  void FocusFoundCell(int row, int col);
  // At least one column mapped and no field chosen twice.
  bool MappingValid() const;
  // MappingValid, or the message "错误的对应关系！" and false.
  bool CheckMapping() const;
  // True when the project has more than one region.
  bool MultiRegion() const;
  bool CtrlDown() const { return FCtrlDown; }

  // IGridCellSource
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  grids::TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  void GetDropDownList(std::int32_t col, std::int32_t row, std::vector<std::string>& items,
                       std::int32_t& dropDownRows) override;
  void DropDownListSelected(std::int32_t col, std::int32_t row, const std::string& item) override;
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) override;
  void EditButtonClick(std::int32_t col, std::int32_t row) override;
  void FillRangeChanged(const grids::TGridRect& source, const grids::TGridRect& target) override;
  bool KeyDown(std::uint16_t& key, grids::TShiftState shift) override;
  bool MouseDown(grids::TMouseButton button, grids::TShiftState shift, std::int32_t x,
                 std::int32_t y, std::int32_t col, std::int32_t row) override;

 private:
  std::int32_t TextRowEnd() const;
  // Closes an open in-place editor, storing its text (dropping it when refused).
  void CommitEditor();
  // The selection's ranges, or the current cell without a selection.
  std::vector<grids::TGridRect> SelectedRanges();
  int IndexOf(const std::vector<std::string>& list, const std::string& text) const;

  grids::TGridControlCore& FGrid;
  TMXTCADTableIdentifier* FIdentifier = nullptr;
  bool FCtrlDown = false;
};

// The regions of a takeoff model: its Element rows of the region type.
int TableRegionCount(zeb::IZEBModel& model);
// The FloorIDs a floor text names ("1,2,3" or "A[1,2];B[3]"); floors that do not exist name
// nothing.
std::vector<std::int32_t> TableFloorIDs(zeb::IZEBModel& model, const std::string& floorText);
// The floor text of the checked floors of a region-and-floor tree under one root node: with
// several regions one item per region that is not unchecked, its Description and the codes of
// its checked floors in square brackets, joined by ";"; otherwise the codes of the root's
// checked floors, joined by ",". An empty tree gives an empty text.
std::string TableFloorText(TMXTFloorElementTree& tree, bool multiRegion);

}  // namespace mxt
