/*
 * Maps row selections of the bill or norm grid to records and back, for selecting in the models,
 * locating drawn elements and returning from a locate. Grid row numbers include the fixed rows
 * while FRows() is indexed from zero, so FixedRows() is subtracted on the way to the records and
 * added on the way back. LocateSelected saves the old selection in a memento, selects the rows it
 * found and passes them to SyncModelSelection. BackFromLocate finds the rows of the last memento
 * by their keys, since row numbers may have changed meanwhile, and then drops the mementos.
 */
#include "ui/results/work_table_locate.h"

#include <algorithm>

#include "base/dialogs.h"
#include "ui/results/mark_color.h"
#include "ui/grids/grid_control.h"

namespace vpq {

namespace {

// Selection without takeoff models: the codes and rows are still collected.
class TNoModels : public IVPQModelSelection {
 public:
  void Clear() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SelectElementsOf(bool, const std::vector<std::int32_t>&) override {}
  bool SelectEdo(bool, std::int32_t, std::vector<std::int32_t>&) override { return false; }
  std::string PartCodes(bool, std::int32_t) override { return {}; }
};

// The name column, where located rows get their one-cell selections.
constexpr std::int32_t kNameCol = 1;

}  // namespace

template <bool Bill>
TVPQWorkTableLocate<Bill>::TVPQWorkTableLocate(grids::IGridControl& grid, TRows rows,
                                               TOpen openAncestors)
    : FGrid(grid), FRows(std::move(rows)), FOpen(std::move(openAncestors)) {}

template <bool Bill>
std::vector<std::int32_t> TVPQWorkTableLocate<Bill>::GetSelectedRows() const {
  std::vector<std::int32_t> rows = VPQMarkColor::SelectedRows(FGrid);
  if (rows.empty()) {
    // The cursor row stands in only when it is a data row. With 2 fixed rows and 5 records, rows 2
    // to 6 pass; row 1 gives -1 and row 7 gives 5, and the result stays empty.
    const std::int32_t index = FGrid.Row() - FGrid.FixedRows();
    if (index >= 0 && index < static_cast<std::int32_t>(FRows().size())) rows.push_back(FGrid.Row());
  }
  return rows;
}

template <bool Bill>
void TVPQWorkTableLocate<Bill>::SyncModelSelection(const std::vector<std::int32_t>& gridRows) {
  // Grid rows become row-list indices; rows above the data rows come out negative and are
  // skipped by the selection.
  std::vector<std::int32_t> rows;
  rows.reserve(gridRows.size());
  for (std::int32_t row : gridRows) rows.push_back(row - FGrid.FixedRows());
  TNoModels none;
  if (!FSelection.Select(FRows(), rows, FModels != nullptr ? *FModels : none)) return;
  // FSelection has already taken the rows at this point. Without a handler the call ends here, so
  // FocusGrid is not run either.
  if (!FOnRowChanged) return;
  FOnRowChanged(&FGrid, FSelection.Level(), Bill ? TVPQTableKind::tkBill : TVPQTableKind::tkNorm,
                Bill ? TVPQQtyKind::qkBill : TVPQQtyKind::qkNorm, GetKeyReader(),
                kNoFinishElementType, true);
  if (FocusGrid) FocusGrid();
}

template <bool Bill>
void TVPQWorkTableLocate<Bill>::RefreshSelection() {
  // Select turns down the rows it handled last, so without forgetting them an unchanged selection
  // would not be handled again.
  FSelection.Forget();
  SyncModelSelection(GetSelectedRows());
}

template <bool Bill>
void TVPQWorkTableLocate<Bill>::GetLocatedKeys(std::vector<std::string>& lines, bool sideA) const {
  IVPQModelSelection* models = FModels;
  lines = setup::TORVAPQInterprocessCommunication::ElementLocateLines(
      FSelection.Edos(), sideA, true, [models, sideA](std::int32_t id) {
        return models != nullptr ? models->EDODescription(sideA, id) : std::string();
      });
}

template <bool Bill>
void TVPQWorkTableLocate<Bill>::LocateInModellingProgram(bool sideA) const {
  IVPQModelSelection* models = FModels;
  // The qualification is needed: inside this method the bare name finds the member itself, which
  // hides the free function.
  vpq::LocateInModellingProgram(models != nullptr ? models->TakeoffFileName(sideA) : std::string(),
                                sideA, FSelection.Edos(), FSelection.AllTableInput(),
                                [models, sideA](std::int32_t id) {
                                  return models != nullptr ? models->EDODescription(sideA, id)
                                                           : std::string();
                                });
}

template <bool Bill>
results::TVPQUIStateMemento& TVPQWorkTableLocate<Bill>::NewMemento(
    const results::TVPQUIStateMemento& moduleState) {
  std::vector<std::int32_t> rows;
  for (std::int32_t row : GetSelectedRows()) rows.push_back(row - FGrid.FixedRows());
  results::TVPQUIStateMemento& memento = FCaretaker.NewMemento();
  // This overwrites the whole memento, including its row keys, so the table's own fields have to
  // be set after it.
  memento = moduleState;
  memento.RowKeys.clear();
  for (const auto& [level, key] : SaveRows<Bill>(FRows(), rows))
    memento.RowKeys.push_back({level, key});
  memento.EntTypeName.clear();
  memento.BillQuantities = Bill;
  return memento;
}

template <bool Bill>
void TVPQWorkTableLocate<Bill>::SelectRows(std::vector<std::int32_t> gridRows) {
  if (gridRows.empty()) {
    const bool hasData = !FRows().empty();
    FGrid.FocusCell(kNameCol, hasData ? FGrid.FixedRows() : 1, grids::TMoveReason::mrProgram);
    return;
  }
  // The norm table's selection list runs top to bottom; the bill table keeps the given order.
  if (!Bill) std::sort(gridRows.begin(), gridRows.end());
  // Ranges are added to those already there, so a caller that wants only these rows clears the
  // selections first.
  for (std::int32_t row : gridRows) {
    FGrid.Selections().AddRange({kNameCol, row, kNameCol, row});
    if (FOpen) FOpen(row);
  }
  // Now both tables need the topmost row in front. Bill rows given as 9, 4, 6 are selected in that
  // order, but row 4 is scrolled to the top.
  std::sort(gridRows.begin(), gridRows.end());
  FGrid.SetTopRow(gridRows.front());
}

template <bool Bill>
void TVPQWorkTableLocate<Bill>::LocateSelected(bool sideA, const std::vector<std::int32_t>& edoIDs,
                                               bool append,
                                               const results::TVPQUIStateMemento& moduleState) {
  if (edoIDs.empty()) return;
  // Has to come before the selections are cleared, because it reads the rows to return to from the
  // grid. The memento is kept even when no row is found below.
  NewMemento(moduleState);
  if (!append) FGrid.Selections().Clear();
  std::vector<std::int32_t> found = RowsListingEdos<Bill>(FRows(), edoIDs, sideA);
  if (found.empty()) {
    base::ShowPrompt(kMsgLocateNoRow);
    if (OnLocateFailed) OnLocateFailed();
    return;
  }
  for (auto& row : found) row += FGrid.FixedRows();
  SelectRows(found);
  // SelectRows sorted its own copy, so the rows arrive here in the order RowsListingEdos gave
  // them.
  SyncModelSelection(found);
}

template <bool Bill>
void TVPQWorkTableLocate<Bill>::BackFromLocate() {
  const results::TVPQUIStateMemento* last = FCaretaker.GetLast();
  if (last != nullptr && !last->RowKeys.empty()) {
    // A copy, because the callbacks run below could add or clear mementos and leave the pointer
    // dangling.
    const results::TVPQUIStateMemento memento = *last;
    TVPQSavedRows saved;
    for (const auto& pair : memento.RowKeys)
      if (pair.size() >= 2) saved.emplace_back(pair[0], pair[1]);
    FGrid.Selections().Clear();
    std::vector<std::int32_t> found = FindSavedRows<Bill>(FRows(), saved);
    for (auto& row : found) row += FGrid.FixedRows();
    SyncModelSelection(found);
    if (!found.empty())
      SelectRows(found);
    else
      base::ShowPrompt(kMsgLocateFiltered);
    FGrid.Repaint();
    if (OnRestoreState) OnRestoreState(memento);
  }
  // Runs on every path, also when the last memento had no row keys, so going back is a single step
  // and not a walk through older mementos.
  FCaretaker.Clear();
}

template class TVPQWorkTableLocate<true>;
template class TVPQWorkTableLocate<false>;

}  // namespace vpq
