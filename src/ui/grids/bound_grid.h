#pragma once

// The bound grid: shows a multi-view linker's rows laid out by the linker's grid setting.
// Title rows come first, then one grid row per linker row (records, header and total rows).
// It observes the linker, so an edit made elsewhere repaints at once and a changed row list
// is read again at the end of the linker's update, keeping user-set row heights and
// collapsed rows. A click on a title sorts by that column: the records get their position
// as tag and the view orders by "@Tag". Like the custom grid it keeps no data and is driven
// through a grid control; the widget puts it on the view grid.
//
// Sizing: columns whose AutoWrapType asks for it get row heights that fit their word-wrapped
// texts, widths that fit their texts, or a share of the free client width. Only the title
// rows, the rows on screen (with one row above and about one row of look-ahead below) and the
// footer rows are measured, each cell in the font it is drawn with. Cell triggers
// (ui/grids/grid_triggers.h) refresh exactly the cells whose data changed; a field change the
// linker reports repaints nothing by itself, since the engine has no test telling that a
// change needs the whole grid painted again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data_source.h"
#include "ui/grids/custom_grid.h"
#include "ui/grids/grid_triggers.h"
#include "ui/grids/multi_view_linker.h"

namespace grids {

class TZEBGridSetting;
class TZEBTableSetting;
class TZEBFieldSetting;

// The custom grid with a grid setting: the setting's visible columns and its error text.
class TZEBCustomExGridCore : public TZEBCustomGridCore {
 public:
  using TZEBCustomGridCore::TZEBCustomGridCore;

  TZEBGridSetting* Setting() const { return FSetting; }
  // Rebuilds the map from grid columns to the setting's visible column settings.
  void BuildVisibleCols();
  int VisibleColCount() const { return static_cast<int>(FVisibleCols.size()); }
  // The column setting index of a grid column, -1 outside.
  int ColSettingIndex(int col) const;
  int IndexOfVisibleCol(int settingIndex) const;
  bool IsCellFillEditField() override;

 protected:
  TZEBGridSetting* FSetting = nullptr;
  std::vector<int> FVisibleCols;
};

class TZEBGridCore : public TZEBCustomExGridCore,
                     public IZEBLinkerObserver,
                     public zeb::IZEBGridObserver,
                     public zeb::IZEBRuleMatcher {
 public:
  explicit TZEBGridCore(IGridControl* control = nullptr);
  ~TZEBGridCore() override;

  // Binds the linker's rows; the same linker without force only reads the rows again.
  void Bind(TZEBMultiViewLinker* linker, bool force = false);
  void BindEx(TZEBMultiViewLinker* linker, bool force, bool keepActive);
  void Clear();
  // Rebuilds columns and rows, keeping the current record and scroll position.
  void Rebuild(bool reloadLinker = false);
  void RefreshRows();
  TZEBMultiViewLinker* Linker() const { return FLinker; }
  bool IsActive() const override { return TZEBCustomGridCore::IsActive() && !FFullRefreshPending; }

  int GetTitleRowCount() const;
  // The first record row: the title rows, then the setting's filter rows (FixedEditRows).
  int FirstBodyRow() const;
  // The linker row of a grid row, nil for title rows and rows past the linker.
  TZEBLinkerRowNode* RowNode(int row) const;
  std::shared_ptr<zeb::IZEBRecord> GetRowRecord(int row) const;
  int FindRecordRow(const zeb::IZEBRecord& record) const;
  int FindFieldColumn(const zeb::IZEBField& field);
  void LocateRecord(const zeb::IZEBField& field);
  // Makes the record current (after the running update).
  void GotoRecord(const std::shared_ptr<zeb::IZEBRecord>& record);
  TZEBTableSetting* TableSettingOfRow(int row) const;

  // Sorting by a column; -1 sorts again by the kept keys.
  void SortByColumn(int col);
  std::function<void(int col, bool ascending)> OnSortColumn;

  void ColMoved(int from, int to) override;
  int GetRowSeqNo(int row) override;
  void GetCellAttribute(int col, int row, TCellAttributes asked, TCellAttrInfo& info) override;

  // IGridCellSource.
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes asked,
                          TCellAttrInfo& info) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  std::int32_t QueryRowLevel(std::int32_t row) override;
  bool LoadRowExpanded(std::int32_t row) override;
  void RowExpandedChanged(std::int32_t row, bool expanded) override;
  bool QueryRowHeightChanged(std::int32_t row, std::int32_t height) override;
  void CurrentMoved(const TGridCoord& oldCell, const TGridCoord& newCell,
                    TMoveReason reason) override;
  bool MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                 std::int32_t col, std::int32_t row) override;
  bool MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
               std::int32_t col, std::int32_t row) override;

  // Linker observer.
  void RecordInserted(zeb::IZEBView& view, int index) override;
  void RecordsChanged() override;
  void RecordDeleted(int index) override;
  void FieldChanged(int reason, zeb::IZEBField& field) override;
  void ViewChanged(int reason) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void FocusRecord(const std::shared_ptr<zeb::IZEBRecord>& record) override;
  void BeginRebuild() override;
  void EndRebuild() override;

  // Reject rules.
  bool CheckRejectDelete(int row, bool isTree) override;
  bool CheckRejectInsert(zeb::IZEBView* view, int row, bool isBefore, bool isTree,
                         int level) override;
  bool CheckRejectInsertChild(zeb::IZEBView* view, int row, bool isBefore, bool isTree) override;
  bool CheckRejectMove(int row, bool isTree, bool isMoveUp, bool includeChild) override;
  bool CheckRejectLevel(int row, bool isTree, bool isLevelUp, bool isFixPos) override;
  void* GetRowDataSource() override { return FLinker; }

  void LockRefresh() override;
  void UnlockRefresh() override;
  bool QueryColWidthChanged(std::int32_t col, std::int32_t width) override;

  // ---- sizing ----
  // Without a font measurer (SetFontMeasurer) rows keep their stored or default heights.
  // The headless core has no window: measuring starts once a client size is given.
  void SetClientSize(int width, int height);
  void RecalcAllSizes();
  // -1 recalculates every measured row.
  void RecalcRowHeights(int row);
  // -1: every cstSuitColWidth column.
  void RecalcColWidth(int col);
  // Spreads the free client width over the cstFitColWidth columns; col is a column the user
  // just sized (kept at its new width), -1 for none.
  void FitColumns(int col);
  // Collects the measured rows (title rows, rows on screen, footer rows); row -1
  // recalculates all of them, another only that one.
  void UpdateRowHeights(std::vector<std::int32_t>& measured, int row);
  int CalcRowHeight(int row, const std::vector<int>& autoCols);
  void CalcColWidth(const std::vector<std::int32_t>& measured, int col);
  // Repaints one cell, puts the editor's text again when it is the edited cell, and sizes its
  // row or column again as the column's AutoWrapType asks.
  void RefreshCell(int col, int row);

  // ---- triggers ----
  void BuildCellFieldTriggers();
  void BuildColVisibleTriggers();
  void BuildRuleTriggers();
  void BuildRowMacroTriggers(TZEBGridRow& row);
  TZEBGridCols& GridCols() { return FCols; }
  TZEBGridRows& GridRows() { return FRows; }
  int VisibleTriggerCount() const { return static_cast<int>(FVisibleTriggers.size()); }
  int RuleTriggerCount() const { return static_cast<int>(FRuleTriggers.size()); }
  bool FullRefreshPending() const { return FFullRefreshPending; }
  // A column's visibility flipped: one rebuild (keeping the linker's rows) is queued; further
  // flips before it runs add nothing.
  void PostRebuild();
  // Whether the grid has a window to paint in; triggers and sizing do nothing without one.
  virtual bool HasWindow() const { return FClientHeight > 0; }

 protected:
  virtual int ClientWidth() const { return FClientWidth; }
  virtual int ClientHeight() const { return FClientHeight; }
  // Texts sit within the setting's margins; a tree text is indented by its row's level.
  int CellHMargin() const override;
  int CellVMargin() const override;
  int TreeWrapLevel(int col, int row) override;
  std::unique_ptr<TZEBCustomGridHandler> CreateHandler() override;
  // The grid repaints (the widget also updates its scroll range).
  virtual void RowsChanged() {}
  // The setting's lines and colours reach the window's grid.
  virtual void ApplyLook() {}

 private:
  friend class TZEBGridHandler;
  void ApplySetting();
  void BuildColumns();
  void SaveRowStates();
  void RestoreRowStates();
  void ApplyPendingRecord();
  void MarkFullRefresh();
  void BeginObserverUpdate();
  void EndObserverUpdate();
  bool BuildSortKeys(int col);
  void SortOnTitleClick(TMouseButton button, int col, int row);
  void BindRows(TZEBMultiViewLinker* linker, bool force, bool keepActive);

  TZEBMultiViewLinker* FLinker = nullptr;
  int FRebuildCount = 0;
  int FObserverUpdateCount = 0;
  // Row height (low 16 bits) and 0x10000 for a collapsed row, per record.
  std::unordered_map<TZEBLinkerRecordKey, std::uint32_t, TZEBLinkerRecordKeyHash> FRowStates;
  // Heights the user set, per linker row, until the rows are read again.
  std::vector<std::int32_t> FUserHeights;
  std::vector<std::uint8_t> FCollapsed;
  TGridCoord FMouseDown{-1, -1};
  std::shared_ptr<zeb::IZEBRecord> FPendingRecord;
  bool FFullRefreshPending = false;
  bool FRepaintPending = false;
  bool FBound = false;
  bool FSorting = false;
  std::vector<TZEBFieldSetting*> FSortKeys;

  bool CanRecalc() const;
  void ClearTriggers();

  int FClientWidth = 0;
  int FClientHeight = 0;
  bool FHeightsPending = false;
  bool FWidthsPending = false;
  bool FInSizeRecalc = false;
  bool FUserSizing = false;
  bool FRebuildQueued = false;
  TZEBGridCols FCols{*this};
  TZEBGridRows FRows{*this};
  std::vector<std::unique_ptr<TZEBColVisibleTrigger>> FVisibleTriggers;
  std::vector<std::unique_ptr<TZEBRuleTrigger>> FRuleTriggers;
};

}  // namespace grids
