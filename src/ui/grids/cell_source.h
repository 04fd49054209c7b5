#pragma once

// The owner of a grid: the grid keeps no cell data and asks its owner for every cell it
// shows, and reports every change the user makes. Only the value query is required; every
// other answer has a default that leaves the grid plain and editable.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/grids/grid_types.h"

namespace grids {

class IGridCellSource {
 public:
  virtual ~IGridCellSource() = default;

  // Queries, asked while painting and editing.
  virtual std::string QueryCellValue(std::int32_t col, std::int32_t row) = 0;
  // Fills the members of info that asked names; info arrives at its defaults.
  virtual void QueryCellAttribute(std::int32_t /*col*/, std::int32_t /*row*/,
                                  TCellAttributes /*asked*/, TCellAttrInfo& /*info*/) {}
  virtual TEditStyle QueryEditStyle(std::int32_t /*col*/, std::int32_t /*row*/) {
    return TEditStyle::esSimple;
  }
  virtual bool IsReadOnlyCell(std::int32_t /*col*/, std::int32_t /*row*/) { return false; }
  // The text an editor starts with.
  virtual std::string GetEditText(std::int32_t col, std::int32_t row) {
    return QueryCellValue(col, row);
  }
  // The tree level of a body row (0 top); asked only when the grid shows a tree.
  virtual std::int32_t QueryRowLevel(std::int32_t /*row*/) { return 0; }
  // Whether a tree row starts expanded when the rows are (re)loaded.
  virtual bool LoadRowExpanded(std::int32_t /*row*/) { return true; }
  // The choices of a drop-down editor and how many rows the list shows at once.
  virtual void GetDropDownList(std::int32_t /*col*/, std::int32_t /*row*/,
                               std::vector<std::string>& /*items*/,
                               std::int32_t& /*dropDownRows*/) {}

  // Reports. The answers that return bool can refuse.
  // The editor is about to close with editText (which the owner may rewrite); false keeps it
  // open. Accepting is the commit: the owner stores the text.
  virtual bool QueryEditHide(std::int32_t /*col*/, std::int32_t /*row*/,
                             std::string& /*editText*/) {
    return true;
  }
  virtual bool BeforeMoveCurrent(const TGridCoord& /*oldCell*/, const TGridCoord& /*newCell*/,
                                 TMoveReason /*reason*/) {
    return true;
  }
  virtual void CurrentMoved(const TGridCoord& /*oldCell*/, const TGridCoord& /*newCell*/,
                            TMoveReason /*reason*/) {}
  // A fill drag from source to target; the owner fills after accepting in FillRangeChanged.
  virtual bool QueryFillChanged(const TGridRect& /*source*/, const TGridRect& /*target*/) {
    return true;
  }
  virtual void FillRangeChanged(const TGridRect& /*source*/, const TGridRect& /*target*/) {}
  virtual void RowExpandedChanged(std::int32_t /*row*/, bool /*expanded*/) {}
  // The user dragged column from to position to (the grid has moved its width along).
  virtual void ColMoved(std::int32_t /*from*/, std::int32_t /*to*/) {}
  virtual bool QueryColWidthChanged(std::int32_t /*col*/, std::int32_t /*width*/) { return true; }
  virtual bool QueryRowHeightChanged(std::int32_t /*row*/, std::int32_t /*height*/) { return true; }
  virtual void DropDownListSelected(std::int32_t /*col*/, std::int32_t /*row*/,
                                    const std::string& /*item*/) {}
  virtual void EditButtonClick(std::int32_t /*col*/, std::int32_t /*row*/) {}
  virtual void SelectionChanged() {}
  // Keys and mouse, before the grid acts on them; true when the owner handled them and the
  // grid should do nothing more. Keys are virtual-key codes (13 Enter, 46 Delete, 37-40 the
  // arrows, 65-90 letters); a cell outside the grid is -1, -1.
  virtual bool KeyDown(std::uint16_t& /*key*/, TShiftState /*shift*/) { return false; }
  // A key was released (the grid does nothing on releases).
  virtual void KeyUp(std::uint16_t& /*key*/, TShiftState /*shift*/) {}
  // A character was typed that the grid would act on; the owner may change it, or clear it
  // (0) so that the grid does nothing with it.
  virtual void KeyPress(char16_t& /*key*/) {}
  virtual bool MouseDown(TMouseButton /*button*/, TShiftState /*shift*/, std::int32_t /*x*/,
                         std::int32_t /*y*/, std::int32_t /*col*/, std::int32_t /*row*/) {
    return false;
  }
  virtual bool MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, std::int32_t /*x*/,
                       std::int32_t /*y*/, std::int32_t /*col*/, std::int32_t /*row*/) {
    return false;
  }
  virtual bool DblClick(std::int32_t /*col*/, std::int32_t /*row*/) { return false; }
};

}  // namespace grids
