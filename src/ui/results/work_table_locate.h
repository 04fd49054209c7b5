#pragma once

// What the bill and norm difference tables do with a selection of their rows, over their
// grid: the models' selection and the codes (TVPQWorkSelection), the row-changed event,
// locating in a side's modelling program, locating picked drawn elements in the table with
// a memento to come back to, and the way back.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"
#include "compare/results/ui_state_memento.h"
#include "ui/results/work_locate.h"

namespace grids {
class IGridControl;
}

namespace vpq {

template <bool Bill>
class TVPQWorkTableLocate {
 public:
  using TRow = TVPQWorkQtyRowData<Bill>;
  using TRows = std::function<const std::vector<TRow>&()>;
  // Opens the closed ancestors of a grid row.
  using TOpen = std::function<void(std::int32_t gridRow)>;

  TVPQWorkTableLocate(grids::IGridControl& grid, TRows rows, TOpen openAncestors);

  // The takeoff models the selection goes to (nil: none, nothing is selected in them).
  void SetModels(IVPQModelSelection* models) { FModels = models; }
  void SetOnRowChanged(TVPQRowChangedEvent handler) { FOnRowChanged = std::move(handler); }
  std::function<void()> FocusGrid;
  std::function<void(const results::TVPQUIStateMemento&)> OnRestoreState;
  std::function<void()> OnLocateFailed;

  // Every grid row of the grid's range selections, top to bottom, sorted (a row in two
  // ranges twice); the current data row when nothing is selected.
  std::vector<std::int32_t> GetSelectedRows() const;
  // Selects the rows' elements and drawn elements and raises the row change, unless the
  // rows are the last handled ones or none.
  void SyncModelSelection(const std::vector<std::int32_t>& gridRows);
  void RefreshSelection();
  // After a rebuild the last handled rows name other records: the next selection is handled
  // even when its row numbers are the same.
  void ForgetSelection() { FSelection.Forget(); }
  TVPQKeyReader GetKeyReader() const { return FSelection.Codes().Reader(Bill); }
  TVPQGridLevel Level() const { return FSelection.Level(); }

  void GetLocatedKeys(std::vector<std::string>& lines, bool sideA) const;
  void LocateInModellingProgram(bool sideA) const;
  // The drawn-element rows listing the picked ids of that side become the selection, the
  // rows selected before are kept in a new memento with the module's view state.
  void LocateSelected(bool sideA, const std::vector<std::int32_t>& edoIDs, bool append,
                      const results::TVPQUIStateMemento& moduleState);
  void BackFromLocate();
  results::TVPQUIStateMemento& NewMemento(const results::TVPQUIStateMemento& moduleState);
  bool CanGoBack() const { return FCaretaker.GetCount() > 0; }
  // A reload forgets the mementos.
  void ClearMementos() { FCaretaker.Clear(); }
  // One-cell selections in the name column, ancestors opened, the first row on top.
  void SelectRows(std::vector<std::int32_t> gridRows);

  const TVPQWorkSelection<Bill>& Selection() const { return FSelection; }

 private:
  grids::IGridControl& FGrid;
  TRows FRows;
  TOpen FOpen;
  IVPQModelSelection* FModels = nullptr;
  TVPQRowChangedEvent FOnRowChanged;
  TVPQWorkSelection<Bill> FSelection;
  results::TVPQUIStateCaretaker FCaretaker;
};

extern template class TVPQWorkTableLocate<true>;
extern template class TVPQWorkTableLocate<false>;

}  // namespace vpq
