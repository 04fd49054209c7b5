#pragma once

// The layout of a database grid: the shared grid-setting model with what this family adds.
// Columns whose visible conditions are equal (letter case ignored) share one compiled
// condition, so that one change of the data behind it re-evaluates the whole group at once;
// the whole layout has a binary stream form for design tools.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/grids/db_grid_parsers.h"
#include "ui/grids/grid_setting.h"

namespace base {
class TStream;
}

namespace grids {

class TZEBDBGridLayout;

// What a database grid setting asks of the grids that use it.
class IZEBDBGridLayoutClient {
 public:
  virtual ~IZEBDBGridLayoutClient() = default;
  // The columns (positions) whose shared visible condition changed; the grid re-evaluates them.
  virtual void RefreshColumnsVisible(const std::vector<int>& columns) = 0;
  // Repaint one column of one table setting, one title cell, or the whole grid.
  virtual void RepaintColumn(int tableIndex, int col) = 0;
  virtual void RepaintTitleCell(int row, int col) = 0;
  virtual void InvalidateGrid() = 0;
};

class TZEBDBGridLayout : public TZEBGridSetting {
  ZEB_GRID_PROP(std::string, Description, "")

 public:
  TZEBDBGridLayout() = default;
  ~TZEBDBGridLayout() override;

  // The grids told about changes; not owned.
  void SetClients(std::function<std::vector<IZEBDBGridLayoutClient*>()> clients) {
    FClients = std::move(clients);
  }
  std::vector<IZEBDBGridLayoutClient*> Clients() const;
  // The component whose neighbours the "@" variables name.
  void SetOwnerComponent(zeb::TZEBComponent* owner) { FOwnerComponent = owner; }
  zeb::TZEBComponent* GetOwnerComponent() const { return FOwnerComponent; }
  // A record expression over table; onChange runs after a recompilation on data changes.
  std::unique_ptr<TZEBDBGridSettingParser> CreateDBParser(const std::string& body,
                                                          std::shared_ptr<zeb::IZEBTable> table,
                                                          std::function<void()> onChange);

  // Groups columns by their visible condition and compiles one condition per group;
  // raises "没有可显示的非固定列" when no column is both not fixed and visible.
  void PrepareColumns() override;

  // This family's policy: free setters, rules matching every cell in the design state,
  // parsers that follow "@" variables, totals rewritten for the database grid.
  bool SettersNeedDesignState() const override { return false; }
  bool RulesMatchInDesignState() const override { return true; }
  std::unique_ptr<TZEBGridRecordExprParser> CreateRecordParser(
      const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver,
      std::function<void()> onChange) override;
  std::unique_ptr<TZEBGridRecordExprParser> CreateExpandRowParser(
      const std::string& text, std::shared_ptr<zeb::IZEBTable> table,
      TZEBGridVarResolver resolver) override;
  bool RewriteTotals(const TZEBTableSetting& table, const std::string& body,
                     std::string& result) const override;
  void FieldSettingChanged(int tableIndex, int col) override;
  void InvalidateClients() override;
  void UnprepareColumns();
  // Compiles every expression caption ("=" first) of the title and filter rows as a whole;
  // a title caption that recompiles on a data change repaints its cell.
  void PrepareCaptionRows() override;
  // The compiled caption of a cell, nil for a plain one or outside the run state.
  TZEBDBGridSettingParser* GetCaptionParser(const TZEBCaptionCell* cell) const;
  void Unprepare() override {
    UnprepareColumns();
    FCaptions.clear();
  }
  int GetVisibleGroupCount() const { return static_cast<int>(FGroups.size()); }
  // The positions of the columns of a group.
  std::vector<int> GetVisibleGroupColumns(int group) const;
  // The group of a column, -1 without one.
  int GetVisibleGroupOf(const TZEBColSetting* column) const;
  TZEBDBGridSettingParser* GetVisibleGroupCondition(int group) const;
  // Hands the columns of the group to every client.
  void RefreshVisibleGroup(int group);
  // Sets Visible of the column from its condition, evaluated for grid column col.
  void EvaluateVisible(TZEBColSetting& column, int col);

  void SaveToStream(base::TStream& stream) const;
  void LoadFromStream(base::TStream& stream);

 private:
  struct TVisibleGroup {
    std::string Text;
    std::unique_ptr<TZEBDBGridSettingParser> Condition;
    std::vector<TZEBColSetting*> Columns;
  };
  std::vector<std::unique_ptr<TVisibleGroup>> FGroups;
  struct TCaptionExpr {
    const TZEBCaptionCell* Cell;
    std::unique_ptr<TZEBDBGridSettingParser> Parser;
  };
  std::vector<TCaptionExpr> FCaptions;
  std::function<std::vector<IZEBDBGridLayoutClient*>()> FClients;
  zeb::TZEBComponent* FOwnerComponent = nullptr;
};

// A total value body with grid.sum(field) and its siblings rewritten for the table setting's
// view: engine aggregates over the view's records, or total variables "GridTotalExpr_..."
// that the grid computes when the layout has several bands or the condition is a path.
std::string RewriteDBTotals(const TZEBTableSetting& table, const std::string& body);

// A visible condition without blanks around it and without one leading "=".
std::string VisibleConditionBody(const std::string& text);

}  // namespace grids

namespace grids {
// Whether a cell format holds the defaults the settings writer leaves out; horzAlignment is
// the default alignment of the cell kind. Margins and image are not compared.
bool DBCellFormatIsDefault(const TZEBCellFormat& format, std::int32_t horzAlignment);
}  // namespace grids
