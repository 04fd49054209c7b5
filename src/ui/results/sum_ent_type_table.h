#pragma once

// The element-type summary table (总量差异表) without its window: six summary tables chosen in
// a tree, the grid filled by the summary provider of the bill or norm quantities, sorting by
// a click on a quantity's 量差 or 量差幅度 title, marks in three colours, remarks and
// attachments, each stored in the comparison model and undoable. The frame in gui/ adds the
// window, the tree widget, the menu and the dialogs.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compare/results/filter_params.h"
#include "compare/results/result_intf.h"
#include "ui/grids/cell_source.h"
#include "ui/results/result_table_support.h"
#include "ui/results/sort_controllers.h"

namespace grids {
class TGridControlCore;
}
namespace orva {
class IORVAUndoRedoEndEventList;
}
namespace vpq::results {
class TVPQEntReportQtyGridProvider;
class TVPQEntReportQtyGridSumDataProvider;
}  // namespace vpq::results

namespace vpq {

class TVPQResultStore;

inline constexpr char kSumTableTitle[] = "总量差异表";
inline constexpr char kHintFinishes[] =
    "提示：审核工程量来源于分量差异表中相应装修类型（楼地面等）的审定值，而并非是房间的审定值。";
inline constexpr char kHintTypes[] = "提示：审核工程量来源于分量差异表中相应构件类型的审定值。";
inline constexpr char kSumAttachedText[] = "附加文件";

// A summary table of the tree: its caption and the provider's group code.
struct TVPQSumTableNode {
  const char* Caption;
  std::int32_t Code;
};
inline constexpr TVPQSumTableNode kSumTableNodes[] = {{"结构总量表", 8},  {"装修总量表", 12},
                                                      {"土方总量表", 16}, {"门窗总量表", 20},
                                                      {"楼梯表", 24},     {"零星构件表", 28}};

class TVPQSumEntTypeQtyTable : public grids::IGridCellSource, public IVPQEntCompareResultIntf {
 public:
  struct TSources {
    // The summary provider of the bill (true) or norm quantities.
    std::function<results::TVPQEntReportQtyGridSumDataProvider&(bool isBill)> Summary;
    // The element difference provider the summary is built from; nil while there is none.
    std::function<const results::TVPQEntReportQtyGridProvider*(bool isBill)> Source;
    // Puts the element-type records back as stored (after an undo or redo).
    std::function<void(bool isBill)> ResetRecords;
  };
  struct THooks : VPQResultTable::TDialogHooks {
    // The report-quantity selection form for a table code; true on OK.
    std::function<bool(std::int32_t tableCode, bool isBill)> SelectQuantities;
  };

  TVPQSumEntTypeQtyTable(TSources sources, bool isBillQty, TVPQResultStore& store,
                         grids::TGridControlCore& grid,
                         std::shared_ptr<orva::IORVAUndoRedoEndEventList> undoEnd,
                         std::string fileName, THooks hooks = {});
  ~TVPQSumEntTypeQtyTable() override;
  TVPQSumEntTypeQtyTable(const TVPQSumEntTypeQtyTable&) = delete;
  TVPQSumEntTypeQtyTable& operator=(const TVPQSumEntTypeQtyTable&) = delete;

  // ---- the grid's owner ----
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  grids::TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  std::string GetEditText(std::int32_t col, std::int32_t row) override;
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) override;
  void EditButtonClick(std::int32_t col, std::int32_t row) override;
  bool MouseDown(grids::TMouseButton button, grids::TShiftState shift, std::int32_t x,
                 std::int32_t y, std::int32_t col, std::int32_t row) override;

  // ---- IVPQEntCompareResultIntf ----
  void SelectQuantities() override;
  void ShowBillQuantities() override;
  void ShowNormQuantities() override;

  // ---- the tree ----
  // The first table chosen and built.
  void BuildTree();
  // A table of the tree chosen (index into kSumTableNodes); rebuilt when forced or changed.
  void SelectNode(int index, bool force, bool fromSource);
  int CurrentNode() const { return FNode; }
  const std::string& CurrentTable() const { return FCurrentTable; }
  const char* Hint() const;
  bool RowPerQty() const { return FRowPerQty; }
  bool IsBillQty() const { return FIsBillQty; }
  // Rebuilds the summary; a failing build is prompted and leaves the grid empty.
  void RefreshData(bool fromSource);

  // ---- commands ----
  void SortAsc();
  void SortDesc();
  void AmpSortAsc();
  void AmpSortDesc();
  void CancelSort();
  void AmpCancelSort();
  void SetMark(std::int32_t color);
  void ToggleAmplitude();
  const char* AmplitudeCaption() const;
  void Maximize();
  std::function<void(TVPQPanelMaximize)> OnMaximize;
  void ExportToExcel();
  // Whether 取消量差排序 is offered (not in the one-row-per-quantity layout).
  bool CancelSortOffered() const { return !FRowPerQty; }

  // ---- module operations ----
  void BeginReload();
  void EndReload();
  void StartUndoListening();
  void StopUndoListening();
  void ReloadAfterUndo(void* sender);
  void ClearRowSelection() { FHighlightRows.clear(); }

  // The sort settings of the table shown (made when missing); nil without a table.
  results::TVPQSortParamsContainer* GetSortParams();
  results::TVPQEntReportQtyGridSumDataProvider& Provider() const;
  bool Built() const;

 private:
  void ApplyToGrid();
  void ApplyAmplitudeWidths(std::int32_t shownWidth);
  void ApplySort();
  void SortBy(bool amplitude, bool descending);
  std::int32_t GetSortBlock();
  bool IsTotalRow(std::int32_t row) const;
  bool IsDataRow(std::int32_t row) const;
  std::int32_t RemarkCol() const;
  std::int32_t AttachCol() const;
  // The record holding a row's remark, attachment and key; nil for rows without one.
  void* EntryRecord(std::int32_t row) const;
  void SaveSumMark(std::int32_t color, const std::string& key);
  void ShowEmpty();

  TSources FSources;
  bool FIsBillQty;
  TVPQResultStore& FStore;
  grids::TGridControlCore& FGrid;
  std::shared_ptr<orva::IORVAUndoRedoEndEventList> FUndoEnd;
  std::string FFileName;
  THooks FHooks;
  int FNode = -1;
  std::string FCurrentTable;
  bool FRowPerQty = false;
  bool FShowAmplitude = true;
  bool FRemarkChanged = false;
  bool FReloading = false;
  std::int32_t FSortColumn = -1;
  std::int32_t FClickCol = -1, FClickRow = -1;
  std::string FSortQtyName;
  std::vector<std::int32_t> FHighlightRows;
  std::map<std::string, results::TVPQSortParamsContainer> FSortParams;
  // "QtyDiffSort" and "QtyDiffAmpSort" over the summary's element-type groups.
  results::TVPQQtySortControllers FSorts;
};

}  // namespace vpq
