/*
 * Acts as the cell source of a grid that lays an identified CAD table out for correction. Bind
 * sizes the grid from the identifier; afterwards cell queries read their text from the identifier
 * or from Mapping, and edits, picks, floor choices and fills are written back to the same two. A
 * text row r stands in grid row r + 2 and a text column c in grid column c + 1. Each action that
 * adds or removes rows or columns must keep the identifier, the grid's counts and, for columns,
 * Mapping in step. Free functions at the end count regions and convert floor texts.
 */
#include "cad/cad_mapping_logic.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/dialogs.h"
#include "cad/cad_element_types.h"
#include "cad/cad_table_replace.h"
#include "cad/search_replace.h"
#include "edit/floor_tree.h"
#include "edit/grid_common.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/tree_utils.h"
#include "ui/grids/grid_control.h"

namespace mxt {

namespace {

constexpr std::int32_t kMappingRegionType = 78;
constexpr grids::TColor kMappingRowColor = grids::Rgb(255, 255, 0);
constexpr grids::TColor kFoundCellColor = grids::Rgb(255, 0, 0);

bool MappingAsked(const char* text) {
  return base::ConfirmDlg(text, 0, base::kDlgYesNo) == base::kMrYes;
}

// Bounds-checked access for indexes that may mean "none": -1 or an index past the end gives
// nullptr, which readers turn into an empty cell and writers into no change. The pointer goes into
// the vector itself, so it must not be kept across an insert or erase.
template <typename T>
T* MappingEntry(std::vector<T>& list, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

// A node without a record, or whose record has no table, counts as not being a floor.
// TableFloorText uses this to pass over floors that hang directly under the root among the
// regions.
bool FloorNodeIsFloor(const TMXTFloorElementTree& tree, const orva::TORVATreeNode* node) {
  const auto record = tree.RecordOf(node);
  const auto table = record != nullptr ? record->Table() : nullptr;
  return table != nullptr && table->Name() == "Floor";
}

// The codes of a node's checked floors, in tree order, joined by ",".
std::string FloorNodeCodes(const TMXTFloorElementTree& tree, const orva::TORVATreeNode* node) {
  std::string codes;
  for (int i = 0; i < node->Count(); ++i) {
    const orva::TORVATreeNode* child = node->Item(i);
    // Only state 1 counts as checked here, while TableFloorText takes a region in any state but 0.
    // A region with some floors checked is therefore listed, with just those floors.
    if (child->StateIndex != 1) continue;
    const auto record = tree.RecordOf(child);
    if (record == nullptr) continue;
    if (!codes.empty()) codes += ',';
    codes += record->GetAsString("Code");
  }
  return codes;
}

}  // namespace

TMXTTableMappingLogic::TMXTTableMappingLogic(grids::TGridControlCore& grid) : FGrid(grid) {
  FGrid.SetSource(this);
  FGrid.SetFixedCols(FC);
  FGrid.SetFixedRows(FR);
  // Texts are repeated by the fill drag only into columns of their kind.
  TMXTGridCommon::SetFillOption(FGrid, 2);
}

// The identifier is not owned but is used here, so it must outlive this object once bound. The
// replace target may still hold the callback set in Replace, which captures this, so it is cleared
// before the object goes.
TMXTTableMappingLogic::~TMXTTableMappingLogic() {
  if (FIdentifier != nullptr) {
    if (TMXTCADTableReplaceOprt* target = FIdentifier->GetTableReplaceOprt())
      target->SetOnChange(nullptr);
  }
  // The grid may have been given another source in the meantime; that one stays connected.
  if (FGrid.Source() == this) FGrid.SetSource(nullptr);
}

// Binding again starts the mapping over and drops earlier field choices. With nullptr the grid
// shrinks to its fixed column and two rows, and the cell queries answer with empty text.
void TMXTTableMappingLogic::Bind(TMXTCADTableIdentifier* identifier) {
  FIdentifier = identifier;
  // FIdentifier has to be set before this point, because T() and L() below ask it for the type and
  // floor columns.
  const int rows = identifier != nullptr ? identifier->GetCellRowCount() : 0;
  const int cols = rows > 0 ? identifier->GetColumnCount() : 0;
  Mapping.assign(static_cast<std::size_t>(cols) + 1, -1);
  // With 4 table columns, 3 text rows and both extra columns this gives 1 + 4 + 1 + 1 = 7 grid
  // columns and 3 + 1 + 1 = 5 rows, and Mapping gets 5 entries.
  FGrid.SetColCount(T() + cols + FC + L());
  FGrid.SetRowCount(rows + FR + 1);
  // The user starts in the mapping row, not on a fixed cell.
  if (FGrid.ColCount() > FC && FGrid.FocusCell(FC, FR, grids::TMoveReason::mrProgram)) {
    FGrid.Selections().Clear();
    FGrid.Selections().AddRange({FC, FR, FC, FR});
  }
  FGrid.Repaint();
}

std::int32_t TMXTTableMappingLogic::T() const {
  return FIdentifier != nullptr && FIdentifier->HasTypeColumn() ? 1 : 0;
}

std::int32_t TMXTTableMappingLogic::L() const {
  return FIdentifier != nullptr && FIdentifier->HasFloorColumn() ? 1 : 0;
}

// Counted from the right edge, so the column moves along by itself when data columns are added or
// removed. With 7 grid columns and a floor column it is 7 - 1 - 1 = 5, and the floor column is 6.
std::int32_t TMXTTableMappingLogic::TypeCol() const {
  return T() == 1 ? FGrid.ColCount() - L() - 1 : -1;
}

std::int32_t TMXTTableMappingLogic::FloorCol() const {
  return L() == 1 ? FGrid.ColCount() - 1 : -1;
}

// With 7 grid columns, type and floor column included, the data columns are 1 to 4. The spare last
// entry of Mapping belongs to none of them.
bool TMXTTableMappingLogic::IsDataCol(std::int32_t col) const {
  return col >= FC && col < FGrid.ColCount() - T() - L();
}

// An exclusive bound: the last text row is one less than this.
std::int32_t TMXTTableMappingLogic::TextRowEnd() const {
  return FGrid.RowCount();
}

// The first match wins, so equal names in a list cannot be told apart. A text that is not in the
// list gives -1, the same value that stands for "no field" or "no type", so storing it clears the
// choice.
int TMXTTableMappingLogic::IndexOf(const std::vector<std::string>& list,
                                   const std::string& text) const {
  const auto it = std::find(list.begin(), list.end(), text);
  return it != list.end() ? static_cast<int>(it - list.begin()) : -1;
}

// The actions call this before they read the current cell or shift anything. An edit is stored by
// its row and column, so one left open would land in another cell after the shift.
void TMXTTableMappingLogic::CommitEditor() {
  if (FGrid.EditorMode() && !FGrid.HideEditor()) FGrid.CancelEditor();
}

// The rectangles are copied and may overlap or come in any order; DeleteRows and DeleteCols both
// allow for that.
std::vector<grids::TGridRect> TMXTTableMappingLogic::SelectedRanges() {
  std::vector<grids::TGridRect> ranges;
  grids::TSelections& selections = FGrid.Selections();
  for (int i = 0; i < selections.Count(); ++i) ranges.push_back(selections.Item(i).Rect);
  if (ranges.empty()) ranges.push_back({FGrid.Col(), FGrid.Row(), FGrid.Col(), FGrid.Row()});
  return ranges;
}

bool TMXTTableMappingLogic::MultiRegion() const {
  return ProjectModel != nullptr && TableRegionCount(*ProjectModel) > 1;
}

bool TMXTTableMappingLogic::CanDeleteCols() const {
  return FGrid.ColCount() > 2;
}

// Refused on the fixed, type and floor columns. The new column stands directly right of the copied
// one.
bool TMXTTableMappingLogic::CopyCol() {
  if (FIdentifier == nullptr) return false;
  CommitEditor();
  const std::int32_t col = FGrid.Col();
  if (!IsDataCol(col)) {
    base::ShowPrompt(kMsgCannotCopyCol);
    return false;
  }
  if (!MappingAsked(kAskCopyCol)) return false;
  // Grid column 2 is data column 1: a mapping of {0, 1, -1} becomes {0, 1, 1, -1}. The spare entry
  // stays last.
  const std::size_t d = static_cast<std::size_t>(col - FC);
  // The copy keeps the field, so OK refuses until one of the two is changed.
  if (d < Mapping.size())
    Mapping.insert(Mapping.begin() + static_cast<std::ptrdiff_t>(d) + 1, Mapping[d]);
  FIdentifier->CopyColumn(static_cast<int>(d));
  FGrid.SetColCount(FGrid.ColCount() + 1);
  FGrid.Repaint();
  return true;
}

// Mapping holds entries for columns only, so row actions leave it alone. The first text row is
// grid row 2, which goes to the identifier as row 0.
bool TMXTTableMappingLogic::CopyRow() {
  if (FIdentifier == nullptr) return false;
  CommitEditor();
  const std::int32_t row = FGrid.Row();
  if (row <= FR) {
    base::ShowPrompt(kMsgCannotCopyRow);
    return false;
  }
  if (!MappingAsked(kAskCopyRow)) return false;
  FIdentifier->CopyRow(row - FR - 1, T() == 1);
  FGrid.SetRowCount(FGrid.RowCount() + 1);
  FGrid.Repaint();
  return true;
}

bool TMXTTableMappingLogic::MergeCol() {
  if (FIdentifier == nullptr) return false;
  CommitEditor();
  const std::int32_t col = FGrid.Col();
  // The first data column has no data column before it to merge into, so the lowest one accepted
  // is grid column 2.
  if (col >= FGrid.ColCount() - T() - L() || col <= FC) {
    base::ShowPrompt(kMsgNoColToMerge);
    return false;
  }
  if (!MappingAsked(kAskMergeCol)) return false;
  // Erasing the entry before the selected one moves the selected field into the merged place: with
  // grid column 3, d is 2 and {4, 5, 6, -1} becomes {4, 6, -1}.
  const std::size_t d = static_cast<std::size_t>(col - FC);
  // The merged column carries the field of the selected one.
  if (d < Mapping.size()) Mapping.erase(Mapping.begin() + static_cast<std::ptrdiff_t>(d) - 1);
  FIdentifier->MergeColumnIntoPrevious(static_cast<int>(d));
  FGrid.SetColCount(FGrid.ColCount() - 1);
  FGrid.Repaint();
  return true;
}

bool TMXTTableMappingLogic::MergeRow() {
  if (FIdentifier == nullptr) return false;
  CommitEditor();
  const std::int32_t row = FGrid.Row();
  // Grid row 2 is the first text row and has no text row above it, so merging begins at grid row
  // 3.
  if (row <= FR + 1) {
    base::ShowPrompt(kMsgNoRowToMerge);
    return false;
  }
  if (!MappingAsked(kAskMergeRow)) return false;
  FIdentifier->MergeRowIntoPrevious(row - FR - 1, T() == 1);
  FGrid.SetRowCount(FGrid.RowCount() - 1);
  FGrid.Repaint();
  return true;
}

bool TMXTTableMappingLogic::DeleteRows() {
  if (FIdentifier == nullptr) return false;
  CommitEditor();
  const std::vector<grids::TGridRect> ranges = SelectedRanges();
  // Only a single one-row selection is refused here. A wider range that takes in the fixed or
  // mapping row goes on, and the loop below passes over those rows.
  if (ranges.size() == 1 && ranges[0].Top == ranges[0].Bottom && FGrid.Row() <= FR) {
    base::ShowPrompt(kMsgCannotDelRow);
    return false;
  }
  if (!MappingAsked(kAskDelRow)) return false;
  // Where each text row stands now, -1 once deleted: ranges in any order, or overlapping,
  // delete exactly the rows they covered.
  const int rowCount = FIdentifier->GetRowCount();
  std::vector<int> now(static_cast<std::size_t>(rowCount));
  for (int i = 0; i < rowCount; ++i) now[static_cast<std::size_t>(i)] = i;
  int deleted = 0;
  // Example with 4 text rows and rows 0 and 1 selected: row 1 goes first and the later rows move
  // to 1 and 2, then row 0 goes and they move to 0 and 1. A deleted entry may sink below -1
  // through later decrements, which is why the test is for any negative value.
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    for (std::int32_t g = range->Bottom; g >= range->Top; --g) {
      const std::int32_t i = g - FR - 1;
      if (i < 0 || i >= rowCount) continue;
      const int b = now[static_cast<std::size_t>(i)];
      if (b < 0) continue;
      FIdentifier->DeleteTextRow(b);
      now[static_cast<std::size_t>(i)] = -1;
      for (int k = i + 1; k < rowCount; ++k) --now[static_cast<std::size_t>(k)];
      ++deleted;
    }
  }
  FGrid.SetRowCount(FGrid.RowCount() - deleted);
  FGrid.Repaint();
  return deleted > 0;
}

bool TMXTTableMappingLogic::DeleteCols() {
  if (FIdentifier == nullptr) return false;
  CommitEditor();
  const std::int32_t colCount = FGrid.ColCount();
  // True when no data column is left at all; the check below catches one range that spans all of
  // them.
  if (FC + T() + L() >= colCount) {
    base::ShowPrompt(kMsgCannotDelAllCols);
    return false;
  }
  const std::vector<grids::TGridRect> ranges = SelectedRanges();
  const std::int32_t col = FGrid.Col();
  if (ranges.size() == 1) {
    const grids::TGridRect& only = ranges[0];
    if (only.Left <= FC && only.Right >= colCount - L() - T() - 1) {
      base::ShowPrompt(kMsgCannotDelAllCols);
      return false;
    }
    // These two refusals are for the floor or type column selected alone. In a wider range such a
    // column is left out by the dataCols bound, and the data columns are still deleted.
    if (only.Left == only.Right && L() == 1 && col == FloorCol()) {
      base::ShowPrompt(kMsgCannotDelFloorCol);
      return false;
    }
    if (only.Left == only.Right && T() == 1 && col == TypeCol()) {
      base::ShowPrompt(kMsgCannotDelTypeCol);
      return false;
    }
  }
  if (col < FC) return false;
  if (!MappingAsked(kAskDelCol)) return false;
  // The data columns the ranges cover, each once, deleted from the right so that the indexes
  // still to come stay where they were, whatever the order the ranges were selected in.
  const int dataCols = FIdentifier->GetColumnCount();
  std::set<int, std::greater<>> columns;
  for (const grids::TGridRect& range : ranges)
    for (std::int32_t c = std::max(range.Left, FC); c <= range.Right; ++c)
      if (c - FC < dataCols) columns.insert(c - FC);
  // Ranges over grid columns 2 to 3 and 3 to 4 give data columns 1, 2 and 3, deleted as 3, 2, 1.
  // Mapping loses the same entry before each call, so both lists keep matching indexes.
  for (const int d : columns) {
    if (static_cast<std::size_t>(d) < Mapping.size())
      Mapping.erase(Mapping.begin() + static_cast<std::ptrdiff_t>(d));
    FIdentifier->DeleteTextColumn(d);
  }
  FGrid.SetColCount(colCount - static_cast<std::int32_t>(columns.size()));
  FGrid.Repaint();
  return !columns.empty();
}

// The callback stays set after the dialog closes, until it is set again here or cleared by the
// destructor.
void TMXTTableMappingLogic::Replace() {
  if (FIdentifier == nullptr) return;
  CommitEditor();
  if (TMXTCADTableReplaceOprt* target = FIdentifier->GetTableReplaceOprt())
    target->SetOnChange([this](int row, int col) { FocusFoundCell(row, col); });
  MXTSearchAndReplace::Execute(FIdentifier->GetReplaceOprt(), true);
}

void TMXTTableMappingLogic::FocusFoundCell(int row, int col) {
  // Repainted before the range check, so that the display is renewed even when the found position
  // has no cell to focus.
  FGrid.Repaint();
  const std::int32_t c = col + FC;
  const std::int32_t r = row + FR;
  // A column of -1 becomes c = 0, the fixed column, and is refused. Text row 0 is focused at grid
  // row 2.
  if (c > 0 && c < FGrid.ColCount() && r + 1 < FGrid.RowCount()) {
    FGrid.FocusCell(c, r + 1, grids::TMoveReason::mrProgram);
    FGrid.Selections().Clear();
    FGrid.Selections().AddRange({c, r + 1, c, r + 1});
    FGrid.Repaint();
  }
}

// Entries of -1 are passed over: {0, -1, 2} is valid, {0, 2, 0} is not because field 0 comes
// twice, and a mapping of nothing but -1 is not because it maps no column.
bool TMXTTableMappingLogic::MappingValid() const {
  std::set<int> fields;
  for (const int field : Mapping) {
    if (field == -1) continue;
    if (!fields.insert(field).second) return false;
  }
  return !fields.empty();
}

bool TMXTTableMappingLogic::CheckMapping() const {
  if (MappingValid()) return true;
  base::ShowPrompt(kMsgWrongMapping);
  return false;
}

std::string TMXTTableMappingLogic::QueryCellValue(std::int32_t col, std::int32_t row) {
  if (FIdentifier == nullptr || row < FR || col < FC) return {};
  const bool mappingRow = row == FR;
  const int textRow = row - FR - 1;
  if (IsDataCol(col)) {
    if (mappingRow) {
      // Two lookups in a row: from the column to its field index, then from the index to the name.
      // An unmapped column has -1, which the second lookup turns into an empty cell.
      const int* field = MappingEntry(Mapping, col - FC);
      const std::string* name = field != nullptr ? MappingEntry(FieldNames, *field) : nullptr;
      return name != nullptr ? *name : std::string();
    }
    return FIdentifier->GetCellText(textRow, col - FC);
  }
  // FloorCol() and TypeCol() are -1 when the column does not exist, and col is at least 1 here, so
  // a missing column matches nothing.
  if (col == FloorCol()) {
    if (mappingRow) return kMappingFloorCaption;
    const std::string* floors = MappingEntry(FIdentifier->GetRowFloors(), textRow);
    return floors != nullptr ? *floors : std::string();
  }
  if (col == TypeCol()) {
    if (mappingRow) return kMappingTypeCaption;
    const int* type = MappingEntry(FIdentifier->GetRowTypes(), textRow);
    const std::string* name = type != nullptr ? MappingEntry(TypeNames, *type) : nullptr;
    return name != nullptr ? *name : std::string();
  }
  return {};
}

void TMXTTableMappingLogic::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                               grids::TCellAttributes /*asked*/,
                                               grids::TCellAttrInfo& info) {
  if (FIdentifier == nullptr) return;
  if (row == FR) info.BackColor = kMappingRowColor;
  // The cell the search stands on shows its text in red while it is the current one.
  const TMXTCADTableReplaceOprt* target = FIdentifier->GetTableReplaceOprt();
  // A negative current row means the search stands on no cell. Otherwise text cell (0, 0) is
  // compared as grid row 2, column 1.
  if (target == nullptr || target->GetCurrentRow() < 0) return;
  const std::int32_t foundRow = target->GetCurrentRow() + FR + 1;
  const std::int32_t foundCol = target->GetCurrentCol() + FC;
  if (row == foundRow && col == foundCol && IsDataCol(col) && IsTextRow(row) &&
      FGrid.Col() == col && FGrid.Row() == row)
    info.FontColor = kFoundCellColor;
}

grids::TEditStyle TMXTTableMappingLogic::QueryEditStyle(std::int32_t col, std::int32_t row) {
  if (row == FR && IsDataCol(col)) return grids::TEditStyle::esPickList;
  if (row > FR && col == TypeCol()) return grids::TEditStyle::esPickList;
  if (row > FR && col == FloorCol()) return grids::TEditStyle::esEllipsis;
  return grids::TEditStyle::esSimple;
}

bool TMXTTableMappingLogic::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  if (row == 0) return true;
  return row == FR && (col == TypeCol() || col == FloorCol());
}

// Items are offered as names and turned back into indexes by IndexOf, so the filter may leave out
// any of them without shifting the stored field numbers. Without a filter the mapping row offers
// nothing.
void TMXTTableMappingLogic::GetDropDownList(std::int32_t col, std::int32_t row,
                                            std::vector<std::string>& items,
                                            std::int32_t& /*dropDownRows*/) {
  if (row == FR && IsDataCol(col)) {
    if (!FieldFilter) return;
    for (int i = 0; i < static_cast<int>(FieldNames.size()); ++i)
      if (FieldFilter(Mapping, i, col - FC))
        items.push_back(FieldNames[static_cast<std::size_t>(i)]);
  } else if (col == TypeCol()) {
    items = TypeNames;
  }
}

void TMXTTableMappingLogic::DropDownListSelected(std::int32_t col, std::int32_t row,
                                                 const std::string& item) {
  if (FIdentifier == nullptr) return;
  if (row == FR && IsDataCol(col)) {
    // Writes to Mapping directly, because QueryEditHide stores nothing for the mapping row.
    if (int* field = MappingEntry(Mapping, col - FC)) *field = IndexOf(FieldNames, item);
  } else if (IsTextRow(row) && col == TypeCol()) {
    if (int* type = MappingEntry(FIdentifier->GetRowTypes(), row - FR - 1))
      *type = IndexOf(TypeNames, item);
  }
}

// The one place where typed text reaches the identifier; range filling goes through it too. It
// answers true on every path, also when there was nothing to store. A type text that is not in
// TypeNames is stored as -1 and then shown as empty.
bool TMXTTableMappingLogic::QueryEditHide(std::int32_t col, std::int32_t row,
                                          std::string& editText) {
  if (FIdentifier == nullptr || !IsTextRow(row)) return true;
  const int textRow = row - FR - 1;
  if (IsDataCol(col)) {
    FIdentifier->SetCellText(textRow, col - FC, editText);
  } else if (col == FloorCol()) {
    if (std::string* floors = MappingEntry(FIdentifier->GetRowFloors(), textRow))
      *floors = editText;
  } else if (col == TypeCol()) {
    if (int* type = MappingEntry(FIdentifier->GetRowTypes(), textRow))
      *type = IndexOf(TypeNames, editText);
  }
  return true;
}

void TMXTTableMappingLogic::EditButtonClick(std::int32_t col, std::int32_t row) {
  if (FIdentifier == nullptr || col != FloorCol() || !IsTextRow(row) || !OnChooseFloors) return;
  std::string* floors = MappingEntry(FIdentifier->GetRowFloors(), row - FR - 1);
  if (floors == nullptr) return;
  // The dialog works on a copy, so a cancelled choice leaves the row's floors as they were.
  std::string text = *floors;
  if (!OnChooseFloors(MultiRegion(), text)) return;
  *floors = text;
  // The editor still holds the old text; closing it would store that again.
  if (FGrid.EditorMode()) FGrid.CancelEditor();
  FGrid.Repaint();
}

void TMXTTableMappingLogic::FillRangeChanged(const grids::TGridRect& source,
                                             const grids::TGridRect& target) {
  if (FIdentifier == nullptr) return;
  // Texts, kinds and floor texts never mix: 1 the text columns, 2 the type column, 3 the
  // floor column.
  std::vector<std::int32_t> kinds(static_cast<std::size_t>(FGrid.ColCount()), 1);
  // With 7 columns and both extra ones kinds becomes {1, 1, 1, 1, 1, 2, 3}.
  if (const std::int32_t type = TypeCol(); type >= 0) kinds[static_cast<std::size_t>(type)] = 2;
  if (const std::int32_t floor = FloorCol(); floor >= 0) kinds[static_cast<std::size_t>(floor)] = 3;
  const bool filled = TMXTGridCommon::FillRange(
      FGrid, source, target,
      [this](std::int32_t c, std::int32_t r) { return QueryCellValue(c, r); },
      [this](std::int32_t c, std::int32_t r, const std::string& text) {
        // QueryEditHide takes a text it may change, hence the copy. Since it ignores rows that are
        // not text rows, a fill cannot alter the mapping.
        std::string value = text;
        QueryEditHide(c, r, value);
      },
      &kinds);
  if (filled) FGrid.Repaint();
}

// Remembers Ctrl for the next mouse press; MouseDown clears the flag once it has used it.
bool TMXTTableMappingLogic::KeyDown(std::uint16_t& /*key*/, grids::TShiftState shift) {
  FCtrlDown = (shift & grids::kSsCtrl) != 0;
  return false;
}

bool TMXTTableMappingLogic::MouseDown(grids::TMouseButton button, grids::TShiftState /*shift*/,
                                      std::int32_t x, std::int32_t y, std::int32_t /*col*/,
                                      std::int32_t /*row*/) {
  // A press right of the fixed column after Ctrl cuts a multiple selection down to its last range.
  // Presses on the fixed column leave both the selection and the flag as they are.
  if (FCtrlDown && x > FGrid.ColWidth(0)) {
    grids::TSelections& selections = FGrid.Selections();
    if (selections.Count() > 1) {
      const grids::TSelection last = selections.Last();
      selections.Clear();
      selections.Add(last);
    }
    FCtrlDown = false;
  }
  if (button == grids::TMouseButton::mbRight && OnPopupMenu) OnPopupMenu(x, y);
  return false;
}

int TableRegionCount(zeb::IZEBModel& model) {
  const auto elements = model.FindTable("Business", "Element");
  // Without an element table the count is 0, so MultiRegion is false and floors are written in the
  // plain "1,2,3" form.
  if (elements == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < elements->Count(); ++i)
    if (elements->Item(i)->GetAsInteger("ElementTypeID") == kMappingRegionType) ++count;
  return count;
}

std::vector<std::int32_t> TableFloorIDs(zeb::IZEBModel& model, const std::string& floorText) {
  std::vector<std::int32_t> ids;
  const auto floors = model.FindTable("Business", "Floor");
  // The floor table is required, while the element table may be missing and is then passed on as
  // nullptr.
  if (floors == nullptr) return ids;
  const auto elements = model.FindTable("Business", "Element");
  MXTIdentifyCADCommon::ParseCodeGroups(floorText, *floors, elements.get(), ids);
  return ids;
}

std::string TableFloorText(TMXTFloorElementTree& tree, bool multiRegion) {
  orva::TORVATreeView& view = tree.Tree();
  const std::vector<orva::TORVATreeNode*> nodes = view.Nodes();
  if (nodes.empty()) return {};
  const orva::TORVATreeNode* first = nodes.front();
  view.BeginUpdate();
  std::string text;
  if (multiRegion) {
    for (int i = 0; i < first->Count(); ++i) {
      const orva::TORVATreeNode* region = first->Item(i);
      // Only children at level 1 whose state is not 0 are regions to list. Region A with floors 1
      // and 2 checked gives "A[1,2]"; a region in another state with no checked floor gives "A[]".
      if (region->Level() != 1 || region->StateIndex == 0) continue;
      const auto record = tree.RecordOf(region);
      if (record == nullptr || FloorNodeIsFloor(tree, region)) continue;
      if (!text.empty()) text += ';';
      text += record->GetAsString("Description") + "[" + FloorNodeCodes(tree, region) + "]";
    }
  } else {
    text = FloorNodeCodes(tree, first);
  }
  // Pairs with BeginUpdate above; a return added in between would leave the view in its update
  // state.
  view.EndUpdate();
  return text;
}

}  // namespace mxt
