#pragma once

// The element difference table (分量差异表) of the difference-analysis module, without its
// widgets: the tree of element types grouped by kind, the tree grid of the chosen type's
// element-type, floor, element and drawn-element rows from the element grid provider of the
// shown quantities (bill or norm), the filters and sorts kept per element type and quantity
// kind, the user's entries and marks, the selection of the drawn elements under the selected
// rows in both takeoff models, and the locate in both directions.
//
// The table is the grid's cell source. Dialogs, the tree control and the finish panels are
// the frame's: the table asks and tells it through THooks.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/results/filter_params.h"
#include "compare/results/result_intf.h"
#include "compare/results/result_store.h"
#include "compare/results/ui_state_memento.h"
#include "ui/grids/cell_source.h"
#include "ui/results/ent_entries.h"
#include "ui/results/result_table_support.h"
#include "ui/results/sum_selected.h"

namespace grids {
class TGridControlCore;
}
namespace zeb {
class IZEBModel;
}
namespace vpq {
class TVPQRoomFinishRelation;
}

namespace vpq {

namespace results {
class TVPQEntReportQtyGridProvider;
class TVPQEntTypeCompareReportQtys;
class TVPQEDOCompareReportQtys;
struct TVPQElementHit;
class TVPQQtyVisibleControllers;
class TVPQQtySortControllers;
}  // namespace results

inline constexpr char kEntTableCaption[] = "分量差异表";
inline constexpr char kMsgCrossEntTypes[] = "跨构件类型，无法定位";
// The reason filter's choices in the filter row, "不过滤" first.
inline const std::vector<std::string>& ReasonFilterItems() {
  static const std::vector<std::string> items{kNoReasonFilter, "位置不匹配", "属性",
                                              "做法",          "示意图",     "计算式"};
  return items;
}
// The finish kinds of the room toolbar, finish element types 33 to 39 in this order.
inline constexpr std::array<const char*, 7> kFinishCaptions{"楼地面", "天棚", "吊顶",      "墙面",
                                                            "墙裙",   "踢脚", "独立柱装修"};
// The fixed order of the kinds of element the tree groups its types by.
inline constexpr std::array<const char*, 11> kEntTypeGroupNames{
    "柱", "梁", "墙", "门窗洞", "板", "基础", "土方", "楼梯", "装修", "其它", "自定义"};

// The grid's images: the sort glyphs of the 量差 and 量差幅度 headers and the attachment glyph.
inline constexpr std::int32_t kImageNoSort = 0;
inline constexpr std::int32_t kImageAscSort = 1;
inline constexpr std::int32_t kImageDecSort = 2;
inline constexpr std::int32_t kImageAttach = 3;

// The two takeoff models as the table selects in them.
class IVPQEntModelSelection {
 public:
  virtual ~IVPQEntModelSelection() = default;
  // Empties both selection sets and both projects' selected-element lists.
  virtual void Clear() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Adds the element rows of the ","-separated ids to the side's selected-element list.
  virtual void SelectElements(bool sideA, const std::string& idList) = 0;
  // Adds the drawn elements of the ","-separated ids to the side's selection set; ids that
  // do not load are skipped.
  virtual void SelectEDOs(bool sideA, const std::string& idList) = 0;
  // The Description of the drawn element's element; "" when the id does not load.
  virtual std::string EDODescription(bool sideA, std::int32_t edoID) = 0;
  virtual std::string TakeoffFileName(bool sideA) = 0;
};

// A node of the element-type tree: a kind of element (Type -1) or one of its types.
struct TVPQEntTypeNode {
  std::string Text;  // the type name, with "(hot key)" when it has one
  std::string TypeName;
  std::string ImageName;  // the type's image file without folder and extension
  results::TVPQEntTypeCompareReportQtys* Group = nullptr;
};
struct TVPQEntTypeGroupNode {
  std::string Name;
  std::vector<TVPQEntTypeNode> Types;
};
struct TVPQTreePos {
  int Group = -1;  // -1: nothing selected
  int Type = -1;   // -1: the group node itself
  bool IsType() const { return Group >= 0 && Type >= 0; }
  friend bool operator==(const TVPQTreePos&, const TVPQTreePos&) = default;
};

// The element type's image and kind of element.
struct TEntTypeGroupRecord {
  std::string ImageFile;
  std::string GroupName;
  std::int32_t EntTypeID = -1;
};

// Which of the bar's parts show.
struct TVPQFinishPanels {
  bool ShowRoomQtyVisible = false;
  bool ShowRoomQtyChecked = false;
  bool QtyVisible = false;
  bool QtyLeft = false;  // aligned left, 140 wide, rather than filling the bar
  bool ToolBarVisible = false;
  std::array<bool, 7> FinishVisible{};
  bool BarVisible() const { return QtyVisible || ToolBarVisible; }
};

class TVPQEntReportQtyTable : public grids::IGridCellSource {
 public:
  using TProvider = results::TVPQEntReportQtyGridProvider;

  struct TContext {
    TVPQResultStore Store;      // the comparison model and its logging
    std::uint8_t WorkMode = 0;  // the compare data pool's: 0 bill, 1 norm, 2 both
    TProvider* BillProvider = nullptr;
    TProvider* NormProvider = nullptr;
    IVPQEntModelSelection* Models = nullptr;  // nil: no takeoff models to select in
    std::string CompareFileName;
    // Element type description -> display hot key (may be empty).
    std::unordered_map<std::string, std::string> HotKeys;
    // The rooms' finishes of both sides, for the room-finish filter; nil: that filter keeps
    // every row.
    TVPQRoomFinishRelation* RoomFinish = nullptr;
  };

  // What the frame and the module do for the table; every member may be left empty.
  struct THooks {
    // The dialogs; true on OK.
    std::function<bool(results::TVPQQtyDiffFilterParams&, const std::string& qtyName)>
        EditQtyFilter;
    std::function<bool(std::string& text)> EditMemo;
    std::function<bool(std::string& reference)> EditAttachment;
    std::function<bool(const std::string& entTypeName, TProvider&)> SelectQuantities;
    std::function<void(const std::string& caption, const std::string& fileName)> ExportToExcel;
    TCalcSumOfSelectedRowsClass::TWindowFactory SumWindow;
    // The tree's nodes or its selection changed; the finish panels changed.
    std::function<void()> TreeChanged;
    std::function<void()> PanelsChanged;
    // Puts the pool's element records and confirmed values back after an undo or redo.
    std::function<void(bool isBill)> ReloadEntries;
    // Maximise (0) or restore (2) the upper half of the module.
    std::function<void(int)> Maximize;
    // Module 104 restores its part of a memento, and sets its bill/norm choice (0, 1).
    std::function<void(const results::TVPQUIStateMemento&)> RestoreState;
    std::function<void(int)> SetQtyChoice;
  };

  TVPQEntReportQtyTable(TContext context, grids::TGridControlCore& grid, THooks hooks,
                        std::vector<std::pair<std::string, TEntTypeGroupRecord>> entTypeGroups);
  ~TVPQEntReportQtyTable() override;
  TVPQEntReportQtyTable(const TVPQEntReportQtyTable&) = delete;
  TVPQEntReportQtyTable& operator=(const TVPQEntReportQtyTable&) = delete;

  // The element types with their kinds and images from the comparison model, by the type's
  // description; a type the comparison's type dictionary does not name comes with an empty
  // name and is found by its id.
  static std::vector<std::pair<std::string, TEntTypeGroupRecord>> LoadEntTypeGroups(
      const zeb::IZEBModel& model);
  // Element type description -> display hot key, from a system model's type dictionary.
  static std::unordered_map<std::string, std::string> LoadHotKeys(const zeb::IZEBModel& sysModel);

  // Runs a command of the user: a failure (a rebuild that cannot be made) is shown rather
  // than thrown into the window system.
  static void RunCommand(const std::function<void()>& command);

  // ---- state ----
  const TContext& Context() const { return FContext; }
  // The image and kind of element of a provider's type (by name, else by its type id); nil
  // for a type the comparison does not group.
  const TEntTypeGroupRecord* EntTypeGroupOf(const std::string& typeName,
                                            std::int32_t entTypeID) const;
  TProvider& GetProvider() const;
  bool IsBill() const { return FBill; }
  TVPQQtyKind GetQtyKind() const;
  const std::string& CurrentEntType() const { return FEntType; }
  bool IsRoomEntType() const;
  TVPQGridLevel GetCurrentLevel() const;
  TVPQGridLevel SelectionLevel() const { return FSelectionLevel; }
  std::int32_t GetFinishElementType() const { return FFinishType; }
  std::int32_t CurrentQtyCol() const { return FQtyCol; }
  const std::string& CurrentQtyName() const { return FQtyName; }
  bool ShowAmplitude() const { return FShowAmplitude; }
  const TVPQFinishPanels& Panels() const { return FPanels; }
  const std::vector<std::int32_t>& SelectedRows() const { return FSelectedRows; }
  const std::vector<results::TVPQEDOCompareReportQtys*>& SelectedRecords() const {
    return FSelectedRecords;
  }
  results::TVPQUIStateCaretaker& Caretaker() { return FCaretaker; }
  // The parameter sets of the current element type and quantity kind; nil without a type.
  results::TVPQFilterParamsContainer* GetFilterParams();
  results::TVPQSortParamsContainer* GetSortParams();
  bool IsActionEnabled(std::string_view actionName) const;
  void SetOnRowChanged(TVPQRowChangedEvent handler) { FOnRowChanged = std::move(handler); }
  const TVPQRowChangedEvent& GetOnRowChanged() const { return FOnRowChanged; }

  // ---- the tree ----
  const std::vector<TVPQEntTypeGroupNode>& Tree() const { return FTree; }
  TVPQTreePos SelectedNode() const { return FSelected; }
  void BuildTree();
  // A click on a node (tvEntTypeClick).
  void ClickNode(TVPQTreePos pos);
  void SelectTreeNode(bool force, bool expandOne);
  // Selects the type of that bare name (without case); nothing when the tree lacks it.
  void ChangeToEntType(const std::string& name);
  // 全部展开 / 全部折叠: the selection moves to a type node or to its kind's node.
  void TreeExpandAll();
  void TreeCollapseAll();

  // ---- the grid ----
  void RefreshGrid(std::int32_t expandLevel);
  void ApplyToGrid(grids::TGridControlCore& grid);
  void ExpandTo(std::int32_t level);
  void ShowBillQuantities();
  void ShowNormQuantities();
  std::vector<std::int32_t> GetSelectedRows() const;
  void SyncModelSelection(const std::vector<std::int32_t>& rows);
  void RefreshSelection();
  void SelectRows(std::vector<std::int32_t> rows);
  void ExpandParents(std::int32_t row);

  // ---- commands ----
  void SelectQuantities();
  void CancelQtyFilter();
  void MarkFilter(bool on);
  void ShowQtyFilter(int mode);
  void SetReasonFilter(const std::string& item);
  void SortDiff(bool descending) { SortBy(false, descending); }
  void SortAmp(bool descending) { SortBy(true, descending); }
  void CancelSort();
  void CancelAmpSort();
  void SetMark(std::int32_t color);
  // Flips the amplitude columns; answers the menu entry's new caption.
  std::string ToggleAmplitude();
  // The maximise entry's caption after a click; calls the Maximize hook.
  std::string Maximize(const std::string& caption);
  void ShowSumOfSelected(std::int32_t left, std::int32_t top);
  void FreeRowCache() { FSum.reset(); }
  TCalcSumOfSelectedRowsClass* SumWindow() const { return FSum.get(); }
  // Only the finish of that index (1 to 7) is down, 0 none; the finish element type follows.
  void SetFinishType(int index);
  void FinishClicked(int index);
  void ScrollToFinish();
  void ShowRoomQtyClicked(bool checked);
  void ExportToExcel();
  void Find(const std::string& text, bool sideA, bool wholeMatch, std::vector<std::string>& keys,
            TVPQFoundRows& hits);
  bool GoToFound(std::int32_t col, int hitIndex, const std::vector<std::string>& keys);

  // ---- batch export: the rows of one type into the grid, as a selection would build them ----
  void BuildEntTypeRows(const std::string& entTypeName);
  void SetCurrentEntType(const std::string& entTypeName) { FEntType = entTypeName; }
  // The provider's callbacks: the table's visibility controllers ("FinishInRoomFilter",
  // "QtyDiffFilter", "MarkFilter", "ReasonFilter") over the provider's current group with the
  // current type's filters, and its sort controllers ("QtyDiffSort", "QtyDiffAmpSort").
  void ApplyFilters();
  void ApplySort();

  // ---- reloads ----
  void BeginReload();
  void EndReload();
  void ReloadAfterUndo();

  // ---- locate ----
  void GetLocatedKeys(std::vector<std::string>& lines, bool sideA);
  void SaveLocateFile(bool sideA);
  void LocateInModellingProgram(bool sideA);
  // moduleState: the module's part (the frame's part is filled here).
  void LocateSelected(bool sideA, const std::vector<TVPQPickedEDO>& edos, bool append,
                      const results::TVPQUIStateMemento& moduleState);
  void BackFromLocate();
  results::TVPQUIStateMemento& NewMemento(const results::TVPQUIStateMemento& moduleState);

  // ---- the grid's cell source ----
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  grids::TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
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

 private:
  std::string ParamsKey() const;
  void SortBy(bool amplitude, bool descending);
  void ButtonClicked(std::int32_t col, std::int32_t row);
  bool IsFinishEntType() const;
  void UpdatePanels();
  void RaiseRowChanged(bool newRow);
  void RefreshSum();
  std::int32_t FindCurrentQtyCol();
  void RestoreCurrentRow();
  void ClearAnchors();
  void ClearModelSelection();
  void SelectGroupRows(const void* elementGroup, bool withElements);
  std::vector<std::int32_t> FindRowsByEdoKeys(const std::vector<std::string>& keys) const;
  void TreeChanged();
  int GridLevel(std::int32_t row) const;
  bool IsSelectedRow(std::int32_t row) const;

  TContext FContext;
  grids::TGridControlCore& FGrid;
  THooks FHooks;
  std::unordered_map<std::string, TEntTypeGroupRecord> FEntTypeGroups;
  std::unordered_map<std::int32_t, TEntTypeGroupRecord> FEntTypeGroupsByID;
  bool FBill = true;
  std::string FEntType;
  TVPQRowChangedEvent FOnRowChanged;
  std::vector<std::int32_t> FSelectedRows;
  bool FTreeBuilt = false;
  std::int32_t FQtyCol = -1;
  std::int32_t FQtyID = -1;
  std::string FQtyName, FQtyCode;
  const void* FAnchorParent = nullptr;
  const void* FAnchorObject = nullptr;
  TVPQGridLevel FAnchorLevel = TVPQGridLevel::glNone;
  TVPQTreePos FLastNode{-2, -2};
  std::vector<results::TVPQEDOCompareReportQtys*> FSelectedRecords;
  bool FRemarkEdited = false;
  std::string FLastTreeText;
  results::TVPQUIStateCaretaker FCaretaker;
  std::int32_t FFinishType = -1;
  std::array<bool, 7> FFinishFlags{};
  TVPQGridLevel FSelectionLevel = TVPQGridLevel::glNone;
  std::int32_t FLastExpandedRow = -1;
  std::unordered_map<std::string, std::unique_ptr<results::TVPQFilterParamsContainer>> FFilters;
  std::unordered_map<std::string, std::unique_ptr<results::TVPQSortParamsContainer>> FSorts;
  results::TVPQFilterDescriptionContainer FDescriptions;
  std::unique_ptr<results::TVPQQtyVisibleControllers> FVisibleControllers;
  std::unique_ptr<results::TVPQQtySortControllers> FSortControllers;
  std::unique_ptr<TCalcSumOfSelectedRowsClass> FSum;
  TVPQMarkColor FMarks;
  TVPQEditText FEditText;
  bool FShowAmplitude = true;
  std::vector<TVPQEntTypeGroupNode> FTree;
  TVPQTreePos FSelected;
  TVPQFinishPanels FPanels;
};

}  // namespace vpq
