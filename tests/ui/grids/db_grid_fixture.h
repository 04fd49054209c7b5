/*
 * Builds the model and stacks a grid setting and then a grid core on top of it, so grid tests can
 * work against known rows. TSettingFixture extends the model fixture, and TFixtureGrid keeps a
 * reference to one, so the fixture must outlive the grid. The grid creates a TFixtureHandler,
 * which looks up settings, rules and records by going back through the grid to that fixture; a
 * test that changes the table or the setting therefore changes what the handler answers. The
 * setting starts in the design state, and Run switches it to the run state.
 */
#pragma once

// A small model for the database grid and the bound controls: an undoable model with one
// table (a text, a number, a date, a flag, a pick-list code and an expression field), three
// records, a grid setting with one column per field and a command log in a model context.
// Row 0 of the grid is the title row; rows 1..3 show the records.

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/command_log.h"
#include "platform/data_components.h"
#include "platform/engine_loader.h"
#include "ui/grids/db_custom_grid.h"
#include "ui/grids/grid_setting.h"

namespace grids::dbtest {

enum TCol : int { cName, cQty, cWhen, cFlag, cCode, cExpr, cColCount };
// Indexed by TCol, so the two must keep the same order. A column added to TCol without a name here
// would leave a null entry at the end.
inline const char* const kEditFields[cColCount] = {"Name", "Qty",   "&When",
                                                   "Flag", "#Code", "&Expr"};

struct TModelFixture {
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Table;
  std::shared_ptr<zeb::IZEBCommandLog> Log;
  zeb::TZEBModelContext Context;

  TModelFixture() {
    Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(true);
    Table = Model->CreateDatabase("DB")->CreateTable("T");
    auto& f = Table->Schema()->Fields();
    f.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    f.Add(zeb::TZEBFieldKind::fkNormalData, "Name", zeb::TZEBDataType::dtShortString);
    f.Add(zeb::TZEBFieldKind::fkNormalData, "Qty", zeb::TZEBDataType::dtFloat);
    f.Add(zeb::TZEBFieldKind::fkNormalData, "When", zeb::TZEBDataType::dtDateTime);
    f.Add(zeb::TZEBFieldKind::fkNormalData, "Flag", zeb::TZEBDataType::dtBoolean);
    auto code = f.Add(zeb::TZEBFieldKind::fkNormalData, "Code", zeb::TZEBDataType::dtShortString);
    // auto takes a copy, so the changes below reach the field only through SetProps.
    auto codeProps = code->Props();
    codeProps.LookupKind = 2;
    codeProps.LookupList = "钢筋=G\r\n混凝土=H";
    code->SetProps(codeProps);
    auto expr = f.Add(zeb::TZEBFieldKind::fkExpr, "Expr", zeb::TZEBDataType::dtFloat);
    auto exprProps = expr->Props();
    // Record 2 has Qty 3.0, so its Expr is 6.
    exprProps.ExprText = "Qty * 2";
    expr->SetProps(exprProps);
    f.Add(zeb::TZEBFieldKind::fkNormalData, "Note", zeb::TZEBDataType::dtString);

    Model->SetState(zeb::TZEBState::Load);
    for (int id = 1; id <= 3; ++id) {
      auto row = Table->NewRecord();
      row->SetID(id);
      // The record returned by Append replaces the one passed in, so the values below are set on
      // the appended record. The ID is set before the append.
      row = Table->Append(row);
      row->SetAsString("Name", "Item0" + std::to_string(id));
      row->SetAsFloat("Qty", 1.5 * id);
    }
    Model->SetState(zeb::TZEBState::Ready);
    Log = std::make_shared<zeb::TZEBStreamCommandLog>(Model);
    Context.Model = Model;
    Context.CommandLog = Log;
  }
  // Takes a grid row, not a record index: row 1 is Item(0). The title row 0 has no record and must
  // not be passed.
  std::shared_ptr<zeb::IZEBRecord> Rec(int row) { return Table->Item(row - 1); }
};

// The grid setting over the fixture's table, one column per field.
struct TSettingFixture : TModelFixture {
  TZEBGridSetting Setting;
  TZEBTableSetting* TableSetting = nullptr;

  TSettingFixture() {
    TableSetting = Setting.TableSettings().Add();
    TableSetting->SetRefDatabaseName("DB");
    TableSetting->SetRefTableName("T");
    for (int c = 0; c < cColCount; ++c) Setting.ColSettings().Add();
    TableSetting->SetView(Table->View(""));
    Setting.ColSettings().SetRefTable(Table);
    Setting.TitleRows().SetRefTable(Table);
    // Needs the columns added above, because Field(c) reads the table's field setting at the same
    // index as the column.
    for (int c = 0; c < cColCount; ++c) Field(c)->SetEditFieldName(kEditFields[c]);
  }
  TZEBCustomFieldSetting* Field(int col) { return TableSetting->FieldSettings().GetItem(col); }
  void Run() { Setting.SetDesigning(false); }
};

class TFixtureGrid;

class TFixtureHandler : public TZEBDBCustomGridHandler {
 public:
  explicit TFixtureHandler(TFixtureGrid& grid) : FGrid(grid) {}
  TZEBCustomFieldSetting* GetFieldSetting(int col, int row) override;
  const TZEBCellFormat* GetCellFormat(int col, int row) override {
    // Going through GetFieldSetting gives an overridden column the format of its override, and the
    // title row no format.
    TZEBCustomFieldSetting* s = GetFieldSetting(col, row);
    return s ? &s->CellFormat() : nullptr;
  }
  TZEBCustomGridRules* GetRules(int col, int row) override;
  std::shared_ptr<zeb::IZEBRecord> GetRecord(int col, int row) override;
  bool IsTitleRow(int, int row) override { return row == 0; }
  std::vector<std::string> GetTitleCaptions(int col, int) override {
    return {"标题" + std::to_string(col)};
  }

 private:
  TFixtureGrid& FGrid;
};

// The database grid over the fixture: rows 1..Table->Count() show the records.
class TFixtureGrid : public TZEBDBCustomGridCore {
 public:
  TFixtureGrid(TSettingFixture& fixture, IGridControl* control)
      : TZEBDBCustomGridCore(control), F(fixture) {}
  TSettingFixture& F;
  // Takes effect only together with OverrideCol, and then for that column in the record rows. The
  // default of -1 matches no column.
  TZEBCustomFieldSetting* Override = nullptr;
  int OverrideCol = -1;
  bool ConfirmAnswer = false;
  int Questions = 0;
  int Width = 0;

  zeb::TZEBModelContext* GetCurrentModelContext() override { return &F.Context; }

 protected:
  std::unique_ptr<TZEBCustomGridHandler> CreateHandler() override {
    return std::make_unique<TFixtureHandler>(*this);
  }
  bool ConfirmExtendRows(const std::string&) override {
    // Counted before the answer is given, so a refused question counts too.
    ++Questions;
    return ConfirmAnswer;
  }
  int ClientWidth() const override { return Width; }
  int VerticalScrollBarWidth() const override { return BarWidth; }

 public:
  int BarWidth = 0;
};

inline TZEBCustomFieldSetting* TFixtureHandler::GetFieldSetting(int col, int row) {
  // Row has no upper bound here: row 4 still gets a field setting, while GetRecord returns null
  // for it.
  if (row < 1 || col < 0 || col >= cColCount) return nullptr;
  if (FGrid.Override && col == FGrid.OverrideCol) return FGrid.Override;
  return FGrid.F.Field(col);
}

inline TZEBCustomGridRules* TFixtureHandler::GetRules(int, int row) {
  return row < 1 ? nullptr : &FGrid.F.TableSetting->Rules();
}

inline std::shared_ptr<zeb::IZEBRecord> TFixtureHandler::GetRecord(int, int row) {
  if (row < 1 || row > FGrid.F.Table->Count()) return nullptr;
  return FGrid.F.Table->Item(row - 1);
}

}  // namespace grids::dbtest
