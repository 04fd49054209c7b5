#pragma once

// The grid setting: the data-independent layout of one bound grid. Columns with visibility
// conditions, title rows and filter rows above them, and one table setting per bound view
// (master first) holding, per column, the field setting, the header and total rows and the
// view's rules. Every per-column list is kept in step with the columns. The setting is
// filled in the design state; switching to the run state compiles every expression and
// fails as a whole, leaving the design state, when one of them is wrong.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/grids/field_setting.h"
#include "ui/grids/grid_rules.h"
#include "ui/grids/grid_setting_types.h"

namespace zeb {
class IZEBRecord;
class IZEBView;
}  // namespace zeb

namespace grids {

class TZEBGridSetting;
class TZEBTableSetting;

class TZEBCustomGridSetting {
 public:
  virtual ~TZEBCustomGridSetting() = default;
  const std::string& GetIdentity() const { return FIdentity; }
  void SetIdentity(std::string value) { FIdentity = std::move(value); }
  bool GetAllowCopyPaste() const { return FAllowCopyPaste; }
  void SetAllowCopyPaste(bool value) { FAllowCopyPaste = value; }

 private:
  std::string FIdentity;
  bool FAllowCopyPaste = true;
};

// The grid options both settings share, in their stored order.
class TZEBGridOptions {
  ZEB_GRID_PROP(bool, ShowAsTree, false)
  ZEB_GRID_PROP(bool, Editing, true)
  ZEB_GRID_PROP(bool, VertLine, true)
  ZEB_GRID_PROP(bool, HorzLine, true)
  ZEB_GRID_PROP(bool, RowSizing, false)
  ZEB_GRID_PROP(bool, ColSizing, true)
  ZEB_GRID_PROP(bool, ColMoving, true)
  ZEB_GRID_PROP(bool, AlwaysShowEditor, false)
  ZEB_GRID_PROP(bool, RangeSelect, true)
  ZEB_GRID_PROP(bool, AllowSelectRow, true)
  ZEB_GRID_PROP(bool, AllowSelectCol, true)
  ZEB_GRID_PROP(bool, AllowSelectAll, true)
  ZEB_GRID_PROP(bool, MultiSelection, true)
  ZEB_GRID_PROP(bool, AutoThemeAdapt, true)
  ZEB_GRID_PROP(bool, ReturnKeyAsTab, false)
  ZEB_GRID_PROP(bool, ShowFixedRow, true)
  ZEB_GRID_PROP(bool, CellFilling, false)
  ZEB_GRID_PROP(bool, FixedCellEvent, false)
  ZEB_GRID_PROP(bool, Allow3DStyle, true)
  ZEB_GRID_PROP(bool, HideEditOnExit, false)
  ZEB_GRID_PROP(bool, BorderStyle, true)
  ZEB_GRID_PROP(bool, UseBlendColor, true)
  ZEB_GRID_PROP(bool, CellFillEditField, false)
 public:
  virtual ~TZEBGridOptions() = default;
};

// The option flags both settings store, one byte each in their stored order; copy-and-paste,
// kept by the setting's base, sits between the 3D style and hiding the editor.
void WriteGridOptionFlags(base::TStream& stream, const TZEBCustomGridSetting& setting,
                          const TZEBGridOptions& options);
void ReadGridOptionFlags(base::TStream& stream, TZEBCustomGridSetting& setting,
                         TZEBGridOptions& options);

// Where a row list or the column list takes its reference table from: a record (kind 0)
// or a table (kind 1); none gives no reference table.
class TZEBRefSource {
  ZEB_GRID_PROP(std::string, RefDatabaseName, "")
  ZEB_GRID_PROP(std::string, RefTableName, "")

 public:
  void SetRefRecord(std::shared_ptr<zeb::IZEBRecord> record);
  void SetRefTable(std::shared_ptr<zeb::IZEBTable> table);
  int GetRefKind() const { return FKind; }
  std::shared_ptr<zeb::IZEBRecord> GetRefRecord() const;
  std::shared_ptr<zeb::IZEBTable> GetRefTable() const;

 private:
  int FKind = -1;
  std::shared_ptr<zeb::IZEBRecord> FRecord;
  std::shared_ptr<zeb::IZEBTable> FTable;
};

// ---- columns ----------------------------------------------------------------------------------

class TZEBColSettings;

class TZEBColSetting {
 public:
  explicit TZEBColSetting(TZEBColSettings* owner);
  virtual ~TZEBColSetting();
  TZEBColSetting(const TZEBColSetting&) = delete;
  TZEBColSetting& operator=(const TZEBColSetting&) = delete;

  // Compiles the visible condition; raises "非法列显示表达式[%s]".
  virtual void Prepare();

  TZEBGridSetting* GetGridSetting() const;
  int GetIndex() const;
  bool IsFixed() const;
  bool IsVisible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  std::int32_t GetDisplayWidth() const { return FDisplayWidth; }
  // A negative width stores 0; the current width follows.
  void SetDisplayWidth(std::int32_t value);
  std::int32_t GetWidth() const { return FWidth; }
  void SetWidth(std::int32_t value) { FWidth = value; }
  // A width the user dragged the column to: a column that suits its texts (rows or width)
  // takes it as its display width, any other as its current width. Answers the column kind.
  TZEBCellSuitType TakeUserWidth(std::int32_t width);
  const std::string& GetVisibleCondition() const { return FVisibleCondition; }
  // Design state only; stores the trimmed text.
  void SetVisibleCondition(std::string_view value);
  TZEBCellSuitType GetAutoWrapType() const { return FAutoWrapType; }
  void SetAutoWrapType(TZEBCellSuitType value) { FAutoWrapType = value; }
  const std::string& GetIdentity() const { return FIdentity; }
  void SetIdentity(std::string value) { FIdentity = std::move(value); }
  const std::string& GetExtData() const { return FExtData; }
  void SetExtData(std::string value) { FExtData = std::move(value); }
  zeb::TZEBExtPropDefs& ExtPropDefs() const { return *FExtPropDefs; }
  int GetRefCount() const { return FRefs.Count(); }
  const std::string& GetRefName(int index) const { return FRefs.Name(index); }
  TZEBGridRecordExprParser* Parser() const { return FParser.get(); }
  // The design width and position when the setting was last opened.
  ZEB_GRID_PROP(std::int32_t, OpenWidth, 0)
  ZEB_GRID_PROP(std::int32_t, OpenIndex, 0)

 private:
  TZEBColSettings* FOwner;
  std::int32_t FDisplayWidth = 80;
  bool FVisible = true;
  std::string FVisibleCondition;
  TZEBCellSuitType FAutoWrapType = TZEBCellSuitType::cstFixed;
  std::unique_ptr<TZEBGridRecordExprParser> FParser;
  TZEBRefItems FRefs;
  std::string FIdentity;
  std::string FExtData;
  std::shared_ptr<zeb::TZEBExtPropDefs> FExtPropDefs;
  std::int32_t FWidth = 80;
};

class TZEBColSettings : public TZEBRefSource {
 public:
  explicit TZEBColSettings(TZEBGridSetting* owner) : FOwner(owner) {}
  TZEBGridSetting* GetGridSetting() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBColSetting* GetItem(int index) const { return FItems.at(index).get(); }
  int IndexOf(const TZEBColSetting* column) const;
  // Adds the column and its item in every per-column list; -1 appends.
  TZEBColSetting* Add(int index = -1);
  // Deletes the column and its items; deleting a fixed column lowers FixedCols.
  void Delete(int index);
  void Move(int from, int to);
  void Clear();
  int GetVisibleCount() const;
  int GetFixedCount() const;
  std::vector<int> GetSuitRowHeightCols() const;
  std::vector<int> GetSuitColWidthCols() const;
  void Prepare();

 private:
  TZEBGridSetting* FOwner;
  std::vector<std::unique_ptr<TZEBColSetting>> FItems;
};

// ---- title and filter rows -----------------------------------------------------------------

class TZEBCaptionRow;
class TZEBCaptionRows;

// A cell of a title or filter row: a plain caption or "=" first expression "||" second.
class TZEBCaptionCell {
 public:
  explicit TZEBCaptionCell(TZEBCaptionRow* owner) : FOwner(owner) {}
  virtual ~TZEBCaptionCell();
  TZEBCaptionCell(const TZEBCaptionCell&) = delete;
  TZEBCaptionCell& operator=(const TZEBCaptionCell&) = delete;

  // Raises "非法标题行表达式[%s]".
  virtual void Prepare();

  TZEBCaptionRow* Owner() const { return FOwner; }
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(std::string value) { FCaption = std::move(value); }
  std::int32_t GetMergeID() const { return FMergeID; }
  void SetMergeID(std::int32_t value) { FMergeID = value; }
  bool IsPlainText() const { return FIsPlainText; }
  const std::string& GetFirstExpr() const { return FFirstExpr; }
  const std::string& GetSecondExpr() const { return FSecondExpr; }
  bool HasRefTable() const { return FHasRefTable; }
  TZEBCellFormat& CellFormat() { return FCellFormat; }
  const TZEBCellFormat& CellFormat() const { return FCellFormat; }
  int GetRefCount() const { return FRefs.Count(); }
  const std::string& GetRefName(int index) const { return FRefs.Name(index); }
  TZEBGridRecordExprParser* Parser() const { return FParser.get(); }

 protected:
  TZEBCellFormat FCellFormat;

 private:
  TZEBCaptionRow* FOwner;
  std::string FCaption;
  std::int32_t FMergeID = 0;
  bool FIsPlainText = true;
  std::string FFirstExpr;
  std::string FSecondExpr;
  bool FHasRefTable = false;
  std::unique_ptr<TZEBGridRecordExprParser> FParser;
  TZEBRefItems FRefs;
};

class TZEBTitleCell : public TZEBCaptionCell {
 public:
  explicit TZEBTitleCell(TZEBCaptionRow* owner) : TZEBCaptionCell(owner) {
    FCellFormat.SetHorzAlignment(3);
  }
};
class TZEBFilterCell : public TZEBCaptionCell {
 public:
  using TZEBCaptionCell::TZEBCaptionCell;
};

class TZEBCaptionRow {
 public:
  explicit TZEBCaptionRow(TZEBCaptionRows* owner) : FOwner(owner) {}
  virtual ~TZEBCaptionRow() = default;
  virtual std::unique_ptr<TZEBCaptionCell> CreateCell() = 0;
  TZEBCaptionRows* Owner() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FCells.size()); }
  TZEBCaptionCell* GetCell(int index) const { return FCells.at(index).get(); }
  void SetCellCount(int count);
  void InsertCell(int index);
  void DeleteCell(int index);
  void MoveCell(int from, int to);
  std::int32_t GetRowHeight() const { return FRowHeight; }
  void SetRowHeight(std::int32_t value) { FRowHeight = value; }

 private:
  TZEBCaptionRows* FOwner;
  std::vector<std::unique_ptr<TZEBCaptionCell>> FCells;
  std::int32_t FRowHeight = 20;
};

class TZEBTitleRow : public TZEBCaptionRow {
 public:
  using TZEBCaptionRow::TZEBCaptionRow;
  std::unique_ptr<TZEBCaptionCell> CreateCell() override {
    return std::make_unique<TZEBTitleCell>(this);
  }
};
class TZEBFilterRow : public TZEBCaptionRow {
 public:
  using TZEBCaptionRow::TZEBCaptionRow;
  std::unique_ptr<TZEBCaptionCell> CreateCell() override {
    return std::make_unique<TZEBFilterCell>(this);
  }
};

class TZEBCaptionRows : public TZEBRefSource {
 public:
  explicit TZEBCaptionRows(TZEBGridSetting* owner) : FOwner(owner) {}
  virtual ~TZEBCaptionRows() = default;
  TZEBGridSetting* GetGridSetting() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FRows.size()); }
  TZEBCaptionRow* GetItem(int index) const { return FRows.at(index).get(); }
  virtual TZEBCaptionRow* Add(int index = -1) = 0;
  // Deletes from the last row down.
  void Clear();
  void Delete(int index);
  void Prepare();

 protected:
  virtual std::unique_ptr<TZEBCaptionRow> CreateRow() = 0;
  // A new row with one cell per column at position index.
  TZEBCaptionRow* InsertRow(int index);

 private:
  TZEBGridSetting* FOwner;
  std::vector<std::unique_ptr<TZEBCaptionRow>> FRows;
};

class TZEBTitleRows : public TZEBCaptionRows {
 public:
  using TZEBCaptionRows::TZEBCaptionRows;
  // Appends when the list is empty or index is -1, else inserts at index.
  TZEBCaptionRow* Add(int index = -1) override;
  // Row 0's caption, then "|" and each further caption that differs (letter case ignored)
  // from the one above it; empty without rows.
  std::string GetColumnCaption(int col) const;

 protected:
  std::unique_ptr<TZEBCaptionRow> CreateRow() override {
    return std::make_unique<TZEBTitleRow>(this);
  }
};

class TZEBFilterRows : public TZEBCaptionRows {
 public:
  using TZEBCaptionRows::TZEBCaptionRows;
  // Appends when the list is empty; -1 inserts before the last row; else inserts at index.
  TZEBCaptionRow* Add(int index = -1) override;

 protected:
  std::unique_ptr<TZEBCaptionRow> CreateRow() override {
    return std::make_unique<TZEBFilterRow>(this);
  }
};

// ---- table settings -------------------------------------------------------------------------

class TZEBFieldSettings;

// The field setting of one column for the records of one view.
class TZEBFieldSetting : public TZEBCustomFieldSetting {
 public:
  explicit TZEBFieldSetting(TZEBFieldSettings* owner) : FOwner(owner) {}

  std::string GetCellIdentity() const override;
  bool IsLabel() const override { return FIsLabel; }
  void SetIsLabel(bool value) override { FIsLabel = value; }
  bool IsDesigning() const override;
  int GetIndex() const override;
  int GetTableIndex() const override;
  std::string GetTableName() const override;
  std::shared_ptr<zeb::IZEBTable> GetTable() const override;
  std::string GetTitleName() const override;
  std::string GetColIdentity() const override;
  bool IsOnFixedCol() const override;
  void CheckDesigning() const override;

  TZEBFieldSettings* Owner() const { return FOwner; }
  TZEBTableSetting* GetTableSetting() const;
  TZEBGridSetting* GetGridSetting() const;

 protected:
  std::unique_ptr<TZEBGridRecordExprParser> CreateDisplayParser(
      const std::string& text, TZEBGridVarResolver resolver) override;

 public:
  ZEB_GRID_PROP(std::int32_t, SortOrder, -1)
  ZEB_GRID_PROP(bool, SortAscending, true)
  ZEB_GRID_PROP(std::uint8_t, SortKind, 0)
  ZEB_GRID_PROP(std::int32_t, SortCol, -1)

 private:
  TZEBFieldSettings* FOwner;
  bool FIsLabel = false;
};

class TZEBFieldSettings {
 public:
  explicit TZEBFieldSettings(TZEBTableSetting* owner) : FOwner(owner) {}
  TZEBTableSetting* Owner() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBFieldSetting* GetItem(int index) const { return FItems.at(index).get(); }
  int IndexOf(const TZEBFieldSetting* item) const;
  void SetCount(int count);
  void Insert(int index);
  void Delete(int index);
  void Move(int from, int to);

 private:
  TZEBTableSetting* FOwner;
  std::vector<std::unique_ptr<TZEBFieldSetting>> FItems;
};

// The rules of one table setting.
class TZEBGridRules : public TZEBCustomGridRules {
 public:
  explicit TZEBGridRules(TZEBTableSetting* owner) : FOwner(owner) {}
  bool IsDesigning() const override;
  std::shared_ptr<zeb::IZEBTable> GetTable() const override;
  int GetTableIndex() const override;
  std::shared_ptr<zeb::IZEBTableSchema> GetSchema() const override;
  std::string GetOwnerName() const override;
  void CheckDesigning() const override;
  bool MatchInDesignState() const override;
  std::unique_ptr<TZEBGridRecordExprParser> CreateRuleParser(const TZEBGridRule& rule,
                                                             const std::string& text,
                                                             std::shared_ptr<zeb::IZEBTable> table,
                                                             TZEBGridVarResolver resolver) override;

 private:
  TZEBTableSetting* FOwner;
};

class TZEBTableSettings;

class TZEBTableSetting {
 public:
  explicit TZEBTableSetting(TZEBTableSettings* owner);
  ~TZEBTableSetting();
  TZEBTableSetting(const TZEBTableSetting&) = delete;
  TZEBTableSetting& operator=(const TZEBTableSetting&) = delete;

  TZEBTableSettings* Owner() const { return FOwner; }
  TZEBGridSetting* GetGridSetting() const;
  int GetIndex() const;
  std::string GetDisplayName() const;
  // Design state only.
  void SetRefTableName(std::string value);
  const std::string& GetRefTableName() const { return FRefTableName; }
  void SetRefDatabaseName(std::string value) { FRefDatabaseName = std::move(value); }
  const std::string& GetRefDatabaseName() const { return FRefDatabaseName; }
  // The view and its table; nil clears both.
  void SetView(std::shared_ptr<zeb::IZEBView> view);
  const std::shared_ptr<zeb::IZEBView>& GetView() const { return FView; }
  const std::shared_ptr<zeb::IZEBTable>& GetTable() const { return FTable; }

  TZEBFieldSettings& FieldSettings() { return FFieldSettings; }
  const TZEBFieldSettings& FieldSettings() const { return FFieldSettings; }
  TZEBGridRules& Rules() { return FRules; }
  zeb::TZEBExtPropDefs& ExtPropDefs() const { return *FExtPropDefs; }
  TZEBExpandRowFieldSettings* AddHeaderRow(int index = -1);
  TZEBExpandRowFieldSettings* AddTotalRow(int index = -1);
  int GetHeaderRowCount() const { return static_cast<int>(FHeaderRows.size()); }
  int GetTotalRowCount() const { return static_cast<int>(FTotalRows.size()); }
  TZEBExpandRowFieldSettings* GetHeaderRow(int index) const { return FHeaderRows.at(index).get(); }
  TZEBExpandRowFieldSettings* GetTotalRow(int index) const { return FTotalRows.at(index).get(); }
  bool HasHeaderRows() const { return !FHeaderRows.empty(); }
  bool HasTotalRows() const { return !FTotalRows.empty(); }
  // Field settings, header rows, total rows and rules; nothing without a table.
  void Prepare();
  // Only the header and total rows.
  void PrepareExpandRows();
  // Keep every per-column list in step with the columns.
  void InsertColumn(int index);
  void DeleteColumn(int index);
  void MoveColumn(int from, int to);

  ZEB_GRID_PROP(std::int32_t, DefRowHeight, 18)
  ZEB_GRID_PROP(bool, CustomDataSource, false)
  ZEB_GRID_PROP(std::string, MasterViewName, "")
  ZEB_GRID_PROP(std::string, SelfFieldName, "")
  ZEB_GRID_PROP(std::string, MasterFieldName, "")
  ZEB_GRID_PROP(std::string, PrimaryKeyFieldName, "")
  ZEB_GRID_PROP(std::string, ParentKeyFieldName, "")
  ZEB_GRID_PROP(bool, IsTree, true)
  ZEB_GRID_PROP(bool, IsTreeWithMasterView, true)
  ZEB_GRID_PROP(std::uint8_t, TotalStyle, 0)

 private:
  TZEBExpandRowFieldSettings* AddExpandRow(
      std::vector<std::unique_ptr<TZEBExpandRowFieldSettings>>& rows,
      std::unique_ptr<TZEBExpandRowFieldSettings> row, int index);

  TZEBTableSettings* FOwner;
  TZEBFieldSettings FFieldSettings{this};
  std::vector<std::unique_ptr<TZEBExpandRowFieldSettings>> FHeaderRows;
  std::vector<std::unique_ptr<TZEBExpandRowFieldSettings>> FTotalRows;
  std::string FRefDatabaseName;
  std::string FRefTableName;
  TZEBGridRules FRules{this};
  std::shared_ptr<zeb::IZEBTable> FTable;
  std::shared_ptr<zeb::IZEBView> FView;
  std::shared_ptr<zeb::TZEBExtPropDefs> FExtPropDefs;
};

class TZEBTableSettings {
 public:
  explicit TZEBTableSettings(TZEBGridSetting* owner) : FOwner(owner) {}
  TZEBGridSetting* GetGridSetting() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBTableSetting* GetItem(int index) const { return FItems.at(index).get(); }
  int IndexOf(const TZEBTableSetting* item) const;
  // A table setting with one item per column in every list; -1 appends.
  TZEBTableSetting* Add(int index = -1);
  void Delete(int index);
  void Clear();
  void Prepare();

 private:
  TZEBGridSetting* FOwner;
  std::vector<std::unique_ptr<TZEBTableSetting>> FItems;
};

// ---- the grid setting ------------------------------------------------------------------------

class TZEBGridSetting : public TZEBCustomGridSetting, public TZEBGridOptions {
  ZEB_GRID_PROP(std::string, Name, "")
  ZEB_GRID_PROP(std::string, Remark, "")
  ZEB_GRID_PROP(std::uint8_t, LeftMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, RightMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, TopMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, BottomMargin, 2)
  ZEB_GRID_PROP(std::uint8_t, GridLineWidth, 1)
  ZEB_GRID_PROP(TZEBColor, GridLineColor, 0xC0C0C0)
  ZEB_GRID_PROP(TZEBColor, GridColor, kZEBClWindow)
  ZEB_GRID_PROP(TZEBColor, BoundLineColor, 0)
  ZEB_GRID_PROP(std::uint16_t, FixedCols, 1)
  ZEB_GRID_PROP(std::uint16_t, FixedEditCols, 0)
  ZEB_GRID_PROP(std::uint16_t, FixedEditRows, 0)
  ZEB_GRID_PROP(std::string, InvalidValueLabel, "!非法值")
  ZEB_GRID_PROP(bool, AllowSort, false)
  ZEB_GRID_PROP(std::string, SortFieldNames, "")
  ZEB_GRID_PROP(std::int32_t, AscImageIndex, -1)
  ZEB_GRID_PROP(std::int32_t, DescImageIndex, -1)
  ZEB_GRID_PROP(bool, TotalRowAtFooter, true)

 public:
  TZEBGridSetting();
  ~TZEBGridSetting() override;
  TZEBGridSetting(const TZEBGridSetting&) = delete;
  TZEBGridSetting& operator=(const TZEBGridSetting&) = delete;

  bool GetDesigning() const { return FDesigning; }
  // Leaving the design state prepares first; the flag changes only when that succeeds.
  void SetDesigning(bool value);
  void Prepare();
  void PrepareExpandRows();
  void ClearSetting();
  // The column step of Prepare; a family that shares one compiled condition among columns
  // with equal conditions overrides it.
  virtual void PrepareColumns() { FColSettings.Prepare(); }
  // The title and filter step of Prepare.
  virtual void PrepareCaptionRows() {
    FTitleRows.Prepare();
    FFilterRows.Prepare();
  }
  // What returning to the design state frees besides the flag (a family's own compiled
  // parts).
  virtual void Unprepare() {}

  // Policy of a setting family; the database family overrides these. Whether expression
  // setters of field settings and rules refuse outside the design state, and whether a rule
  // matches every cell in the design state (else asking raises).
  virtual bool SettersNeedDesignState() const { return true; }
  virtual bool RulesMatchInDesignState() const { return false; }
  // Makes a compiled record expression; onChange runs when a family's parser recompiled
  // itself because the data behind it changed.
  virtual std::unique_ptr<TZEBGridRecordExprParser> CreateRecordParser(
      const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver,
      std::function<void()> onChange);
  // Makes the compiled value of a header or total cell.
  virtual std::unique_ptr<TZEBGridRecordExprParser> CreateExpandRowParser(
      const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver);
  // The total rewrite of a header or total value body; false leaves the shared rewrite.
  virtual bool RewriteTotals(const TZEBTableSetting& table, const std::string& body,
                             std::string& result) const;
  // Notices for the grids that use the setting.
  virtual void FieldSettingChanged(int /*tableIndex*/, int /*col*/) {}
  virtual void InvalidateClients() {}

  TZEBColSettings& ColSettings() { return FColSettings; }
  const TZEBColSettings& ColSettings() const { return FColSettings; }
  TZEBTitleRows& TitleRows() { return FTitleRows; }
  const TZEBTitleRows& TitleRows() const { return FTitleRows; }
  TZEBFilterRows& FilterRows() { return FFilterRows; }
  const TZEBFilterRows& FilterRows() const { return FFilterRows; }
  TZEBTableSettings& TableSettings() { return FTableSettings; }
  const TZEBTableSettings& TableSettings() const { return FTableSettings; }
  zeb::TZEBExtPropDefs& ExtPropDefs() const { return *FExtPropDefs; }

 protected:
  // Stores the design flag as read from a stream, without compiling or freeing anything.
  void StoreDesigning(bool value) { FDesigning = value; }

 private:
  bool FDesigning = true;
  TZEBColSettings FColSettings{this};
  TZEBTitleRows FTitleRows{this};
  TZEBFilterRows FFilterRows{this};
  TZEBTableSettings FTableSettings{this};
  std::shared_ptr<zeb::TZEBExtPropDefs> FExtPropDefs;
};

}  // namespace grids
