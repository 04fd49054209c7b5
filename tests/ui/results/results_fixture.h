#pragma once

// A comparison model made from the shipped comparison template, with its own undo log, and a
// bill item whose rows carry audited quantities:
//
//   I (10)   drawing input D (7): floor F1 (4) with elements E1 (1.5), E2 (2.5); floor F2 (3)
//            table input T (3): floor T1 (3)

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/command_log.h"
#include "ui/grids/grid_control.h"
#include "ui/results/result_rows.h"
#include "compare/results/result_store.h"

namespace vpq::test {

inline std::shared_ptr<zeb::IZEBModel> ComparisonModel() {
  auto model = zeb::test::Engine()->CreateModel(true);
  zeb::test::Engine()->GetLoader()->Load(base::GetExePath() + "data/VPQ/ProjData.ZEB", *model);
  model->SetState(zeb::TZEBState::Ready);
  model->TakePendingCommand();
  return model;
}

// The shipped system model with defaults of the test's own: 墙 数量 off, 长度 and 面积 on;
// 柱 数量 and 面积 on; 梁 长度 and 面积 on; 板 面积 on.
inline std::shared_ptr<zeb::IZEBModel> SysInfoWithTestDefaults() {
  auto model = zeb::test::Engine()->CreateModel(true);
  zeb::test::Engine()->GetLoader()->Load(base::GetExePath() + "data/SysInfo.ZEB", *model);
  auto defaults = model->FindTable("DB", "DefaultReportQtyDict");
  defaults->DeleteAll();
  const std::tuple<const char*, const char*, bool> rows[] = {
      {"墙", "SL", false}, {"墙", "CD", true}, {"墙", "MJ", true}, {"柱", "SL", true},
      {"柱", "MJ", true},  {"梁", "CD", true}, {"梁", "MJ", true}, {"板", "MJ", true}};
  for (const auto& [type, code, isDefault] : rows) {
    auto row = defaults->NewRecord();
    row->SetAsString("EntTypeDescription", type);
    row->SetAsString("Code", code);
    row->SetAsBoolean("IsDefault", isDefault);
    defaults->Append(row);
  }
  return model;
}

// Every row of a table of database "VPQ" as "key=value" of two fields.
inline std::vector<std::string> Rows(const zeb::IZEBModel& model, const std::string& table,
                                     const std::string& keyField, const std::string& valueField) {
  std::vector<std::string> rows;
  auto found = model.FindTable(kResultDatabase, table);
  for (int i = 0; i < found->Count(); ++i)
    rows.push_back(found->Item(i)->GetAsString(keyField) + "=" +
                   found->Item(i)->GetAsString(valueField));
  return rows;
}

class ResultModel : public ::testing::Test {
 protected:
  void SetUp() override {
    base::SetDialogService(Dialogs);
    BuildRows(Tree);
    Grid.SetColCount(16);
    Grid.SetRowCount(kFixedRows + static_cast<std::int32_t>(Shown.size()));
    Grid.SetFixedRows(kFixedRows);
  }
  void TearDown() override { base::SetDialogService(nullptr); }

  // The bill item of the picture above (keys are the rows' names).
  void BuildRows(TVPQResultRows& tree) {
    I = &tree.AddItem(TVPQGridLevel::glBill, "I", 10);
    D = I->DrawingInput;
    T = I->TableInput;
    D->AuditQty = D->ConfirmValue = 7;
    T->AuditQty = T->ConfirmValue = 3;
    F1 = &tree.AddFloor(*I, false, "F1", 4);
    E1 = &tree.AddChild(*F1, "E1", 1.5);
    E2 = &tree.AddChild(*F1, "E2", 2.5);
    F2 = &tree.AddFloor(*I, false, "F2", 3);
    T1 = &tree.AddFloor(*I, true, "T1", 3);
    Shown = tree.AllRows();
  }
  std::vector<std::string> Confirms() const {
    return Rows(*Model, "BillConfirm", "ConfirmKey", "ConfirmValue");
  }
  std::vector<std::string> Remarks() const {
    return Rows(*Model, "BillRemark", "RemarkKey", "RemarkValue");
  }
  // The grid row of a row of the shown list.
  std::int32_t GridRow(const TVPQResultRow* row) const {
    for (std::size_t i = 0; i < Shown.size(); ++i)
      if (Shown[i] == row) return static_cast<std::int32_t>(i) + kFixedRows;
    return -1;
  }
  std::vector<std::string> UndoCaptions() {
    std::vector<std::string> list;
    Log->GetUndoList(100, list);
    return list;
  }

  static constexpr std::int32_t kFixedRows = 2;
  std::shared_ptr<zeb::IZEBModel> Model = ComparisonModel();
  std::shared_ptr<zeb::IZEBCommandLog> Log = std::make_shared<zeb::TZEBStreamCommandLog>(Model);
  int Modified = 0;
  TVPQResultStore Store{Model,
                        [this](const std::string& undo, const std::string& redo) {
                          zeb::ZEBCommandLog::LogModelCommand(Model, Log, undo, redo);
                        },
                        [this] { ++Modified; }};
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  grids::TFakeGridControl Grid;
  TVPQResultRows Tree;
  TVPQResultRow *I = nullptr, *D = nullptr, *T = nullptr, *F1 = nullptr, *F2 = nullptr,
                *T1 = nullptr, *E1 = nullptr, *E2 = nullptr;
  std::vector<TVPQResultRow*> Shown;
};

}  // namespace vpq::test
