#pragma once

// The database grid bound to one data-source component and one grid setting it owns. Grid
// rows are the setting's title rows, then its filter rows, then the grid's own row list
// (records with the header and total rows of each band). A data-source rebuild or a setting
// reopen reloads the grid once, at the end of the bracket; expanded rows are kept across.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_components.h"
#include "platform/data_source.h"
#include "ui/grids/db_custom_grid.h"
#include "ui/grids/db_grid_filter.h"
#include "ui/grids/db_grid_rows.h"
#include "ui/grids/db_grid_setting.h"
#include "ui/grids/grid_triggers.h"

namespace zeb {
class IZEBExprEvaluator;
}

namespace grids {

extern const char* const kMsgNoGridSetting;  // "[%s]的GridSetting属性没有设置"
extern const char* const kMsgNoDataSource;   // "[%s]的DataSource属性没有设置"
extern const char* const kMsgBadSortField;   // "非法排序字段名[%s]"

class TZEBDBGridCore;

// Answers the custom grid's cell questions from the row list and the setting.
class TZEBDBGridHandler : public TZEBDBCustomGridHandler {
 public:
  explicit TZEBDBGridHandler(TZEBDBGridCore& grid) : FGrid(grid) {}
  TZEBCaptionCell* GetTitleCell(int col, int row) override;
  TZEBCustomFieldSetting* GetFieldSetting(int col, int row) override;
  const TZEBCellFormat* GetCellFormat(int col, int row) override;
  TZEBCustomGridRules* GetRules(int col, int row) override;
  TZEBExpandRowFieldSetting* GetHeaderFieldSetting(int col, int row) override;
  TZEBExpandRowFieldSetting* GetTotalFieldSetting(int col, int row) override;
  std::shared_ptr<zeb::IZEBRecord> GetRecord(int col, int row) override;
  // The band's table, also for header and total rows (their names read whole columns).
  std::shared_ptr<zeb::IZEBTable> GetTable(int col, int row) override;
  int GetRowLevel(int col, int row) override;
  bool IsHeaderRow(int col, int row) override;
  bool IsTotalRow(int col, int row) override;
  bool IsTitleRow(int col, int row) override;
  bool IsFilterRow(int col, int row) override;
  std::shared_ptr<zeb::IZEBField> GetFilterField(int col) override;
  std::string GetErrorText() override;
  // The caption of the column in every title row, top to bottom.
  std::vector<std::string> GetTitleCaptions(int col, int row) override;
  // The record row a header row opens and a total row closes: the next (or prior) row of
  // the same level and view, header rows passed over; -1 past a row of a lower level or at
  // a row without a record.
  int GetNextSiblingRow(int col, int row) override;
  int GetPrevSiblingRow(int col, int row) override;
  std::shared_ptr<zeb::IZEBRecord> GetNextSiblingRecord(int col, int row) override;
  std::shared_ptr<zeb::IZEBRecord> GetPrevSiblingRecord(int col, int row) override;

 private:
  int SiblingRow(int row, int step);
  TZEBTableSetting* RowTable(int row);
  TZEBDBGridCore& FGrid;
};

class TZEBDBGridCore : public TZEBDBCustomGridCore,
                       public IZEBDBGridSettingClient,
                       public IZEBFilterGrid,
                       public zeb::IZEBDataSourceObserver,
                       public zeb::IZEBGridObserver,
                       public zeb::IZEBRuleMatcher {
 public:
  explicit TZEBDBGridCore(IGridControl* control = nullptr, std::string name = "ZEBDBGrid1");
  ~TZEBDBGridCore() override;

  const std::string& Name() const { return FName; }
  TZEBDBGridSetting& GridSetting() { return *FSetting; }
  // The data source is not owned; the grid leaves its client list when it is replaced.
  void SetDataSource(zeb::TZEBDBDataSource* dataSource);
  zeb::TZEBDBDataSource* GetDataSource() override { return FDataSource; }
  zeb::TZEBDBDataSource* GetDataSource() const override { return FDataSource; }
  // The model context and model of the data source's current row (cell writes are logged
  // there); nil while the data source is not active.
  zeb::TZEBModelContext* GetCurrentModelContext() override;
  std::shared_ptr<zeb::IZEBModel> GetCurrentModel() override;

  bool GetActive() const { return FActiveProp; }
  // Binds (observing the data source) or unbinds; while a form is read only the value is
  // kept, for Loaded.
  void SetActive(bool value);
  // A form built with the grid reads its components: SetActive only keeps its value until
  // Loaded, which completes the loading of the data source and the setting and binds when
  // Active was set and both became active.
  void BeginRead() { FReading = true; }
  bool IsReading() const { return FReading; }
  void Loaded();
  void Bind(bool observe);
  void Unbind(bool detach, bool freeFilter);
  // Unbind and bind again, keeping the expanded rows.
  void Reload();
  int ReloadCount() const { return FReloadCount; }
  std::function<void()> OnReload;

  bool IsActive() const override;
  // Shows the setting's empty layout (titles, filter rows, columns) while the grid is not
  // active: the setting is opened from its persistent value; nothing without one. Binding
  // replaces it; only title and filter cells answer meanwhile.
  void ApplyPersistentValue();
  bool IsLayoutShownOnly() const { return FLayoutOnly; }
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes asked,
                          TCellAttrInfo& info) override;
  // The comparison run's notices to the open modules: before a run starts (3028) the grid
  // stops reading its data, which the run rebuilds on its own thread; after it ended (3027,
  // also after a failure) it reloads when anything changed meanwhile, else it repaints.
  static constexpr int kNoticeRunStarting = 3028;
  static constexpr int kNoticeRunEnded = 3027;
  void Notice(int message);
  bool IsRunSuspended() const { return FRunSuspend > 0; }
  int GetTitleRowCount() const;
  int GetFilterRowCount() const;
  int GetTitleFilterRowCount() const { return GetTitleRowCount() + GetFilterRowCount(); }
  // The row node of a grid row; nil for title and filter rows.
  TZEBGridRowNode* RowNode(int row) const;
  TZEBGridDataSource& RowSource() { return FRows; }
  TZEBGridFilterDataSource* FilterSource() { return FFilter.get(); }
  // Grid column to column-setting index; a column beyond the map maps to itself.
  int MapCol(int col) const;
  int FindGridCol(int colSetting) const;
  int FindRecordRow(const zeb::IZEBRecord* record) const;
  std::shared_ptr<zeb::IZEBRecord> GetRowRecord(int row) const;

  // Sorting the first view's records by a column (a title click calls it): the column's
  // display text is the first key, the further SortFieldNames entries name the next keys;
  // the same column again reverses the first key. -1 sorts again by the kept keys.
  void SortByColumn(int col);
  // The setting's SortFieldNames: "Field [asc|desc]" entries joined by ";"; raises
  // "非法排序字段名[%s]" for a direction word other than Asc or Desc.
  static std::string ParseSortFieldNames(const std::string& text);
  // Builds the key list for a sort by col (-1: the kept keys); false when col does not sort.
  bool BuildSortKeys(int col);
  // Orders the first view's records by the key list.
  void PerformSort();
  // At every bind (with AllowSort): the kept keys again, else the first SortFieldNames entry
  // when a shown column edits that field.
  void ApplyDefaultSort();
  // The keys of the last sort, primary first; empty when there was none.
  const std::vector<TZEBFieldSetting*>& SortKeys() const { return FSortKeys; }
  // Forgets the keys (the setting reloads or begins an update).
  void FreeSortList() { FSortKeys.clear(); }
  // After a sort: the grid column of the first key and its direction.
  std::function<void(int col, bool ascending)> OnAfterSort;

  // IZEBFilterGrid
  bool FilterRowsDefined() const override { return GetFilterRowCount() > 0; }
  int GetFilterColCount() const override;
  int GetColSettingCount() const override;
  int MapFilterCol(int col) const override { return MapCol(col); }
  TZEBCustomFieldSetting* GetFilterFieldSetting(int colSetting) const override;
  bool IsFilterEditorShown() const override;
  void PutFilterEditorText(const std::string& text) override;
  void ApplyFilterCondition(int col, const std::string& text) override;

  // IZEBDBGridSettingClient
  void ComponentMessage(zeb::TZEBDBComponent* sender, int kind) override;
  void RefreshColumnsVisible(const std::vector<int>& columns) override;
  void RepaintColumn(int tableIndex, int col) override;
  void RepaintTitleCell(int row, int col) override;
  void InvalidateGrid() override;

  // Data-source observers.
  void RecordChanging(const std::shared_ptr<zeb::IZEBRecord>&,
                      const std::shared_ptr<zeb::IZEBRecord>&, bool&) override {}
  void RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) override;
  // The data source's cursor moved: the grid follows.
  void CurrentIndexChanged(int) override { SyncCurrentRow(); }
  void BeginRebuild() override { ++FFreeze; }
  void EndRebuild() override;

  // IZEBRuleMatcher: the reject rules of a grid row; the rows come from the platform data
  // source behind DataSource (nil while it is not active).
  bool CheckRejectDelete(int row, bool isTree) override { return MatchRejectDelete(row, isTree); }
  bool CheckRejectInsert(zeb::IZEBView* view, int row, bool isBefore, bool isTree,
                         int level) override {
    return MatchRejectInsert(view, row, isBefore, isTree, level);
  }
  bool CheckRejectInsertChild(zeb::IZEBView* view, int row, bool isBefore, bool isTree) override {
    return MatchRejectInsertChild(view, row, isBefore, isTree);
  }
  bool CheckRejectMove(int row, bool isTree, bool isMoveUp, bool includeChild) override {
    return MatchRejectMove(row, isTree, isMoveUp, includeChild);
  }
  bool CheckRejectLevel(int row, bool isTree, bool isLevelUp, bool isFixPos) override {
    return MatchRejectLevel(row, isTree, isLevelUp, isFixPos);
  }
  void* GetRowDataSource() override;

  // Cell questions of this grid.
  std::string GetCellText(int col, int row) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  // A record cell's merge id m is reported as m + 100 * row + 100: equal ids merge only
  // within one row. Rules may still change it.
  void GetCellAttribute(int col, int row, TCellAttributes asked, TCellAttrInfo& info) override;
  // Fitting, for the rows on screen (and about one row below): record rows grow to the texts
  // of the columns whose rows suit their texts, such columns grow to their widest text, and
  // fit columns share the width the others leave. Nothing without a window or while fitting.
  void FitRowsAndCols(int col);
  void FitRowHeights(int row);
  void AdjustColWidths(int col);
  // The height a row gets: its own, else its setting's (a header or total row that is not
  // numbered gets 0), at least what the texts of suitCols need.
  int GetFittedRowHeight(int row, const std::vector<int>& suitCols);
  // Makes the record row of the data source's current row the grid's current row, expanding
  // its collapsed ancestors (not while a reload is pending or the grid moves the cursor).
  void SyncCurrentRow();
  // Expands every collapsed ancestor of a row.
  void ExpandToRow(int row);
  // Each record row's expanded state as it is saved before a reload and when it is restored
  // after it (the handler may change the restored state).
  std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record, bool expanded)>
      OnSaveRowExpanded;
  std::function<void(const std::shared_ptr<zeb::IZEBRecord>& record, bool& expanded)>
      OnLoadRowExpanded;
  // A user-sized column: a column that suits its texts takes the width as its own and fits
  // again; the fit columns share what is left.
  bool QueryColWidthChanged(std::int32_t col, std::int32_t width) override;
  // Expanding or collapsing brings other rows on screen: they are fitted.
  void RowExpandedChanged(std::int32_t row, bool expanded) override;
  // Fits the widths of the columns that suit their texts to the rows on screen (col, or all
  // such columns for -1), then shares the free width.
  void FitColWidths(int col);
  // A value a cell shows changed: it is repainted, the editor takes the new text when it is
  // open on it, and the rows or columns on screen fit again by the column's kind (queued:
  // many changes in a row fit once).
  void CellChanged(int col, int row);
  // One trigger per field that a shown column's display expression reads (and per step of a
  // path to it), built at every bind; how many there are.
  void BuildCellFieldTriggers();
  int CellTriggerCount() const { return static_cast<int>(FFieldTriggers.size()); }
  // The client area of the headless grid (the widget answers its own).
  void SetClientSize(int width, int height);
  // The title cell's own merge id.
  virtual std::int32_t GetTitleMergeID(int col, int row);
  // The merge id that joins the title and filter cells of a fixed column into one block.
  static constexpr std::int32_t kFixedColBlockMergeId = 2147483647;
  // The background of a column's filter cells: the last title row's, else the filter cell's.
  TZEBColor FilterBackColor(int col);
  // The cell of the last title row over a grid column; nil without title rows.
  TZEBCaptionCell* LastTitleCell(int col);
  // A column left of the fixed edit columns.
  bool IsPureFixedCol(int col) const;
  // The sort marks are the grid's own images 0 (ascending) and 1 (descending); with other
  // images the setting's AscImageIndex and DescImageIndex.
  void SetOwnImages(bool value) { FOwnImages = value; }
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) override;
  // Filter cells: a line with a button; the button asks for the condition in one line.
  TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  void EditButtonClick(std::int32_t col, std::int32_t row) override;
  std::int32_t QueryRowLevel(std::int32_t row) override;
  void EvalCellExpr(int row, int col, zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) override;
  int GetDataRowOrderNo(int row) override;
  // Moving between rows asks the data source first, then moves its cursor along (to no row
  // for title, filter, header and total rows).
  bool BeforeMoveCurrent(const TGridCoord& oldCell, const TGridCoord& newCell,
                         TMoveReason reason) override;
  void CurrentMoved(const TGridCoord& oldCell, const TGridCoord& newCell,
                    TMoveReason reason) override;
  // A row the user resized keeps its height: a title or filter row in its setting, a data row
  // in its row node. While the current row is a filter row nothing is stored.
  bool QueryRowHeightChanged(std::int32_t row, std::int32_t height) override;
  // A column dragged from one place to another: the setting's columns follow (with the texts
  // of the header and total rows), then the widths are applied again.
  void ColMoved(int from, int to) override;
  // The column map again, and each grid column's width from its column setting.
  void ApplyColWidths();
  bool MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                 std::int32_t col, std::int32_t row) override;
  bool MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
               std::int32_t col, std::int32_t row) override;

 protected:
  // Asks for the condition of column's filter cell (text in: the cell's condition; out: the
  // new one and its display text); false when cancelled (the headless grid always cancels).
  virtual bool InputFilterCondition(const std::string& /*caption*/,
                                    TZEBCustomFieldSetting& /*column*/, std::string& /*text*/,
                                    std::string& /*displayText*/) {
    return false;
  }
  int ClientWidth() const override { return FClientWidth; }
  virtual int ClientHeight() const { return FClientHeight; }
  // Texts sit within the setting's margins; a tree text is indented by its row's tree level.
  int CellHMargin() const override;
  int CellVMargin() const override;
  int LeastTextHMargin() const override { return CellHMargin(); }
  int GridLineWidth() const override;
  // The setting's options on the grid control (editing, selection, lines, sizing, filling);
  // at every bind and when the empty layout is shown.
  virtual void ApplyOptions();
  int TreeWrapLevel(int col, int row) override;
  std::unique_ptr<TZEBCustomGridHandler> CreateHandler() override {
    return std::make_unique<TZEBDBGridHandler>(*this);
  }

 private:
  void CheckBands() const;
  bool CanFit() const;
  std::vector<int> ShownColsOfKind(TZEBCellSuitType kind) const;
  void FitVisibleRowHeights(std::vector<int>& visible, int row);
  void FitColWidth(const std::vector<int>& visible, int col);
  // The grid rows on screen (with one past the bottom edge) and the footer rows; none without
  // a window.
  std::vector<int> RowsOnScreen() const;
  // Marks row heights or column widths to be fitted once the running work is over.
  void QueueFit(bool rows, bool cols);
  void FilterCellAttribute(int col, TCellAttributes asked, TCellAttrInfo& info);
  void SortMarkAttribute(int col, int row, TCellAttrInfo& info);
  void UpdateColMap();
  void EvaluateColumnVisible(TZEBColSetting& column, int col);
  // Fixed rows and columns from the setting.
  void UpdateFixedRowsCols();
  void UpdateRows();
  // The last step of laying out the rows: with the always-shown editor open on a cell that can
  // no longer be edited, the editor closes.
  void CloseLockedEditor();
  // Closes an editor kept through a rebuild when its row shows another record now.
  void DropMovedEditor();
  // Unbinds and binds again keeping the current cell, and an open editor while its row shows
  // the same record.
  void Rebind();
  void SaveExpanded();
  void LoadExpanded();
  zeb::TZEBViewProvider* FirstViewProvider() const;

  std::string FName;
  std::unique_ptr<TZEBDBGridSetting> FSetting;
  zeb::TZEBDBDataSource* FDataSource = nullptr;
  TZEBGridDataSource FRows;
  std::unique_ptr<TZEBGridFilterDataSource> FFilter;
  std::vector<int> FColMap;
  bool FActiveProp = false;
  bool FObserving = false;
  bool FReloadPending = false;
  bool FMoving = false;
  int FFreeze = 0;
  int FReloadCount = 0;
  struct TFieldTrigger {
    int ColSetting = -1;
    int TableIndex = 0;
    bool WholeView = false;  // the field is reached through reference steps
    std::unique_ptr<TZEBFieldSubscription> Subscription;
  };
  void FieldTriggered(const TFieldTrigger& trigger, zeb::IZEBField& field);
  // A total aggregate may have changed: its cells on screen.
  void TotalChanged(const std::shared_ptr<const std::string>& expression);
  std::vector<std::unique_ptr<TFieldTrigger>> FFieldTriggers;
  // The compiled aggregates of the total rows, by their shared expression text.
  std::map<std::shared_ptr<const std::string>, std::shared_ptr<zeb::IZEBExprEvaluator>>
      FTotalEvaluators;
  std::vector<TZEBFieldSetting*> FSortKeys;
  bool FSorting = false;
  bool FOwnImages = true;
  bool FReading = false;
  bool FLayoutOnly = false;
  int FRunSuspend = 0;
  int FClientWidth = 0;
  int FClientHeight = 0;
  bool FFitting = false;
  bool FAdjustingWidths = false;
  bool FFitQueued = false;
  bool FRowFitPending = false;
  bool FColFitPending = false;
  bool FReloadAfterRun = false;
  TGridCoord FMouseDownCell{-1, -1};
  // While the rows are rebuilt: whether an editor was open and the record its row showed.
  bool FRebuildingUnderEditor = false;
  std::shared_ptr<zeb::IZEBRecord> FEditedRecord;
  // Record rows the user collapsed, and rows with their own height, by record.
  using TRecordKey = std::pair<const void*, std::int32_t>;  // table and ID
  static TRecordKey KeyOf(const zeb::IZEBRecord& record);
  std::map<TRecordKey, bool> FExpanded;
  std::map<TRecordKey, int> FRowHeights;
};

}  // namespace grids
