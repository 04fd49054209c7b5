#pragma once

// The bill difference table (清单差异表), and its twin for norm items (定额差异表, without
// the 项目特征 column), without their window: the grid's owner for every cell
// (texts, colours, merged name cells, editors), the row building from the pool's bill
// records, the filters (difference, amplitude, mark, reason), the sorts, marks, merging and
// splitting of bill items, the two optional columns, the sum of selected rows and the
// reload after an undo or a comparison run. The frame in gui/ adds the window, its menu and
// the dialogs, which reach this class through THooks.
//
// Grid rows: 0 titles, 1 the filter row, data row r shows Rows()[r - 2].

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compare/results/result_intf.h"
#include "ui/grids/cell_source.h"
#include "ui/results/bill_norm_rows.h"
#include "ui/results/diff_filter_form.h"
#include "ui/results/edit_text.h"
#include "ui/results/mark_color.h"
#include "ui/results/result_table_support.h"
#include "ui/results/row_bind.h"
#include "ui/results/sum_selected.h"
#include "ui/results/visible_controllers.h"
#include "ui/results/work_entry_rows.h"
#include "ui/results/work_filter.h"
#include "ui/results/work_table_locate.h"

namespace grids {
class TGridControlCore;
}
namespace orva {
class IORVAUndoRedoEndEventList;
}

namespace vpq {

class TVPQCompareDataPool;
class TVPQResultStore;

inline constexpr char kBillTableTitle[] = "清单差异表";
inline constexpr char kNormTableTitle[] = "定额差异表";
inline constexpr char kFilterCellText[] = "过滤";
inline constexpr char kCaptionHideFeatures[] = "隐藏项目特征";
inline constexpr char kCaptionShowFeatures[] = "显示项目特征";
inline constexpr char kFeaturesTitle[] = "项目特征";
inline constexpr char kRemarkTitle[] = "备注";
inline constexpr char kConfirmTitle[] = "审定值";

// Columns of the bill table.
enum TVPQBillCol : std::int32_t {
  bcIndex = 0,
  bcAudited = 1,
  bcSubmitted = 2,
  bcFeatures = 3,
  bcUnit = 4,
  bcAuditQty = 5,
  bcSubmitQty = 6,
  bcDiff = 7,
  bcAmp = 8,
  bcConfirm = 9,
  bcReason = 10,
  bcRemark = 11,
  bcTrade = 12,
  bcMeasure = 13,
  bcAttach = 14,
  kBillColCount = 15
};

// Sort direction of the bill table: ascending, descending, none.
enum class TVPQSortDirection : std::uint8_t { sdAscending = 0, sdDescending = 1, sdNone = 2 };

template <bool Bill>
class TVPQWorkQtyTable : public grids::IGridCellSource, public IVPQResultGridIntf {
 public:
  using TRow = TVPQWorkQtyRowData<Bill>;
  using TTree = TVPQWorkTree<Bill>;
  // The columns (the bill table's TVPQBillCol; the norm table has no 项目特征).
  static constexpr std::int32_t bcIndex = 0, bcAudited = 1, bcSubmitted = 2,
                                bcFeatures = Bill ? 3 : -1, bcUnit = Bill ? 4 : 3,
                                bcAuditQty = bcUnit + 1, bcSubmitQty = bcUnit + 2,
                                bcDiff = bcUnit + 3, bcAmp = bcUnit + 4, bcConfirm = bcUnit + 5,
                                bcReason = bcUnit + 6, bcRemark = bcUnit + 7, bcTrade = bcUnit + 8,
                                bcMeasure = bcUnit + 9, bcAttach = bcUnit + 10,
                                kColCount = bcUnit + 11;

  // What the window supplies besides the common dialogs.
  struct THooks : VPQResultTable::TDialogHooks {
    // The difference filter form (bill table); answers 1 for OK, when it wrote the values.
    std::function<int(TVPQDiffFilterValues& values)> FilterForm;
    TCalcSumOfSelectedRowsClass::TWindowFactory SumWindow;
    // Where the sum window opens.
    std::function<std::pair<std::int32_t, std::int32_t>()> SumPosition;
    // Gives the grid the keyboard focus when it can take it.
    std::function<void()> FocusGrid;
  };

  // undoEnd: the project's end-of-undo list (may be nil); fileName: the comparison file.
  TVPQWorkQtyTable(TVPQCompareDataPool& pool, TVPQResultStore& store, grids::TGridControlCore& grid,
                   std::shared_ptr<orva::IORVAUndoRedoEndEventList> undoEnd, std::string fileName,
                   THooks hooks = {});
  ~TVPQWorkQtyTable() override;
  TVPQWorkQtyTable(const TVPQWorkQtyTable&) = delete;
  TVPQWorkQtyTable& operator=(const TVPQWorkQtyTable&) = delete;

  // ---- the grid's owner ----
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  grids::TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  std::string GetEditText(std::int32_t col, std::int32_t row) override;
  std::int32_t QueryRowLevel(std::int32_t row) override;
  bool LoadRowExpanded(std::int32_t) override { return false; }
  void GetDropDownList(std::int32_t col, std::int32_t row, std::vector<std::string>& items,
                       std::int32_t& dropDownRows) override;
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) override;
  void CurrentMoved(const grids::TGridCoord& oldCell, const grids::TGridCoord& newCell,
                    grids::TMoveReason reason) override;
  void DropDownListSelected(std::int32_t col, std::int32_t row, const std::string& item) override;
  void EditButtonClick(std::int32_t col, std::int32_t row) override;
  bool MouseDown(grids::TMouseButton button, grids::TShiftState shift, std::int32_t x,
                 std::int32_t y, std::int32_t col, std::int32_t row) override;
  bool MouseUp(grids::TMouseButton button, grids::TShiftState shift, std::int32_t x, std::int32_t y,
               std::int32_t col, std::int32_t row) override;
  bool DblClick(std::int32_t col, std::int32_t row) override;

  // ---- IVPQResultGridIntf ----
  std::shared_ptr<IVPQResultGridColInfos> GetColInfos() override;
  TVPQGridLevel GetCurrentLevel() override;
  TVPQTableKind GetTableKind() override {
    return Bill ? TVPQTableKind::tkBill : TVPQTableKind::tkNorm;
  }
  TVPQQtyKind GetQtyKind() override { return Bill ? TVPQQtyKind::qkBill : TVPQQtyKind::qkNorm; }
  std::int32_t GetFinishElementType() override { return kNoFinishElementType; }
  TVPQRowChangedEvent GetOnRowChanged() override { return FOnRowChanged; }
  TVPQKeyReader GetKeyReader() override { return FLocate.GetKeyReader(); }
  bool IsActionEnabled(std::string_view actionName) override;
  void Find(const std::string& text, bool sideA, TVPQSearchMode mode, bool wholeMatch,
            std::vector<std::string>& keys, TVPQFoundRows& hits) override;
  bool GoToFound(std::int32_t col, int hitIndex, bool ctrlHeld,
                 const std::vector<std::string>& keys) override;
  void ExpandTo(TVPQExpandLevel level) override;
  void ExportToExcel() override;
  // Only the ids count here: a bill or norm row lists the drawn elements of every type.
  void LocateSelected(bool sideA, const TVPQPickedEDOs& edos, bool append,
                      const results::TVPQUIStateMemento& moduleState) override;
  void BackFromLocate() override { FLocate.BackFromLocate(); }
  void ShowSumOfSelected() override;
  void FreeRowCache() override;
  void SetOnRowChanged(TVPQRowChangedEvent handler) override {
    FOnRowChanged = handler;
    FLocate.SetOnRowChanged(std::move(handler));
  }
  void RefreshSelection() override;
  void FocusGrid() override {
    if (FHooks.FocusGrid) FHooks.FocusGrid();
  }
  void SetMaximized(bool value) override { FMaximizeCaption = MaximizeCaption(value); }
  void GetLocatedKeys(std::vector<std::string>& lines, bool sideA) override {
    FLocate.GetLocatedKeys(lines, sideA);
  }
  void LocateInModellingProgram(bool sideA) override { FLocate.LocateInModellingProgram(sideA); }
  void BeginUpdate() override;
  void EndUpdate() override;
  void ReloadRows() override { ApplyFiltersAndRebuild(); }

  // ---- operations of the module ----
  // Around a comparison run: the table reads nothing in between.
  void BeginReload();
  void EndReload();
  void AddUndoListener();
  void RemoveUndoListener();
  void ReloadAfterUndo(void* sender);
  std::function<void(TVPQPanelMaximize)> OnMaximize;

  // ---- commands ----
  void SortByDifference();  // a click on the title of 量差
  void SortByAmplitude();   // a click on the title of 量差幅度
  void CancelSort();
  // Kind 0 difference, 1 amplitude, 2 both.
  void ShowQtyFilter(std::uint8_t kind);
  void CancelQtyFilter();
  void SetMark(std::int32_t color);
  void MarkFilter();
  void CancelMarkFilter();
  void MergeBills();
  void SplitBills();
  void ToggleAmplitude();
  void ToggleFeatures();
  void Maximize();

  // ---- rebuild steps ----
  void RebuildRows();
  void ApplyFiltersAndRebuild();
  void ResetVisibility();
  void RefreshCollapsed();
  void RestoreCurrentRow();

  // ---- state ----
  const std::vector<TRow>& Rows() const { return FBind.Rows(); }
  const TRow* RowAt(std::int32_t gridRow) const;
  // The mirror row of a grid row (entries), nil for other rows.
  TVPQResultRow* EntryAt(std::int32_t gridRow) const;
  bool SortOn() const { return FSortOn; }
  TVPQWorkSortKind SortKind() const { return FSortKind; }
  TVPQSortDirection SortDirection() const { return FSortDirection; }
  bool MarkFilterOn() const { return FMarkFilterOn; }
  bool ReasonFilterOn() const { return FReasonFilterOn; }
  TVPQWorkQtyFilter& QtyFilter() { return FFilter; }
  bool AmplitudeShown() const { return FShowAmplitude; }
  bool FeaturesShown() const { return FShowFeatures; }
  const char* AmplitudeCaption() const;
  const char* FeaturesCaption() const;
  const std::string& MaximizeItemCaption() const { return FMaximizeCaption; }
  TCalcSumOfSelectedRowsClass* SumCalculator() const { return FSum.get(); }
  // The grid rows of the selection (sorted, each once).
  std::vector<std::int32_t> SelectedRows() const;
  // The glyph name of a title cell's sort state: "AscSort", "DecSort" or "NoSort".
  std::string SortGlyph(std::int32_t col) const;
  grids::TGridControlCore& Grid() const { return FGrid; }
  // Selection in the takeoff models, locating, and the way back from a locate.
  TVPQWorkTableLocate<Bill>& Locate() { return FLocate; }

 private:
  bool IsDataRow(std::int32_t row) const;
  bool CanEdit(std::int32_t col, std::int32_t row) const;
  void StepSort(TVPQWorkSortKind kind);
  void UpdateSum();
  void OpenAncestors(std::int32_t row);
  // The name cell of a side (columns 1 and 2).
  std::string SideName(const TRow& row, bool audited);
  void Notify();
  void LoadEntries();
  void LoadConfirmedValues();
  template <bool Merge>
  void MergeOrSplit();
  // Row numbers do not survive a rebuild. A command that keeps the selection takes it by row
  // key before the pool or the rows change; the rebuild puts it back on the rows of the same
  // records, without those that are gone. Any other rebuild leaves nothing selected.
  void KeepSelection();
  void PutBackSelection();

  TVPQCompareDataPool& FPool;
  TVPQResultStore& FStore;
  grids::TGridControlCore& FGrid;
  std::shared_ptr<orva::IORVAUndoRedoEndEventList> FUndoEnd;
  std::string FFileName;
  THooks FHooks;
  TVPQWorkRowFlags FFlags;
  TVPQWorkBindData<Bill> FBind;
  TVPQWorkQtyFilter FFilter;
  // The mark and reason filters ("MarkFilter", "ReasonFilter").
  results::TVPQQtyVisibleControllers FVisible;
  TVPQWorkEntryRows<Bill> FEntries;
  std::vector<TVPQResultRow*> FEntryRows;
  TVPQWorkEditText FEditText;
  TVPQWorkMarkColor FMarks;
  TVPQRowExpand FExpand;
  std::unique_ptr<TCalcSumOfSelectedRowsClass> FSum;
  std::shared_ptr<IVPQResultGridColInfos> FColInfos;
  TVPQRowChangedEvent FOnRowChanged;
  TVPQWorkTableLocate<Bill> FLocate;
  // The records of the current row and its ancestors, nearest first.
  std::vector<const void*> FSelectedChain;
  // One selected row of a range, by its record's key, while the rows are rebuilt.
  struct TKeptRow {
    grids::TSelectionKind Kind;
    std::int32_t Left, Right;
    TVPQGridLevel Level;
    std::string Key;
  };
  std::vector<TKeptRow> FKeptSelection;
  bool FReasonFilterOn = false;
  std::string FReasonText = kNoReasonFilter;
  bool FMarkFilterOn = false;
  bool FSortOn = false;
  TVPQWorkSortKind FSortKind = TVPQWorkSortKind::wsDifference;
  TVPQSortDirection FSortDirection = TVPQSortDirection::sdNone;
  bool FRemarkEdited = false;
  bool FShowAmplitude = true;
  bool FShowFeatures = false;
  bool FRebuilding = false;
  std::int32_t FLastRow = -1;
  // Element type descriptions by id, read once from the comparison model.
  std::optional<std::unordered_map<std::int32_t, std::string>> FTypeNames;
  // Starts as the caption a first click maximises with.
  std::string FMaximizeCaption = kCaptionMaximize;
};

using TVPQBillQtyTable = TVPQWorkQtyTable<true>;
using TVPQNormQtyTable = TVPQWorkQtyTable<false>;
extern template class TVPQWorkQtyTable<true>;
extern template class TVPQWorkQtyTable<false>;

}  // namespace vpq
