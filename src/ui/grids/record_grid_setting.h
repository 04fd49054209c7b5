#pragma once

// The record grid setting: a property-sheet layout of RowCount x ColCount cells over one or
// more records. Each cell is a field setting of one record (its record setting); row heights
// and the per-column arrays (widths, minimum widths, styles, identities) always have one
// entry per row or column. Switching to the run state prepares every cell, hides the cells
// that fail (when invalid cells are ignored) or whose visible condition is false, and merges
// hidden cells into a neighbour. The whole setting copies itself through its byte form.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/grids/field_setting.h"
#include "ui/grids/grid_rules.h"
#include "ui/grids/grid_setting.h"

namespace grids {

// Tells the user that a cell's visibility condition could not be computed on its record, so
// that its row shows rather than vanishing unnoticed. Called once per condition text for the
// program's run; the program installs it at start-up, and without it the message goes to the
// log.
using TConditionNotice = std::function<void(const std::string& message)>;
void SetConditionNotice(TConditionNotice notice);

// Whether a visibility condition (without its "=") shows its cell on record: when it holds,
// and also when it cannot be computed, failure then saying why (empty otherwise).
bool VisibleConditionShows(const zeb::IZEBRecord& record, const std::string& body,
                           std::string& failure);

class TZEBRecordGridSetting;
class TZEBRecordSettings;
class TZEBRecordSetting;
class TZEBRecordFieldSettings;

class TZEBRecordGridRules : public TZEBCustomGridRules {
 public:
  explicit TZEBRecordGridRules(TZEBRecordSetting* owner) : FOwner(owner) {}
  bool IsDesigning() const override;
  std::shared_ptr<zeb::IZEBTable> GetTable() const override;
  int GetTableIndex() const override { return 0; }
  std::shared_ptr<zeb::IZEBTableSchema> GetSchema() const override;
  std::string GetOwnerName() const override;

 private:
  TZEBRecordSetting* FOwner;
};

class TZEBRecordSetting {
 public:
  explicit TZEBRecordSetting(TZEBRecordSettings* owner) : FOwner(owner) {}
  TZEBRecordSettings* Owner() const { return FOwner; }
  TZEBRecordGridRules& Rules() { return FRules; }
  const TZEBRecordGridRules& Rules() const { return FRules; }
  const std::string& GetRefDatabaseName() const { return FRefDatabaseName; }
  void SetRefDatabaseName(std::string value) { FRefDatabaseName = std::move(value); }
  const std::string& GetRefTableName() const { return FRefTableName; }
  void SetRefTableName(std::string value) { FRefTableName = std::move(value); }
  void SetRecord(std::shared_ptr<zeb::IZEBRecord> record) { FRecord = std::move(record); }
  const std::shared_ptr<zeb::IZEBRecord>& GetRecord() const { return FRecord; }
  std::shared_ptr<zeb::IZEBTable> GetTable() const;
  std::shared_ptr<zeb::IZEBTableSchema> GetSchema() const;
  std::string GetDisplayName() const;
  void PrepareRules() { FRules.PrepareConditions(); }

 private:
  TZEBRecordSettings* FOwner;
  TZEBRecordGridRules FRules{this};
  std::string FRefDatabaseName;
  std::string FRefTableName;
  std::shared_ptr<zeb::IZEBRecord> FRecord;
};

class TZEBRecordSettings {
 public:
  explicit TZEBRecordSettings(TZEBRecordGridSetting* owner) : FOwner(owner) {}
  TZEBRecordGridSetting* GetGridSetting() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBRecordSetting* GetItem(int index) const { return FItems.at(index).get(); }
  TZEBRecordSetting* Add(int index = -1);
  void Delete(int index);
  void Clear() { FItems.clear(); }
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;

 private:
  TZEBRecordGridSetting* FOwner;
  std::vector<std::unique_ptr<TZEBRecordSetting>> FItems;
};

// One cell of the matrix.
class TZEBRecordFieldSetting : public TZEBCustomFieldSetting {
 public:
  explicit TZEBRecordFieldSetting(TZEBRecordFieldSettings* owner) : FOwner(owner) {}

  // The field-setting preparation, then the visible condition over the cell's record.
  void Prepare() override;
  bool IsLabel() const override { return FIsLabel; }
  void SetIsLabel(bool value) override { FIsLabel = value; }
  bool IsDesigning() const override;
  int GetIndex() const override;
  int GetTableIndex() const override;
  std::string GetTableName() const override;
  std::shared_ptr<zeb::IZEBTable> GetTable() const override;
  std::string GetColIdentity() const override;
  void LoadFromStream(base::TStream& stream) override;
  void SaveToStream(base::TStream& stream) const override;

  TZEBRecordGridSetting* GetGridSetting() const;
  // nil when DataSourceID names no record setting.
  TZEBRecordSetting* GetRecordSetting() const;
  std::shared_ptr<zeb::IZEBRecord> GetRecord() const;
  int GetCol() const;
  int GetRow() const;

  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  std::int32_t GetMergeGroup() const { return FMergeGroup; }
  void SetMergeGroup(std::int32_t value) { FMergeGroup = value; }
  std::int32_t GetDataSourceID() const { return FDataSourceID; }
  void SetDataSourceID(std::int32_t value) { FDataSourceID = value; }
  bool GetIsPasswordChar() const { return FIsPasswordChar; }
  void SetIsPasswordChar(bool value) { FIsPasswordChar = value; }
  const std::string& GetVisibleCondition() const { return FVisibleCondition; }
  void SetVisibleCondition(std::string value) { FVisibleCondition = std::move(value); }

 private:
  TZEBRecordFieldSettings* FOwner;
  bool FIsLabel = false;
  bool FVisible = true;
  std::int32_t FMergeGroup = 0;
  std::int32_t FDataSourceID = 0;
  bool FIsPasswordChar = false;
  std::string FVisibleCondition;
};

class TZEBRecordFieldSettings {
 public:
  explicit TZEBRecordFieldSettings(TZEBRecordGridSetting* owner) : FOwner(owner) {}
  TZEBRecordGridSetting* GetGridSetting() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBRecordFieldSetting* GetItem(int index) const { return FItems.at(index).get(); }
  int IndexOf(const TZEBRecordFieldSetting* item) const;
  TZEBRecordFieldSetting* Add(int index = -1);
  void Delete(int index);
  void Move(int from, int to);
  void Clear() { FItems.clear(); }
  void Prepare();
  // Every cell in order, without a count.
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;

 private:
  TZEBRecordGridSetting* FOwner;
  std::vector<std::unique_ptr<TZEBRecordFieldSetting>> FItems;
};

class TZEBRecordGridSetting : public TZEBCustomGridSetting, public TZEBGridOptions {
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
  ZEB_GRID_PROP(std::uint16_t, FixedEditCols, 0)
  ZEB_GRID_PROP(std::uint16_t, FixedEditRows, 0)
  ZEB_GRID_PROP(std::uint16_t, FixedRows, 0)
  ZEB_GRID_PROP(std::uint16_t, FixedCols, 0)
  ZEB_GRID_PROP(bool, IgnoreInvalidCell, true)
  ZEB_GRID_PROP(bool, AllowLabelSelection, false)
  ZEB_GRID_PROP(std::string, InvalidValueLabel, "")

 public:
  TZEBRecordGridSetting();
  ~TZEBRecordGridSetting() override;
  TZEBRecordGridSetting(const TZEBRecordGridSetting&) = delete;
  TZEBRecordGridSetting& operator=(const TZEBRecordGridSetting&) = delete;

  int GetRowCount() const { return FRowCount; }
  int GetColCount() const { return FColCount; }
  void SetRowCount(int count);
  void SetColCount(int count);
  // The cell c + r * ColCount.
  TZEBRecordFieldSetting* GetCellSetting(int col, int row) const;
  void InsertCol(int index);
  void DeleteCol(int index);
  void MoveCol(int from, int to);
  void InsertRow(int index);
  void DeleteRow(int index);

  // 0 when no cell of the row is visible.
  std::int32_t GetRowHeight(int row) const;
  // A negative height changes nothing.
  void SetRowHeight(int row, std::int32_t height);
  std::int32_t GetColWidth(int col) const { return FCurrentWidths.at(col); }
  // Sets the design and the current width.
  void SetColWidth(int col, std::int32_t width);
  std::int32_t GetDesignColWidth(int col) const { return FColWidths.at(col); }
  std::int32_t GetMinColWidth(int col) const { return FMinColWidths.at(col); }
  void SetMinColWidth(int col, std::int32_t width) { FMinColWidths.at(col) = width; }
  std::int32_t GetColStyle(int col) const { return FColStyles.at(col) & 0xFF; }
  void SetColStyle(int col, std::int32_t style) { FColStyles.at(col) = style & 0x7F; }
  std::int32_t GetActualColWidth(int col) const { return FActualColWidths.at(col); }
  void SetActualColWidth(int col, std::int32_t width) { FActualColWidths.at(col) = width; }
  const std::string& GetColIdentity(int col) const { return FColIdentitys.at(col); }
  void SetColIdentity(int col, std::string identity) {
    FColIdentitys.at(col) = std::move(identity);
  }
  // The columns whose style is not 0, rebuilt by preparation.
  const std::vector<int>& StyledCols() const { return FStyledCols; }

  // ";"-separated decimal texts of the arrays; a text sets at most one value per entry.
  std::string GetRowHeightsText() const;
  void SetRowHeightsText(std::string_view text);
  std::string GetColWidthsText() const;
  void SetColWidthsText(std::string_view text);
  std::string GetMinColWidthsText() const;
  void SetMinColWidthsText(std::string_view text);
  std::string GetColStylesText() const;
  void SetColStylesText(std::string_view text);
  // Identities joined by, and split at, "*##*".
  std::string GetColIdentitysText() const;
  void SetColIdentitysText(std::string_view text);

  bool GetDesigning() const { return FDesigning; }
  // Resets the cells' run-time state; leaving the design state prepares and merges, and a
  // failure keeps the design state.
  void SetDesigning(bool value);
  void Assign(const TZEBRecordGridSetting& source);
  void LoadFromStream(base::TStream& stream);
  void SaveToStream(base::TStream& stream) const;

  TZEBRecordSettings& RecordSettings() { return FRecordSettings; }
  const TZEBRecordSettings& RecordSettings() const { return FRecordSettings; }
  TZEBRecordFieldSettings& FieldSettings() { return FFieldSettings; }
  const TZEBRecordFieldSettings& FieldSettings() const { return FFieldSettings; }
  zeb::TZEBExtPropDefs& ExtPropDefs() const { return *FExtPropDefs; }

 private:
  void Prepare();
  void Merge();

  int FRowCount = 0;
  int FColCount = 0;
  std::vector<std::int32_t> FRowHeights;
  std::vector<std::int32_t> FCurrentWidths;
  std::vector<std::int32_t> FActualColWidths;
  std::vector<std::int32_t> FColStyles;
  std::vector<std::string> FColIdentitys;
  TZEBRecordSettings FRecordSettings{this};
  TZEBRecordFieldSettings FFieldSettings{this};
  std::shared_ptr<zeb::TZEBExtPropDefs> FExtPropDefs;
  bool FDesigning = true;
  std::vector<int> FStyledCols;
  std::vector<std::int32_t> FColWidths;
  std::vector<std::int32_t> FMinColWidths;
};

}  // namespace grids
