#pragma once

// What the result tables share: the update bracket of their grid, the guard at their command
// boundaries, listening to the project's end-of-undo list, and the dialogs their window
// supplies.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/event_list.h"
#include "ui/grids/grid_control.h"

namespace vpq {

// The menu item that hides or shows the amplitude (量差幅度) columns.
// The reason filter's entry that filters nothing.
inline constexpr char kNoReasonFilter[] = "不过滤";
// Locating picked drawn elements in a result table.
inline constexpr char kMsgLocateNoRow[] = "选中图元不在当前量差表内，无法定位";
inline constexpr char kMsgLocateFiltered[] = "您过滤掉了定位前被选定的行，无法恢复到定位前";
inline constexpr char kCaptionHideAmplitude[] = "隐藏量差幅度(&H)";
inline constexpr char kCaptionShowAmplitude[] = "显示量差幅度(&H)";

}  // namespace vpq

namespace vpq::VPQResultTable {

// Ends a grid update also when the bracketed work raises.
class TUpdateBracket {
 public:
  explicit TUpdateBracket(grids::IGridControl& grid) : FGrid(grid) { FGrid.BeginUpdate(); }
  ~TUpdateBracket() { FGrid.EndUpdate(); }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  grids::IGridControl& FGrid;
};

// Runs a command; a failure is prompted and the table goes on.
void Guarded(const std::function<void()>& command);

// Adds (listen) or removes the object's handler in the end-of-undo list, never twice.
template <class T>
void ListenUndo(orva::IORVAUndoRedoEndEventList* list, T* object, void (T::*method)(void*),
                bool listen) {
  if (list == nullptr) return;
  const auto handler = orva::ORVAMethod(object, method);
  if (listen && !list->Contains(handler)) list->Add(handler);
  if (!listen && list->Contains(handler)) list->Remove(handler);
}

// The dialogs and images a table's window supplies; an unset hook does nothing (a dialog
// answers "cancelled").
struct TDialogHooks {
  // The memo dialog titled title on text; true when confirmed (text then holds the result).
  std::function<bool(const std::string& title, std::string& text, bool readOnly)> EditMemo;
  // The attached-files form on a row's reference (changed in place).
  std::function<void(std::string& reference)> EditAttachments;
  // Asks for a workbook (proposal: the name without extension) and writes the grid to it.
  std::function<void(const std::string& proposal, const std::string& sheet)> ExportGrid;
  // The index of a shared icon ("AscSort", "DecSort", "NoSort") or of the attachment glyph
  // ("attach") in the grid's images; -1 when missing.
  std::function<std::int32_t(const std::string& name)> ImageIndex;
  // Called after a command changed captions, widths or rows the window mirrors.
  std::function<void()> Changed;
};

}  // namespace vpq::VPQResultTable
